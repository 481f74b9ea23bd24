// The Python class Board: constructor, methods, the turn attribute and the diagram as its text.
// Each method reads as the same steps: bind, borrow, convert, run the core, convert the result.
#include "method.hpp"

#include <memory>
#include <new>
#include <utility>

namespace vondrel::python {

namespace {

using SharedBoard = SharedBorrow<BoardObject>;
using ExclusiveBoard = ExclusiveBorrow<BoardObject>;

// ---- Construction and release --------------------------------------------------------------------------

constexpr Parameters<1> BOARD_PARAMETERS{"Board", {"starting_fen"}, 0};

// The record is built where the object will keep it, and the memory becomes an object only once the
// record is finished: a failing parse gives the memory back, and no object ever existed. The memory comes
// from PyObject_Malloc, as tp_free (PyObject_Free) expects, and is not cleared: the record and the borrow
// state are constructed over it, and PyObject_Init writes the header. The FEN text is kept right after
// the object, in the same allocation, so that it is freed with it and costs no allocation of its own.
PyObject* board_vectorcall(PyObject* type, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    std::array<PyObject*, 1> given{};
    if (!bind(BOARD_PARAMETERS, args, PyVectorcall_NARGS(nargsf), kwnames, given)) return nullptr;
    std::string_view fen;
    if (!to_optional_text(given[0], parameter(BOARD_PARAMETERS, 0), fen)) return nullptr;
    auto* created = static_cast<BoardObject*>(PyObject_Malloc(sizeof(BoardObject) + FenText::room_for(fen)));
    if (created == nullptr) return PyErr_NoMemory();
    char* text_storage = reinterpret_cast<char*>(created + 1);
    if (!run_core([&] { new (&created->record) Board(new_board(fen, text_storage)); })) {
        PyObject_Free(created);
        return nullptr;
    }
    init_borrow(created->borrow);
    return PyObject_Init(reinterpret_cast<PyObject*>(created), reinterpret_cast<PyTypeObject*>(type));
}

// Board.__new__(Board, ...) takes the same road as Board(...).
PyObject* board_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return PyVectorcall_Call(reinterpret_cast<PyObject*>(type), args, kwargs);
}

void board_dealloc(PyObject* self) {
    std::destroy_at(&reinterpret_cast<BoardObject*>(self)->record);
    Py_TYPE(self)->tp_free(self);
}

// ---- Methods ------------------------------------------------------------------------------------------

// A refused move keeps what it changed only when its FatalBoardError is raised. When reporting the refusal
// runs out of memory (its text in the core, the Python text or the exception), the call raises MemoryError
// instead and takes the move back whole: restoring its snapshot allocates nothing.
// Out of line, so that the move methods keep pop() inlined and pay nothing for this path.
VONDREL_COLD void take_back_refused_move(Board& board, std::size_t played) {
    if (board.move_stack.size() > played) (void)pop(board);
}

void apply_move_or_nothing(Board& board, const Move& move) {
    const std::size_t played = board.move_stack.size();
    try {
        apply_move(board, move);
    } catch (const BoardError& error) {
        raise_board_error(error);
        if (PyErr_ExceptionMatches(PyExc_MemoryError)) take_back_refused_move(board, played);
        throw ExceptionSet{};
    } catch (const std::bad_alloc&) {
        take_back_refused_move(board, played);
        throw;
    }
}

// One row a method: its name, its borrow of the Board (shared for a reader, exclusive for anything that
// may change it), the core function it runs and its parameters. The table's order is the order in which
// the class lists its methods.
PyMethodDef BOARD_METHODS[] = {
    method<"set_board", ExclusiveBoard, set_board>(),
    method<"get_pieces", SharedBoard, get_pieces, Char<"piece_type">>(),
    method<"set_pieces_or", ExclusiveBoard, set_pieces_or, Char<"piece_type">, U64<"bitboard">>(),
    method<"set_pieces_xor", ExclusiveBoard, set_pieces_xor, Char<"piece_type">, U64<"bitboard">>(),
    method<"pawn_moves", ExclusiveBoard, pawn_moves>(),
    method<"knight_moves", SharedBoard, knight_moves>(),
    method<"king_moves", SharedBoard, king_moves>(),
    method<"bishop_moves", SharedBoard, bishop_moves>(),
    method<"rook_moves", SharedBoard, rook_moves>(),
    method<"queen_moves", SharedBoard, queen_moves>(),
    method<"pseudo_legal_moves", ExclusiveBoard, pseudo_legal_moves>(),
    method<"_is_attacked", ExclusiveBoard, is_attacked, U8<"square">>(),
    method<"is_check", ExclusiveBoard, is_check>(),
    method<"_castling_moves", ExclusiveBoard, castling_moves>(),
    // The legal list is asked for most often: the core writes it straight into the call's own buffer.
    method<"legal_moves", ExclusiveBoard, static_cast<void (*)(Board&, LegalMoves&)>(legal_moves)>(),
    method<"_reset_half_move_clock", SharedBoard, reset_half_move_clock, U64<"from_mask">, U64<"to_mask">>(),
    method<"_check_castling_rights", SharedBoard, check_castling_rights>(),
    method<"_remove_castling_rights", ExclusiveBoard, remove_castling_rights, Char<"id">>(),
    method<"apply_move", ExclusiveBoard, apply_move_or_nothing, MoveParameter<"mov">>(),
    method<"is_checkmate", ExclusiveBoard, is_checkmate>(),
    method<"is_stalemate", ExclusiveBoard, is_stalemate>(),
    method<"is_game_over", ExclusiveBoard, is_game_over>(),
    method<"_restore", ExclusiveBoard, restore, StateParameter<"board_state">>(),
    method<"pop", ExclusiveBoard, pop>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- The turn attribute and the text -------------------------------------------------------------------

PyObject* board_get_turn(PyObject* self, void*) {
    SharedBoard board(self);
    if (!board) return nullptr;
    return PyBool_FromLong(board.record().turn);
}

// The value is converted before the Board is borrowed, so a refused value leaves it untouched.
int board_set_turn(PyObject* self, PyObject* value, void*) {
    if (value == nullptr) {
        PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
        return -1;
    }
    bool turn = false;
    if (!to_bool(value, attribute("turn"), turn)) return -1;
    ExclusiveBoard board(self);
    if (!board) return -1;
    board.record().turn = turn;
    return 0;
}

PyGetSetDef BOARD_ATTRIBUTES[] = {
    {"turn", board_get_turn, board_set_turn, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// str() and repr() both give the diagram.
PyObject* board_text_slot(PyObject* self) {
    SharedBoard board(self);
    if (!board) return nullptr;
    return new_ascii_text(BOARD_TEXT_SIZE, [&](char* text) { write_board_text(board.record(), text); });
}

// Not subclassable (no Py_TPFLAGS_BASETYPE), no instance dictionary, no weak references.
PyTypeObject fresh_board_type() {
    PyTypeObject type = new_static_type();
    type.tp_name = "Board";
    type.tp_basicsize = sizeof(BoardObject);
    type.tp_itemsize = 0;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_doc = CLASS_TEXT_SIGNATURE<BOARD_PARAMETERS>.data();
    type.tp_dealloc = board_dealloc;
    type.tp_free = PyObject_Free;  // objects come from PyObject_Malloc (board_vectorcall)
    type.tp_repr = board_text_slot;
    type.tp_str = board_text_slot;
    type.tp_methods = BOARD_METHODS;
    type.tp_getset = BOARD_ATTRIBUTES;
    type.tp_new = board_new;
    type.tp_vectorcall = board_vectorcall;
    return type;
}

}  // namespace

PyTypeObject BoardType = fresh_board_type();

int ready_board_type() { return PyType_Ready(&BoardType); }
void renew_board_type() { BoardType = fresh_board_type(); }

}  // namespace vondrel::python
