"""Perft spread over the worker processes of a Dask cluster.

Perft counts the positions reached by every sequence of legal moves of a given length; beyond depth 7
from the starting position it is too much for one machine. This example splits the count into
independent pieces, one for each root move (and, when there are more workers than root moves, one for
each move of the second ply), has Dask's workers count the pieces, and adds up their counts.

A piece is plain data: the FEN text, the UCI moves that lead from it to the piece's position, and the
depth left to count. Each worker rebuilds the Board from these itself, since vondrel's objects cannot be
pickled and sent.

    python examples/distributed_perft.py FEN DEPTH [--workers N] [--scheduler ADDRESS] [--expect COUNT]

Without --scheduler the example starts a LocalCluster of N worker processes (one thread each: a vondrel
call holds the interpreter lock, so threads would not count in parallel). With --scheduler it connects to
a running cluster, whose workers need vondrel installed; --workers then waits until that many workers
have joined. With --expect the total is checked, and a mismatch ends with exit status 1. The last line
printed is the total node count.
"""

from __future__ import annotations

import argparse
import contextlib
import os
import sys
import time
from collections.abc import Iterator
from typing import TYPE_CHECKING

import vondrel

if TYPE_CHECKING:
    from dask.distributed import Client

# A piece of the count: the UCI moves from the FEN position to the piece's position, and the depth left.
Piece = tuple[tuple[str, ...], int]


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


def count_piece(fen: str, moves: tuple[str, ...], depth: int) -> int:
    """A worker's task: perft at `depth` of the position that `moves` reach from `fen`."""
    board = vondrel.Board(fen)
    for uci in moves:
        play_uci(board, uci)
    return perft(board, depth)


def split(fen: str, depth: int, workers: int) -> list[Piece]:
    """Pieces whose counts add up to perft(fen, depth): one for each root move, or one for each move of
    the second ply when there are more workers than root moves and depth enough to split twice.

    A root move after which the game is over has no second-ply pieces; at depth 2 or more it adds
    nothing to the total, so dropping it is right.
    """
    if depth == 0:
        return [((), 0)]
    board = vondrel.Board(fen)
    root_moves = board.legal_moves()
    if len(root_moves) >= workers or depth == 1:
        return [((move.uci(),), depth - 1) for move in root_moves]
    pieces: list[Piece] = []
    for move in root_moves:
        board.apply_move(move)
        pieces.extend(((move.uci(), reply.uci()), depth - 2) for reply in board.legal_moves())
        board.pop()
    return pieces


@contextlib.contextmanager
def dask_client(scheduler: str | None, workers: int) -> Iterator[Client]:
    """A Dask client on the given scheduler, or on a new LocalCluster of `workers` processes."""
    try:
        from dask.distributed import Client, LocalCluster
    except ImportError:
        sys.exit("Dask is not installed: pip install 'vondrel[distributed]' (or 'dask[distributed]')")
    if scheduler is not None:
        with Client(scheduler) as client:
            client.wait_for_workers(workers)
            yield client
    else:
        with LocalCluster(n_workers=workers, threads_per_worker=1, dashboard_address=None) as cluster:
            with Client(cluster) as client:
                yield client


def worker_count(client: Client) -> int:
    return len(client.scheduler_info()["workers"])


def distributed_perft(client: Client, fen: str, depth: int) -> tuple[int, int]:
    """perft(fen, depth) counted on the client's workers; returns the total and the number of pieces."""
    pieces = split(fen, depth, worker_count(client))
    futures = client.map(
        count_piece,
        [fen] * len(pieces),
        [moves for moves, _ in pieces],
        [left for _, left in pieces],
        pure=False,
    )
    return sum(client.gather(futures)), len(pieces)


def parse_arguments(argv: list[str] | None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("fen", metavar="FEN", help="the position, as FEN text (quote it)")
    parser.add_argument("depth", metavar="DEPTH", type=int, help="the number of plies to count")
    parser.add_argument(
        "--workers",
        type=int,
        help="worker processes of the local cluster (default: one for each CPU here), or with --scheduler "
        "the number of workers to wait for (default: 1)",
    )
    parser.add_argument("--scheduler", metavar="ADDRESS", help="a running scheduler, e.g. tcp://host:8786")
    parser.add_argument(
        "--expect", metavar="COUNT", type=int, help="the known count to check the total against"
    )
    arguments = parser.parse_args(argv)
    if arguments.workers is None:
        arguments.workers = 1 if arguments.scheduler is not None else os.cpu_count() or 1
    if arguments.depth < 0:
        parser.error("DEPTH must be 0 or more")
    if arguments.workers < 1:
        parser.error("--workers must be 1 or more")
    try:
        vondrel.Board(arguments.fen)
    except BaseException as error:  # vondrel's FatalBoardError derives from BaseException
        if type(error).__name__ != "FatalBoardError":
            raise
        parser.error(f"cannot read the FEN text: {error}")
    return arguments


def main(argv: list[str] | None = None) -> int:
    arguments = parse_arguments(argv)
    started = time.perf_counter()
    with dask_client(arguments.scheduler, arguments.workers) as client:
        ready = time.perf_counter()
        total, pieces = distributed_perft(client, arguments.fen, arguments.depth)
        counted = time.perf_counter() - ready
        print(
            f"perft {arguments.depth}: pieces {pieces}, workers {worker_count(client)}, "
            f"counted in {counted:.2f} s (cluster ready after {ready - started:.2f} s)"
        )
    print(total)
    if arguments.expect is not None and total != arguments.expect:
        print(f"mismatch: counted {total}, expected {arguments.expect}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
