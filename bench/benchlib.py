"""What the benchmark scripts share: the perft positions and trees, the lookup of the programs they run,
the options and the report of the perft benchmarks, and the printer of their tables.

The positions, their names and their published node counts are the perft table of the tests,
tests/data/perft.epd, read by tests/positions.py; the wider trees of the perft benchmarks are
bench/wider.epd, in the same format.
"""

from __future__ import annotations

import argparse
import os
import shutil
import sys
from collections.abc import Sequence
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests"))
import positions  # noqa: E402

START = positions.START_FEN
KIWIPETE = positions.KIWIPETE_FEN
POSITION_3 = positions.POSITION_3_FEN
PerftPosition = positions.PerftPosition
load_positions = positions.read_perft_table
new_perft = positions.new_perft

WIDER_EPD = Path(__file__).resolve().parent / "wider.epd"

# Debian installs its games, Stockfish among them, outside the usual PATH of root.
DEBIAN_GAMES_DIR = "/usr/games"


def repo_build_dirs() -> list[str]:
    """The folders under build*/ of the repository that hold a vondrel-perft from a local CMake build
    (the test script's build/cpp-tests among them), and the one named by VONDREL_BUILD_DIR."""
    found = [
        path.parent
        for pattern in ("build*/vondrel-perft", "build*/*/vondrel-perft")
        for path in REPO.glob(pattern)
    ]
    named = os.environ.get("VONDREL_BUILD_DIR")
    return ([named] if named else []) + [str(path) for path in sorted(found)]


def look_up_program(name: str, extra_dirs: list[str]) -> str | None:
    """The first `name` on PATH, then in extra_dirs; None when there is none."""
    return shutil.which(name, path=os.pathsep.join([os.environ.get("PATH", ""), *extra_dirs]))


def find_program(given: str | None, name: str, extra_dirs: list[str], option: str) -> str:
    """The program given on the command line, else the one look_up_program finds; when there is none
    the script ends with a hint at its option."""
    found = given or look_up_program(name, extra_dirs)
    if found is None:
        sys.exit(f"{name} not found; give its path with {option}")
    return found


@dataclass
class Tree:
    """A perft tree of the engine benchmarks: a position and the depth it is walked to."""

    name: str
    fen: str
    depth: int
    counts: dict[int, int] = field(default_factory=dict)  # depth -> published node count


def standard_trees(quick: bool) -> list[Tree]:
    """The perft table's positions, the start position one ply deeper than the others."""

    def depth_for(position: PerftPosition) -> int:
        return 2 if quick else 6 if position.fen == START else 5

    return [Tree(p.name, p.fen, depth_for(p), p.counts) for p in load_positions()]


def wider_trees(quick: bool) -> list[Tree]:
    """The trees of bench/wider.epd, each to the depth of its one count."""
    return [Tree(p.name, p.fen, 2 if quick else max(p.counts), p.counts) for p in load_positions(WIDER_EPD)]


def add_program_options(parser: argparse.ArgumentParser) -> None:
    """--perft and --stockfish, the programs the perft benchmarks compare."""
    parser.add_argument("--perft", help="the vondrel-perft program (default: PATH, then build*/ of the repo)")
    parser.add_argument("--stockfish", help="the Stockfish program (default: PATH, then Debian's games dir)")


def add_markdown_option(parser: argparse.ArgumentParser) -> None:
    parser.add_argument(
        "--markdown", action="store_true", help="print the table in Markdown, as the README has it"
    )


def report_counts(failures: Sequence[str], peer_failures: Sequence[str]) -> int:
    """Prints the wrong counts of the peers, then vondrel's on stderr; the exit status, 1 for any of
    vondrel's."""
    for failure in peer_failures:
        print("wrong count of a peer:", failure)
    for failure in failures:
        print("MISMATCH:", failure, file=sys.stderr)
    return 1 if failures else 0


@dataclass(frozen=True)
class Column:
    title: str
    width: int  # in the text form
    left: bool = False  # names go left, figures right
    space: int = 1  # blanks before the column in the text form


class Table:
    """Prints a table row by row, as the figures come: as aligned columns of text, or with markdown=True as
    a Markdown table, the form of the README's tables, with the same cells."""

    def __init__(self, columns: Sequence[Column], markdown: bool = False, indent: int = 0) -> None:
        self.columns = list(columns)
        self.markdown = markdown
        self.indent = "" if markdown else " " * indent

    def line(self, cells: Sequence[str]) -> str:
        if len(cells) != len(self.columns):
            raise ValueError(f"{len(cells)} cells for {len(self.columns)} columns")
        if self.markdown:
            return "| " + " | ".join(cells) + " |"
        aligned = "".join(
            " " * column.space + (f"{cell:<{column.width}}" if column.left else f"{cell:>{column.width}}")
            for cell, column in zip(cells, self.columns, strict=True)
        )
        return (self.indent + aligned[self.columns[0].space :]).rstrip()

    def header(self) -> None:
        print(self.line([column.title for column in self.columns]))
        if self.markdown:
            print("|" + "---|" * len(self.columns))
        else:
            self.rule()

    def rule(self) -> None:
        """A line across the table in the text form (before a row of totals); nothing in Markdown."""
        if not self.markdown:
            width = len(self.line([column.title for column in self.columns])) - len(self.indent)
            print(self.indent + "-" * width)

    def row(self, cells: Sequence[str]) -> None:
        print(self.line(cells), flush=True)
