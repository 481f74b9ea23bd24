#!/usr/bin/env python3
"""Instructions per leaf of perft on the core (vondrel-perft), of Stockfish's `go perft` and of nchess's
`Board.perft`, as valgrind's callgrind counts them.

A busy machine changes timings, by up to 40% from run to run on a shared one, but not the number of
instructions a program runs, so these figures can be compared across runs and machines. They are not a
measure of time: a program that runs more instructions per cycle may still be the faster one, which only
stockfish_perft.py can tell.

The trees are those of stockfish_perft.py, each one ply shallower, as callgrind runs a program about fifty
times slower. What a program does besides the tree walk is taken out by subtracting the count of a run that
does all of it but the walk: vondrel-perft at depth 0, which builds its tables all the same; Stockfish
started, given the position and stopped without `go perft`; nchess's perft at depth 1, which leaves the
first ply of the tree out of its count (a few hundred leaves of millions). Every run of a tree counts the
same nodes: vondrel's count must be the published one, or Stockfish's where none is published, and a peer
that counts wrong is reported and left out. --jobs trees are counted at a time. Needs valgrind.

    python bench/perft_instructions.py [--perft PATH] [--stockfish PATH] [--jobs N] [--quick] [--standard]
                                       [--markdown]
"""

from __future__ import annotations

import argparse
import importlib.util
import os
import re
import shutil
import subprocess
import sys
from collections.abc import Sequence
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass
from pathlib import Path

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

INSTRUCTIONS = re.compile(r"I\s+refs:\s+([\d,]+)")
NCHESS_PERFT = "import nchess, sys; print(nchess.Board(sys.argv[1]).perft(int(sys.argv[2]), no_print=True))"


@dataclass
class Count:
    """The nodes one engine counted on a tree and the instructions its walk took."""

    nodes: int
    instructions: int


def callgrind(
    command: Sequence[str], stdin: str | None = None, env: dict[str, str] | None = None
) -> tuple[str, int]:
    """The standard output of command run under callgrind, and the instructions it ran."""
    done = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *command],
        input=stdin,
        env=env,
        capture_output=True,
        text=True,
        check=True,
    )
    found = INSTRUCTIONS.search(done.stderr)
    if found is None:
        raise RuntimeError(f"callgrind printed no instruction count for {command[0]}:\n{done.stderr}")
    return done.stdout, int(found.group(1).replace(",", ""))


def nodes_after(prefix: str, output: str) -> int:
    """The number on the line of output that starts with prefix."""
    for line in output.splitlines():
        if line.startswith(prefix):
            return int(line[len(prefix) :].strip())
    raise RuntimeError(f"no line starting with {prefix!r} in:\n{output}")


def vondrel_count(program: str, fen: str, depth: int) -> Count:
    output, walk = callgrind([program, fen, str(depth)])
    _, rest = callgrind([program, fen, "0"])
    return Count(nodes_after("nodes", output), walk - rest)


def stockfish_count(program: str, fen: str, depth: int) -> Count:
    def session(commands: str) -> str:
        return f"uci\nsetoption name Threads value 1\nisready\nposition fen {fen}\n{commands}isready\nquit\n"

    output, walk = callgrind([program], session(f"go perft {depth}\n"))
    _, rest = callgrind([program], session(""))
    return Count(nodes_after("Nodes searched:", output), walk - rest)


def nchess_count(fen: str, depth: int) -> Count:
    # A fixed hash seed, so that both runs do the same work outside the walk.
    env = {**os.environ, "PYTHONHASHSEED": "0"}
    output, walk = callgrind([sys.executable, "-c", NCHESS_PERFT, fen, str(depth)], env=env)
    _, rest = callgrind([sys.executable, "-c", NCHESS_PERFT, fen, "1"], env=env)
    return Count(int(output.split()[-1]), walk - rest)


def per_leaf(count: Count) -> float:
    return count.instructions / count.nodes if count.nodes else float("nan")


def add(a: Count, b: Count) -> Count:
    return Count(a.nodes + b.nodes, a.instructions + b.instructions)


def main() -> int:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    add_program_options(parser)
    parser.add_argument(
        "--jobs", type=int, default=os.cpu_count() or 1, help="trees counted at a time (default: the CPUs)"
    )
    parser.add_argument("--quick", action="store_true", help="two trees at depth 2, to check it works")
    parser.add_argument("--standard", action="store_true", help="only the standard perft positions")
    add_markdown_option(parser)
    args = parser.parse_args()
    if shutil.which("valgrind") is None:
        sys.exit("valgrind not found: it counts the instructions (apt-get install valgrind)")

    perft = find_program(args.perft, "vondrel-perft", repo_build_dirs(), "--perft")
    stockfish = find_program(args.stockfish, "stockfish", [DEBIAN_GAMES_DIR], "--stockfish")
    with_nchess = importlib.util.find_spec("nchess") is not None
    if not with_nchess:
        print("nchess is not installed: its perft is skipped (pip install nchess==1.3.1, or .[bench])")
    trees = standard_trees(args.quick) + ([] if args.standard else wider_trees(args.quick))
    if args.quick:
        trees = trees[:2]
    depths = [max(2, tree.depth - 1) for tree in trees]
    peers = ["stockfish"] + (["nchess"] if with_nchess else [])

    def count_all(tree: Tree, depth: int) -> list[Count]:
        """vondrel's count, then each peer's in the order of `peers`."""
        counts = [vondrel_count(perft, tree.fen, depth), stockfish_count(stockfish, tree.fen, depth)]
        return counts + ([nchess_count(tree.fen, depth)] if with_nchess else [])

    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        counted = list(pool.map(count_all, trees, depths))

    print(
        f"vondrel-perft: {perft}; instructions per leaf, each tree one ply shallower than stockfish_perft.py"
    )
    columns = [
        Column("position", 20, left=True),
        Column("depth", 5),
        Column("nodes", 11),
        Column("vondrel", 8),
    ]
    for name in peers:
        columns += [Column(name, 10), Column("x", 5)]
    table = Table(columns, args.markdown)
    table.header()
    failures: list[str] = []  # vondrel's wrong counts, which fail the run
    peer_failures: list[str] = []
    ours_total = Count(0, 0)
    # Per peer, vondrel's counts and the peer's, summed over the trees the peer counted right.
    sums = {name: (Count(0, 0), Count(0, 0)) for name in peers}
    for tree, depth, (ours, *theirs) in zip(trees, depths, counted, strict=True):
        expected = tree.counts.get(depth, theirs[0].nodes)
        if ours.nodes != expected:
            failures.append(f"{tree.name} depth {depth}: vondrel counted {ours.nodes}, expected {expected}")
        ours_total = add(ours_total, ours)
        cells = [tree.name, str(depth), str(ours.nodes), f"{per_leaf(ours):.1f}"]
        for name, count in zip(peers, theirs, strict=True):
            if count.nodes != expected:
                peer_failures.append(
                    f"{tree.name} depth {depth}: {name} counted {count.nodes}, expected {expected}"
                )
                cells += ["wrong", ""]
                continue
            sums[name] = (add(sums[name][0], ours), add(sums[name][1], count))
            cells += [f"{per_leaf(count):.1f}", f"{per_leaf(count) / per_leaf(ours):.2f}"]
        table.row(cells)
    table.rule()
    cells = ["all", "", str(ours_total.nodes), f"{per_leaf(ours_total):.1f}"]
    for name in peers:
        ours_sum, theirs_sum = sums[name]
        cells += [f"{per_leaf(theirs_sum):.1f}", f"{per_leaf(theirs_sum) / per_leaf(ours_sum):.2f}"]
    table.row(cells)
    print("x = the engine's instructions per leaf over vondrel's, on the trees the engine counted right")
    return report_counts(failures, peer_failures)


if __name__ == "__main__":
    sys.exit(main())
