"""Castling moves, the legal-move filter and the end of the game."""

import pytest

from helpers import (
    assert_history_empty,
    board_from,
    fatal_error,
    observe,
    play,
    uci_list,
    with_unusable_en_passant,
)
from positions import FOOLS_MATE_FEN, KIWIPETE_FEN, ROOKS_BLACK_FEN, ROOKS_FEN, STALEMATE_FEN, START_FEN

# --- castling moves -------------------------------------------------------------------------------

CASTLING_CASES = [
    pytest.param(START_FEN, [], id="start-blocked"),
    pytest.param(ROOKS_FEN, ["e1g1", "e1c1"], id="both-wings"),
    pytest.param("r3k2r/8/8/8/8/8/8/R3K2R w QK - 0 1", ["e1c1", "e1g1"], id="text-order"),
    pytest.param("r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", [], id="only-black-letters"),
    pytest.param(ROOKS_BLACK_FEN, ["e8g8", "e8c8"], id="black-both-wings"),
    pytest.param("r3k2r/8/8/8/8/8/8/R3K2R b KQ - 0 1", [], id="black-only-white-letters"),
    pytest.param("r3k2r/8/8/8/8/8/8/R3K2R w Kk - 0 1", ["e1g1"], id="white-reads-upper-case"),
    pytest.param("r3k2r/8/8/8/8/8/8/R3K2R b Kk - 0 1", ["e8g8"], id="black-reads-lower-case"),
    pytest.param("r3k2r/8/8/8/8/8/8/R3K2R w KK - 0 1", ["e1g1", "e1g1"], id="repeated-letter"),
    pytest.param("r3k2r/8/8/8/8/8/8/R3K2R w KX - 0 1", ["e1g1", "e1c1"], id="other-letter-queen-side"),
    pytest.param("r3k2r/8/8/8/8/8/8/R3K2R b kx - 0 1", ["e8g8", "e8c8"], id="black-other-letter"),
    pytest.param("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", [], id="rights-absent"),
    pytest.param("r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", ["e1g1"], id="own-piece-on-b1"),
    pytest.param("r3k2r/8/8/8/8/8/8/Rn2K2R w KQkq - 0 1", ["e1g1"], id="enemy-piece-on-b1"),
    pytest.param("r3k2r/8/8/8/8/8/8/R2QK2R w KQkq - 0 1", ["e1g1"], id="piece-on-d1"),
    pytest.param("r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", ["e1c1"], id="piece-on-g1"),
    pytest.param("1r2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", ["e1g1", "e1c1"], id="attack-on-b1-allowed"),
    pytest.param("r3kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", ["e1c1"], id="rook-covers-f1"),
    pytest.param("r2rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", ["e1g1"], id="rook-covers-d1"),
    pytest.param("4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", [], id="rook-covers-e1"),
    pytest.param("4k3/8/8/8/8/7n/8/R3K2R w KQ - 0 1", ["e1c1"], id="knight-covers-g1"),
    pytest.param("4k3/8/8/8/8/b7/8/R3K2R w KQ - 0 1", ["e1g1"], id="bishop-covers-c1"),
    # The squares are tested as if the king stood on them: a pawn's diagonal counts, its push not.
    pytest.param("4k3/8/8/8/8/8/6p1/R3K2R w KQ - 0 1", ["e1c1"], id="pawn-g2-covers-f1"),
    pytest.param("4k3/8/8/8/8/8/4p3/R3K2R w KQ - 0 1", [], id="pawn-e2-covers-d1-and-f1"),
    pytest.param("4k3/8/8/8/8/8/7p/R3K2R w KQ - 0 1", ["e1c1"], id="pawn-h2-covers-g1"),
    pytest.param("4k3/8/8/8/8/8/1p6/R3K2R w KQ - 0 1", ["e1g1"], id="pawn-b2-covers-c1"),
    pytest.param("r3k2r/7P/8/8/8/8/8/4K3 b kq - 0 1", ["e8c8"], id="white-pawn-h7-covers-g8"),
    pytest.param("r3k2r/1P6/8/8/8/8/8/4K3 b kq - 0 1", ["e8g8"], id="white-pawn-b7-covers-c8"),
    # A letter needs the king on its square and the side's own rook on the wing's corner.
    pytest.param("4k3/8/8/8/8/8/8/3K3R w K - 0 1", [], id="no-king-on-e1"),
    pytest.param("4k3/8/8/8/8/8/8/4K3 w KQ - 0 1", [], id="no-rooks"),
    pytest.param("4k3/8/8/8/8/8/8/Q3K2R w KQ - 0 1", ["e1g1"], id="queen-on-a1-is-no-rook"),
    pytest.param("4k3/8/8/8/8/8/8/R3K2B w KQ - 0 1", ["e1c1"], id="bishop-on-h1-is-no-rook"),
    pytest.param("r2k3r/8/8/8/8/8/8/4K3 b kq - 0 1", [], id="black-king-off-e8"),
    pytest.param("4k2r/8/8/8/8/8/8/4K3 b kq - 0 1", ["e8g8"], id="black-rook-missing-a8"),
    pytest.param("r3k2n/8/8/8/8/8/8/4K3 b kq - 0 1", ["e8c8"], id="knight-on-h8-is-no-rook"),
]


@pytest.mark.parametrize("fen, expected", with_unusable_en_passant(CASTLING_CASES))
def test_castling_moves(fen, expected):
    board = board_from(fen)
    turn = board.turn
    assert uci_list(board._castling_moves()) == expected
    assert board.turn is turn


# Letters beyond ASCII follow the Unicode Uppercase and Lowercase properties (any letter other than K or k
# names the queen's wing), as the newest Unicode version among the supported interpreters has them. These
# code points became cased in Unicode 15.0, 16.0 and 17.0, which the case table of the core must follow:
# U+A7F2 looks like a capital yet is Lowercase.
NEW_LOWERCASE_LETTERS = [
    *["\ua7f2", "\u10fc", "\uab69", "\U0001df25", "\U0001e030", "\U0001e06d"],  # 15.0
    *["\u1c8a", "\ua7cd", "\U00010d70"],  # 16.0
    *["\ua7cf", "\ua7f1", "\U00016ebb"],  # 17.0
]
NEW_UPPERCASE_LETTERS = [
    *["\u1c89", "\ua7cb", "\U00010d50"],  # 16.0
    *["\ua7ce", "\ua7d2", "\U00016ea0"],  # 17.0
]


@pytest.mark.parametrize("letter", NEW_LOWERCASE_LETTERS, ids=lambda letter: f"U+{ord(letter):04X}")
def test_castling_letters_new_in_recent_unicode_are_lowercase(letter):
    black = board_from(f"r3k2r/8/8/8/8/8/8/R3K2R b K{letter} - 0 1")
    assert uci_list(black._castling_moves()) == ["e8c8"]
    white = board_from(f"r3k2r/8/8/8/8/8/8/R3K2R w K{letter} - 0 1")
    assert uci_list(white._castling_moves()) == ["e1g1"]


@pytest.mark.parametrize("letter", NEW_UPPERCASE_LETTERS, ids=lambda letter: f"U+{ord(letter):04X}")
def test_castling_letters_new_in_recent_unicode_are_uppercase(letter):
    white = board_from(f"r3k2r/8/8/8/8/8/8/R3K2R w k{letter} - 0 1")
    assert uci_list(white._castling_moves()) == ["e1c1"]
    black = board_from(f"r3k2r/8/8/8/8/8/8/R3K2R b k{letter} - 0 1")
    assert uci_list(black._castling_moves()) == ["e8g8"]


def test_castling_moves_fail_only_when_an_attack_test_is_reached():
    board = board_from("8/8/8/8/8/8/8/R3K2R w KQ - 0 1")
    with fatal_error():
        board._castling_moves()
    assert board.turn is True
    assert uci_list(board_from("8/8/8/8/8/8/8/RN2KB1R w KQ - 0 1")._castling_moves()) == []


# --- legal moves ----------------------------------------------------------------------------------

LEGAL_CASES = [
    pytest.param(
        ROOKS_FEN,
        (
            "e1g1 e1c1 e1f2 e1e2 e1d2 e1f1 e1d1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 h1g1 h1f1 a1a2 a1a3 a1a4 "
            "a1a5 a1a6 a1a7 a1a8 a1b1 a1c1 a1d1"
        ).split(),
        id="castling-first",
    ),
    pytest.param(
        "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", ["e1f2", "e1d2", "e1f1", "e1d1"], id="bishop-pinned-on-file"
    ),
    pytest.param(
        "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1",
        ["e1f2", "e1d2", "e1f1", "e1d1", "e2e3", "e2e4", "e2e5", "e2e6", "e2e7"],
        id="rook-moves-along-pin",
    ),
    pytest.param(
        "4k3/8/8/b7/8/8/3N4/4K3 w - - 0 1", ["e1f2", "e1e2", "e1f1", "e1d1"], id="knight-pinned-on-diagonal"
    ),
    pytest.param(
        "4k3/8/8/8/8/2b5/3P4/4K3 w - - 0 1", ["d2c3", "e1f2", "e1e2", "e1f1", "e1d1"], id="pawn-takes-pinner"
    ),
    pytest.param("4k3/8/8/8/8/8/8/r3K3 w - - 0 1", ["e1f2", "e1e2", "e1d2"], id="no-step-along-check-ray"),
    pytest.param("4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", ["e1d2", "e1f1"], id="king-takes-loose-rook"),
    pytest.param("3rk3/8/8/8/8/8/3r4/4K3 w - - 0 1", ["e1f1"], id="king-avoids-defended-rook"),
    pytest.param("4k3/8/8/8/8/8/8/4K2r w - - 0 1", ["e1f2", "e1e2", "e1d2"], id="rook-check-along-rank"),
    pytest.param(
        "4k3/8/8/8/8/5n2/8/R3K3 w Q - 0 1", ["e1f2", "e1e2", "e1f1", "e1d1"], id="no-castling-out-of-check"
    ),
    # Taking en passant would open the fifth rank to the rook.
    pytest.param(
        "8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1", ["b5b6", "a5b6", "a5a6", "a5a4"], id="en-passant-exposes-king"
    ),
    pytest.param(
        "8/8/8/8/kPp4R/8/8/4K3 b - b3 0 1",
        ["c4c3", "a4b5", "a4b4", "a4b3", "a4a3"],
        id="black-en-passant-exposes-king",
    ),
    pytest.param(
        "4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1",
        ["e4e3", "c4c3", "e4d3", "c4d3", "e8f8", "e8d8", "e8f7", "e8e7", "e8d7"],
        id="black-en-passant-legal",
    ),
    # A pawn that gives check may be taken en passant.
    pytest.param(
        "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
        ["e4d3", "c5d6", "c5c6", "c5b6", "c5d5", "c5b5", "c5d4", "c5c4", "c5b4"],
        id="en-passant-takes-checking-pawn",
    ),
    pytest.param(
        "k7/4P3/8/8/8/8/8/4K3 w - - 0 1",
        ["e7e8q", "e7e8r", "e7e8n", "e7e8b", "e1f2", "e1e2", "e1d2", "e1f1", "e1d1"],
        id="promotions",
    ),
]


@pytest.mark.parametrize("fen, expected", with_unusable_en_passant(LEGAL_CASES))
def test_legal_moves(fen, expected):
    assert uci_list(board_from(fen).legal_moves()) == expected


def test_start_position_legal_equals_pseudo_legal():
    board = board_from(START_FEN)
    legal = uci_list(board.legal_moves())
    assert legal == uci_list(board.pseudo_legal_moves())
    assert (len(legal), legal[0], legal[-1]) == (20, "h2h3", "b1a3")


def test_legal_moves_are_new_objects_each_call():
    board = board_from(START_FEN)
    first, second = board.legal_moves(), board.legal_moves()
    assert all(a is not b for a, b in zip(first, second, strict=True))
    first[0].from_square = 0
    assert uci_list(second)[0] == "h2h3"
    assert uci_list(board.legal_moves())[0] == "h2h3"


# --- end of the game ------------------------------------------------------------------------------

END_CASES = [
    # fen, is_check, is_checkmate, is_stalemate, is_game_over
    pytest.param(START_FEN, False, False, False, False, id="start"),
    pytest.param(FOOLS_MATE_FEN, True, True, False, True, id="fools-mate"),
    pytest.param("3R2k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", True, True, False, True, id="back-rank-mate"),
    pytest.param(STALEMATE_FEN, False, False, True, True, id="queen-stalemate"),
    pytest.param("8/8/8/8/8/5k2/5p2/5K2 w - - 0 1", False, False, True, True, id="pawn-stalemate"),
    pytest.param("4k3/8/8/8/8/8/8/r3K3 w - - 0 1", True, False, False, False, id="check-with-escape"),
    pytest.param(
        "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", True, False, False, False, id="check-met-by-en-passant"
    ),
    # No draw rules: bare kings, a long quiet spell and a high move number play on.
    pytest.param("4k3/8/8/8/8/8/8/4K3 w - - 0 1", False, False, False, False, id="bare-kings"),
    pytest.param("4k3/8/8/8/8/8/8/4KB2 b - - 150 200", False, False, False, False, id="clock-150"),
]


@pytest.mark.parametrize("fen, check, checkmate, stalemate, game_over", with_unusable_en_passant(END_CASES))
def test_game_end(fen, check, checkmate, stalemate, game_over):
    board = board_from(fen)
    assert board.is_check() is check
    assert board.is_checkmate() is checkmate
    assert board.is_stalemate() is stalemate
    assert board.is_game_over() is game_over
    assert (board.legal_moves() == []) is (checkmate or stalemate)


def test_fools_mate_played_from_the_start():
    board = play(START_FEN, ["f2f3", "e7e5", "g2g4", "d8h4"])
    assert board.legal_moves() == []
    assert board.is_check() and board.is_checkmate() and board.is_game_over()
    assert board.is_stalemate() is False


def test_repetition_does_not_end_the_game():
    shuffle = ["g1f3", "g8f6", "f3g1", "f6g8"] * 3
    board = play(START_FEN, shuffle)
    assert board.is_game_over() is False
    assert uci_list(board.legal_moves()) == uci_list(board_from(START_FEN).legal_moves())


def test_legal_moves_fail_when_the_other_king_can_be_taken():
    board = play("4k3/8/8/8/8/8/8/R5K1 w - - 0 1", ["a1e1"])
    board.turn = True
    before = observe(board, legal=False)
    for call in (board.legal_moves, board.is_stalemate, board.is_game_over):
        with fatal_error():
            call()
        assert observe(board, legal=False) == before
    # Not in check itself, so the mate test stops before generating any legal move.
    assert board.is_checkmate() is False
    assert board.pop().uci() == "a1e1"
    assert_history_empty(board)


def test_legal_moves_fail_without_own_king():
    board = board_from("4k3/8/8/8/8/8/4P3/8 w - - 0 1")
    with fatal_error("no white king on the board (index out of range: KING_ATTACKS[4294967295])"):
        board.legal_moves()
    assert board.turn is True
    assert board.get_pieces("A") == board_from("4k3/8/8/8/8/8/4P3/8 w - - 0 1").get_pieces("A")
    with fatal_error():
        board.pop()


TRACE_POSITIONS = [
    pytest.param(START_FEN, "e2e4", id="start"),
    pytest.param(KIWIPETE_FEN, "e1g1", id="kiwipete"),
    pytest.param(ROOKS_FEN, "a1b1", id="rooks"),
    pytest.param("rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4", id="fools-mate"),
    pytest.param("7k/5Q2/8/6K1/8/8/8/8 w - - 0 1", "g5g6", id="into-stalemate"),
    pytest.param("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d7d5", id="en-passant-pending"),
    pytest.param("4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1d1", id="bare-kings"),
]

CALLS = [
    "legal_moves",
    "is_checkmate",
    "is_stalemate",
    "is_game_over",
    "is_check",
    "_castling_moves",
    "pseudo_legal_moves",
]


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("fen, first", TRACE_POSITIONS)
def test_calls_leave_no_trace(fen, first, call):
    board = play(fen, [first])
    before = observe(board)
    getattr(board, call)()
    getattr(board, call)()
    assert observe(board) == before
    assert board.pop().uci() == first
    assert_history_empty(board)
