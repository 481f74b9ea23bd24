"""examples/distributed_perft.py: its split of a perft adds up to the whole count, largest piece first; the
script counts exactly on a Dask cluster, local or started as the README starts one; and every way it can
fail (a broken position, no scheduler, too few workers, Ctrl-C, a depth out of reach) ends in seconds
with one line on standard error and a non-zero exit status."""

import contextlib
import os
import pickle
import pty
import re
import select
import shlex
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path

import pytest

from helpers import load_script, run_python
from positions import read_perft_table

POSITIONS = [(position.fen, position.counts) for position in read_perft_table()]

ROOT = Path(__file__).resolve().parent.parent
EXAMPLE = ROOT / "examples" / "distributed_perft.py"
START_FEN, START_COUNTS = POSITIONS[0]
KIWIPETE_FEN, KIWIPETE_COUNTS = POSITIONS[1]
# Scholar's mate on the board: White to move mates with Qh5xf7, a root move with no replies.
SCHOLARS_MATE_FEN = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4"
# A White pawn on b1 fails the pawn generator once a Black piece stands on a2, which the rook reaches.
BROKEN_FEN = "r3k3/8/8/8/8/8/8/1P5K w - - 0 1"
BROKEN_TEXT = "a white pawn stands on rank 1 and attacks a2 (index out of range: BOARD_SQUARES[4294967295])"


@pytest.fixture(scope="module")
def example():
    return load_script(EXAMPLE)


def one_line(stderr):
    """The script's own line on standard error, after the diagnostics vondrel writes there itself."""
    lines = [line for line in stderr.splitlines() if not line.startswith("vondrel: ")]
    assert len(lines) == 1, stderr
    return lines[0]


class TestSplit:
    """The pieces that the workers count, counted here in one process: no Dask needed."""

    @pytest.mark.parametrize(
        "fen, depth, workers, depth_left, pieces, depths",
        [
            pytest.param(KIWIPETE_FEN, 3, 2, 1, 48, {2}, id="by-root-moves"),
            pytest.param(KIWIPETE_FEN, 3, 48, 1, 2039, {1}, id="by-second-ply"),
            pytest.param(KIWIPETE_FEN, 2, 1000, 0, 2039, {0}, id="second-ply-leaves"),
            pytest.param(START_FEN, 4, 8, 2, 77, {2, 3}, id="only-the-largest-again"),
            pytest.param(START_FEN, 4, 1000, 2, 400, {2}, id="no-piece-shallower-than-the-least"),
            pytest.param(KIWIPETE_FEN, 3, 8, 4, 1, {3}, id="too-shallow-to-split"),
            pytest.param(START_FEN, 0, 4, 0, 1, {0}, id="depth-zero"),
        ],
    )
    def test_pieces_add_up_to_the_whole_count(
        self, example, monkeypatch, fen, depth, workers, depth_left, pieces, depths
    ):
        monkeypatch.setattr(example, "MIN_DEPTH_LEFT", depth_left)
        split = example.split(fen, depth, workers)
        assert len(split) == pieces
        assert {piece.depth for piece in split} == depths
        assert all(len(piece.moves) + piece.depth == depth for piece in split)
        assert [piece.estimate for piece in split] == sorted(
            (piece.estimate for piece in split), reverse=True
        )
        total = sum(example.count_piece(fen, piece.moves, piece.depth) for piece in split)
        assert total == (1 if depth == 0 else dict(POSITIONS)[fen][depth])

    def test_a_root_move_that_ends_the_game_is_a_piece_of_nothing(self, example, monkeypatch):
        monkeypatch.setattr(example, "MIN_DEPTH_LEFT", 1)
        split = example.split(SCHOLARS_MATE_FEN, 3, 1000)
        (mate,) = [piece for piece in split if piece.moves == ("h5f7",)]
        assert mate.estimate == 0 and example.count_piece(SCHOLARS_MATE_FEN, mate.moves, mate.depth) == 0
        whole = example.perft(example.vondrel.Board(SCHOLARS_MATE_FEN), 3)
        assert sum(example.count_piece(SCHOLARS_MATE_FEN, p.moves, p.depth) for p in split) == whole

    def test_eight_workers_get_small_pieces_of_depth_six(self, example):
        # The largest root move is 8.2% of perft 6 and a worker's part 12.5%: the large root moves are
        # split again, until no piece is estimated at more than half a worker's part.
        split = example.split(START_FEN, 6, 8)
        estimate = sum(piece.estimate for piece in split)
        assert len(split) == 77 and {piece.depth for piece in split} == {4, 5}
        assert split[0].estimate <= estimate * example.LARGEST_SHARE / 8
        assert 119_060_324 / 2 < estimate < 119_060_324 * 2  # perft 6 of the start position

    def test_a_piece_rebuilds_its_position_from_plain_data(self, example):
        assert example.count_piece(START_FEN, ("e2e4",), 1) == 20
        with pytest.raises(ValueError, match="e2e5"):
            example.count_piece(START_FEN, ("e2e5",), 1)

    def test_a_failing_piece_raises_an_exception_pickle_can_carry(self, example):
        with pytest.raises(example.PieceFailed) as caught:
            example.count_piece(BROKEN_FEN, ("h1g1", "a8a2"), 1)
        assert str(caught.value) == f"vondrel failed counting after h1g1 a8a2: {BROKEN_TEXT}"
        assert str(pickle.loads(pickle.dumps(caught.value))) == str(caught.value)

    def test_default_workers_are_the_cpus_this_process_may_use(self, example):
        arguments = example.parse_arguments([START_FEN, "1"])
        if hasattr(os, "sched_getaffinity"):
            assert arguments.workers == len(os.sched_getaffinity(0))
        assert arguments.workers == example.usable_cpus() >= 1
        assert example.parse_arguments([START_FEN, "1", "--scheduler", "tcp://h:1"]).workers == 1


def run_example(*arguments, timeout=60):
    started = time.monotonic()
    done = subprocess.run(
        [sys.executable, str(EXAMPLE), *arguments],
        capture_output=True,
        text=True,
        timeout=timeout,
        check=False,
    )
    done.seconds = time.monotonic() - started
    return done


class TestRefusedAtOnce:
    """Failures found before any Dask is started."""

    @pytest.mark.parametrize(
        "arguments, status, text",
        [
            pytest.param(
                [START_FEN, "5000"],
                2,
                "distributed_perft.py: error: perft 5000 of this position is more than 1e308 nodes: "
                r"more than a year on \d+ workers; refused",
                id="depth-out-of-reach",
            ),
            pytest.param(
                [START_FEN, "13", "--workers", "8"],
                2,
                r"distributed_perft.py: error: perft 13 of this position is about [0-9.]+e\+1[789] nodes: "
                "more than a year on 8 workers; refused",
                id="depth-13",
            ),
            pytest.param(
                [BROKEN_FEN, "3", "--workers", "2"],
                1,
                re.escape(f"distributed_perft.py: vondrel failed counting from the position: {BROKEN_TEXT}"),
                id="broken-position",
            ),
            pytest.param(
                ["8/8/8/8/8/8/8/8 w - -", "3"],
                2,
                "distributed_perft.py: error: cannot read the FEN text: "
                "Invalid starting fen; got 8/8/8/8/8/8/8/8 w - -, with 4 parts",
                id="unreadable-fen",
            ),
        ],
    )
    def test_one_line_and_a_non_zero_status(self, arguments, status, text):
        done = run_example(*arguments)
        assert done.returncode == status, done.stdout + done.stderr
        assert re.fullmatch(text, done.stderr.splitlines()[-1]), done.stderr
        assert done.stdout == ""

    def test_a_depth_of_days_is_warned_of(self, example, capsys):
        arguments = example.parse_arguments([START_FEN, "11", "--workers", "8"])
        example.check_reach(arguments, [example.Piece((), 11, 1e15)])
        assert capsys.readouterr().err == (
            "perft 11 of this position is about 1.0e+15 nodes: 145 days or more on 8 workers\n"
        )


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def readme_commands(program):
    """The README's shell commands that start with `program`, split into words."""
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    return [
        shlex.split(line.split("  #", 1)[0])
        for block in re.findall(r"^```sh\n(.*?)^```$", text, flags=re.M | re.S)
        for line in block.splitlines()
        if line.startswith(program)
    ]


@pytest.fixture(scope="module")
def needs_dask():
    pytest.importorskip(
        "distributed", reason="Dask distributed is not installed (pip install '.[distributed]')"
    )


@pytest.fixture(scope="module")
def readme_cluster(needs_dask):
    """A scheduler and two worker processes, started by the README's commands on this machine's loopback
    address and free ports; yields the scheduler's address."""
    scheduler_host = "10.0.0.1"
    port, dashboard = free_port(), free_port()
    address = f"tcp://127.0.0.1:{port}"
    started = []
    for command in readme_commands("dask "):
        words = [address if word == f"tcp://{scheduler_host}:8786" else word for word in command]
        words = [
            word.replace(scheduler_host, "127.0.0.1").replace(":8787", f":{dashboard}") for word in words
        ]
        if words[1] == "scheduler":
            words += ["--port", str(port)]
        else:  # two worker processes are enough here
            words[words.index("--nworkers") + 1] = "2"
            words += ["--host", "127.0.0.1", "--no-dashboard"]
        started.append(
            subprocess.Popen(
                [sys.executable, "-m", "distributed.cli.dask_" + words[1], *words[2:]],
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
            )
        )
        if words[1] == "scheduler":
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", port), timeout=1):
                    break
                time.sleep(0.1)
    assert [process.args[2] for process in started] == ["distributed.cli.dask_scheduler"] + [
        "distributed.cli.dask_worker"
    ]
    try:
        yield address
    finally:
        for process in reversed(started):
            process.terminate()
            process.wait(timeout=30)


@pytest.mark.usefixtures("needs_dask")
class TestOnALocalCluster:
    def test_a_wrong_expected_count_fails(self):
        done = run_example(START_FEN, "2", "--workers", "1", "--expect", "401")
        assert done.returncode == 1, done.stdout + done.stderr
        assert done.stdout.splitlines()[-1] == "400"
        assert one_line(done.stderr) == "mismatch: counted 400, expected 401"

    def test_a_piece_that_fails_on_a_worker_ends_the_count(self):
        # In a process of its own, whose worker imports the example by name as it does.
        done = run_python(
            f"""
            import logging, sys
            import distributed_perft as example
            from dask.distributed import Client, LocalCluster

            if __name__ == "__main__":
                pieces = [example.Piece(("h1g1", "a8a2"), 1, 2.0), example.Piece(("h1g1",), 1, 1.0)]
                progress = example.Progress(sys.stderr, False, pieces)
                with LocalCluster(
                    n_workers=1, threads_per_worker=1, dashboard_address=None, silence_logs=logging.CRITICAL
                ) as cluster, Client(cluster) as client:
                    try:
                        example.distributed_perft(client, {BROKEN_FEN!r}, pieces, progress)
                    except example.PieceFailed as failure:
                        print(failure)
            """,
            env={"PYTHONPATH": str(EXAMPLE.parent)},
        )
        assert done.returncode == 0, done.stderr
        assert done.stdout.decode() == f"vondrel failed counting after h1g1 a8a2: {BROKEN_TEXT}\n"

    def test_ctrl_c_on_a_terminal_stops_the_run_with_one_line(self):
        # A long count, its progress shown on a terminal; Ctrl-C reaches the whole process group.
        primary, secondary = pty.openpty()
        process = subprocess.Popen(
            [sys.executable, str(EXAMPLE), START_FEN, "6", "--workers", "1"],
            stdout=subprocess.PIPE,
            stderr=secondary,
            start_new_session=True,
        )
        os.close(secondary)
        shown = b""
        deadline = time.monotonic() + 60
        try:
            while b" left" not in shown and time.monotonic() < deadline:
                if select.select([primary], [], [], 1)[0]:
                    shown += os.read(primary, 1024)
            assert shown.startswith(b"\rpieces 0/20, 0 nodes, starting"), shown
            assert re.search(rb"\rpieces \d+/20, [\d,]+ nodes, about .* left", shown), shown
            os.killpg(process.pid, signal.SIGINT)
            assert process.wait(timeout=30) == 130
            with contextlib.suppress(OSError):
                while select.select([primary], [], [], 1)[0]:
                    shown += os.read(primary, 1024)
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
            os.close(primary)
        assert shown.splitlines()[-1].split(b"\r")[-1] == b"distributed_perft.py: interrupted"
        assert process.stdout.read() == b""

    @pytest.mark.parametrize(
        "address, text",
        [
            (None, "distributed_perft.py: no Dask scheduler answered at tcp://127.0.0.1:"),
            ("nonsense", "distributed_perft.py: 'nonsense' is no scheduler address: missing port number"),
        ],
        ids=["nothing-listening", "malformed"],
    )
    def test_no_scheduler_behind_the_address(self, address, text):
        address = address or f"tcp://127.0.0.1:{free_port()}"
        done = run_example(START_FEN, "3", "--scheduler", address, "--timeout", "2")
        assert done.returncode == 1, done.stdout + done.stderr
        assert one_line(done.stderr).startswith(text)
        assert done.seconds < 20

    @pytest.mark.parametrize("where", ["local", "scheduler"])
    def test_the_readme_commands_count(self, request, where):
        (command,) = [
            words
            for words in readme_commands("python examples/distributed_perft.py")
            if ("--scheduler" in words) == (where == "scheduler")
        ]
        arguments = command[2:]
        if where == "scheduler":
            arguments[arguments.index("--scheduler") + 1] = request.getfixturevalue("readme_cluster")
        arguments[1] = "4"  # a shallower count, with its known total, on two workers
        arguments[arguments.index("--workers") + 1] = "2"
        arguments[arguments.index("--expect") + 1] = str(START_COUNTS[4])
        done = run_example(*arguments)
        assert done.returncode == 0, done.stdout + done.stderr
        lines = done.stdout.splitlines()
        assert lines[-1] == str(START_COUNTS[4])
        assert "workers 2," in lines[-2]
        assert done.stderr == ""  # no progress when standard error is not a terminal

    def test_fewer_workers_than_asked_for(self, readme_cluster):
        done = run_example(START_FEN, "3", "--scheduler", readme_cluster, "--workers", "3", "--timeout", "2")
        assert done.returncode == 1, done.stdout + done.stderr
        assert one_line(done.stderr) == (
            f"distributed_perft.py: 2 of 3 workers joined the scheduler at {readme_cluster} within 2 s"
        )
        assert done.seconds < 20
