"""examples/distributed_perft.py: its split of a perft adds up to the whole count, and the script counts
exactly on a Dask LocalCluster of worker processes and reports a mismatch with a known count."""

import subprocess
import sys
from pathlib import Path

import pytest

from helpers import load_script
from positions import read_perft_table

POSITIONS = [(position.fen, position.counts) for position in read_perft_table()]

EXAMPLE = Path(__file__).resolve().parent.parent / "examples" / "distributed_perft.py"
START_FEN, START_COUNTS = POSITIONS[0]
KIWIPETE_FEN, KIWIPETE_COUNTS = POSITIONS[1]
# Scholar's mate on the board: White to move mates with Qh5xf7, a root move with no replies.
SCHOLARS_MATE_FEN = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4"


@pytest.fixture(scope="module")
def example():
    return load_script(EXAMPLE)


class TestSplit:
    """The pieces that the workers count, counted here in one process: no Dask needed."""

    @pytest.mark.parametrize(
        "fen, depth, workers, pieces",
        [
            pytest.param(KIWIPETE_FEN, 3, 2, 48, id="by-root-moves"),
            pytest.param(KIWIPETE_FEN, 3, 48, 48, id="as-many-workers-as-root-moves"),
            pytest.param(KIWIPETE_FEN, 3, 49, 2039, id="by-second-ply"),
            pytest.param(KIWIPETE_FEN, 2, 100, 2039, id="second-ply-leaves"),
            pytest.param(KIWIPETE_FEN, 1, 100, 48, id="too-shallow-for-second-ply"),
            pytest.param(START_FEN, 0, 4, 1, id="depth-zero"),
        ],
    )
    def test_pieces_add_up_to_the_whole_count(self, example, fen, depth, workers, pieces):
        split = example.split(fen, depth, workers)
        assert len(split) == pieces
        assert all(len(moves) + left == depth for moves, left in split)
        total = sum(example.count_piece(fen, moves, left) for moves, left in split)
        assert total == (1 if depth == 0 else dict(POSITIONS)[fen][depth])

    def test_root_moves_that_end_the_game_drop_out_of_the_second_ply(self, example):
        split = example.split(SCHOLARS_MATE_FEN, 3, 1000)
        root_moves = {moves[0] for moves, _ in example.split(SCHOLARS_MATE_FEN, 1, 1)}
        assert root_moves - {moves[0] for moves, _ in split} == {"h5f7"}
        whole = example.perft(example.vondrel.Board(SCHOLARS_MATE_FEN), 3)
        assert sum(example.count_piece(SCHOLARS_MATE_FEN, moves, left) for moves, left in split) == whole

    def test_a_piece_rebuilds_its_position_from_plain_data(self, example):
        ((moves, left),) = [piece for piece in example.split(START_FEN, 2, 1) if piece[0] == ("e2e4",)]
        assert example.count_piece(START_FEN, moves, left) == 20
        with pytest.raises(ValueError, match="e2e5"):
            example.count_piece(START_FEN, ("e2e5",), 1)


def run_example(*arguments):
    return subprocess.run(
        [sys.executable, str(EXAMPLE), *arguments], capture_output=True, text=True, timeout=300, check=False
    )


class TestOnALocalCluster:
    @pytest.fixture(autouse=True)
    def needs_dask(self):
        pytest.importorskip(
            "distributed", reason="Dask distributed is not installed (pip install '.[distributed]')"
        )

    def test_kiwipete_depth_four_on_two_worker_processes(self):
        done = run_example(KIWIPETE_FEN, "4", "--workers", "2", "--expect", str(KIWIPETE_COUNTS[4]))
        assert done.returncode == 0, done.stdout + done.stderr
        lines = done.stdout.splitlines()
        assert lines[-1] == "4085603"
        assert "workers 2," in lines[-2]

    def test_a_wrong_expected_count_fails(self):
        done = run_example(START_FEN, "2", "--workers", "1", "--expect", "401")
        assert done.returncode == 1, done.stdout + done.stderr
        assert done.stdout.splitlines()[-1] == "400"
        assert "expected 401" in done.stderr
