"""Setting a Board up from FEN text: the constructor, the lenient field rules, the four failures and
set_board()."""

import pytest

import vondrel
from helpers import bitboard, board_from, fatal_error, square, uci_list
from positions import EMPTY_FEN, START_FEN

# A square off the board: what is wrong, then the lookup that found it.
HAS = "of the FEN placement has"
OUT_OF_RANGE = "(index out of range: BOARD_SQUARES"
LETTERS = "PRNBQK"


def position(board):
    """Everything get_pieces can tell: the six type bitboards, White's occupancy and all pieces."""
    return {letter: board.get_pieces(letter) for letter in LETTERS + "WA"}


def position_of(placement):
    """The position holding exactly the pieces of {square name: letter}."""
    result = dict.fromkeys(LETTERS + "WA", 0)
    for name, letter in placement.items():
        bit = bitboard(name)
        result[letter.upper()] |= bit
        result["A"] |= bit
        if letter.isupper():
            result["W"] |= bit
    return result


START_PLACEMENT = {
    **{f"{file}2": "P" for file in "abcdefgh"},
    **{f"{file}7": "p" for file in "abcdefgh"},
    **{f"{file}1": letter for file, letter in zip("abcdefgh", "RNBQKBNR", strict=True)},
    **{f"{file}8": letter for file, letter in zip("abcdefgh", "rnbqkbnr", strict=True)},
}


def castling_state(fen):
    """(rights present, White holds one, Black holds one) for the castling field of fen."""
    board = board_from(fen)
    board.turn = True
    white = board._check_castling_rights()
    board.turn = False
    black = board._check_castling_rights()
    try:
        board._remove_castling_rights("k")
    except BaseException as exc:  # noqa: B902 - removing a right from absent rights is a FatalBoardError
        if type(exc).__name__ != "FatalBoardError":
            raise
        return False, white, black
    return True, white, black


def takes_en_passant(field, target):
    """Whether a pawn stepping onto target captures en passant, on an empty board whose FEN has the
    given en-passant field: a pawn moves sideways onto target, with an enemy pawn behind target."""
    white = target >= 8
    board = board_from(f"8/8/8/8/8/8/8/8 {'w' if white else 'b'} - {field} 0 1")
    victim = target - 8 if white else target + 8
    source = target + 1 if target % 8 < 7 else target - 1
    board.set_pieces_or("p" if white else "P", 1 << victim)
    board.set_pieces_or("P" if white else "p", 1 << source)
    board.apply_move(vondrel.Move(source, target))
    return not board.get_pieces("P") >> victim & 1


class TestConstructor:
    @pytest.mark.parametrize(
        "make",
        [
            vondrel.Board,
            lambda: vondrel.Board(None),
            lambda: vondrel.Board(START_FEN),
            lambda: vondrel.Board(starting_fen=START_FEN),
            lambda: vondrel.Board(starting_fen=None),
        ],
        ids=["no-argument", "none", "text", "keyword-text", "keyword-none"],
    )
    def test_default_is_the_starting_position(self, make):
        board = make()
        assert position(board) == position_of(START_PLACEMENT)
        assert board.turn is True
        assert castling_state(START_FEN) == (True, True, True)
        assert uci_list(board.pawn_moves())[-8:] == [f"{f}2{f}4" for f in "hgfedcba"]
        assert len(board.pawn_moves()) == 16

    def test_wrong_type_fails_before_parsing(self, capfd):
        with pytest.raises(TypeError, match="starting_fen"):
            vondrel.Board(5)
        assert capfd.readouterr().err == ""


# Placement fields that parse, and the pieces they give.
PLACEMENTS = [
    ("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", START_PLACEMENT),
    ("8/8/8/8/8/8/8/8", {}),
    ("", {}),
    ("4k3/8/8/8/8/8/8/4K3", {"e8": "k", "e1": "K"}),
    ("8/8/8/8/8/8/8/R7", {"a1": "R"}),
    ("7b/8/8/8/8/8/8/7B", {"h8": "b", "h1": "B"}),
    ("9/p7/8/8/8/8/8/8", {"b7": "p"}),  # the digit 9 shifts the later squares by one
    ("0/p7/8/8/8/8/8/8", {"a6": "p"}),  # the digit 0 skips nothing, so the slash lands a rank lower
    ("k/K7/8/8/8/8/8/8", {"a8": "k", "b6": "K"}),  # a short rank shifts the rest
    ("8/8/8/8/8/8/8/8/9k", {"b1": "k"}),  # the cursor wraps below a1 and digits wrap it back
    ("8/8/8/8/8/8/8/8/8k", {"a1": "k"}),
    ("qqqqqqqq/8/8/8/8/8/8/8", {f"{f}8": "q" for f in "abcdefgh"}),
    ("1n1N4/8/8/8/8/8/8/8", {"b8": "n", "d8": "N"}),
    ("44/8/8/8/8/8/8/8", {}),
    ("/////////", {}),
]


class TestPlacement:
    @pytest.mark.parametrize("placement, pieces", PLACEMENTS, ids=[p or "empty" for p, _ in PLACEMENTS])
    def test_lenient_placement(self, placement, pieces):
        board = board_from(f"{placement} w - - 0 1")
        assert position(board) == position_of(pieces)

    def test_a_ninth_rank_wraps_round_to_a1(self):
        # After h1 the cursor is 7; "/" wraps it to 2^64 - 9, 8 brings it to 2^64 - 1, so K fills a1.
        board = board_from("8/8/8/8/8/8/8/7K/8K w - - 0 1")
        assert position(board) == position_of({"h1": "K", "a1": "K"})

    @pytest.mark.parametrize(
        "placement, text, match",
        [
            ("rnbqkbnx/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "Invalid piece type", None),
            ("x7/8/8/8/8/8/8/8", "Invalid piece type", None),
            ("8/8/8/8/8/8/8/7X", "Invalid piece type", None),
            ("8/8/8/8/8/8/8/8\x00", "Invalid piece type", None),
            ("8/8/8/8/8/8/8/8\t", "Invalid piece type", None),
            ("8/8/8/8/8/8/8/\u0663", "Invalid piece type", None),  # an Arabic-Indic digit is no digit here
            ("8/8/8/8/8/8/8/\uff2b", "Invalid piece type", None),  # a full-width K is no piece letter
            ("8/8/8/8/8/8/8/\u00e9", "Invalid piece type", None),
            ("rnbqkbnrr/8/8/8/8/8/8/8", f"rank 8 {HAS} 9 squares {OUT_OF_RANGE}[64])", None),
            ("rnbqkbnrx/8/8/8/8/8/8/8", f"rank 8 {HAS} 9 squares {OUT_OF_RANGE}[64])", None),  # range first
            ("p9p/8/8/8/8/8/8/8", f"rank 8 {HAS} 11 squares {OUT_OF_RANGE}[66])", None),
            ("8/8/8/8/8/8/8/8/k", f"the FEN placement has 9 ranks {OUT_OF_RANGE}[{2**64 - 8}])", None),
            ("99999999k", f"rank 8 {HAS} 73 squares {OUT_OF_RANGE}[128])", None),
            # A short rank shifts the ranks below it until the last letter falls below a1.
            (
                START_FEN.split()[0].replace("pppppppp", "ppppppp"),
                f"rank 7 {HAS} 7 squares {OUT_OF_RANGE}[{2**64 - 1}])",
                None,
            ),
        ],
        ids=[
            "x-on-h8",
            "x-on-a8",
            "X-on-h1",
            "nul",
            "tab",
            "other-digit",
            "full-width",
            "accented",
            "ninth-letter",
            "ninth-x",
            "digit-past-h8",
            "extra-rank",
            "digits-past-h8",
            "short-rank-past-a1",
        ],
    )
    def test_placement_failures(self, placement, text, match):
        with fatal_error(text, match=match):
            vondrel.Board(f"{placement} w - - 0 1")


class TestFields:
    @pytest.mark.parametrize(
        "fen, parts",
        [
            ("8/8/8/8/8/8/8/8 w - -", 4),
            ("", 1),
            (START_FEN.replace(" ", "\t"), 1),
            ("8/8/8/8/8/8/8/8 w - - 0", 5),
            ("8/8/8/8/8/8/8/8\tw - - 0 1", 5),
            (" ", 2),
            ("\u00e9", 1),
            ("x\x00y w", 2),
        ],
        ids=["four", "empty", "tabs", "five", "tab-between", "one-space", "accented", "nul"],
    )
    def test_too_few_fields(self, fen, parts):
        with fatal_error(f"Invalid starting fen; got {fen}, with {parts} parts"):
            vondrel.Board(fen)

    @pytest.mark.parametrize(
        "fen",
        [
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -  0 1",  # seven fields
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ",  # empty seventh field
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 extra fields here",
        ],
        ids=["two-spaces", "trailing-space", "extra-fields"],
    )
    def test_fields_after_the_sixth_are_ignored(self, fen):
        board = board_from(fen)
        assert position(board) == position_of(START_PLACEMENT)
        assert board.turn is True
        assert castling_state(fen) == (True, True, True)

    def test_leading_space_shifts_every_field(self):
        # Fields: "", the placement (as side), "w" (as castling), "-", "-", "0".
        fen = " 8/8/8/8/8/8/8/8 w - - 0"
        board = board_from(fen)
        assert position(board) == position_of({})
        assert board.turn is False
        assert castling_state(fen) == (True, False, False)

    @pytest.mark.parametrize(
        "side, turn",
        [
            ("w", True),
            ("b", False),
            ("W", False),
            ("", False),
            ("white", False),
            ("ww", False),
            ("w\x00", False),
            ("\uff57", False),
        ],
        ids=["w", "b", "W", "empty", "white", "ww", "w-nul", "full-width-w"],
    )
    def test_side_to_move_is_white_only_for_exactly_w(self, side, turn):
        assert board_from(f"4k3/8/8/8/8/8/8/4K3 {side} - - 0 1").turn is turn

    @pytest.mark.parametrize(
        "field, state",
        [
            ("-", (False, False, False)),
            ("KQkq", (True, True, True)),
            ("kq", (True, False, True)),
            ("K", (True, True, False)),
            ("q", (True, False, True)),
            ("Xy", (True, False, False)),
            ("", (True, False, False)),
            ("--", (True, False, False)),
            ("\u00e9Q", (True, True, False)),
        ],
        ids=[
            "dash",
            "all",
            "black",
            "white-king",
            "black-queen",
            "other-letters",
            "empty",
            "two-dashes",
            "accented",
        ],
    )
    def test_castling_field_is_stored_as_written(self, field, state):
        assert castling_state(f"r3k2r/8/8/8/8/8/8/R3K2R w {field} - 0 1") == state

    def test_castling_text_keeps_its_letters(self):
        board = board_from("r3k2r/8/8/8/8/8/8/R3K2R b kq - 0 1")
        board._remove_castling_rights("k")
        assert board._check_castling_rights() is True
        board._remove_castling_rights("q")
        assert board._check_castling_rights() is False

    @pytest.mark.parametrize(
        "field, target",
        [
            ("e3", 20),
            ("d6", 43),
            ("a6", 40),
            ("h6", 47),
            ("z3", 16),
            ("E3", 16),
            ("e3x", 20),
            ("a1", 0),
            ("h8", 63),
            ("\u00e93", 16),
            ("h1", 7),
        ],
        ids=["e3", "d6", "a6", "h6", "z3", "upper-E3", "e3x", "a1", "h8", "accented-file", "h1"],
    )
    def test_en_passant_square(self, field, target):
        assert takes_en_passant(field, target)
        neighbour = target - 1 if target % 8 else target + 1
        assert not takes_en_passant(field, neighbour)

    @pytest.mark.parametrize("target", [20, 43])
    def test_en_passant_dash_is_absent(self, target):
        assert not takes_en_passant("-", target)

    @pytest.mark.parametrize(
        "field, value",
        [("e0", 252), ("ex", 252), ("e\u0663", 252), ("a0", 248), ("e9", 68), ("h9", 71)],
        ids=["e0", "ex", "other-digit", "a0", "e9", "h9"],
    )
    @pytest.mark.parametrize("side", ["w", "b"])
    def test_en_passant_past_h8_is_stored_unchecked(self, field, value, side):
        # Accepted here; only the pawn generator refuses a target square past h8.
        board = board_from(f"4k3/8/8/8/8/8/8/4K3 {side} - {field} 0 1")
        with fatal_error(
            "the en-passant field of the FEN names a square off the board "
            f"(index out of range: BOARD_SQUARES[{value}])"
        ):
            board.pawn_moves()

    @pytest.mark.parametrize(
        "fen",
        ["8/8/8/8/8/8/8/8 w - e 0 1", "8/8/8/8/8/8/8/8 w -  0 1", "8/8/8/8/8/8/8/8 w - \u00e9 0 1"],
        ids=["one-letter", "empty", "one-accented-letter"],
    )
    def test_short_en_passant_field_fails(self, fen):
        field = fen.split(" ")[3]
        with fatal_error(
            f'the en-passant field "{field}" of the FEN is too short for a square '
            f"(index out of range: en-passant field[{len(field)}])"
        ):
            vondrel.Board(fen)

    @pytest.mark.parametrize(
        "clocks",
        [
            "+5 007",
            "-0 x",
            "18446744073709551615 18446744073709551616",
            " +",
            "++1 1e3",
            "99999999999999999999999 0",
            "\u0661 \uff11",
        ],
        ids=[
            "sign-and-zeros",
            "minus-and-letter",
            "largest-and-too-large",
            "empty-and-sign",
            "two-signs",
            "huge",
            "other-digits",
        ],
    )
    def test_malformed_clocks_never_fail(self, clocks):
        board = board_from(f"4k3/8/8/8/8/8/8/4K3 w KQkq - {clocks}")
        assert position(board) == position_of({"e8": "k", "e1": "K"})
        assert board.turn is True


class TestSetBoard:
    @pytest.mark.parametrize(
        "fen",
        [START_FEN, EMPTY_FEN, "k/K7/8/8/8/8/8/8 b kq - 3 9", "4k3/8/8/2P1P3/8/8/8/4K3 w - d6 0 1"],
        ids=["start", "empty", "short-rank", "en-passant"],
    )
    def test_on_a_new_board_changes_nothing(self, fen):
        board = board_from(fen)
        before = (position(board), board.turn, uci_list(board.pawn_moves()))
        assert board.set_board() is None
        assert (position(board), board.turn, uci_list(board.pawn_moves())) == before

    @pytest.mark.parametrize(
        "fen", [START_FEN, EMPTY_FEN, "k/K7/8/8/8/8/8/8 b kq - 3 9"], ids=["start", "empty", "short-rank"]
    )
    def test_puts_changed_pieces_back_to_the_fen_position(self, fen):
        board = board_from(fen)
        board.set_pieces_or("Q", bitboard("e4", "h5"))
        board.set_pieces_or("n", bitboard("a8", "e1"))
        board.set_pieces_xor("P", bitboard("e2", "d7"))
        board.turn = not board.turn
        board.set_board()
        fresh = board_from(fen)
        assert position(board) == position(fresh)
        assert str(board) == str(fresh)
        assert board.turn is fresh.turn

    def test_restores_castling_rights_removed_since(self):
        board = vondrel.Board()
        board._remove_castling_rights("a")
        assert board._check_castling_rights() is False
        board.set_board()
        assert board._check_castling_rights() is True
        board._remove_castling_rights("k")  # present again, so this succeeds

    def test_drops_an_en_passant_target_set_by_a_move(self):
        board = board_from("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1")
        board.apply_move(vondrel.Move(square("d7"), square("d5")))
        assert "e5d6" in uci_list(board.pawn_moves())  # the double push left a target on d6
        board.set_board()
        board.turn = True
        assert position(board) == position_of({"e8": "k", "d7": "p", "e5": "P", "e1": "K"})
        assert "e5d6" not in uci_list(board.pawn_moves())

    def test_reads_the_en_passant_field_again(self):
        board = board_from("4k3/8/8/2P1P3/8/8/8/4K3 w - d6 0 1")
        board.apply_move(vondrel.Move(square("e1"), square("e2")))
        board.turn = True
        assert "e5d6" not in uci_list(board.pawn_moves())
        board.set_board()
        assert uci_list(board.pawn_moves())[-2:] == ["e5d6", "c5d6"]

    def test_leaves_the_history_alone(self):
        fen = "4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1"
        board = board_from(fen)
        board.apply_move(vondrel.Move(square("d7"), square("d5")))
        board.set_board()
        board.set_pieces_or("R", bitboard("a1"))
        undone = board.pop()
        assert (undone.from_square, undone.to_square, undone.promotion) == (square("d7"), square("d5"), None)
        # The snapshot taken before d7d5 comes back, whatever set_board did meanwhile.
        assert position(board) == position(board_from(fen))
        assert board.turn is False
        with fatal_error():
            board.pop()

    def test_takes_no_arguments(self):
        board = vondrel.Board()
        with pytest.raises(TypeError):
            board.set_board(START_FEN)
        with pytest.raises(TypeError):
            board.set_board(starting_fen=START_FEN)
