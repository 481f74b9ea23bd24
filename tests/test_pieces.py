"""Raw bitboard access by piece letter: get_pieces, set_pieces_or and set_pieces_xor."""

import pytest

import vondrel
from helpers import bitboard, board_from, fatal_error, square, squares_in
from positions import EMPTY_FEN

ALL_LETTERS = "PRNBQKprnbqkWwAa"
WHITE_SQUARES = set(range(16))
BLACK_SQUARES = set(range(48, 64))

START_BITBOARDS = {
    "P": set(range(8, 16)) | set(range(48, 56)),
    "R": {0, 7, 56, 63},
    "N": {1, 6, 57, 62},
    "B": {2, 5, 58, 61},
    "Q": {3, 59},
    "K": {4, 60},
    "W": WHITE_SQUARES,
    "A": WHITE_SQUARES | BLACK_SQUARES,
}


def readings(board):
    """What get_pieces gives for every letter it accepts."""
    return {letter: board.get_pieces(letter) for letter in ALL_LETTERS}


class TestGetPieces:
    @pytest.mark.parametrize("letter", ALL_LETTERS)
    def test_starting_position(self, start_board, letter):
        assert squares_in(start_board.get_pieces(letter)) == START_BITBOARDS[letter.upper()]

    def test_values_are_unsigned_64_bit(self, start_board):
        assert start_board.get_pieces("A") == 0xFFFF00000000FFFF
        assert start_board.get_pieces("R") == 2**63 + 2**56 + 2**7 + 1
        assert start_board.get_pieces("K") == 2**4 + 2**60

    def test_no_letter_reads_black_alone(self):
        board = board_from("4k3/8/8/8/8/8/8/8 b - - 0 1")
        assert board.get_pieces("W") == 0
        assert board.get_pieces("k") == board.get_pieces("K") == bitboard("e8")
        assert board.get_pieces("a") == bitboard("e8")

    def test_reading_changes_nothing(self, start_board):
        before = readings(start_board)
        readings(start_board)
        assert readings(start_board) == before
        assert start_board.turn is True

    @pytest.mark.parametrize(
        "letter",
        ["x", "X", "Z", "1", " ", "-", "/", "\x00", "\u00e9", "\uff2b", "\U0001f600", "\u212a"],
        ids=[
            "x",
            "X",
            "Z",
            "digit",
            "space",
            "dash",
            "slash",
            "nul",
            "accented",
            "full-width-K",
            "4-byte",
            "kelvin",
        ],
    )
    def test_other_letters_fail_naming_the_letter(self, start_board, letter):
        before = readings(start_board)
        with fatal_error("Invalid piece type: " + letter):
            start_board.get_pieces(letter)
        assert readings(start_board) == before


class TestSetPiecesOr:
    @pytest.mark.parametrize("letter, white", [("Q", True), ("q", False), ("P", True), ("k", False)])
    def test_adds_to_the_type_and_the_colour_of_the_case(self, start_board, letter, white):
        before = readings(start_board)
        start_board.set_pieces_or(letter, bitboard("d4"))
        after = readings(start_board)
        bit = bitboard("d4")
        expected = dict(before)
        for reading in (letter.upper(), letter.lower()):
            expected[reading] |= bit
        for reading in "Aa":
            expected[reading] |= bit
        if white:
            expected["W"] |= bit
            expected["w"] |= bit
        assert after == expected

    def test_starting_position_queen_on_27(self, start_board):
        start_board.set_pieces_or("Q", 1 << 27)
        assert 27 in squares_in(start_board.get_pieces("Q"))
        assert 27 in squares_in(start_board.get_pieces("W"))
        board = vondrel.Board()
        board.set_pieces_or("q", 1 << 27)
        assert 27 in squares_in(board.get_pieces("Q"))
        assert 27 not in squares_in(board.get_pieces("W"))
        assert 27 in squares_in(board.get_pieces("A"))

    def test_bits_set_elsewhere_stay(self, start_board):
        # e1 holds the white king; a black knight added there leaves the king and the white bit.
        start_board.set_pieces_or("n", bitboard("e1"))
        assert start_board.get_pieces("K") >> square("e1") & 1
        assert start_board.get_pieces("N") >> square("e1") & 1
        assert start_board.get_pieces("W") >> square("e1") & 1

    def test_zero_changes_nothing(self, start_board):
        before = readings(start_board)
        for letter in "PRNBQKprnbqk":
            start_board.set_pieces_or(letter, 0)
        assert readings(start_board) == before

    def test_several_squares_at_once_and_all_squares(self):
        board = board_from(EMPTY_FEN)
        board.set_pieces_or("B", bitboard("a1", "h8", "c3"))
        assert squares_in(board.get_pieces("B")) == {0, 18, 63}
        board.set_pieces_or("r", 2**64 - 1)
        assert board.get_pieces("R") == 2**64 - 1
        assert board.get_pieces("A") == 2**64 - 1
        assert squares_in(board.get_pieces("W")) == {0, 18, 63}

    def test_fields_other_than_bitboards_stay(self):
        board = board_from("4k3/8/8/8/8/8/8/4K3 b kq - 0 1")
        board.set_pieces_or("R", bitboard("h8"))
        assert board.turn is False
        assert board._check_castling_rights() is True


class TestSetPiecesXor:
    def test_toggles_the_type_bitboard_only(self, start_board):
        start_board.set_pieces_xor("P", 1 << 8)
        assert 8 not in squares_in(start_board.get_pieces("P"))
        assert 8 in squares_in(start_board.get_pieces("W"))

    @pytest.mark.parametrize("letter", ["p", "P"])
    def test_case_never_touches_a_colour(self, start_board, letter):
        before = readings(start_board)
        start_board.set_pieces_xor(letter, bitboard("a2", "e4", "h7"))
        after = readings(start_board)
        toggled = bitboard("a2", "e4", "h7")
        assert after["P"] == after["p"] == before["P"] ^ toggled
        assert {k: v for k, v in after.items() if k not in "Pp"} == {
            k: v for k, v in before.items() if k not in "Pp"
        }

    @pytest.mark.parametrize("letter", "PRNBQKprnbqk")
    def test_twice_restores(self, start_board, letter):
        before = readings(start_board)
        mask = 0x0F0F_F0F0_1234_8765
        start_board.set_pieces_xor(letter, mask)
        assert readings(start_board) != before
        start_board.set_pieces_xor(letter, mask)
        assert readings(start_board) == before

    def test_all_squares(self, start_board):
        start_board.set_pieces_xor("K", 2**64 - 1)
        assert start_board.get_pieces("K") == (2**64 - 1) ^ bitboard("e1", "e8")


SETTERS = ["set_pieces_or", "set_pieces_xor"]


class TestSetterFailures:
    @pytest.mark.parametrize("method", SETTERS)
    @pytest.mark.parametrize(
        "letter",
        ["W", "w", "A", "a", "x", "\x00", "\u00e9", "\U0001f600"],
        ids=["W", "w", "A", "a", "x", "nul", "accented", "4-byte"],
    )
    def test_letters_other_than_pieces_fail_without_change(self, start_board, method, letter):
        before = readings(start_board)
        with fatal_error("Invalid piece type"):
            getattr(start_board, method)(letter, bitboard("d4"))
        assert readings(start_board) == before

    @pytest.mark.parametrize("method", SETTERS)
    @pytest.mark.parametrize(
        "letter, bits, error, name",
        [
            ("x", -1, OverflowError, None),  # the bitboard is converted before the letter is looked up
            ("x", 2**64, OverflowError, None),
            ("x", "1", TypeError, "bitboard"),
            ("x", 1.0, TypeError, "bitboard"),
            ("PP", -1, ValueError, None),  # the letter is converted first
            ("", "1", ValueError, None),
            (1, -1, TypeError, "piece_type"),
            (None, None, TypeError, "piece_type"),
            ("\ud800", -1, UnicodeEncodeError, None),
            ("P", -1, OverflowError, None),
            ("P", 2**64, OverflowError, None),
        ],
        ids=[
            "bad-letter-negative",
            "bad-letter-too-large",
            "bad-letter-str",
            "bad-letter-float",
            "two-letters-negative",
            "empty-str",
            "int-letter",
            "none-both",
            "surrogate",
            "negative",
            "too-large",
        ],
    )
    def test_conversion_order(self, start_board, method, letter, bits, error, name):
        before = readings(start_board)
        with pytest.raises(error) as info:
            getattr(start_board, method)(letter, bits)
        if name:
            assert name in str(info.value)
        assert readings(start_board) == before

    @pytest.mark.parametrize("method", SETTERS)
    def test_keyword_arguments_convert_in_parameter_order(self, start_board, method):
        with pytest.raises(ValueError, match="piece_type"):
            getattr(start_board, method)(bitboard=-1, piece_type="PP")
