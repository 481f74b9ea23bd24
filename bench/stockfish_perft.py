#!/usr/bin/env python3
"""Perft on the core (vondrel-perft) beside Stockfish's `go perft` and nchess's native `Board.perft`.

The trees: the standard perft positions, then a wider set of middlegames, endgames, positions full of
castling rights, promotions and en passant (WIDER below). All three count the last ply by the length of
the legal list and run in one thread. vondrel's time is the one vondrel-perft measures around the tree
walk; Stockfish's runs from sending `go perft` to reading its "Nodes searched" line, after the engine has
answered `readyok`; nchess's is the call of Board.perft on a board built beforehand, in this process. So
none includes start-up. Every count is checked against the published one (for WIDER, the counts Stockfish
and `chess` agreed on when the table was made). The engines run in turn, at least --repeat times each and
more for a short tree, and the best run of each is kept. With --rounds N the whole set of trees is walked N
times and each tree keeps its best over all of them, so that a slow spell of the machine lasting longer than
one tree's runs cannot fall on all of that tree's runs. The table comes once every tree is timed; the progress
goes to stderr, tree by tree. nchess is optional (`pip install .[bench]`): without it its column is left
out, with a line saying so.

    python bench/stockfish_perft.py [--perft PATH] [--stockfish PATH] [--repeat N] [--rounds N] [--quick]
                                    [--standard]
"""

from __future__ import annotations

import argparse
import importlib
import os
import subprocess
import sys
import time
from collections.abc import Callable, Sequence
from dataclasses import dataclass, field
from pathlib import Path
from types import ModuleType

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import (
    DEBIAN_GAMES_DIR,
    START,
    PerftPosition,
    find_program,
    load_positions,
    repo_build_dirs,
)

# name, FEN, depth, node count at that depth. The counts were taken from Stockfish 15.1 and agree with
# vondrel-perft and nchess; every position's counts at depths 1 to 3 agree with the `chess` package.
WIDER: list[tuple[str, str, int, int]] = [
    (
        "closed ruy lopez",
        "r1bq1rk1/2p1bppp/p1np1n2/1p2p3/4P3/1BP2N1P/PP1P1PP1/RNBQR1K1 b - - 0 9",
        5,
        23417053,
    ),
    ("najdorf", "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6", 5, 68542976),
    ("four castlings", "r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 4 8", 5, 138679632),
    ("queen's gambit", "r1b2rk1/pp1nqppp/2p1pn2/3p4/2PP4/2NBPN2/PPQ2PPP/R3K2R w KQ - 2 9", 5, 77540585),
    ("lucena", "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1", 7, 129368960),
    ("philidor", "4k3/8/3r4/8/3PK3/8/8/4R3 w - - 0 1", 6, 15390398),
    ("pawn ending", "8/5pk1/6p1/7p/7P/6P1/5PK1/8 w - - 0 40", 8, 16473151),
    ("queen against rook", "8/8/8/3k4/8/8/1Q6/4K2r w - - 0 1", 6, 6569334),
    ("under-promotions", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 6, 71179139),
    ("sixteen promotions", "8/PPPPPPPP/8/2k5/8/2K5/pppppppp/8 w - - 0 1", 5, 55314806),
    ("en passant", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 5, 16422290),
    ("en passant pinned", "8/8/8/KPp4r/8/8/8/6k1 w - c6 0 2", 8, 66112001),
]


@dataclass
class Tree:
    name: str
    fen: str
    depth: int
    counts: dict[int, int] = field(default_factory=dict)  # depth -> published node count


def standard_trees(quick: bool) -> list[Tree]:
    def depth_for(position: PerftPosition) -> int:
        return 2 if quick else 6 if position.fen == START else 5

    return [Tree(p.name, p.fen, depth_for(p), p.counts) for p in load_positions()]


def wider_trees(quick: bool) -> list[Tree]:
    return [Tree(name, fen, 2 if quick else depth, {depth: nodes}) for name, fen, depth, nodes in WIDER]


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


def nchess_perft(nchess: ModuleType, fen: str, depth: int) -> tuple[int, float]:
    board = nchess.Board(fen)
    start = time.perf_counter()
    nodes = board.perft(depth, no_print=True)
    return int(nodes), time.perf_counter() - start


Run = Callable[[], tuple[int, float]]

# A short tree is timed more often: one run of a few milliseconds says more about the machine's mood at
# that moment than about either program.
MIN_TOTAL_SECONDS = 1.0
MAX_RUNS = 100


def best_of_each(repeat: int, min_total_seconds: float, runs: Sequence[Run]) -> list[tuple[int, float]]:
    """Each engine's node count and shortest time. The engines run in turn, so that a slow spell of the
    machine falls on all: at least `repeat` times each, and more (up to MAX_RUNS) while any engine's runs
    total less than min_total_seconds. Every run of an engine must count the same."""
    results: list[list[tuple[int, float]]] = [[] for _ in runs]
    while len(results[0]) < repeat or (
        len(results[0]) < MAX_RUNS and min(sum(t for _, t in side) for side in results) < min_total_seconds
    ):
        for side, run in zip(results, runs, strict=True):
            side.append(run())
    best = []
    for side in results:
        counts = {nodes for nodes, _ in side}
        if len(counts) != 1:
            raise RuntimeError(f"runs disagree on the node count: {sorted(counts)}")
        best.append((side[0][0], min(seconds for _, seconds in side)))
    return best


def best_over_rounds(
    trees: Sequence[Tree],
    runs_of: Callable[[Tree], list[Run]],
    rounds: int,
    time_runs: Callable[[list[Run]], list[tuple[int, float]]],
) -> list[list[tuple[int, float]]]:
    """For each tree, each engine's node count and shortest time over `rounds` walks of all the trees. The
    progress goes to stderr, tree by tree; every round of a tree must count the same."""
    bests: list[list[tuple[int, float]]] = [[] for _ in trees]
    for done in range(rounds):
        for tree, best in zip(trees, bests, strict=True):
            print(f"round {done + 1} of {rounds}: {tree.name}", file=sys.stderr, flush=True)
            timed = time_runs(runs_of(tree))
            if not best:
                best.extend(timed)
                continue
            if [nodes for nodes, _ in best] != [nodes for nodes, _ in timed]:
                raise RuntimeError(f"rounds disagree on the node counts of {tree.name}")
            best[:] = [
                (nodes, min(seconds, kept)) for (nodes, seconds), (_, kept) in zip(timed, best, strict=True)
            ]
    return bests


def mnps(nodes: int, seconds: float) -> float:
    return nodes / seconds / 1e6 if seconds > 0 else float("inf")


@dataclass
class Tally:
    """Nodes and the seconds vondrel and one other engine took on them: one tree, or the sum of several."""

    nodes: int = 0
    ours: float = 0.0
    theirs: float = 0.0

    def add(self, other: Tally) -> None:
        self.nodes += other.nodes
        self.ours += other.ours
        self.theirs += other.theirs


class Table:
    """vondrel's rate, then each other engine's rate with vondrel's rate on the same trees divided by it;
    an engine that counted wrong reads "wrong" and is left out of its sum."""

    def __init__(self, engines: Sequence[str]) -> None:
        self.engines = engines

    def header(self) -> str:
        cells = "".join(f"{name + ' Mnps':>16} {'ratio':>6}" for name in self.engines[1:])
        return f"{'position':<20} {'depth':>5} {'nodes':>11} {self.engines[0] + ' Mnps':>14}{cells}"

    def row(self, name: str, depth: str, nodes: int, ours: float, peers: Sequence[Tally | None]) -> str:
        cells = ""
        for peer in peers:
            if peer is None or peer.nodes == 0:
                cells += f"{'wrong':>16} {'':>6}"
            else:
                rate = mnps(peer.nodes, peer.theirs)
                cells += f"{rate:>16.1f} {mnps(peer.nodes, peer.ours) / rate:>6.2f}"
        return f"{name:<20} {depth:>5} {nodes:>11} {mnps(nodes, ours):>14.1f}{cells}"


def count_mismatches(tree: Tree, engines: Sequence[str], counts: Sequence[int]) -> list[tuple[str, str]]:
    """(engine, note) for each engine whose count differs from the published one, or from Stockfish's
    where none is published."""
    expected = tree.counts.get(tree.depth, counts[1])
    where = f"{tree.name} depth {tree.depth}"
    return [
        (engine, f"{where}: {engine} counted {nodes}, expected {expected}")
        for engine, nodes in zip(engines, counts, strict=False)
        if nodes != expected
    ]


def import_nchess() -> ModuleType | None:
    try:
        return importlib.import_module("nchess")
    except ImportError:
        print("nchess is not installed: its perft is skipped (pip install nchess==1.3.1, or .[bench])")
        return None


def add_program_options(parser: argparse.ArgumentParser) -> None:
    """--perft and --stockfish, the programs the perft benchmarks compare."""
    parser.add_argument("--perft", help="the vondrel-perft program (default: PATH, then build*/ of the repo)")
    parser.add_argument("--stockfish", help="the Stockfish program (default: PATH, then Debian's games dir)")


def report_counts(failures: Sequence[str], peer_failures: Sequence[str]) -> int:
    """Prints the wrong counts of the peers, then vondrel's on stderr; the exit status, 1 for any of
    vondrel's."""
    for failure in peer_failures:
        print("wrong count of a peer:", failure)
    for failure in failures:
        print("MISMATCH:", failure, file=sys.stderr)
    return 1 if failures else 0


def main() -> int:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    add_program_options(parser)
    parser.add_argument(
        "--repeat",
        type=int,
        default=3,
        help="least runs per position and engine (more for short trees); the best counts",
    )
    parser.add_argument(
        "--rounds",
        type=int,
        default=1,
        help="how many times the whole set of trees is walked; each tree keeps its best of all rounds",
    )
    parser.add_argument("--quick", action="store_true", help="depth 2 and one run each, to check it works")
    parser.add_argument("--standard", action="store_true", help="only the standard perft positions")
    args = parser.parse_args()
    repeat = 1 if args.quick else max(1, args.repeat)
    rounds = 1 if args.quick else max(1, args.rounds)
    min_total_seconds = 0.0 if args.quick else MIN_TOTAL_SECONDS

    perft_program = find_program(args.perft, "vondrel-perft", repo_build_dirs(), "--perft")
    engine = Stockfish(find_program(args.stockfish, "stockfish", [DEBIAN_GAMES_DIR], "--stockfish"))
    nchess = import_nchess()
    engines = ["vondrel", "stockfish"] + (["nchess"] if nchess else [])
    print(
        f"vondrel-perft: {perft_program}; best of at least {repeat} runs,"
        f" or of {min_total_seconds:g} s of runs (at most {MAX_RUNS}), in each of {rounds} round(s);"
        f" one thread each; {os.cpu_count()} cores"
    )
    table = Table(engines)
    header = table.header()
    print(header)
    print("-" * len(header))
    failures: list[str] = []  # vondrel's wrong counts, which fail the run
    peer_failures: list[str] = []
    trees = standard_trees(args.quick) + ([] if args.standard else wider_trees(args.quick))
    total_nodes, total_ours = 0, 0.0
    totals = [Tally() for _ in engines[1:]]

    def runs_of(tree: Tree) -> list[Run]:
        runs: list[Run] = [
            lambda: vondrel_perft(perft_program, tree.fen, tree.depth),
            lambda: engine.perft(tree.fen, tree.depth),
        ]
        if nchess:
            runs.append(lambda: nchess_perft(nchess, tree.fen, tree.depth))
        return runs

    bests = best_over_rounds(
        trees, runs_of, rounds, lambda runs: best_of_each(repeat, min_total_seconds, runs)
    )
    engine.close()
    for tree, best in zip(trees, bests, strict=True):
        counts = [nodes for nodes, _ in best]
        wrong = set()
        for engine_name, note in count_mismatches(tree, engines, counts):
            (failures if engine_name == "vondrel" else peer_failures).append(note)
            wrong.add(engine_name)
        ours = best[0][1]
        peers = [
            None if name in wrong else Tally(counts[0], ours, seconds)
            for name, (_, seconds) in zip(engines[1:], best[1:], strict=True)
        ]
        print(table.row(tree.name, str(tree.depth), counts[0], ours, peers), flush=True)
        total_nodes += counts[0]
        total_ours += ours
        for total, peer in zip(totals, peers, strict=True):
            if peer is not None:
                total.add(peer)
    print("-" * len(header))
    print(table.row("all", "", total_nodes, total_ours, totals))
    print("ratio = vondrel Mnps / the engine's Mnps, on the trees the engine counted right")
    return report_counts(failures, peer_failures)


if __name__ == "__main__":
    sys.exit(main())
