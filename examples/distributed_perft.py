"""Perft spread over the worker processes of a Dask cluster.

Perft counts the positions reached by every sequence of legal moves of a given length; beyond depth 7
from the starting position it is too much for one machine. This example splits the count into
independent pieces, splitting the largest again until none is large against what one worker counts, has
Dask's workers count the pieces (the largest first), and adds up their counts.

A piece is plain data: the FEN text, the UCI moves that lead from it to the piece's position, and the
depth left to count. Each worker rebuilds the Board from these itself, since vondrel's objects cannot be
pickled and sent. For the same reason a task catches vondrel's FatalBoardError and raises an ordinary
exception with its text: a FatalBoardError let out of a task would never come back, and the run would
wait for ever.

    python examples/distributed_perft.py FEN DEPTH [--workers N] [--scheduler ADDRESS] [--expect COUNT]
                                                   [--timeout SECONDS] [--quiet]

Without --scheduler the example starts a LocalCluster of N worker processes (one thread each: a vondrel
call holds the interpreter lock, so threads would not count in parallel); N defaults to the number of
CPUs this process may run on. With --scheduler it connects to a running cluster, whose workers need
vondrel installed, and waits until N workers (default 1) have joined. Connecting and waiting give up
after --timeout seconds. With --expect the total is checked, and a mismatch ends with exit status 1.
On a terminal, standard error shows the progress; the last line of standard output is the total node
count. A failure ends the run with one line on standard error and a non-zero exit status.
"""

from __future__ import annotations

import argparse
import contextlib
import heapq
import logging
import math
import os
import signal
import sys
import time
from collections.abc import Iterator
from typing import TYPE_CHECKING, NamedTuple, TextIO

import vondrel

if TYPE_CHECKING:
    from dask.distributed import Client

# Seconds to wait for the scheduler to answer and for the workers to join.
DEFAULT_TIMEOUT = 30.0
# The largest piece may be this share of what one worker counts, so that the last pieces to finish are
# small against it; each piece costs a few milliseconds of Dask's time, so none is made smaller than a
# count of this many plies.
LARGEST_SHARE = 0.5
MIN_DEPTH_LEFT = 4
# A rate well above what a worker reaches, so that only runs that are plainly out of reach are refused.
NODES_PER_SECOND_PER_WORKER = 10e6
WARN_AFTER_SECONDS = 24 * 3600.0
REFUSE_AFTER_SECONDS = 365 * 24 * 3600.0


class Piece(NamedTuple):
    """A piece of the count: the UCI moves from the FEN position to the piece's position, the depth left
    to count there, and an estimate of its node count."""

    moves: tuple[str, ...]
    depth: int
    estimate: float


class PieceFailed(RuntimeError):
    """vondrel failed on a piece: the FatalBoardError's text, in an exception that pickle can carry.

    FatalBoardError itself cannot be pickled (pickle finds a class through its module, which has no
    such member), so a task that let it out would never report back.
    """


class Stop(Exception):
    """Ends the run with this text as the one line on standard error."""


def perft(board: vondrel.Board, depth: int) -> int:
    """The number of move sequences of `depth` legal moves from the board's position."""
    if depth == 0:
        return 1
    moves = board.legal_moves()
    if depth == 1:
        return len(moves)
    nodes = 0
    for move in moves:
        board.apply_move(move)
        nodes += perft(board, depth - 1)
        board.pop()
    return nodes


def play_uci(board: vondrel.Board, uci: str) -> None:
    """Plays the legal move written as `uci`. apply_move() trusts the moves it gets, so the move is
    looked up among the legal ones rather than built from the text."""
    for move in board.legal_moves():
        if move.uci() == uci:
            board.apply_move(move)
            return
    raise ValueError(f"{uci} is not a legal move in this position")


@contextlib.contextmanager
def board_failures_raised(moves: tuple[str, ...]) -> Iterator[None]:
    """Turns a FatalBoardError of the block into a PieceFailed that names the moves played."""
    try:
        yield
    except BaseException as error:  # vondrel's FatalBoardError derives from BaseException
        if type(error).__name__ != "FatalBoardError":
            raise
        where = f"after {' '.join(moves)}" if moves else "from the position"
        raise PieceFailed(f"vondrel failed counting {where}: {error}") from None


def count_piece(fen: str, moves: tuple[str, ...], depth: int) -> int:
    """A worker's task: perft at `depth` of the position that `moves` reach from `fen`."""
    with board_failures_raised(moves):
        board = vondrel.Board(fen)
        for uci in moves:
            play_uci(board, uci)
        return perft(board, depth)


def growth_factor(board: vondrel.Board, depth: int) -> float:
    """The branching factor of the position's tree, measured two and three plies deep where the count
    goes that far: the factor by which each further ply multiplies the count."""
    if depth < 3:
        return 1.0
    two = perft(board, 2)
    return perft(board, 3) / two if two else 1.0


def estimate(board: vondrel.Board, depth: int, growth: float) -> float:
    """The count of perft(board, depth), from a count two plies deep and the growth of each ply beyond."""
    shallow = min(depth, 2)
    try:
        return perft(board, shallow) * growth ** (depth - shallow)
    except OverflowError:
        return math.inf


def split(fen: str, depth: int, workers: int) -> list[Piece]:
    """Pieces whose counts add up to perft(fen, depth), largest estimate first.

    The largest piece is split into its moves again and again while its estimate is more than
    LARGEST_SHARE of a worker's part of the whole, and while its moves keep MIN_DEPTH_LEFT plies or more
    to count. A position where the game is over has no pieces below it: with a ply or more left to count
    it adds nothing, so dropping it is right.
    """
    board = vondrel.Board(fen)
    with board_failures_raised(()):
        growth = growth_factor(board, depth)
        whole = Piece((), depth, estimate(board, depth, growth))
    pieces = [(-whole.estimate, 0, whole)]
    limit = whole.estimate * LARGEST_SHARE / workers
    made = 1
    while pieces and -pieces[0][0] > limit and pieces[0][2].depth > MIN_DEPTH_LEFT:
        largest = heapq.heappop(pieces)[2]
        with board_failures_raised(largest.moves):
            for uci in largest.moves:
                play_uci(board, uci)
            for move in board.legal_moves():
                board.apply_move(move)
                piece = Piece((*largest.moves, move.uci()), largest.depth - 1, 0.0)
                piece = piece._replace(estimate=estimate(board, piece.depth, growth))
                board.pop()
                heapq.heappush(pieces, (-piece.estimate, made, piece))
                made += 1
            for _ in largest.moves:
                board.pop()
    return [piece for _, _, piece in sorted(pieces)]


def usable_cpus() -> int:
    """The CPUs this process may run on: its affinity where the system has one."""
    if hasattr(os, "process_cpu_count"):  # 3.13 and newer
        return os.process_cpu_count() or 1
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0)) or 1
    return os.cpu_count() or 1


def duration(seconds: float) -> str:
    for unit, size in (("years", 365 * 86400.0), ("days", 86400.0), ("hours", 3600.0), ("minutes", 60.0)):
        if seconds >= 2 * size:
            return f"{seconds / size:,.0f} {unit}"
    return f"{seconds:.0f} s"


@contextlib.contextmanager
def sigint_ignored() -> Iterator[None]:
    """SIGINT ignored while the worker processes start: they inherit it, so that Ctrl-C on a terminal,
    which reaches the whole process group, stops only this process, which then stops them."""
    previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, previous)


@contextlib.contextmanager
def dask_client(scheduler: str | None, workers: int, timeout: float) -> Iterator[Client]:
    """A Dask client on the given scheduler, or on a new LocalCluster of `workers` processes."""
    try:
        from dask.distributed import Client, LocalCluster
    except ImportError:
        raise Stop(
            "Dask is not installed: pip install 'vondrel[distributed]' (or 'dask[distributed]')"
        ) from None
    if scheduler is not None:
        try:
            client = Client(scheduler, timeout=timeout)
        except (OSError, TimeoutError) as error:
            raise Stop(f"no Dask scheduler answered at {scheduler} within {timeout:g} s ({error})") from None
        except ValueError as error:
            raise Stop(f"{scheduler!r} is no scheduler address: {error}") from None
        with client:
            try:
                client.wait_for_workers(workers, timeout=timeout)
            except TimeoutError:
                joined = len(client.scheduler_info()["workers"])
                raise Stop(
                    f"{joined} of {workers} workers joined the scheduler at {scheduler} within {timeout:g} s"
                ) from None
            yield client
    else:
        with sigint_ignored():
            cluster = LocalCluster(
                n_workers=workers,
                threads_per_worker=1,
                dashboard_address=None,
                silence_logs=logging.CRITICAL,
            )
        with cluster, Client(cluster) as client:
            yield client


class Progress:
    """One line on a terminal, rewritten at most twice a second: pieces done, nodes so far, time left."""

    def __init__(self, stream: TextIO, shown: bool, pieces: list[Piece]) -> None:
        self.stream, self.shown = stream, shown
        self.total_pieces = len(pieces)
        self.total_estimate = sum(piece.estimate for piece in pieces) or 1.0
        self.started = self.last = time.monotonic()
        self.pieces = self.nodes = 0
        self.estimate_done = 0.0

    def add(self, piece: Piece, nodes: int) -> None:
        self.pieces += 1
        self.nodes += nodes
        self.estimate_done += piece.estimate
        if time.monotonic() - self.last >= 0.5:
            self.show()

    def show(self) -> None:
        if not self.shown:
            return
        self.last = time.monotonic()
        share = min(self.estimate_done / self.total_estimate, 1.0)
        left = (
            f"about {duration((self.last - self.started) * (1 - share) / share)} left"
            if share
            else "starting"
        )
        self.stream.write(f"\rpieces {self.pieces}/{self.total_pieces}, {self.nodes:,} nodes, {left}  ")
        self.stream.flush()

    def close(self) -> None:
        if self.shown:
            self.stream.write("\n")
            self.stream.flush()


def distributed_perft(client: Client, fen: str, pieces: list[Piece], progress: Progress) -> int:
    """The sum of the pieces' counts, counted on the client's workers, the largest pieces first. The
    first piece that fails ends the count."""
    from dask.distributed import as_completed

    futures = {
        client.submit(
            count_piece, fen, piece.moves, piece.depth, pure=False, priority=len(pieces) - rank
        ): piece
        for rank, piece in enumerate(pieces)
    }
    total = 0
    progress.show()
    for future, nodes in as_completed(futures, with_results=True):
        total += nodes
        progress.add(futures[future], nodes)
    return total


def parse_arguments(argv: list[str] | None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("fen", metavar="FEN", help="the position, as FEN text (quote it)")
    parser.add_argument("depth", metavar="DEPTH", type=int, help="the number of plies to count")
    parser.add_argument(
        "--workers",
        type=int,
        help="worker processes of the local cluster (default: one for each CPU this process may use), or "
        "with --scheduler the number of workers to wait for (default: 1)",
    )
    parser.add_argument("--scheduler", metavar="ADDRESS", help="a running scheduler, e.g. tcp://host:8786")
    parser.add_argument(
        "--expect", metavar="COUNT", type=int, help="the known count to check the total against"
    )
    parser.add_argument(
        "--timeout",
        metavar="SECONDS",
        type=float,
        default=DEFAULT_TIMEOUT,
        help="how long to wait for the scheduler to answer and the workers to join "
        f"(default: {DEFAULT_TIMEOUT:g})",
    )
    parser.add_argument("--quiet", action="store_true", help="no progress line on standard error")
    arguments = parser.parse_args(argv)
    if arguments.workers is None:
        arguments.workers = 1 if arguments.scheduler is not None else usable_cpus()
    if arguments.depth < 0:
        parser.error("DEPTH must be 0 or more")
    if arguments.workers < 1:
        parser.error("--workers must be 1 or more")
    if not arguments.timeout > 0:
        parser.error("--timeout must be more than 0")
    try:
        vondrel.Board(arguments.fen)
    except BaseException as error:
        if type(error).__name__ != "FatalBoardError":
            raise
        parser.error(f"cannot read the FEN text: {error}")
    arguments.parser = parser
    return arguments


def check_reach(arguments: argparse.Namespace, pieces: list[Piece]) -> None:
    """Refuses a count that would take longer than a year even at a rate no worker reaches, and warns
    of one that would take more than a day."""
    nodes = sum(piece.estimate for piece in pieces)
    seconds = nodes / (NODES_PER_SECOND_PER_WORKER * arguments.workers)
    about = f"perft {arguments.depth} of this position is " + (
        "more than 1e308 nodes" if math.isinf(nodes) else f"about {nodes:.1e} nodes"
    )
    if seconds > REFUSE_AFTER_SECONDS:
        arguments.parser.error(f"{about}: more than a year on {arguments.workers} workers; refused")
    if seconds > WARN_AFTER_SECONDS:
        print(f"{about}: {duration(seconds)} or more on {arguments.workers} workers", file=sys.stderr)


def run(arguments: argparse.Namespace) -> int:
    try:
        pieces = split(arguments.fen, arguments.depth, arguments.workers)
    except PieceFailed as error:
        raise Stop(str(error)) from None
    check_reach(arguments, pieces)
    started = time.perf_counter()
    from distributed import KilledWorker

    with dask_client(arguments.scheduler, arguments.workers, arguments.timeout) as client:
        ready = time.perf_counter()
        progress = Progress(sys.stderr, not arguments.quiet and sys.stderr.isatty(), pieces)
        try:
            total = distributed_perft(client, arguments.fen, pieces, progress)
        except PieceFailed as error:
            raise Stop(str(error)) from None
        except (OSError, KilledWorker) as error:  # a worker or the scheduler went away
            raise Stop(f"the cluster failed: {type(error).__name__}: {error}") from None
        finally:
            progress.close()
        counted = time.perf_counter() - ready
        workers = len(client.scheduler_info()["workers"])
        print(
            f"perft {arguments.depth}: pieces {len(pieces)}, workers {workers}, "
            f"counted in {counted:.2f} s (cluster ready after {ready - started:.2f} s)"
        )
    print(total)
    if arguments.expect is not None and total != arguments.expect:
        print(f"mismatch: counted {total}, expected {arguments.expect}", file=sys.stderr)
        return 1
    return 0


def main(argv: list[str] | None = None) -> int:
    arguments = parse_arguments(argv)
    try:
        return run(arguments)
    except Stop as stop:
        print(f"distributed_perft.py: {stop}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("distributed_perft.py: interrupted", file=sys.stderr)
        return 130


if __name__ == "__main__":
    sys.exit(main())
