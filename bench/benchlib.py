"""What the benchmark scripts share: the perft positions and the lookup of the programs they run.

The positions, their names and their published node counts are the perft table of the tests,
tests/data/perft.epd, read by tests/positions.py.
"""

from __future__ import annotations

import os
import shutil
import sys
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
