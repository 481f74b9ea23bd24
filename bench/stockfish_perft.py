#!/usr/bin/env python3
"""Perft on the core (vondrel-perft) beside Stockfish's `go perft` and nchess's native `Board.perft`.

The trees: the standard perft positions, then a wider set of middlegames, endgames, positions full of
castling rights, promotions and en passant (bench/wider.epd). All three count the last ply by the length of
the legal list and run in one thread. vondrel's time is the one vondrel-perft measures around the tree
walk; Stockfish's runs from sending `go perft` to reading its "Nodes searched" line, after the engine has
answered `readyok`; nchess's is the call of Board.perft on a board built beforehand, in this process. So
none includes start-up. Every count is checked against the published one (for the wider trees, the counts
Stockfish and `chess` agreed on when the file was made). The engines run in turn, at least --repeat times
each and more for a short tree, and the best run of each is kept. With --rounds N the whole set of trees is
walked N times and each tree keeps its best over all of them, so that a slow spell of the machine lasting
longer than one tree's runs cannot fall on all of that tree's runs. The table comes once every tree is
timed, in Markdown with --markdown; the progress goes to stderr, tree by tree. nchess is optional (`pip
install .[bench]`): without it its column is left out, with a line saying so.

    python bench/stockfish_perft.py [--perft PATH] [--stockfish PATH] [--repeat N] [--rounds N] [--quick]
                                    [--standard] [--markdown]
"""

from __future__ import annotations

import argparse
import importlib
import os
import subprocess
import sys
import time
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from pathlib import Path
from types import ModuleType

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import (
    DEBIAN_GAMES_DIR,
    Column,
    Table,
    Tree,
    add_markdown_option,
    add_program_options,
    find_program,
    repo_build_dirs,
    report_counts,
    standard_trees,
    wider_trees,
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


def perft_table(engines: Sequence[str], markdown: bool) -> Table:
    """vondrel's rate, then each other engine's rate and vondrel's rate on the same trees divided by it."""
    columns = [Column("position", 20, left=True), Column("depth", 5), Column("nodes", 11)]
    columns.append(Column(engines[0] + " Mnps", 14))
    for name in engines[1:]:
        columns += [Column(name + " Mnps", 15), Column("ratio", 6)]
    return Table(columns, markdown)


def perft_cells(name: str, depth: str, nodes: int, ours: float, peers: Sequence[Tally | None]) -> list[str]:
    """A row of perft_table; an engine that counted wrong reads "wrong" and is left out of its sum."""
    cells = [name, depth, str(nodes), f"{mnps(nodes, ours):.1f}"]
    for peer in peers:
        if peer is None or peer.nodes == 0:
            cells += ["wrong", ""]
        else:
            rate = mnps(peer.nodes, peer.theirs)
            cells += [f"{rate:.1f}", f"{mnps(peer.nodes, peer.ours) / rate:.2f}"]
    return cells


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
    add_markdown_option(parser)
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
    table = perft_table(engines, args.markdown)
    table.header()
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
        table.row(perft_cells(tree.name, str(tree.depth), counts[0], ours, peers))
        total_nodes += counts[0]
        total_ours += ours
        for total, peer in zip(totals, peers, strict=True):
            if peer is not None:
                total.add(peer)
    table.rule()
    table.row(perft_cells("all", "", total_nodes, total_ours, totals))
    print("ratio = vondrel Mnps / the engine's Mnps, on the trees the engine counted right")
    return report_counts(failures, peer_failures)


if __name__ == "__main__":
    sys.exit(main())
