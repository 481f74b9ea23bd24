"""Perft through the Python API: legal_moves, apply_move and pop, against the published node counts of
the perft table tests/data/perft.epd (read by positions.read_perft_table)."""

import pytest

from helpers import board_from, observe, uci_list
from positions import new_perft, read_perft_table

MAX_DEPTH = 3


perft = new_perft()

POSITIONS = [(position.fen, position.counts) for position in read_perft_table()]
CASES = [
    pytest.param(fen, depth, counts[depth], id=f"{index + 1}-D{depth}")
    for index, (fen, counts) in enumerate(POSITIONS)
    for depth in range(1, MAX_DEPTH + 1)
]


def test_table_holds_the_seven_positions():
    assert len(POSITIONS) == 7
    assert all(set(counts) == {1, 2, 3, 4, 5} for _, counts in POSITIONS)
    # The benchmarks name their rows by the table's ids.
    names = {position.name for position in read_perft_table()}
    assert len(names) == 7 and not any(name.startswith("line ") for name in names)


@pytest.mark.parametrize("fen, depth, expected", CASES)
def test_perft(fen, depth, expected):
    board = board_from(fen)
    before = observe(board)
    assert perft(board, depth) == expected
    assert observe(board) == before


def test_mirrored_positions_mirror_their_moves():
    """Position 4 and its mirror image have the same moves with ranks and colours swapped."""
    (fen, _), (mirrored_fen, _) = POSITIONS[3], POSITIONS[4]

    def flip(text):
        return "".join(ch if ch.isalpha() else str(9 - int(ch)) for ch in text[:4]) + text[4:]

    moves = sorted(flip(move) for move in uci_list(board_from(fen).legal_moves()))
    assert moves == sorted(uci_list(board_from(mirrored_fen).legal_moves()))
