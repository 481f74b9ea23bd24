"""What the benchmark scripts share: the perft positions and the lookup of the programs they run.

The node counts come from tests/data/perft.epd (lines of the form `FEN ;D1 20 ;D2 400 ...`); the table
below names the positions and fills in any depth the file does not carry, such as depth 6 of the start.
"""

from __future__ import annotations

import os
import shutil
import sys
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
EPD_PATH = REPO / "tests" / "data" / "perft.epd"

# Debian installs its games, Stockfish among them, outside the usual PATH of root.
DEBIAN_GAMES_DIR = "/usr/games"

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
POSITION_3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"

# name, FEN, node counts from depth 1 up
KNOWN: list[tuple[str, str, list[int]]] = [
    ("start", START, [20, 400, 8902, 197281, 4865609, 119060324]),
    ("kiwipete", KIWIPETE, [48, 2039, 97862, 4085603, 193690690]),
    ("position 3", POSITION_3, [14, 191, 2812, 43238, 674624]),
    (
        "position 4",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        [6, 264, 9467, 422333, 15833292],
    ),
    (
        "position 4 mirrored",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
        [6, 264, 9467, 422333, 15833292],
    ),
    (
        "position 5",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        [44, 1486, 62379, 2103487, 89941194],
    ),
    (
        "position 6",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        [46, 2079, 89890, 3894594, 164075551],
    ),
]


@dataclass
class PerftPosition:
    name: str
    fen: str
    counts: dict[int, int] = field(default_factory=dict)  # depth -> published node count


def parse_epd_line(line: str) -> tuple[str, dict[int, int]] | None:
    """The FEN and the depth counts of one line; None for a blank or comment line."""
    line = line.strip()
    if not line or line.startswith("#"):
        return None
    fen, *fields = (part.strip() for part in line.split(";"))
    counts = {}
    for item in fields:
        key, _, value = item.partition(" ")
        if key.startswith("D") and key[1:].isdigit():
            counts[int(key[1:])] = int(value)
    return fen, counts


def load_positions(path: Path = EPD_PATH) -> list[PerftPosition]:
    """The positions of the EPD file, in its order, or the built-in table when the file is absent."""
    known = {fen: (name, counts) for name, fen, counts in KNOWN}
    if not path.exists():
        return [PerftPosition(name, fen, dict(enumerate(counts, 1))) for name, fen, counts in KNOWN]
    positions = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        parsed = parse_epd_line(line)
        if parsed is None:
            continue
        fen, counts = parsed
        name, builtin = known.get(fen, (f"line {number}", []))
        merged = dict(enumerate(builtin, 1))
        merged.update(counts)
        positions.append(PerftPosition(name, fen, merged))
    return positions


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


def new_perft():
    """A perft walk through vondrel's Python API (legal_moves, apply_move, pop) as a new function object.

    Threads that each make their own do not all count references on one shared function, which on a
    free-threaded interpreter would be a cost of the benchmark rather than of the library."""

    def perft(board, depth: int) -> int:
        moves = board.legal_moves()
        if depth <= 1:
            return len(moves)
        nodes = 0
        for move in moves:
            board.apply_move(move)
            nodes += perft(board, depth - 1)
            board.pop()
        return nodes

    return perft
