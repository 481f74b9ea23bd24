#!/usr/bin/env python3
"""vondrel against the `chess` package, called from Python, side by side in one run.

Measured, each on boards built from the same FEN text in both libraries:
  - `board.legal_moves()` against `list(board.legal_moves)`, on the perft positions one by one and on
    200 positions from seeded random games;
  - perft through the Python API (vondrel: legal_moves, apply_move, pop; chess: push, pop; the leaves
    counted by the length of the last list), with the node counts checked against the published ones;
  - is_check(), is_checkmate() and is_game_over() on the same positions.

Each figure is the time of one call (or one perft) as the best of several runs, every run long enough to
be timed by time.perf_counter. "ratio" is chess's time divided by vondrel's: how many times faster
vondrel is. Before timing, the legal moves (as UCI text) and the answers of is_check and is_checkmate of
both libraries are compared on every position, and so are the answers of is_game_over(), except where
chess ends the game by a rule vondrel does not have (insufficient material, the 75-move rule): chess's
is_game_over() asks those as well, which is part of its cost.
Nothing here asserts a timing.

    python bench/bench_python.py [--quick] [--seed N]
"""

from __future__ import annotations

import argparse
import os
import platform
import random
import sys
import time
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from pathlib import Path
from typing import TypeVar

import chess

import vondrel

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import KIWIPETE, POSITION_3, START, PerftPosition, load_positions

RANDOM_POSITIONS = 200
LONGEST_GAME = 120  # plies


def random_game_fens(count: int, seed: int) -> list[str]:
    """One position from each of `count` seeded random games from the start.

    Game i is played with uniformly random legal moves up to a ply drawn uniformly from 0..LONGEST_GAME,
    and the position reached there is kept; a game that ends earlier keeps its final position. With the
    default seed the 200 positions are distinct, average 25.5 pieces, and 11 have the side to move in
    check, 3 of them checkmated.
    """
    rng = random.Random(seed)
    fens = []
    for _ in range(count):
        board = chess.Board()
        for _ in range(rng.randint(0, LONGEST_GAME)):
            moves = list(board.legal_moves)
            if not moves:
                break
            board.push(rng.choice(moves))
        fens.append(board.fen())
    return fens


class Timer:
    """Best-of-runs timing of two jobs side by side, each run repeating a job until it lasts at least
    `min_seconds`. The runs of the two jobs alternate, so that a slow spell of the machine falls on both."""

    def __init__(self, runs: int, min_seconds: float) -> None:
        self.runs = runs
        self.min_seconds = min_seconds

    def pair(
        self, ours: Callable[[int], object], theirs: Callable[[int], object], per: int = 1
    ) -> tuple[float, float]:
        """Seconds per repetition of each job, divided by `per` (the positions one repetition walks);
        work(number) repeats its job `number` times."""
        numbers = (self._calibrate(ours), self._calibrate(theirs))
        best = [float("inf"), float("inf")]
        for _ in range(self.runs):
            for side, work in enumerate((ours, theirs)):
                best[side] = min(best[side], self._time(work, numbers[side]))
        return best[0] / numbers[0] / per, best[1] / numbers[1] / per

    def _calibrate(self, work: Callable[[int], object]) -> int:
        """The smallest repeat count, growing by up to tenfold steps, whose run lasts min_seconds."""
        number = 1
        while (seconds := self._time(work, number)) < self.min_seconds:
            number *= 2 if seconds <= 0 else max(2, min(10, int(self.min_seconds / seconds * 1.2) + 1))
        return number

    @staticmethod
    def _time(work: Callable[[int], object], number: int) -> float:
        start = time.perf_counter()
        work(number)
        return time.perf_counter() - start


# The timed loops. Each walks its boards `number` times; the vondrel and chess loops differ only in the
# call they make.


def our_legal_moves(boards: Sequence[vondrel.Board]) -> Callable[[int], None]:
    def work(number: int) -> None:
        for _ in range(number):
            for board in boards:
                board.legal_moves()

    return work


def their_legal_moves(boards: Sequence[chess.Board]) -> Callable[[int], None]:
    def work(number: int) -> None:
        for _ in range(number):
            for board in boards:
                list(board.legal_moves)

    return work


def method_loop(boards: Sequence[object], name: str) -> Callable[[int], None]:
    methods = [getattr(board, name) for board in boards]

    def work(number: int) -> None:
        for _ in range(number):
            for method in methods:
                method()

    return work


def our_perft(board: vondrel.Board, depth: int) -> int:
    moves = board.legal_moves()
    if depth <= 1:
        return len(moves)
    nodes = 0
    for move in moves:
        board.apply_move(move)
        nodes += our_perft(board, depth - 1)
        board.pop()
    return nodes


def their_perft(board: chess.Board, depth: int) -> int:
    moves = list(board.legal_moves)
    if depth <= 1:
        return len(moves)
    nodes = 0
    for move in moves:
        board.push(move)
        nodes += their_perft(board, depth - 1)
        board.pop()
    return nodes


Perft = TypeVar("Perft", vondrel.Board, chess.Board)


def perft_loop(perft: Callable[[Perft, int], int], board: Perft, depth: int) -> Callable[[int], None]:
    def work(number: int) -> None:
        for _ in range(number):
            perft(board, depth)

    return work


def format_time(seconds: float) -> str:
    if seconds >= 1:
        return f"{seconds:.3f} s"
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.3f} ms"
    return f"{seconds * 1e6:.3f} us"


def print_header() -> None:
    print(f"  {'what':<16} {'on':<28} {'vondrel':>10} {'chess':>10} {'ratio':>8}")
    print("  " + "-" * 76)


def print_row(what: str, on: str, ours: float, theirs: float) -> None:
    ratio = theirs / ours if ours > 0 else float("inf")
    print(
        f"  {what:<16} {on:<28} {format_time(ours):>10} {format_time(theirs):>10} {ratio:>8.1f}", flush=True
    )


def compare_answers(fens: Sequence[str]) -> list[str]:
    """The positions where the two libraries disagree on the legal moves, is_check, is_checkmate or
    is_game_over; a game that chess ends by a draw rule vondrel does not know is not a disagreement."""
    problems = []
    for fen in fens:
        ours, theirs = vondrel.Board(fen), chess.Board(fen)
        our_moves = sorted(move.uci() for move in ours.legal_moves())
        their_moves = sorted(move.uci() for move in theirs.legal_moves)
        if our_moves != their_moves:
            problems.append(f"legal moves differ on {fen}")
        if ours.is_check() != theirs.is_check() or ours.is_checkmate() != theirs.is_checkmate():
            problems.append(f"is_check or is_checkmate differs on {fen}")
        outcome = theirs.outcome()
        by_draw_rule = outcome is not None and outcome.termination not in BOARD_ENDINGS
        if ours.is_game_over() != theirs.is_game_over() and not by_draw_rule:
            problems.append(f"is_game_over differs on {fen}")
    return problems


BOARD_ENDINGS = (chess.Termination.CHECKMATE, chess.Termination.STALEMATE)


@dataclass
class Settings:
    timer: Timer
    random_positions: int
    perft_depths: dict[str, int]  # FEN -> depth


FULL = Settings(Timer(runs=7, min_seconds=0.2), RANDOM_POSITIONS, {START: 4, KIWIPETE: 3, POSITION_3: 4})
QUICK = Settings(Timer(runs=1, min_seconds=0.0), 10, {START: 2, KIWIPETE: 1, POSITION_3: 2})


class Positions:
    """The same positions as vondrel and as chess boards."""

    def __init__(self, label: str, fens: Sequence[str]) -> None:
        self.label = label
        self.ours = [vondrel.Board(fen) for fen in fens]
        self.theirs = [chess.Board(fen) for fen in fens]


def legal_moves_rows(timer: Timer, positions: Sequence[PerftPosition], random_set: Positions) -> None:
    for position in positions:
        single = Positions(position.name, [position.fen])
        print_row(
            "legal_moves",
            single.label,
            *timer.pair(our_legal_moves(single.ours), their_legal_moves(single.theirs)),
        )
    count = len(random_set.ours)
    print_row(
        "legal_moves",
        random_set.label,
        *timer.pair(our_legal_moves(random_set.ours), their_legal_moves(random_set.theirs), per=count),
    )


def perft_rows(timer: Timer, positions: Sequence[PerftPosition], depths: dict[str, int]) -> list[str]:
    """Times each perft and returns the counts that differ between the libraries or from the published."""
    problems = []
    for fen, depth in depths.items():
        position = next(p for p in positions if p.fen == fen)
        ours, theirs = our_perft(vondrel.Board(fen), depth), their_perft(chess.Board(fen), depth)
        published = position.counts.get(depth)
        if ours != theirs or (published is not None and ours != published):
            problems.append(
                f"perft {position.name} depth {depth}: vondrel {ours}, chess {theirs}, published {published}"
            )
        print_row(
            "perft",
            f"{position.name} depth {depth} ({ours})",
            *timer.pair(
                perft_loop(our_perft, vondrel.Board(fen), depth),
                perft_loop(their_perft, chess.Board(fen), depth),
            ),
        )
    return problems


def game_end_rows(timer: Timer, sets: Sequence[Positions]) -> None:
    for name in ("is_check", "is_checkmate", "is_game_over"):
        for positions in sets:
            count = len(positions.ours)
            print_row(
                name,
                positions.label,
                *timer.pair(
                    method_loop(positions.ours, name), method_loop(positions.theirs, name), per=count
                ),
            )


def main() -> int:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--quick", action="store_true", help="tiny counts and depths, to check that it runs")
    parser.add_argument("--seed", type=int, default=20240601, help="seed of the random games")
    args = parser.parse_args()
    settings = QUICK if args.quick else FULL

    positions = load_positions()
    random_fens = random_game_fens(settings.random_positions, args.seed)
    print(f"Python {platform.python_version()}, chess {chess.__version__}, {os.cpu_count()} cores")
    print(
        f"{len(positions)} perft positions; {len(random_fens)} positions from random games"
        f" (seed {args.seed}); time per call, best of {settings.timer.runs}; ratio = chess / vondrel"
    )
    problems = compare_answers([p.fen for p in positions] + random_fens)

    perft_set = Positions(f"{len(positions)} perft (per position)", [p.fen for p in positions])
    random_set = Positions(f"{len(random_fens)} random (per position)", random_fens)
    print_header()
    legal_moves_rows(settings.timer, positions, random_set)
    problems += perft_rows(settings.timer, positions, settings.perft_depths)
    game_end_rows(settings.timer, [perft_set, random_set])

    for problem in problems:
        print("MISMATCH:", problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
