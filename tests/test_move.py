"""The Move value: construction, attributes, UCI text and identity."""

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from arguments import Index
from helpers import square
from vondrel import Board, Move

UCI_CASES = [
    ((12, 28), "e2e4"),
    ((52, 60, "q"), "e7e8q"),
    ((52, 60, "Q"), "e7e8Q"),
    ((12, 28, None), "e2e4"),
    ((0, 63), "a1h8"),
    ((63, 0), "h8a1"),
    ((64, 0), "a9a1"),
    ((255, 0), "h32a1"),
    ((256, 0), "a1a1"),
    ((300, 0), "e6a1"),
    ((4294967295, 4294967040), "h32a1"),  # only the low eight bits count
    ((8, 16), "a2a3"),
    ((71, 79), "h9h10"),
    ((1, 2, "x"), "b1c1x"),  # no check that the letter names a piece
    ((1, 2, "\u00e9"), "b1c1\u00e9"),
    ((1, 2, "\U0001f600"), "b1c1\U0001f600"),
    ((1, 2, "\x00"), "b1c1\x00"),  # U+0000 is a letter like any other
]


class TestUci:
    @pytest.mark.parametrize(
        "args, text", UCI_CASES, ids=[text.encode("unicode_escape").decode() for _, text in UCI_CASES]
    )
    def test_text(self, args, text):
        move = Move(*args)
        assert move.uci() == text
        assert str(move) == text
        assert repr(move) == text

    # Any squares and any letter but a lone surrogate (which no str can give a Move): the text that is
    # made ASCII-only straight into its str, or decoded when the letter is beyond ASCII, is the text
    # the rules spell.
    @settings(max_examples=300, deadline=None)
    @given(
        from_square=st.integers(0, 2**32 - 1),
        to_square=st.integers(0, 2**32 - 1),
        promotion=st.none() | st.characters(exclude_categories=["Cs"]),
    )
    def test_text_of_any_move(self, from_square, to_square, promotion):
        def square_text(number):
            low = number % 256
            return "abcdefgh"[low % 8] + str(low // 8 + 1)

        text = square_text(from_square) + square_text(to_square) + (promotion or "")
        move = Move(from_square, to_square, promotion)
        assert move.uci() == str(move) == repr(move) == text

    def test_text_follows_the_current_value(self):
        move = Move(52, 60, promotion="q")
        move.promotion = None
        assert move.uci() == "e7e8"
        move.promotion = "n"
        move.to_square = 59
        assert str(move) == "e7d8n"


class TestConstructor:
    @pytest.mark.parametrize(
        "make, fields",
        [
            (lambda: Move(12, 28), (12, 28, None)),
            (lambda: Move(12, 28, None), (12, 28, None)),
            (lambda: Move(52, 60, promotion="Q"), (52, 60, "Q")),
            (lambda: Move(from_square=52, to_square=60, promotion="r"), (52, 60, "r")),
            (lambda: Move(to_square=60, from_square=52), (52, 60, None)),
            (lambda: Move(True, False), (1, 0, None)),
            (lambda: Move(Index(12), Index(28), "b"), (12, 28, "b")),
            (lambda: Move(0, 4294967295), (0, 4294967295, None)),
            (lambda: Move(1, 2, type("Text", (str,), {})("n")), (1, 2, "n")),
        ],
        ids=[
            "positional",
            "none",
            "keyword-promotion",
            "keywords",
            "keywords-reversed",
            "bools",
            "index",
            "largest",
            "str-subclass",
        ],
    )
    def test_fields(self, make, fields):
        move = make()
        assert (move.from_square, move.to_square, move.promotion) == fields
        assert type(move.from_square) is int and type(move.to_square) is int
        assert move.promotion is None or type(move.promotion) is str

    @pytest.mark.parametrize(
        "args, error, name",
        [
            ((-1, 28), OverflowError, None),
            ((4294967296, 28), OverflowError, None),
            ((12, -1), OverflowError, None),
            ((12, 4294967296), OverflowError, None),
            (("12", 28), TypeError, "from_square"),
            ((12.0, 28), TypeError, "from_square"),
            ((None, 28), TypeError, "from_square"),
            ((12, "28"), TypeError, "to_square"),
            (("a", "b"), TypeError, "from_square"),  # both bad: the first is reported
            ((-1, "b"), OverflowError, None),
            (("a", -1), TypeError, "from_square"),
            ((-1, 2**32, "qq"), OverflowError, None),
            ((1, 2**32, "qq"), OverflowError, None),  # to_square before promotion
            ((1, 2, ""), ValueError, None),
            ((1, 2, "qq"), ValueError, None),
            ((1, 2, 5), TypeError, "promotion"),
            ((1, 2, b"q"), TypeError, "promotion"),
            ((1, 2, "\ud800"), UnicodeEncodeError, None),
        ],
        ids=[
            "from-negative",
            "from-too-large",
            "to-negative",
            "to-too-large",
            "from-str",
            "from-float",
            "from-none",
            "to-str",
            "both-str",
            "negative-then-str",
            "str-then-negative",
            "all-bad",
            "to-then-promotion",
            "promotion-empty",
            "promotion-two",
            "promotion-int",
            "promotion-bytes",
            "promotion-surrogate",
        ],
    )
    def test_conversion_failures_in_argument_order(self, args, error, name):
        with pytest.raises(error) as info:
            Move(*args)
        if name:
            assert name in str(info.value)
            for other in {"from_square", "to_square", "promotion"} - {name}:
                assert other not in str(info.value)


class TestAttributes:
    @pytest.mark.parametrize(
        "attribute, value, read",
        [
            ("from_square", 0, 0),
            ("from_square", 4294967295, 4294967295),
            ("to_square", True, 1),
            ("to_square", Index(44), 44),
            ("promotion", "k", "k"),
            ("promotion", "\U0001f600", "\U0001f600"),
            ("promotion", None, None),
        ],
    )
    def test_set_and_read(self, attribute, value, read):
        move = Move(12, 28, "q")
        setattr(move, attribute, value)
        assert getattr(move, attribute) == read
        assert type(getattr(move, attribute)) is type(read)

    @pytest.mark.parametrize(
        "attribute, value, error",
        [
            ("to_square", -5, OverflowError),
            ("to_square", 2**32, OverflowError),
            ("from_square", "a", TypeError),
            ("from_square", None, TypeError),
            ("from_square", 1.5, TypeError),
            ("promotion", "", ValueError),
            ("promotion", "qq", ValueError),
            ("promotion", 5, TypeError),
            ("promotion", "\udc80", UnicodeEncodeError),
        ],
    )
    def test_failed_set_keeps_the_old_value(self, attribute, value, error):
        move = Move(12, 28, "q")
        with pytest.raises(error) as info:
            setattr(move, attribute, value)
        if error is TypeError:
            assert attribute in str(info.value)
        assert (move.from_square, move.to_square, move.promotion) == (12, 28, "q")

    @pytest.mark.parametrize("attribute", ["from_square", "to_square", "promotion"])
    def test_delete_is_refused(self, attribute):
        move = Move(12, 28, "q")
        with pytest.raises(AttributeError, match="^can't delete attribute$"):
            delattr(move, attribute)
        assert (move.from_square, move.to_square, move.promotion) == (12, 28, "q")

    @pytest.mark.parametrize("attribute", ["square", "uci_text", "__dict__"])
    def test_undeclared_attributes_are_refused(self, attribute):
        move = Move(12, 28)
        with pytest.raises(AttributeError):
            setattr(move, attribute, 1)

    def test_uci_is_not_an_attribute_to_replace(self):
        move = Move(12, 28)
        with pytest.raises(AttributeError):
            move.uci = lambda: "x"
        assert move.uci() == "e2e4"


class TestIdentity:
    def test_equal_only_to_itself(self):
        first, second = Move(1, 2), Move(1, 2)
        assert first != second
        assert not first == second
        assert first == first
        assert len({first, second}) == 2
        assert first in [first] and second not in [first]

    def test_a_fresh_move_is_never_in_a_board_list(self):
        moves = Board().pawn_moves()
        assert "e2e4" in [move.uci() for move in moves]
        assert Move(12, 28) not in moves

    def test_a_board_keeps_its_own_copy(self):
        board = Board()
        move = Move(square("e2"), square("e4"))
        board.apply_move(move)
        move.from_square, move.to_square, move.promotion = 0, 1, "q"
        undone = board.pop()
        assert undone is not move
        assert (undone.from_square, undone.to_square, undone.promotion) == (12, 28, None)
        assert move.uci() == "a1b1q"

    # Move objects are reused once nothing refers to them any more; one still held must never be, however
    # many lists are made meanwhile (200 held lists are more Moves than are kept for reuse).
    @pytest.mark.parametrize("held_lists", [1, 30, 200])
    def test_held_moves_survive_later_lists(self, held_lists):
        board = Board("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10")
        original = [move.uci() for move in board.legal_moves()]
        held = [board.legal_moves() for _ in range(held_lists)]
        held[0][5].to_square = 63
        single = Move(1, 2, "n")
        held_ids = {id(move) for moves in held for move in moves} | {id(single)}
        for _ in range(100):
            board.apply_move(board.legal_moves()[0])
            fresh = board.legal_moves() + board.pseudo_legal_moves() + [board.pop()]
            assert not held_ids & {id(move) for move in fresh}
        assert [move.uci() for move in held[0]] == original[:5] + [original[5][:2] + "h8"] + original[6:]
        assert all([move.uci() for move in moves] == original for moves in held[1:])
        assert single.uci() == "b1c1n"
