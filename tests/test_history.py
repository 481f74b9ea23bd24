"""Snapshots and undo: pop() takes a move back by copying the saved position, whatever the move did.

A round trip must give back all that `observe()` reads of a Board.
"""

import random

import pytest

import vondrel
from helpers import (
    assert_history_empty,
    board_from,
    castling_letters,
    fatal_error,
    move_from_uci,
    observe,
    play,
)
from positions import (
    KIWIPETE_BLACK_FEN,
    KIWIPETE_FEN,
    PROMOTIONS_FEN,
    ROOKS_BLACK_FEN,
    ROOKS_FEN,
    START_FEN,
)


def test_castling_letters_probe_reads_the_text():
    assert castling_letters(lambda: board_from(ROOKS_FEN)) == "KQkq"
    assert castling_letters(lambda: board_from("r3k2r/8/8/8/8/8/8/R3K2R w qK - 0 1")) == "Kq"
    assert castling_letters(lambda: board_from("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1")) == ""


def test_pop_on_new_board_fails_and_changes_nothing():
    assert_history_empty(board_from(START_FEN))
    assert_history_empty(board_from(KIWIPETE_FEN))


def test_pop_after_e2e4_gives_a_new_move_and_the_start_position():
    board = board_from(START_FEN)
    start = observe(board)
    played = move_from_uci("e2e4")
    board.apply_move(played)
    popped = board.pop()
    assert isinstance(popped, vondrel.Move)
    assert popped is not played
    assert (popped.from_square, popped.to_square, popped.promotion) == (12, 28, None)
    assert observe(board) == start
    assert_history_empty(board)


def test_three_pops_return_the_moves_in_reverse_order():
    board = board_from(START_FEN)
    start = observe(board)
    for text in ("e2e4", "e7e5", "g1f3"):
        board.apply_move(move_from_uci(text))
    assert [board.pop().uci() for _ in range(3)] == ["g1f3", "e7e5", "e2e4"]
    assert observe(board) == start
    assert_history_empty(board)


def test_history_keeps_a_copy_of_the_move():
    board = board_from("1q5k/P7/8/8/8/8/8/7K w - - 0 1")
    played = move_from_uci("a7b8q")
    board.apply_move(played)
    played.from_square, played.to_square, played.promotion = 1, 2, "n"
    popped = board.pop()
    assert popped.uci() == "a7b8q"
    assert popped is not played
    assert played.uci() == "b1c1n"


ROUND_TRIPS = [
    pytest.param(START_FEN, "g1f3", id="quiet-knight"),
    pytest.param("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "g8f6", id="quiet-black"),
    pytest.param(START_FEN, "e2e3", id="single-push"),
    pytest.param(START_FEN, "e2e4", id="double-push-white"),
    pytest.param(
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "d7d5", id="double-push-black"
    ),
    pytest.param("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "e4d5", id="pawn-capture"),
    pytest.param(
        "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", "d5e4", id="black-pawn-capture"
    ),
    pytest.param("4k3/8/8/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", id="knight-takes-knight"),
    pytest.param(KIWIPETE_FEN, "e5f7", id="kiwipete-knight-takes-pawn"),
    pytest.param(KIWIPETE_FEN, "e2a6", id="kiwipete-bishop-takes-bishop"),
    pytest.param(KIWIPETE_BLACK_FEN, "h3g2", id="kiwipete-black-pawn-takes"),
    pytest.param("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", id="en-passant-white"),
    pytest.param("4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", id="en-passant-black"),
    pytest.param(ROOKS_FEN, "e1g1", id="castle-white-king-side"),
    pytest.param(ROOKS_FEN, "e1c1", id="castle-white-queen-side"),
    pytest.param(ROOKS_BLACK_FEN, "e8g8", id="castle-black-king-side"),
    pytest.param(ROOKS_BLACK_FEN, "e8c8", id="castle-black-queen-side"),
    pytest.param("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "e1g1", id="king-two-steps-without-rights"),
    pytest.param(ROOKS_FEN, "e1e2", id="king-move-drops-rights"),
    pytest.param(ROOKS_FEN, "h1h2", id="rook-leaves-corner"),
    pytest.param(ROOKS_FEN, "a1a8", id="rook-takes-rook-on-corner"),
    pytest.param(ROOKS_BLACK_FEN, "h8h1", id="black-rook-takes-rook-on-corner"),
    pytest.param("1q5k/P7/8/8/8/8/8/7K w - - 0 1", "a7a8q", id="promotion-queen"),
    pytest.param("1q5k/P7/8/8/8/8/8/7K w - - 0 1", "a7a8n", id="promotion-knight"),
    pytest.param("1q5k/P7/8/8/8/8/8/7K w - - 0 1", "a7b8q", id="promotion-takes-same-kind"),
    pytest.param("1q5k/P7/8/8/8/8/8/7K w - - 0 1", "a7b8r", id="promotion-takes-other-kind"),
    pytest.param("7k/8/8/8/8/8/p7/1Q5K b - - 0 1", "a2a1q", id="black-promotion"),
    pytest.param("7k/8/8/8/8/8/p7/1Q5K b - - 0 1", "a2b1q", id="black-promotion-takes-same-kind"),
    pytest.param("7k/8/8/8/8/8/p7/1Q5K b - - 0 1", "a2b1b", id="black-promotion-takes-other-kind"),
    pytest.param("r3k2r/6P1/8/8/8/8/8/R3K2R w KQkq - 0 1", "g7h8q", id="promotion-takes-rook-on-corner"),
]


@pytest.mark.parametrize("fen, text", ROUND_TRIPS)
def test_apply_then_pop_restores_everything(fen, text):
    board = board_from(fen)
    before = observe(board)
    board.apply_move(move_from_uci(text))
    assert observe(board, legal=False)["pieces"] != before["pieces"]
    assert board.pop().uci() == text
    assert observe(board) == before
    assert_history_empty(board)


@pytest.mark.parametrize("fen", [START_FEN, KIWIPETE_FEN, PROMOTIONS_FEN])
def test_a_random_line_unwinds_ply_by_ply(fen):
    chooser = random.Random(fen)
    board = board_from(fen)
    seen = []
    played = []
    for _ in range(16):
        moves = board.legal_moves()
        if not moves:
            break
        seen.append(observe(board))
        move = chooser.choice(moves)
        played.append(move.uci())
        board.apply_move(move)
    while played:
        assert board.pop().uci() == played.pop()
        assert observe(board) == seen.pop()
    assert_history_empty(board)


def test_pop_after_a_failed_apply_returns_that_move():
    board = board_from(START_FEN)
    before = observe(board)
    with fatal_error("Could not find the piece to move for e3e4"):
        board.apply_move(move_from_uci("e3e4"))
    assert board.pop().uci() == "e3e4"
    assert observe(board) == before
    assert_history_empty(board)


def test_set_board_keeps_the_history():
    board = board_from(START_FEN)
    start = observe(board)
    after_e2e4 = observe(play(START_FEN, ["e2e4"]))
    board.apply_move(move_from_uci("e2e4"))
    board.apply_move(move_from_uci("e7e5"))
    board.set_board()
    assert observe(board) == start
    # pop() puts back the snapshot taken before e7e5, whatever set_board() did meanwhile.
    assert board.pop().uci() == "e7e5"
    assert observe(board) == after_e2e4
    assert board.pop().uci() == "e2e4"
    assert observe(board) == start
    assert_history_empty(board)


@pytest.mark.parametrize("argument", [None, 42, "state", object(), vondrel.Move(12, 28)])
def test_restore_refuses_anything_but_a_board_state(argument):
    board = board_from(START_FEN)
    board.apply_move(move_from_uci("e2e4"))
    before = observe(board)
    with pytest.raises(TypeError, match="board_state"):
        board._restore(argument)
    with pytest.raises(TypeError, match="board_state"):
        board._restore(board_state=argument)
    assert observe(board) == before
    assert board.pop().uci() == "e2e4"


def test_restore_refuses_a_board():
    board = board_from(START_FEN)
    before = observe(board)
    with pytest.raises(TypeError, match="board_state"):
        board._restore(board_from(KIWIPETE_FEN))
    assert observe(board) == before
