"""Playing a move: piece and rook movement, captures, en passant, promotions, castling rights, the
failures and what each leaves behind; and the castling-rights and half-move-clock helpers."""

import pytest

import vondrel
from helpers import (
    bitboard,
    board_from,
    castling_letters,
    fatal_error,
    move_from_uci,
    observe,
    play,
    uci_list,
)
from positions import ROOKS_BLACK_FEN, ROOKS_FEN, START_BLACK_FEN, START_FEN

PROMOTION_FEN = "1q5k/P7/8/8/8/8/8/7K w - - 0 1"


def black(board):
    return board.get_pieces("A") & ~board.get_pieces("W")


def castling_for(board, side):
    turn = board.turn
    board.turn = side
    moves = uci_list(board._castling_moves())
    board.turn = turn
    return moves


# --- what a move does to the pieces ---------------------------------------------------------------

# fen, move, then the expected bitboards by letter; "b" stands for Black's occupancy.
PLACEMENT_CASES = [
    pytest.param(
        START_FEN,
        "e2e4",
        {
            "P": bitboard(*[f + "2" for f in "abcdfgh"], "e4", *[f + "7" for f in "abcdefgh"]),
            "W": bitboard(*[f + r for f in "abcdefgh" for r in "12" if f + r != "e2"], "e4"),
        },
        id="double-push",
    ),
    pytest.param(
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
        "e5d6",
        {
            "P": bitboard("d6"),
            "W": bitboard("e1", "d6"),
            "b": bitboard("e8"),
        },
        id="en-passant-white",
    ),
    pytest.param(
        "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1",
        "e4d3",
        {
            "P": bitboard("d3"),
            "W": bitboard("e1"),
            "b": bitboard("e8", "d3"),
        },
        id="en-passant-black",
    ),
    pytest.param(
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
        "e5e6",
        {
            "P": bitboard("d5", "e6"),
            "W": bitboard("e1", "e6"),
            "b": bitboard("e8", "d5"),
        },
        id="push-beside-en-passant-square-takes-nothing",
    ),
    pytest.param(
        "4k3/8/8/3pP3/4N3/8/8/4K3 w - d6 0 1",
        "e4d6",
        {
            "P": bitboard("d5", "e5"),
            "N": bitboard("d6"),
            "b": bitboard("e8", "d5"),
        },
        id="knight-onto-en-passant-square-takes-nothing",
    ),
    pytest.param(
        "4k3/8/8/3n4/8/4N3/8/4K3 w - - 0 1",
        "e3d5",
        {
            "N": bitboard("d5"),
            "W": bitboard("e1", "d5"),
            "b": bitboard("e8"),
        },
        id="knight-takes-knight",
    ),
    pytest.param(
        "r3k2r/8/8/8/8/8/1B6/R3K2R w KQkq - 0 1",
        "b2h8",
        {
            "B": bitboard("h8"),
            "R": bitboard("a1", "h1", "a8"),
            "W": bitboard("a1", "e1", "h1", "h8"),
            "b": bitboard("a8", "e8"),
        },
        id="bishop-takes-rook",
    ),
    pytest.param(
        ROOKS_FEN,
        "e1g1",
        {
            "K": bitboard("g1", "e8"),
            "R": bitboard("a1", "f1", "a8", "h8"),
            "W": bitboard("a1", "f1", "g1"),
        },
        id="castle-white-king-side",
    ),
    pytest.param(
        ROOKS_FEN,
        "e1c1",
        {
            "K": bitboard("c1", "e8"),
            "R": bitboard("d1", "h1", "a8", "h8"),
            "W": bitboard("c1", "d1", "h1"),
        },
        id="castle-white-queen-side",
    ),
    pytest.param(
        ROOKS_BLACK_FEN,
        "e8g8",
        {
            "K": bitboard("e1", "g8"),
            "R": bitboard("a1", "h1", "a8", "f8"),
            "b": bitboard("a8", "f8", "g8"),
        },
        id="castle-black-king-side",
    ),
    pytest.param(
        ROOKS_BLACK_FEN,
        "e8c8",
        {
            "K": bitboard("e1", "c8"),
            "R": bitboard("a1", "h1", "d8", "h8"),
            "b": bitboard("c8", "d8", "h8"),
        },
        id="castle-black-queen-side",
    ),
    # Without a castling right of the mover the two-square king step is a plain king move.
    pytest.param(
        "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1",
        "e1g1",
        {
            "K": bitboard("g1", "e8"),
            "R": bitboard("a1", "h1", "a8", "h8"),
            "W": bitboard("a1", "g1", "h1"),
        },
        id="king-two-steps-rights-absent",
    ),
    pytest.param(
        "r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1",
        "e1c1",
        {
            "K": bitboard("c1", "e8"),
            "R": bitboard("a1", "h1", "a8", "h8"),
            "W": bitboard("a1", "c1", "h1"),
        },
        id="king-two-steps-only-opponent-rights",
    ),
    pytest.param(
        PROMOTION_FEN,
        "a7b8q",
        {
            "Q": bitboard("b8"),
            "P": 0,
            "W": bitboard("b8", "h1"),
            "b": bitboard("h8"),
        },
        id="promotion-takes-same-kind",
    ),
    pytest.param(
        PROMOTION_FEN,
        "a7b8r",
        {
            "R": bitboard("b8"),
            "Q": 0,
            "P": 0,
            "W": bitboard("b8", "h1"),
            "b": bitboard("h8"),
        },
        id="promotion-takes-other-kind",
    ),
    pytest.param(
        PROMOTION_FEN,
        "a7a8n",
        {
            "N": bitboard("a8"),
            "Q": bitboard("b8"),
            "P": 0,
            "W": bitboard("a8", "h1"),
            "b": bitboard("b8", "h8"),
        },
        id="promotion-knight",
    ),
    pytest.param(
        PROMOTION_FEN,
        "a7a8q",
        {
            "Q": bitboard("a8", "b8"),
            "P": 0,
            "W": bitboard("a8", "h1"),
            "b": bitboard("b8", "h8"),
        },
        id="promotion-queen",
    ),
    pytest.param(
        "7k/8/8/8/8/8/p7/1Q5K b - - 0 1",
        "a2b1q",
        {
            "Q": bitboard("b1"),
            "P": 0,
            "W": bitboard("h1"),
            "b": bitboard("b1", "h8"),
        },
        id="black-promotion-takes-same-kind",
    ),
    pytest.param(
        "7k/8/8/8/8/8/p7/1Q5K b - - 0 1",
        "a2b1n",
        {
            "N": bitboard("b1"),
            "Q": 0,
            "P": 0,
            "W": bitboard("h1"),
            "b": bitboard("b1", "h8"),
        },
        id="black-promotion-takes-other-kind",
    ),
    pytest.param(
        "7k/8/8/8/8/8/p7/1Q5K b - - 0 1",
        "a2a1r",
        {
            "R": bitboard("a1"),
            "Q": bitboard("b1"),
            "P": 0,
            "b": bitboard("a1", "h8"),
        },
        id="black-promotion-rook",
    ),
]


@pytest.mark.parametrize("fen, text, expected", PLACEMENT_CASES)
def test_move_places_pieces(fen, text, expected):
    board = board_from(fen)
    turn = board.turn
    board.apply_move(move_from_uci(text))
    for letter, bits in expected.items():
        actual = black(board) if letter == "b" else board.get_pieces(letter)
        assert actual == bits, letter
    every_type = 0
    for letter in "PRNBQK":
        every_type |= board.get_pieces(letter)
    assert board.get_pieces("A") == every_type
    assert board.turn is (not turn)


def test_en_passant_square_follows_double_pushes():
    board = board_from("4k3/4p3/8/3P4/5p2/8/4P3/4K3 w - - 0 1")
    board.apply_move(move_from_uci("e2e4"))
    assert board.turn is False
    assert uci_list(board.pawn_moves()) == ["e7e6", "f4f3", "e7e5", "f4e3"]
    board.apply_move(move_from_uci("e7e5"))
    assert board.turn is True
    assert uci_list(board.pawn_moves()) == ["d5d6", "d5e6"]
    board.apply_move(move_from_uci("e1d1"))
    assert uci_list(board.pawn_moves()) == ["f4f3"]
    board.turn = True
    assert uci_list(board.pawn_moves()) == ["d5d6"]
    board.turn = False
    assert [board.pop().uci() for _ in range(3)] == ["e1d1", "e7e5", "e2e4"]


def test_single_push_clears_en_passant_square():
    board = board_from("4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1")
    board.turn = True
    board.apply_move(move_from_uci("d4d5"))
    assert uci_list(board.pawn_moves()) == ["e4e3", "c4c3"]


# --- castling rights ------------------------------------------------------------------------------

RIGHTS_CASES = [
    pytest.param(ROOKS_FEN, ["e1g1"], "kq", id="castle-king-side"),
    pytest.param(ROOKS_FEN, ["e1c1"], "kq", id="castle-queen-side"),
    pytest.param(ROOKS_FEN, ["e1e2"], "kq", id="king-step"),
    pytest.param(ROOKS_FEN, ["a1a2"], "Kkq", id="rook-leaves-a1"),
    pytest.param(ROOKS_FEN, ["h1h2"], "Qkq", id="rook-leaves-h1"),
    pytest.param(ROOKS_FEN, ["h1g1"], "Qkq", id="rook-along-first-rank"),
    pytest.param(ROOKS_BLACK_FEN, ["h8h7"], "KQq", id="rook-leaves-h8"),
    pytest.param(ROOKS_BLACK_FEN, ["a8b8"], "KQk", id="rook-leaves-a8"),
    pytest.param(ROOKS_BLACK_FEN, ["e8d8"], "KQ", id="black-king-step"),
    pytest.param(ROOKS_BLACK_FEN, ["e8g8"], "KQ", id="black-castle-king-side"),
    pytest.param(ROOKS_BLACK_FEN, ["e8c8"], "KQ", id="black-castle-queen-side"),
    # Only the corner counts, not the whole file.
    pytest.param("r3k2r/8/8/8/R7/8/8/R3K2R w KQkq - 0 1", ["a4b4"], "KQkq", id="rook-from-a4-keeps-Q"),
    pytest.param("r3k2r/8/8/7R/8/8/8/R3K2R w KQkq - 0 1", ["h5h6"], "KQkq", id="rook-from-h5-keeps-K"),
    pytest.param("r3k2r/r7/8/8/8/8/8/R3K2R b KQkq - 0 1", ["a7b7"], "KQkq", id="rook-from-a7-keeps-q"),
    pytest.param(ROOKS_FEN, ["a1a2", "h8h7", "a2a1"], "Kq", id="rook-coming-back-does-not-restore"),
    # A capture on a corner takes the opponent's right for that corner.
    pytest.param("r3k2r/8/8/8/8/8/1B6/R3K2R w KQkq - 0 1", ["b2h8"], "KQq", id="bishop-takes-rook-h8"),
    pytest.param("r3k2r/8/8/8/8/8/1B6/4K3 w kq - 0 1", ["b2h8"], "q", id="capture-without-own-rights"),
    pytest.param("r3k2r/1b6/8/8/8/8/8/R3K2R b KQkq - 0 1", ["b7h1"], "Qkq", id="bishop-takes-rook-h1"),
    pytest.param("r3k2r/8/8/8/8/1n6/8/R3K2R b KQkq - 0 1", ["b3a1"], "Kkq", id="knight-takes-rook-a1"),
    pytest.param(ROOKS_FEN, ["a1a8"], "Kk", id="rook-takes-rook-a8"),
    pytest.param(ROOKS_FEN, ["h1h8"], "Qq", id="rook-takes-rook-h8"),
    pytest.param(ROOKS_BLACK_FEN, ["a8a1"], "Kk", id="black-rook-takes-rook-a1"),
    pytest.param("r3k2r/6P1/8/8/8/8/8/R3K2R w KQkq - 0 1", ["g7h8q"], "KQq", id="promotion-takes-rook-h8"),
    pytest.param("r3k2r/8/8/8/8/8/6p1/R3K2R b KQkq - 0 1", ["g2h1n"], "Qkq", id="black-promotion-takes-h1"),
    # Moves that touch no corner and no king leave the text alone.
    pytest.param(ROOKS_FEN, ["a1b1", "h8g8", "b1a1", "g8h8"], "Kq", id="shuffles-lose-the-rights"),
    pytest.param("r3k2r/8/8/8/8/8/4P3/R3K2R w KQkq - 0 1", ["e2e4", "e8e7"], "KQ", id="pawn-and-king"),
    pytest.param("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", ["h1h8"], "", id="absent-stays-absent"),
]


@pytest.mark.parametrize("fen, moves, expected", RIGHTS_CASES)
def test_castling_rights_after_moves(fen, moves, expected):
    assert castling_letters(lambda: play(fen, moves)) == expected


def test_rights_follow_rook_and_king_in_castling_moves():
    # After a4b4 White may still castle both ways; after a1b1 and back only on the king side.
    board = play("r3k2r/8/8/8/R7/8/8/R3K2R w KQkq - 0 1", ["a4b4"])
    assert castling_for(board, True) == ["e1g1", "e1c1"]
    board = play(ROOKS_FEN, ["a1b1", "e8d8", "b1a1", "d8e8"])
    assert castling_for(board, True) == ["e1g1"]
    assert castling_for(board, False) == []


def test_other_characters_of_the_text_stay():
    # X is a queen-side letter of White's; only the K goes with the h1 rook.
    board = play("r3k2r/8/8/8/8/8/8/R3K2R w KXkq - 0 1", ["h1h2"])
    assert castling_for(board, True) == ["e1c1"]
    assert castling_for(board, False) == ["e8g8", "e8c8"]


def test_pop_gives_back_the_rights_text():
    board = play(ROOKS_FEN, ["e1g1"])
    # The rook now on f1 covers f8, so Black keeps only the queen-side move.
    assert castling_for(board, False) == ["e8c8"]
    assert castling_letters(lambda: play(ROOKS_FEN, ["e1g1"])) == "kq"
    board.pop()
    assert castling_for(board, True) == ["e1g1", "e1c1"]
    assert board.get_pieces("K") == bitboard("e1", "e8")
    assert board.get_pieces("R") == bitboard("a1", "h1", "a8", "h8")


# --- failures -------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "move, text",
    [
        (vondrel.Move(64, 28), "move a9e4 starts off the board (index out of range: BOARD_SQUARES[64])"),
        (vondrel.Move(12, 64), "move e2a9 ends off the board (index out of range: BOARD_SQUARES[64])"),
        (
            vondrel.Move(4294967295, 0),
            "move h32a1 starts off the board (index out of range: BOARD_SQUARES[4294967295])",
        ),
        (vondrel.Move(64, 64), "move a9a9 starts off the board (index out of range: BOARD_SQUARES[64])"),
    ],
    ids=["from-64", "to-64", "from-max", "both-64"],
)
def test_square_out_of_range_leaves_only_history(move, text):
    board = board_from(START_FEN)
    before = observe(board)
    with fatal_error(text):
        board.apply_move(move)
    assert observe(board) == before
    popped = board.pop()
    assert (popped.from_square, popped.to_square) == (move.from_square, move.to_square)
    assert observe(board) == before


@pytest.mark.parametrize(
    "fen, move, text",
    [
        # A king's two-square step with a right left counts as castling wherever the king stands.
        (
            "5k2/8/8/8/8/8/8/4K3 b k - 0 1",
            vondrel.Move(61, 63),
            "castling move f8h8 moves its rook off the board (index out of range: BOARD_SQUARES[64])",
        ),
        (
            "4k3/8/8/8/8/8/P7/4K3 w - a1 0 1",
            vondrel.Move(8, 0),
            "move a2a1 takes en passant a pawn that would stand off the board "
            f"(index out of range: BOARD_SQUARES[{2**32 - 8}])",
        ),
    ],
    ids=["castling-rook", "en-passant-victim"],
)
def test_a_second_piece_off_the_board_is_named(fen, move, text):
    board = board_from(fen)
    before = observe(board, legal=False)
    with fatal_error(text):
        board.apply_move(move)
    board.pop()
    assert observe(board, legal=False) == before


@pytest.mark.parametrize("text", ["e3e4", "a3a4", "h6h5q"])
def test_no_piece_to_move_leaves_only_history(text):
    board = board_from(START_FEN)
    before = observe(board)
    with fatal_error(f"Could not find the piece to move for {text}"):
        board.apply_move(move_from_uci(text))
    assert observe(board) == before
    assert board.pop().uci() == text
    assert observe(board) == before


@pytest.mark.parametrize("letter", ["Q", "N", "k", "p", "x", "é"])
def test_bad_promotion_letter(letter):
    board = board_from(PROMOTION_FEN)
    before = observe(board)
    with fatal_error(f"Panic in the disco!!! (promotion issue) for a7a8{letter}"):
        board.apply_move(vondrel.Move(48, 56, letter))
    # The pawn has left a7 and the pawn bitboard, the side to move has not changed.
    assert board.turn is True
    assert board.get_pieces("P") == 0
    assert board.get_pieces("W") == bitboard("a8", "h1")
    assert board.get_pieces("A") == bitboard("a8", "b8", "h8", "h1")
    assert board.get_pieces("Q") == bitboard("b8")
    assert board.pop().uci() == f"a7a8{letter}"
    assert observe(board) == before


def test_bad_promotion_letter_on_a_capture_leaves_the_victim():
    board = board_from(PROMOTION_FEN)
    before = observe(board)
    with fatal_error("Panic in the disco!!! (promotion issue) for a7b8R"):
        board.apply_move(vondrel.Move(48, 57, "R"))
    assert board.turn is True
    assert board.get_pieces("P") == 0
    assert board.get_pieces("Q") == bitboard("b8")
    assert board.get_pieces("W") == bitboard("b8", "h1")
    assert board.get_pieces("A") == bitboard("b8", "h8", "h1")
    assert board.pop().uci() == "a7b8R"
    assert observe(board) == before


@pytest.mark.parametrize("argument", [None, "e2e4", 12, (12, 28)])
def test_apply_move_refuses_a_non_move(argument):
    board = board_from(START_FEN)
    before = observe(board)
    with pytest.raises(TypeError, match="mov"):
        board.apply_move(argument)
    assert observe(board) == before
    with fatal_error():
        board.pop()


def test_apply_move_by_keyword():
    board = board_from(START_FEN)
    board.apply_move(mov=move_from_uci("e2e4"))
    assert board.turn is False
    assert board.pop().uci() == "e2e4"


# --- castling-rights helpers ----------------------------------------------------------------------


def test_check_and_remove_castling_rights_on_all_four():
    board = board_from(START_FEN)
    assert board._check_castling_rights() is True
    board = board_from(ROOKS_FEN)
    board._remove_castling_rights("k")
    assert castling_for(board, True) == ["e1c1"]
    assert castling_for(board, False) == ["e8g8", "e8c8"]
    assert board._check_castling_rights() is True
    board._remove_castling_rights("q")
    assert board._check_castling_rights() is False
    assert castling_for(board, True) == []
    assert castling_for(board, False) == ["e8g8", "e8c8"]
    board.turn = False
    assert board._check_castling_rights() is True


def test_remove_castling_rights_follows_the_side_to_move():
    board = board_from(ROOKS_BLACK_FEN)
    board._remove_castling_rights("q")
    assert castling_for(board, False) == ["e8g8"]
    assert castling_for(board, True) == ["e1g1", "e1c1"]
    board._remove_castling_rights("k")
    assert board._check_castling_rights() is False
    assert castling_for(board, True) == ["e1g1", "e1c1"]


def test_repeated_letter_goes_at_once_and_text_stays_present():
    board = board_from("r3k2r/8/8/8/8/8/8/R3K2R w KK - 0 1")
    assert castling_for(board, True) == ["e1g1", "e1g1"]
    board._remove_castling_rights("k")
    assert board._check_castling_rights() is False
    assert castling_for(board, True) == []
    # The text is empty but present, so taking a letter from it again succeeds.
    board._remove_castling_rights("k")
    board._remove_castling_rights("q")
    assert board._check_castling_rights() is False


def test_remove_castling_rights_keeps_other_characters():
    board = board_from("r3k2r/8/8/8/8/8/8/R3K2R w KXkq - 0 1")
    board._remove_castling_rights("k")
    assert castling_for(board, True) == ["e1c1"]
    board._remove_castling_rights("q")
    assert castling_for(board, True) == ["e1c1"]
    assert castling_for(board, False) == ["e8g8", "e8c8"]


def test_absent_rights():
    board = board_from("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1")
    assert board._check_castling_rights() is False
    board._remove_castling_rights("a")
    assert board._check_castling_rights() is False
    for letter in "kq":
        with fatal_error():
            board._remove_castling_rights(letter)
    board.turn = False
    with fatal_error():
        board._remove_castling_rights("k")
    assert castling_for(board, True) == castling_for(board, False) == []


def test_remove_all_rights_for_both_sides():
    board = board_from(ROOKS_FEN)
    board._remove_castling_rights("a")
    assert board._check_castling_rights() is False
    assert castling_for(board, True) == castling_for(board, False) == []
    board.turn = False
    assert board._check_castling_rights() is False
    with fatal_error():
        board._remove_castling_rights("q")


@pytest.mark.parametrize("letter", ["K", "Q", "A", "x", " ", "ķ"])
def test_remove_castling_rights_invalid_letter(letter):
    board = board_from(ROOKS_FEN)
    with fatal_error("Invalid castling rights"):
        board._remove_castling_rights(letter)
    assert castling_for(board, True) == ["e1g1", "e1c1"]
    assert castling_for(board, False) == ["e8g8", "e8c8"]


@pytest.mark.parametrize(
    "argument, error", [("kq", ValueError), ("", ValueError), (5, TypeError), (None, TypeError)]
)
def test_remove_castling_rights_conversion(argument, error):
    board = board_from(ROOKS_FEN)
    with pytest.raises(error):
        board._remove_castling_rights(argument)
    assert castling_for(board, True) == ["e1g1", "e1c1"]
    assert castling_for(board, False) == ["e8g8", "e8c8"]


def test_check_castling_rights_ignores_the_opponents_letters():
    assert board_from("r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1")._check_castling_rights() is False
    assert board_from("r3k2r/8/8/8/8/8/8/R3K2R b KQ - 0 1")._check_castling_rights() is False
    assert board_from("r3k2r/8/8/8/8/8/8/R3K2R w xQ - 0 1")._check_castling_rights() is True
    assert board_from("r3k2r/8/8/8/8/8/8/R3K2R b Xq - 0 1")._check_castling_rights() is True
    assert board_from("r3k2r/8/8/8/8/8/8/R3K2R w X - 0 1")._check_castling_rights() is False


# --- half-move-clock test -------------------------------------------------------------------------


CLOCK_CASES = [
    pytest.param(START_FEN, 4096, 268435456, True, id="e2-to-e4"),
    pytest.param(START_FEN, 64, 2097152, False, id="g1-to-f3"),
    pytest.param(START_FEN, 0, 4503599627370496, True, id="to-e7-black-pawn"),
    pytest.param(START_FEN, 0, 0, False, id="empty-masks"),
    pytest.param(START_FEN, bitboard("e7"), 0, False, id="opponent-pawn-on-from"),
    pytest.param(START_FEN, 0, bitboard("e2"), False, id="own-piece-on-to"),
    pytest.param(START_FEN, 0xFF, 0, False, id="whole-first-rank-no-pawn"),
    pytest.param(START_FEN, 0xFF00, 0, True, id="whole-second-rank"),
    pytest.param(START_FEN, 0, 2**64 - 1, True, id="every-to-square"),
    pytest.param(START_FEN, 2**64 - 1 - 0xFF00, 0xFFFF, False, id="no-own-pawn-no-enemy"),
    pytest.param(START_BLACK_FEN, bitboard("e7"), 0, True, id="black-pawn-on-from"),
    pytest.param(START_BLACK_FEN, bitboard("e2"), 0, False, id="black-sees-white-pawn-as-opponent"),
    pytest.param(START_BLACK_FEN, 0, bitboard("e2"), True, id="black-to-white-piece"),
    pytest.param(START_BLACK_FEN, 0, bitboard("e7"), False, id="black-to-own-piece"),
]


@pytest.mark.parametrize("fen, from_mask, to_mask, expected", CLOCK_CASES)
def test_reset_half_move_clock(fen, from_mask, to_mask, expected):
    board = board_from(fen)
    before = observe(board)
    assert board._reset_half_move_clock(from_mask, to_mask) is expected
    assert board._reset_half_move_clock(from_mask=from_mask, to_mask=to_mask) is expected
    assert observe(board) == before


@pytest.mark.parametrize(
    "from_mask, to_mask, error",
    [
        (-1, 0, OverflowError),
        (0, 2**64, OverflowError),
        ("1", 0, TypeError),
        (0, 1.0, TypeError),
        ("x", -1, TypeError),
        (-1, "x", OverflowError),
    ],
)
def test_reset_half_move_clock_conversion(from_mask, to_mask, error):
    with pytest.raises(error):
        board_from(START_FEN)._reset_half_move_clock(from_mask, to_mask)
