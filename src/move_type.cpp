// The Python class Move: constructor, the three attributes, uci() and the UCI text as its str and repr.
#include "binding.hpp"

#include <memory>

namespace vondrel::python {

namespace {

// ---- Allocation ----------------------------------------------------------------------------------------

// Every move list hands Python new Move objects, and the previous list usually dies just before the next
// one is made (a search loop). The pool keeps a reference to each Move it hands out. A Move that only the
// pool still refers to is unreachable from Python, so it can be handed out again with new contents, and
// such a loop neither allocates, initialises nor releases an object. The interpreter lock guards the pool.
class MovePool {
public:
    // A Move holding move that no Python code can reach yet.
    PyObject* take(const Move& move) {
        PyObject* object = size_ > 0 && Py_REFCNT(places_[next_]) == 1 ? reuse() : add_new();
        if (object == nullptr) return nullptr;
        auto* created = reinterpret_cast<MoveObject*>(object);
        created->borrow = 0;
        created->record = move;
        return object;
    }

    // The memory of a Move that has left the pool and died, kept for a later new Move.
    void release(PyObject* object) {
        if (spare_count_ < CAPACITY)
            spare_[spare_count_++] = object;
        else
            Py_TYPE(object)->tp_free(object);
    }

private:
    static constexpr std::size_t CAPACITY = 1024;

    // The places are visited in turn; the one at next_ is the oldest.
    std::array<PyObject*, CAPACITY> places_{};
    std::size_t size_ = 0;
    std::size_t next_ = 0;
    std::array<void*, CAPACITY> spare_{};
    std::size_t spare_count_ = 0;

    PyObject* reuse() {
        PyObject* object = places_[next_];
        advance();
        Py_INCREF(object);
        return object;
    }

    // The Move at next_ is still in use. While the pool has room a new place is made; after that the
    // Move in use leaves the pool, to die as any object does, and a new one takes its place.
    PyObject* add_new() {
        PyObject* object = new_object();
        if (object == nullptr) return nullptr;
        Py_INCREF(object);  // the pool's reference
        if (size_ < CAPACITY) {
            places_[size_++] = object;
        } else {
            Py_DECREF(places_[next_]);  // not the last reference: the Move is in use
            places_[next_] = object;
            advance();
        }
        return object;
    }

    void advance() { next_ = next_ + 1 == size_ ? 0 : next_ + 1; }

    PyObject* new_object() {
        void* memory = spare_count_ > 0 ? spare_[--spare_count_] : PyObject_Malloc(sizeof(MoveObject));
        if (memory == nullptr) return PyErr_NoMemory();
        PyObject* object = PyObject_Init(static_cast<PyObject*>(memory), &MoveType);
        new (&reinterpret_cast<MoveObject*>(object)->record) Move();
        return object;
    }
};

MovePool move_pool;

void move_dealloc(PyObject* self) {
    std::destroy_at(&reinterpret_cast<MoveObject*>(self)->record);
    move_pool.release(self);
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

// uci(), str() and repr() all give the UCI text.
PyObject* move_text(PyObject* self) {
    SharedMove move(self);
    if (!move) return nullptr;
    std::string text;
    if (!run_core([&] { text = uci(move.record()); })) return nullptr;
    return new_text(text);
}

PyObject* move_uci(PyObject* self, PyObject*) { return move_text(self); }

PyMethodDef MOVE_METHODS[] = {
    {"uci", move_uci, METH_NOARGS, "uci($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyObject* new_move_object(const Move& move) { return move_pool.take(move); }

// Not subclassable (no Py_TPFLAGS_BASETYPE), no instance dictionary, no weak references. Objects come
// from PyObject_Malloc (new_move_object), so the default free function, PyObject_Free, matches.
PyTypeObject MoveType = [] {
    PyTypeObject type = new_static_type();
    type.tp_name = "Move";
    type.tp_basicsize = sizeof(MoveObject);
    type.tp_itemsize = 0;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_doc = "Move(from_square, to_square, promotion=None)\n--\n\n";
    type.tp_dealloc = move_dealloc;
    type.tp_repr = move_text;
    type.tp_str = move_text;
    type.tp_methods = MOVE_METHODS;
    type.tp_getset = MOVE_ATTRIBUTES;
    type.tp_new = move_new;
    type.tp_vectorcall = move_vectorcall;
    return type;
}();

int ready_move_type() { return PyType_Ready(&MoveType); }

}  // namespace vondrel::python
