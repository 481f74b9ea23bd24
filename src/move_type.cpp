// The Python class Move: constructor, the three attributes, uci() and the UCI text as its str and repr.
#include "method.hpp"

#include <memory>

#include "thread_cache.hpp"

namespace vondrel::python {

namespace {

// ---- Allocation ----------------------------------------------------------------------------------------

// A dead Move's memory goes to the cache of the thread it dies on, for that thread's next Move; nothing
// keeps a reference to a live one. Move objects hold no references, so none is released here.
void move_dealloc(PyObject* self) {
    std::destroy_at(&reinterpret_cast<MoveObject*>(self)->record);
    ThreadCache* cache = existing_thread_cache();
    if (cache == nullptr) {
        PyObject_Free(self);
        return;
    }
    cache->keep_move_block(self);
}

// ---- Construction --------------------------------------------------------------------------------------

constexpr Parameters<3> MOVE_PARAMETERS{"Move", {"from_square", "to_square", "promotion"}, 2};

PyObject* move_vectorcall(PyObject*, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    std::array<PyObject*, 3> given{};
    if (!bind(MOVE_PARAMETERS, args, PyVectorcall_NARGS(nargsf), kwnames, given)) return nullptr;
    Move move;
    if (!to_u32(given[0], parameter(MOVE_PARAMETERS, 0), move.from_square) ||
        !to_u32(given[1], parameter(MOVE_PARAMETERS, 1), move.to_square) ||
        !to_optional_char(given[2], parameter(MOVE_PARAMETERS, 2), move.promotion))
        return nullptr;
    return new_move_object(move);
}

// Move.__new__(Move, ...) takes the same road as Move(...).
PyObject* move_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return PyVectorcall_Call(reinterpret_cast<PyObject*>(type), args, kwargs);
}

// ---- Attributes ----------------------------------------------------------------------------------------

using SharedMove = SharedBorrow<MoveObject>;
using ExclusiveMove = ExclusiveBorrow<MoveObject>;

bool refuse_delete(PyObject* value) {
    if (value != nullptr) return false;
    PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
    return true;
}

template <std::uint32_t Move::*Square>
PyObject* get_square(PyObject* self, void*) {
    SharedMove move(self);
    if (!move) return nullptr;
    return PyLong_FromUnsignedLong(move.record().*Square);
}

// Each setter converts the value before it borrows the Move, so a refused value changes nothing.
template <std::uint32_t Move::*Square>
int set_square(PyObject* self, PyObject* value, void* closure) {
    if (refuse_delete(value)) return -1;
    std::uint32_t square = 0;
    if (!to_u32(value, attribute(static_cast<const char*>(closure)), square)) return -1;
    ExclusiveMove move(self);
    if (!move) return -1;
    move.record().*Square = square;
    return 0;
}

PyObject* get_promotion(PyObject* self, void*) {
    SharedMove move(self);
    if (!move) return nullptr;
    return new_char_or_none(move.record().promotion);
}

int set_promotion(PyObject* self, PyObject* value, void*) {
    if (refuse_delete(value)) return -1;
    char32_t promotion = NO_PROMOTION;
    if (!to_optional_char(value, attribute("promotion"), promotion)) return -1;
    ExclusiveMove move(self);
    if (!move) return -1;
    move.record().promotion = promotion;
    return 0;
}

// The closure carries the attribute's name for the conversion messages.
char FROM_SQUARE_NAME[] = "from_square";
char TO_SQUARE_NAME[] = "to_square";

PyGetSetDef MOVE_ATTRIBUTES[] = {
    {"from_square", get_square<&Move::from_square>, set_square<&Move::from_square>, nullptr,
     FROM_SQUARE_NAME},
    {"to_square", get_square<&Move::to_square>, set_square<&Move::to_square>, nullptr, TO_SQUARE_NAME},
    {"promotion", get_promotion, set_promotion, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Text ----------------------------------------------------------------------------------------------

// uci(), str() and repr() all give the UCI text; it is ASCII unless the promotion letter is not.
PyObject* move_text(PyObject* self) {
    SharedMove move(self);
    if (!move) return nullptr;
    return new_uci_text(uci_text(move.record()));
}

PyMethodDef MOVE_METHODS[] = {
    method<"uci", SharedMove, uci_text>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyObject* init_move_object(void* block, const Move& move) {
    PyObject* object = PyObject_Init(static_cast<PyObject*>(block), &MoveType);
    auto* created = reinterpret_cast<MoveObject*>(object);
    init_borrow(created->borrow);
    new (&created->record) Move(move);
    return object;
}

PyObject* new_move_object(const Move& move) {
    ThreadCache* cache = thread_cache();
    void* block = cache != nullptr ? cache->take_move_block() : nullptr;
    if (block == nullptr) block = PyObject_Malloc(sizeof(MoveObject));
    if (block == nullptr) return PyErr_NoMemory();
    return init_move_object(block, move);
}

// Not subclassable (no Py_TPFLAGS_BASETYPE), no instance dictionary, no weak references. Objects come
// from PyObject_Malloc (new_move_object) and go back to it (move_dealloc), so PyObject_Free matches.
namespace {

PyTypeObject fresh_move_type() {
    PyTypeObject type = new_static_type();
    type.tp_name = "Move";
    type.tp_basicsize = sizeof(MoveObject);
    type.tp_itemsize = 0;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_doc = CLASS_TEXT_SIGNATURE<MOVE_PARAMETERS>.data();
    type.tp_dealloc = move_dealloc;
    type.tp_free = PyObject_Free;
    type.tp_repr = move_text;
    type.tp_str = move_text;
    type.tp_methods = MOVE_METHODS;
    type.tp_getset = MOVE_ATTRIBUTES;
    type.tp_new = move_new;
    type.tp_vectorcall = move_vectorcall;
    return type;
}

}  // namespace

PyTypeObject MoveType = fresh_move_type();

int ready_move_type() { return PyType_Ready(&MoveType); }
void renew_move_type() { MoveType = fresh_move_type(); }

}  // namespace vondrel::python
