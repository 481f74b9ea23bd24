// The Python class Board: constructor, methods, the turn attribute and the diagram as its text.
// Each method reads as the same steps: bind, borrow, convert, run the core, convert the result.
#include "binding.hpp"

#include <memory>
#include <utility>

namespace vondrel::python {

namespace {

using SharedBoard = SharedBorrow<BoardObject>;
using ExclusiveBoard = ExclusiveBorrow<BoardObject>;

// ---- Construction and release --------------------------------------------------------------------------

constexpr Parameters<1> BOARD_PARAMETERS{"Board", {"starting_fen"}, 0};

// The record is parsed first; the object is allocated only for a finished record.
PyObject* board_vectorcall(PyObject* type, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    std::array<PyObject*, 1> given{};
    if (!bind(BOARD_PARAMETERS, args, PyVectorcall_NARGS(nargsf), kwnames, given)) return nullptr;
    std::string fen;
    if (!to_optional_text(given[0], parameter(BOARD_PARAMETERS, 0), fen)) return nullptr;
    Board board;
    if (!run_core([&] { board = new_board(std::move(fen)); })) return nullptr;

    auto* board_type = reinterpret_cast<PyTypeObject*>(type);
    PyObject* object = board_type->tp_alloc(board_type, 0);
    if (object == nullptr) return nullptr;
    auto* created = reinterpret_cast<BoardObject*>(object);
    init_borrow(created->borrow);
    new (&created->record) Board(std::move(board));
    return object;
}

// Board.__new__(Board, ...) takes the same road as Board(...).
PyObject* board_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return PyVectorcall_Call(reinterpret_cast<PyObject*>(type), args, kwargs);
}

void board_dealloc(PyObject* self) {
    std::destroy_at(&reinterpret_cast<BoardObject*>(self)->record);
    Py_TYPE(self)->tp_free(self);
}

// ---- Methods without parameters ------------------------------------------------------------------------

PyObject* board_set_board(PyObject* self, PyObject*) {
    ExclusiveBoard board(self);
    if (!board) return nullptr;
    if (!run_core([&] { set_board(board.record()); })) return nullptr;
    Py_RETURN_NONE;
}

// The move-list methods differ only in the generator and the borrow they take.
template <auto Generate, class Borrow>
PyObject* move_list_method(PyObject* self, PyObject*) {
    Borrow board(self);
    if (!board) return nullptr;
    MoveList moves;
    if (!run_core([&] { moves = Generate(board.record()); })) return nullptr;
    return new_move_list(moves);
}

// The legal list is asked for most often, so the core writes it straight into this call's own storage,
// which a call made meanwhile on this thread (a finalizer run by the collector) cannot reach.
PyObject* board_legal_moves(PyObject* self, PyObject*) {
    ExclusiveBoard board(self);
    if (!board) return nullptr;
    LegalMoves moves;
    if (!run_core([&] { legal_moves(board.record(), moves); })) return nullptr;
    return new_move_list({moves.begin(), moves.size()});
}

template <auto Test, class Borrow>
PyObject* truth_method(PyObject* self, PyObject*) {
    Borrow board(self);
    if (!board) return nullptr;
    bool answer = false;
    if (!run_core([&] { answer = Test(board.record()); })) return nullptr;
    return PyBool_FromLong(answer);
}

// The Move object is made before the move leaves the history, so that running out of memory loses nothing.
PyObject* board_pop(PyObject* self, PyObject*) {
    ExclusiveBoard board(self);
    if (!board) return nullptr;
    PyObject* popped = new_move_object(Move{});
    if (popped == nullptr) return nullptr;
    if (!run_core([&] { reinterpret_cast<MoveObject*>(popped)->record = pop(board.record()); })) {
        Py_DECREF(popped);
        return nullptr;
    }
    return popped;
}

// ---- Methods with parameters ---------------------------------------------------------------------------

constexpr Parameters<1> GET_PIECES{"get_pieces", {"piece_type"}};

PyObject* board_get_pieces(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 1> given{};
    if (!bind(GET_PIECES, args, nargs, kwnames, given)) return nullptr;
    SharedBoard board(self);
    if (!board) return nullptr;
    char32_t piece_type = 0;
    if (!to_char(given[0], parameter(GET_PIECES, 0), piece_type)) return nullptr;
    Bitboard pieces = 0;
    if (!run_core([&] { pieces = get_pieces(board.record(), piece_type); })) return nullptr;
    return PyLong_FromUnsignedLongLong(pieces);
}

constexpr Parameters<2> SET_PIECES_OR{"set_pieces_or", {"piece_type", "bitboard"}};
constexpr Parameters<2> SET_PIECES_XOR{"set_pieces_xor", {"piece_type", "bitboard"}};

template <auto Update, const Parameters<2>& PARAMETERS>
PyObject* update_pieces_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 2> given{};
    if (!bind(PARAMETERS, args, nargs, kwnames, given)) return nullptr;
    ExclusiveBoard board(self);
    if (!board) return nullptr;
    char32_t piece_type = 0;
    Bitboard bitboard = 0;
    if (!to_char(given[0], parameter(PARAMETERS, 0), piece_type) ||
        !to_u64(given[1], parameter(PARAMETERS, 1), bitboard))
        return nullptr;
    if (!run_core([&] { Update(board.record(), piece_type, bitboard); })) return nullptr;
    Py_RETURN_NONE;
}

constexpr Parameters<1> IS_ATTACKED{"_is_attacked", {"square"}};

PyObject* board_is_attacked(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 1> given{};
    if (!bind(IS_ATTACKED, args, nargs, kwnames, given)) return nullptr;
    ExclusiveBoard board(self);
    if (!board) return nullptr;
    std::uint8_t square = 0;
    if (!to_u8(given[0], parameter(IS_ATTACKED, 0), square)) return nullptr;
    bool attacked = false;
    if (!run_core([&] { attacked = is_attacked(board.record(), square); })) return nullptr;
    return PyBool_FromLong(attacked);
}

constexpr Parameters<2> RESET_HALF_MOVE_CLOCK{"_reset_half_move_clock", {"from_mask", "to_mask"}};

PyObject* board_reset_half_move_clock(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
    std::array<PyObject*, 2> given{};
    if (!bind(RESET_HALF_MOVE_CLOCK, args, nargs, kwnames, given)) return nullptr;
    SharedBoard board(self);
    if (!board) return nullptr;
    Bitboard from_mask = 0;
    Bitboard to_mask = 0;
    if (!to_u64(given[0], parameter(RESET_HALF_MOVE_CLOCK, 0), from_mask) ||
        !to_u64(given[1], parameter(RESET_HALF_MOVE_CLOCK, 1), to_mask))
        return nullptr;
    bool reset = false;
    if (!run_core([&] { reset = reset_half_move_clock(board.record(), from_mask, to_mask); })) return nullptr;
    return PyBool_FromLong(reset);
}

constexpr Parameters<1> REMOVE_CASTLING_RIGHTS{"_remove_castling_rights", {"id"}};

PyObject* board_remove_castling_rights(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) {
    std::array<PyObject*, 1> given{};
    if (!bind(REMOVE_CASTLING_RIGHTS, args, nargs, kwnames, given)) return nullptr;
    ExclusiveBoard board(self);
    if (!board) return nullptr;
    char32_t id = 0;
    if (!to_char(given[0], parameter(REMOVE_CASTLING_RIGHTS, 0), id)) return nullptr;
    if (!run_core([&] { remove_castling_rights(board.record(), id); })) return nullptr;
    Py_RETURN_NONE;
}

constexpr Parameters<1> APPLY_MOVE{"apply_move", {"mov"}};

PyObject* board_apply_move(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 1> given{};
    if (!bind(APPLY_MOVE, args, nargs, kwnames, given)) return nullptr;
    ExclusiveBoard board(self);
    if (!board) return nullptr;
    MoveArgument move;
    if (!move.convert(given[0], parameter(APPLY_MOVE, 0))) return nullptr;
    if (!run_core([&] { apply_move(board.record(), move.value()); })) return nullptr;
    Py_RETURN_NONE;
}

constexpr Parameters<1> RESTORE{"_restore", {"board_state"}};

PyObject* board_restore(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 1> given{};
    if (!bind(RESTORE, args, nargs, kwnames, given)) return nullptr;
    ExclusiveBoard board(self);
    if (!board) return nullptr;
    BoardState state;
    if (!to_board_state(given[0], parameter(RESTORE, 0), state)) return nullptr;
    if (!run_core([&] { restore(board.record(), std::move(state)); })) return nullptr;
    Py_RETURN_NONE;
}

// The table's order is the order in which the class lists its methods.
PyMethodDef BOARD_METHODS[] = {
    {"set_board", board_set_board, METH_NOARGS, "set_board($self)\n--\n\n"},
    {"get_pieces", as_method(board_get_pieces), METH_FASTCALL | METH_KEYWORDS,
     "get_pieces($self, piece_type)\n--\n\n"},
    {"set_pieces_or", as_method(update_pieces_method<set_pieces_or, SET_PIECES_OR>),
     METH_FASTCALL | METH_KEYWORDS, "set_pieces_or($self, piece_type, bitboard)\n--\n\n"},
    {"set_pieces_xor", as_method(update_pieces_method<set_pieces_xor, SET_PIECES_XOR>),
     METH_FASTCALL | METH_KEYWORDS, "set_pieces_xor($self, piece_type, bitboard)\n--\n\n"},
    {"pawn_moves", move_list_method<pawn_moves, ExclusiveBoard>, METH_NOARGS, "pawn_moves($self)\n--\n\n"},
    {"knight_moves", move_list_method<knight_moves, SharedBoard>, METH_NOARGS, "knight_moves($self)\n--\n\n"},
    {"king_moves", move_list_method<king_moves, SharedBoard>, METH_NOARGS, "king_moves($self)\n--\n\n"},
    {"bishop_moves", move_list_method<bishop_moves, SharedBoard>, METH_NOARGS, "bishop_moves($self)\n--\n\n"},
    {"rook_moves", move_list_method<rook_moves, SharedBoard>, METH_NOARGS, "rook_moves($self)\n--\n\n"},
    {"queen_moves", move_list_method<queen_moves, SharedBoard>, METH_NOARGS, "queen_moves($self)\n--\n\n"},
    {"pseudo_legal_moves", move_list_method<pseudo_legal_moves, ExclusiveBoard>, METH_NOARGS,
     "pseudo_legal_moves($self)\n--\n\n"},
    {"_is_attacked", as_method(board_is_attacked), METH_FASTCALL | METH_KEYWORDS,
     "_is_attacked($self, square)\n--\n\n"},
    {"is_check", truth_method<is_check, ExclusiveBoard>, METH_NOARGS, "is_check($self)\n--\n\n"},
    {"_castling_moves", move_list_method<castling_moves, ExclusiveBoard>, METH_NOARGS,
     "_castling_moves($self)\n--\n\n"},
    {"legal_moves", board_legal_moves, METH_NOARGS, "legal_moves($self)\n--\n\n"},
    {"_reset_half_move_clock", as_method(board_reset_half_move_clock), METH_FASTCALL | METH_KEYWORDS,
     "_reset_half_move_clock($self, from_mask, to_mask)\n--\n\n"},
    {"_check_castling_rights", truth_method<check_castling_rights, SharedBoard>, METH_NOARGS,
     "_check_castling_rights($self)\n--\n\n"},
    {"_remove_castling_rights", as_method(board_remove_castling_rights), METH_FASTCALL | METH_KEYWORDS,
     "_remove_castling_rights($self, id)\n--\n\n"},
    {"apply_move", as_method(board_apply_move), METH_FASTCALL | METH_KEYWORDS,
     "apply_move($self, mov)\n--\n\n"},
    {"is_checkmate", truth_method<is_checkmate, ExclusiveBoard>, METH_NOARGS, "is_checkmate($self)\n--\n\n"},
    {"is_stalemate", truth_method<is_stalemate, ExclusiveBoard>, METH_NOARGS, "is_stalemate($self)\n--\n\n"},
    {"is_game_over", truth_method<is_game_over, ExclusiveBoard>, METH_NOARGS, "is_game_over($self)\n--\n\n"},
    {"_restore", as_method(board_restore), METH_FASTCALL | METH_KEYWORDS,
     "_restore($self, board_state)\n--\n\n"},
    {"pop", board_pop, METH_NOARGS, "pop($self)\n--\n\n"},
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
    std::string text;
    if (!run_core([&] { text = board_text(board.record()); })) return nullptr;
    return new_text(text);
}

}  // namespace

// Not subclassable (no Py_TPFLAGS_BASETYPE), no instance dictionary, no weak references.
PyTypeObject BoardType = [] {
    PyTypeObject type = new_static_type();
    type.tp_name = "Board";
    type.tp_basicsize = sizeof(BoardObject);
    type.tp_itemsize = 0;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_doc = "Board(starting_fen=None)\n--\n\n";
    type.tp_dealloc = board_dealloc;
    type.tp_repr = board_text_slot;
    type.tp_str = board_text_slot;
    type.tp_methods = BOARD_METHODS;
    type.tp_getset = BOARD_ATTRIBUTES;
    type.tp_new = board_new;
    type.tp_vectorcall = board_vectorcall;
    return type;
}();

int ready_board_type() { return PyType_Ready(&BoardType); }

}  // namespace vondrel::python
