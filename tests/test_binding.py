"""How Python reaches the classes: class flags, signatures, argument binding, conversions, borrows and
result conversion."""

import copy
import pickle
import weakref

import pytest
from methods import BOARD_METHODS as METHOD_TABLE
from methods import parameter_names

import vondrel
from arguments import Index, IndexCalls, Text
from helpers import board_from, fatal_error
from positions import START_FEN

Board = vondrel.Board
Move = vondrel.Move

# The Board's method table in its order, with the parameter names that keyword calls use.
BOARD_METHODS = [(name, parameter_names(name)) for name in METHOD_TABLE]
NO_ARGUMENT_METHODS = [name for name, params in BOARD_METHODS if not params]
CLASS_SIGNATURES = [(Board, "(starting_fen=None)"), (Move, "(from_square, to_square, promotion=None)")]


def own_names(cls):
    return {name for name in vars(cls) if not (name.startswith("__") and name.endswith("__"))}


def board_state_class():
    # Not exported; it is made when _restore first converts an argument.
    with pytest.raises(TypeError):
        Board()._restore(None)
    found = [cls for cls in object.__subclasses__() if cls.__name__ == "BoardState"]
    assert len(found) == 1
    return found[0]


class TestClassFlags:
    @pytest.mark.parametrize("cls", [Board, Move])
    def test_cannot_be_subclassed(self, cls):
        with pytest.raises(TypeError):
            type("Derived", (cls,), {})
        with pytest.raises(TypeError):

            class Derived(cls):
                pass

    @pytest.mark.parametrize("make", [Board, lambda: Move(12, 28)], ids=["Board", "Move"])
    def test_no_attribute_dictionary_and_no_weak_references(self, make):
        obj = make()
        assert not hasattr(obj, "__dict__")
        with pytest.raises(AttributeError):
            obj.colour = "white"
        with pytest.raises(TypeError):
            weakref.ref(obj)
        assert type(obj).__weakrefoffset__ == 0

    @pytest.mark.parametrize("cls", [Board, Move])
    def test_bare_name_derived_from_object(self, cls):
        assert cls.__bases__ == (object,)
        assert cls.__name__ == cls.__qualname__
        assert repr(cls) == f"<class '{cls.__name__}'>"

    @pytest.mark.parametrize("cls, signature", CLASS_SIGNATURES, ids=["Board", "Move"])
    def test_documentation_is_only_the_text_signature(self, cls, signature):
        assert cls.__text_signature__ == signature
        assert cls.__doc__ is None

    @pytest.mark.parametrize("make", [Board, lambda: Move(12, 28)], ids=["Board", "Move"])
    def test_no_copying_or_pickling(self, make):
        obj = make()
        for action in (copy.copy, copy.deepcopy, pickle.dumps):
            with pytest.raises(TypeError):
                action(obj)

    @pytest.mark.parametrize("make", [Board, lambda: Move(12, 28)], ids=["Board", "Move"])
    def test_no_comparison_hashing_length_or_iteration(self, make):
        first, second = make(), make()
        assert first == first and first != second
        assert hash(first) == hash(first) and hash(first) != hash(second)
        for action in (len, iter, lambda obj: obj < obj, lambda obj: "x" in obj):
            with pytest.raises(TypeError):
                action(first)
        slots = {"__eq__", "__ne__", "__lt__", "__hash__", "__len__", "__iter__", "__contains__"}
        assert not slots & set(vars(type(first)))

    def test_board_has_exactly_its_methods_and_turn(self):
        assert own_names(Board) == {name for name, _ in BOARD_METHODS} | {"turn"}

    def test_board_methods_are_in_table_order(self):
        assert [
            name for name in vars(Board) if callable(getattr(Board, name)) and not name.startswith("__")
        ] == [name for name, _ in BOARD_METHODS]

    def test_move_has_exactly_its_attributes_and_uci(self):
        assert own_names(Move) == {"from_square", "to_square", "promotion", "uci"}

    @pytest.mark.parametrize("name, params", BOARD_METHODS, ids=[name for name, _ in BOARD_METHODS])
    def test_every_method_has_its_text_signature_and_no_documentation(self, name, params):
        method = getattr(Board, name)
        assert method.__text_signature__ == "(" + ", ".join(("$self",) + params) + ")"
        assert method.__doc__ is None

    def test_uci_text_signature(self):
        assert Move.uci.__text_signature__ == "($self)"
        assert Move.uci.__doc__ is None


class TestBoardStateClass:
    def test_shape(self):
        state = board_state_class()
        assert state.__name__ == "BoardState"
        assert state.__bases__ == (object,)
        assert state.__doc__ is None
        assert state.__text_signature__ is None
        assert own_names(state) == set()
        assert not hasattr(vondrel, "BoardState")

    def test_no_constructor_and_no_subclass(self):
        state = board_state_class()
        with pytest.raises(TypeError):
            state()
        with pytest.raises(TypeError):
            object.__new__(state)
        with pytest.raises(TypeError):
            type("Derived", (state,), {})

    @pytest.mark.parametrize("value", [None, 42, object(), "state", Board(), Move(1, 2)], ids=repr)
    def test_restore_refuses_everything_python_holds(self, value):
        board = Board()
        with pytest.raises(TypeError, match="board_state"):
            board._restore(value)
        assert str(board) == str(Board())


class TestBinder:
    def test_keyword_and_positional_calls_agree(self, start_board):
        assert start_board.get_pieces(piece_type="P") == start_board.get_pieces("P")

    @pytest.mark.parametrize(
        "call",
        [
            lambda b: b.set_pieces_or("R", bitboard=1 << 27),
            lambda b: b.set_pieces_or(bitboard=1 << 27, piece_type="R"),
            lambda b: b.set_pieces_or(piece_type="R", bitboard=1 << 27),
        ],
        ids=["mixed", "keywords-reversed", "keywords"],
    )
    def test_keywords_bind_by_name_in_any_order(self, start_board, call):
        call(start_board)
        assert start_board.get_pieces("R") >> 27 & 1

    @pytest.mark.parametrize(
        "call, names",
        [
            (lambda b: b.get_pieces(), ["get_pieces()", "piece_type"]),
            (lambda b: b.set_pieces_or("P"), ["set_pieces_or()", "bitboard"]),
            (lambda b: b.set_pieces_or(bitboard=1), ["set_pieces_or()", "piece_type"]),
            (lambda b: b.get_pieces("P", "Q"), ["get_pieces()"]),
            (lambda b: b.set_pieces_xor("P", 1, 2), ["set_pieces_xor()"]),
            # Which of several faults the text names is CPython's choice as well; the call is named.
            (lambda b: b.get_pieces(kind="P"), ["get_pieces()"]),
            (lambda b: b.get_pieces("P", kind="P"), ["get_pieces()"]),
            (lambda b: b.get_pieces("P", piece_type="P"), ["get_pieces()"]),
            (lambda b: b.set_pieces_or("P", 1, piece_type="P"), ["set_pieces_or()"]),
            (lambda b: b._is_attacked(), ["_is_attacked()", "square"]),
            (lambda b: b._reset_half_move_clock(0), ["_reset_half_move_clock()", "to_mask"]),
        ],
        ids=[
            "missing",
            "missing-second",
            "missing-first",
            "too-many",
            "too-many-two",
            "unknown-keyword",
            "unknown-keyword-extra",
            "given-twice",
            "given-twice-second",
            "missing-square",
            "missing-mask",
        ],
    )
    def test_binding_failures_are_type_errors_naming_the_call(self, start_board, call, names):
        with pytest.raises(TypeError) as info:
            call(start_board)
        for name in names:
            assert name in str(info.value)
        assert str(start_board) == str(Board())

    def test_binding_comes_before_conversion(self, start_board):
        # Bad values and a bad count: the count is reported, as binding runs first.
        with pytest.raises(TypeError, match=r"get_pieces\(\)") as info:
            start_board.get_pieces(80, 90)
        assert "piece_type" not in str(info.value)
        with pytest.raises(TypeError):
            start_board.set_pieces_or(-1, -1, -1)

    @pytest.mark.parametrize("name", NO_ARGUMENT_METHODS)
    def test_methods_without_parameters_take_no_arguments(self, name):
        board = Board()
        with pytest.raises(TypeError, match=name):
            getattr(board, name)(1)
        with pytest.raises(TypeError, match=name):
            getattr(board, name)(x=1)
        assert str(board) == str(Board())

    @pytest.mark.parametrize(
        "make",
        [
            lambda: Board(START_FEN, START_FEN),
            lambda: Board(fen=START_FEN),
            lambda: Board(START_FEN, starting_fen=START_FEN),
            lambda: Move(1),
            lambda: Move(to_square=2),
            lambda: Move(1, 2, "q", 4),
            lambda: Move(1, 2, promo="q"),
            lambda: Move(1, 2, from_square=1),
        ],
        ids=[
            "board-too-many",
            "board-keyword",
            "board-twice",
            "move-missing",
            "move-missing-from",
            "move-too-many",
            "move-keyword",
            "move-twice",
        ],
    )
    def test_constructor_binding_failures(self, make):
        with pytest.raises(TypeError):
            make()

    @pytest.mark.parametrize(
        "make, keyword",
        [(lambda: Board(fen=START_FEN), "fen"), (lambda: Move(1, 2, promo="q"), "promo")],
        ids=["Board", "Move"],
    )
    def test_an_unknown_keyword_alone_is_named(self, make, keyword):
        with pytest.raises(TypeError, match=f"'{keyword}'"):
            make()

    def test_constructors_bind_keywords(self):
        assert str(Board(starting_fen=None)) == str(Board())
        move = Move(to_square=28, promotion="q", from_square=12)
        assert (move.from_square, move.to_square, move.promotion) == (12, 28, "q")


class TestIntegerConversions:
    @pytest.mark.parametrize(
        "value, bits",
        [(0, 0), (True, 1), (False, 0), (Index(1 << 27), 1 << 27), (2**64 - 1, 2**64 - 1), (2**63, 2**63)],
        ids=["zero", "true", "false", "index", "all", "h8"],
    )
    def test_unsigned_64_accepts_ints_bools_and_index_objects(self, value, bits):
        board = board_from("8/8/8/8/8/8/8/8 w - - 0 1")
        board.set_pieces_or("N", value)
        assert board.get_pieces("N") == bits
        assert type(board.get_pieces("N")) is int

    @pytest.mark.parametrize(
        "value, error",
        [
            (-1, OverflowError),
            (2**64, OverflowError),
            (-(2**64), OverflowError),
            (Index(-1), OverflowError),
            (1.0, TypeError),
            ("1", TypeError),
            (None, TypeError),
            (b"\x01", TypeError),
        ],
        ids=["negative", "too-large", "very-negative", "index-negative", "float", "str", "none", "bytes"],
    )
    def test_unsigned_64_refusals(self, start_board, value, error):
        with pytest.raises(error) as info:
            start_board.set_pieces_or("P", value)
        if error is TypeError:
            assert "bitboard" in str(info.value)
        assert str(start_board) == str(Board())

    @pytest.mark.parametrize(
        "value, attacked",
        [
            (21, True),
            (Index(21), True),
            (Index(12), True),
            (20, False),
            (28, False),
            (64, False),
            (255, False),
        ],
        ids=["f3", "index-f3", "index-e2", "e3", "e4", "64", "255"],
    )
    def test_unsigned_8_accepts_0_to_255(self, value, attacked):
        # Black to move after 1. e4: White's pieces reach e2 and f3, not e3 or their own e4;
        # squares past h8 are accepted by the conversion and never attacked.
        board = board_from("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1")
        assert board._is_attacked(value) is attacked
        assert board.turn is False

    @pytest.mark.parametrize(
        "value, error",
        [
            (256, OverflowError),
            (-1, OverflowError),
            (Index(256), OverflowError),
            (3.0, TypeError),
            ("3", TypeError),
            (None, TypeError),
        ],
        ids=["256", "negative", "index-256", "float", "str", "none"],
    )
    def test_unsigned_8_refusals(self, start_board, value, error):
        with pytest.raises(error) as info:
            start_board._is_attacked(value)
        if error is TypeError:
            assert "square" in str(info.value)

    def test_true_asks_about_square_1(self):
        # A Black knight on a3 attacks b1 (square 1) and not a1 (square 0).
        board = board_from("4k3/8/8/8/8/n7/8/4K3 w - - 0 1")
        assert board._is_attacked(True) is True
        assert board._is_attacked(1) is True
        assert board._is_attacked(False) is False

    def test_masks_convert_left_to_right(self, start_board):
        with pytest.raises(OverflowError):
            start_board._reset_half_move_clock(-1, "x")
        with pytest.raises(TypeError, match="from_mask"):
            start_board._reset_half_move_clock("x", -1)
        with pytest.raises(TypeError, match="to_mask"):
            start_board._reset_half_move_clock(0, "x")


class TestCharacterConversions:
    @pytest.mark.parametrize(
        "value, error",
        # The lone surrogates are built with chr(): as literals ruff's duplicate check takes them as one.
        [
            ("", ValueError),
            ("PP", ValueError),
            ("P\x00", ValueError),
            (80, TypeError),
            (None, TypeError),
            (b"P", TypeError),
            (chr(0xD800), UnicodeEncodeError),
            (chr(0xDFFF), UnicodeEncodeError),
        ],
        ids=["empty", "two", "two-with-nul", "int", "none", "bytes", "high-surrogate", "low-surrogate"],
    )
    def test_one_character_refusals(self, start_board, value, error):
        with pytest.raises(error) as info:
            start_board.get_pieces(value)
        if error is TypeError:
            assert "piece_type" in str(info.value)

    def test_str_subclass_is_accepted(self, start_board):
        assert start_board.get_pieces(Text("K")) == start_board.get_pieces("K")

    @pytest.mark.parametrize(
        "letter", ["\x00", "\u00e9", "\u20ac", "\U0001f600"], ids=["nul", "2-byte", "3-byte", "4-byte"]
    )
    def test_any_code_point_reaches_the_core_unchanged(self, start_board, letter):
        with fatal_error("Invalid piece type: " + letter):
            start_board.get_pieces(letter)


class TestTurnConversion:
    @pytest.mark.parametrize("value", [1, 0, None, "w", 1.0, Index(1)], ids=repr)
    def test_only_a_bool_is_accepted(self, value):
        board = Board()
        with pytest.raises(TypeError, match="turn"):
            board.turn = value
        assert board.turn is True

    def test_false_and_true_are_stored(self):
        board = Board()
        board.turn = False
        assert board.turn is False
        board.turn = True
        assert board.turn is True

    def test_changing_turn_changes_nothing_else(self):
        board = board_from("4k3/8/8/2P1P3/8/8/8/4K3 w K d6 0 1")
        pieces = {letter: board.get_pieces(letter) for letter in "PRNBQKWA"}
        board.turn = False
        assert board._check_castling_rights() is False  # Black holds no right
        board.turn = True
        assert {letter: board.get_pieces(letter) for letter in "PRNBQKWA"} == pieces
        assert board._check_castling_rights() is True
        assert [move.uci() for move in board.pawn_moves()][-2:] == ["e5d6", "c5d6"]

    def test_delete_is_refused(self):
        board = Board()
        with pytest.raises(AttributeError, match="^can't delete attribute$"):
            del board.turn
        assert board.turn is True


class TestTextConversion:
    @pytest.mark.parametrize("value", [5, b"8/8/8/8/8/8/8/8 w - - 0 1", 1.5, ["x"]], ids=repr)
    def test_starting_fen_must_be_str_or_none(self, value):
        with pytest.raises(TypeError, match="starting_fen"):
            Board(value)

    def test_lone_surrogate_is_an_encode_error(self):
        with pytest.raises(UnicodeEncodeError):
            Board("8/8/8/8/8/8/8/8 w - - 0 1\ud800")

    def test_str_subclass_is_accepted(self):
        assert str(Board(Text(START_FEN))) == str(Board())


class TestBorrows:
    """An integer argument converted through __index__ runs Python code while the call holds its borrow."""

    def test_exclusive_borrow_refuses_a_reader_during_conversion(self, start_board):
        seen = []

        def read_board():
            seen.append("called")
            start_board.get_pieces("P")
            return 1

        with pytest.raises(RuntimeError):
            start_board.set_pieces_or("N", IndexCalls(read_board))
        assert seen == ["called"]
        # The borrow was released on the failing path.
        start_board.set_pieces_or("N", 1 << 27)
        assert start_board.get_pieces("N") >> 27 & 1

    def test_exclusive_borrow_refuses_a_writer_during_conversion(self, start_board):
        def write_board():
            start_board.turn = False
            return 1

        with pytest.raises(RuntimeError):
            start_board._is_attacked(IndexCalls(write_board))
        assert start_board.turn is True
        start_board.turn = False
        assert start_board.turn is False

    def test_shared_borrow_allows_readers_and_refuses_writers(self, start_board):
        def read_board():
            return 1 if start_board.get_pieces("P") else 0

        assert start_board._reset_half_move_clock(IndexCalls(read_board), 0) is False

        def write_board():
            start_board.set_pieces_or("Q", 1 << 27)
            return 0

        with pytest.raises(RuntimeError):
            start_board._reset_half_move_clock(IndexCalls(write_board), 0)
        assert not start_board.get_pieces("Q") >> 27 & 1
        start_board.set_pieces_or("Q", 1 << 27)
        assert start_board.get_pieces("Q") >> 27 & 1

    # Every reader of a Board takes a shared borrow: refused inside a call that holds the Board for
    # writing, let in beside another reader. The attribute too, though it only copies out a field.
    READERS = {
        "turn": lambda board: board.turn,
        "get_pieces": lambda board: board.get_pieces("P"),
        "str": str,
    }

    @pytest.mark.parametrize("read", READERS.values(), ids=READERS.keys())
    def test_reader_refused_by_a_writer_and_let_in_by_a_reader(self, start_board, read):
        seen = []

        def read_board():
            seen.append(read(start_board))
            return 0

        with pytest.raises(RuntimeError, match="Board is already borrowed for writing"):
            start_board.set_pieces_or("Q", IndexCalls(read_board))
        assert seen == []
        assert start_board._reset_half_move_clock(IndexCalls(read_board), 0) is False
        assert seen == [read(start_board)]

    def test_attribute_setter_converts_before_borrowing(self):
        move = Move(12, 28)

        def read_move():
            return move.to_square + 1

        move.to_square = IndexCalls(read_move)
        assert move.to_square == 29

    def test_constructor_borrows_nothing(self):
        move = Move(IndexCalls(lambda: 12), IndexCalls(lambda: 28))
        assert move.uci() == "e2e4"


class TestResultConversion:
    def test_move_lists_are_new_objects_each_call(self, start_board):
        first, second = start_board.legal_moves(), start_board.legal_moves()
        assert type(first) is list and len(first) == len(second) == 20
        assert all(type(move) is Move for move in first)
        assert not {id(move) for move in first} & {id(move) for move in second}
        assert len({id(move) for move in first}) == 20

    def test_changing_a_returned_move_changes_neither_board_nor_other_list(self, start_board):
        first, second = start_board.legal_moves(), start_board.legal_moves()
        before = [move.uci() for move in second]
        first[0].from_square = 0
        first[0].promotion = "q"
        assert [move.uci() for move in second] == before
        assert [move.uci() for move in start_board.legal_moves()] == before

    def test_fresh_move_is_not_found_in_a_returned_list(self, start_board):
        ucis = [move.uci() for move in start_board.legal_moves()]
        assert "e2e4" in ucis
        assert Move(12, 28) not in start_board.legal_moves()

    def test_bool_results_are_bools(self, start_board):
        assert start_board.is_check() is False
        assert start_board._check_castling_rights() is True

    def test_int_results_are_plain_ints(self, start_board):
        assert type(start_board.get_pieces("A")) is int
        assert start_board.get_pieces("A") == 0xFFFF00000000FFFF
