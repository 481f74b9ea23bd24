#!/usr/bin/env python3
"""Perft on the core (vondrel-perft) beside Stockfish's `go perft`, on the standard perft positions.

Both count the last ply by the length of the legal list and run in one thread. vondrel's time is the one
vondrel-perft measures around the tree walk; Stockfish's runs from sending `go perft` to reading its
"Nodes searched" line, after the engine has answered `readyok`, so neither includes start-up. Every count
is checked against the published one. The two sides run in turn, at least --repeat times each and more
for a short tree, and the best run of each side is kept.

    python bench/stockfish_perft.py [--perft PATH] [--stockfish PATH] [--repeat N] [--quick]
"""

from __future__ import annotations

import argparse
import functools
import os
import subprocess
import sys
import time
from collections.abc import Callable
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import (
    DEBIAN_GAMES_DIR,
    START,
    PerftPosition,
    find_program,
    load_positions,
    repo_build_dirs,
)


class Stockfish:
    """One engine process, spoken to over UCI."""

    def __init__(self, path: str) -> None:
        self.process = subprocess.Popen(
            [path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1
        )
        self.send("uci")
        self.read_until("uciok")
        self.send("setoption name Threads value 1")
        self.ready()

    def send(self, command: str) -> None:
        assert self.process.stdin is not None
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def read_until(self, prefix: str) -> str:
        assert self.process.stdout is not None
        for line in self.process.stdout:
            if line.startswith(prefix):
                return line.strip()
        raise RuntimeError(f"stockfish ended before printing {prefix!r}")

    def ready(self) -> None:
        self.send("isready")
        self.read_until("readyok")

    def perft(self, fen: str, depth: int) -> tuple[int, float]:
        self.send(f"position fen {fen}")
        self.ready()
        start = time.perf_counter()
        self.send(f"go perft {depth}")
        line = self.read_until("Nodes searched:")
        seconds = time.perf_counter() - start
        return int(line.split(":")[1]), seconds

    def close(self) -> None:
        self.send("quit")
        self.process.wait(timeout=10)


def vondrel_perft(program: str, fen: str, depth: int) -> tuple[int, float]:
    output = subprocess.run([program, fen, str(depth)], check=True, capture_output=True, text=True).stdout
    fields = dict(line.split(" ", 1) for line in output.splitlines() if " " in line)
    return int(fields["nodes"]), float(fields["seconds"])


# A short tree is timed more often: one run of a few milliseconds says more about the machine's mood at
# that moment than about either program.
MIN_TOTAL_SECONDS = 1.0
MAX_RUNS = 100


def best_of_pair(
    repeat: int,
    min_total_seconds: float,
    ours: Callable[[], tuple[int, float]],
    theirs: Callable[[], tuple[int, float]],
) -> tuple[tuple[int, float], tuple[int, float]]:
    """Each side's node count and shortest time. The sides run in turn, so that a slow spell of the machine
    falls on both: at least `repeat` times each, and more (up to MAX_RUNS) while either side's runs total
    less than min_total_seconds. Every run of a side must count the same."""
    results: tuple[list[tuple[int, float]], list[tuple[int, float]]] = ([], [])
    while len(results[0]) < repeat or (
        len(results[0]) < MAX_RUNS and min(sum(t for _, t in side) for side in results) < min_total_seconds
    ):
        for side, run in zip(results, (ours, theirs), strict=True):
            side.append(run())
    best = []
    for side in results:
        counts = {nodes for nodes, _ in side}
        if len(counts) != 1:
            raise RuntimeError(f"runs disagree on the node count: {sorted(counts)}")
        best.append((side[0][0], min(seconds for _, seconds in side)))
    return best[0], best[1]


def depth_for(position: PerftPosition, quick: bool) -> int:
    if quick:
        return 2
    return 6 if position.fen == START else 5


@dataclass
class Row:
    name: str
    depth: int
    nodes: int
    our_seconds: float
    their_seconds: float

    def text(self) -> str:
        ours, theirs = mnps(self.nodes, self.our_seconds), mnps(self.nodes, self.their_seconds)
        depth = str(self.depth) if self.depth else ""
        return (
            f"{self.name:<20} {depth:>5} {self.nodes:>11} {ours:>12.1f} {theirs:>14.1f} {ours / theirs:>6.2f}"
        )


HEADER = (
    f"{'position':<20} {'depth':>5} {'nodes':>11} {'vondrel Mnps':>12} {'stockfish Mnps':>14} {'ratio':>6}"
)


def mnps(nodes: int, seconds: float) -> float:
    return nodes / seconds / 1e6 if seconds > 0 else float("inf")


def count_mismatches(position: PerftPosition, depth: int, ours: int, theirs: int) -> list[str]:
    """Each side's count against the published one, or against each other where none is published."""
    expected = position.counts.get(depth)
    where = f"{position.name} depth {depth}"
    if expected is None:
        return [] if ours == theirs else [f"{where}: vondrel {ours} != stockfish {theirs}"]
    return [
        f"{where}: {who} counted {nodes}, published {expected}"
        for who, nodes in (("vondrel", ours), ("stockfish", theirs))
        if nodes != expected
    ]


def main() -> int:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--perft", help="the vondrel-perft program (default: PATH, then build*/ of the repo)")
    parser.add_argument("--stockfish", help="the Stockfish program (default: PATH, then Debian's games dir)")
    parser.add_argument(
        "--repeat",
        type=int,
        default=3,
        help="least runs per position and side (more for short trees); the best counts",
    )
    parser.add_argument("--quick", action="store_true", help="depth 2 and one run each, to check it works")
    args = parser.parse_args()
    repeat = 1 if args.quick else max(1, args.repeat)
    min_total_seconds = 0.0 if args.quick else MIN_TOTAL_SECONDS

    perft_program = find_program(args.perft, "vondrel-perft", repo_build_dirs(), "--perft")
    engine = Stockfish(find_program(args.stockfish, "stockfish", [DEBIAN_GAMES_DIR], "--stockfish"))
    print(
        f"vondrel-perft: {perft_program}; best of at least {repeat} runs, or of {min_total_seconds:g} s of"
        f" runs (at most {MAX_RUNS}); one thread each; {os.cpu_count()} cores"
    )
    print(HEADER)
    print("-" * len(HEADER))
    failures: list[str] = []
    total = Row("all", 0, 0, 0.0, 0.0)
    for position in load_positions():
        depth = depth_for(position, args.quick)
        (ours, our_seconds), (theirs, their_seconds) = best_of_pair(
            repeat,
            min_total_seconds,
            functools.partial(vondrel_perft, perft_program, position.fen, depth),
            functools.partial(engine.perft, position.fen, depth),
        )
        failures += count_mismatches(position, depth, ours, theirs)
        print(Row(position.name, depth, ours, our_seconds, their_seconds).text(), flush=True)
        total.nodes += ours
        total.our_seconds += our_seconds
        total.their_seconds += their_seconds
    engine.close()
    print("-" * len(HEADER))
    print(total.text())
    print("ratio = vondrel Mnps / stockfish Mnps")
    for failure in failures:
        print("MISMATCH:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
