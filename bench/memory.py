#!/usr/bin/env python3
"""Memory figures: the size of a Python Move, how much a Board grows per applied move, and what a
million Boards take, vondrel's beside each peer's.

The growth is measured over --moves calls of apply_move without pop, playing the knight shuffle
Ng1-f3, Ng8-f6, Nf3-g1, Nf6-g8 over and over (legal throughout; the castling rights stay "KQkq"). The
history lives in C++ vectors, so it is read from the C library's allocator (glibc's mallinfo2: bytes in
use, mmapped blocks included) and from the resident set size; tracemalloc sees only Python's own heap,
which the history does not touch. The vectors grow by doubling, so a growth figure includes their unused
capacity at that moment. With --perft the sizes of the core's records are
printed as well (or with a vondrel-perft found on PATH or under build*/ of the repository).

The million Boards (--boards) of the starting position and of Kiwipete are made in a fresh interpreter
for each library and position, and kept in a list: per Board, sys.getsizeof of one (the object alone,
which for most libraries leaves out what it holds elsewhere), and the growth of the C allocator's bytes
in use and of the resident set while they were made, less the list's own pointer. The peers are those of
bench_python.py (chess, bulletchess, nchess, fastchess); a missing one is skipped with a line.

    python bench/memory.py [--moves N] [--boards N] [--perft PATH] [--quick]
"""

from __future__ import annotations

import argparse
import ctypes
import gc
import json
import subprocess
import sys
import tracemalloc
from pathlib import Path

import vondrel

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import KIWIPETE, START, look_up_program, repo_build_dirs

# g1 = 6, f3 = 21, g8 = 62, f6 = 45
KNIGHT_SHUFFLE = [(6, 21), (62, 45), (21, 6), (45, 62)]


class MallInfo2(ctypes.Structure):
    _fields_ = [
        (name, ctypes.c_size_t)
        for name in (
            "arena",
            "ordblks",
            "smblks",
            "hblks",
            "hblkhd",
            "usmblks",
            "fsmblks",
            "uordblks",
            "fordblks",
            "keepcost",
        )
    ]


def malloc_in_use() -> int | None:
    """Bytes the C allocator has handed out and not yet taken back, or None off glibc."""
    try:
        mallinfo2 = ctypes.CDLL(None).mallinfo2
    except (AttributeError, OSError):
        return None
    mallinfo2.restype = MallInfo2
    info: MallInfo2 = mallinfo2()
    return int(info.uordblks + info.hblkhd)


def resident_bytes() -> int | None:
    try:
        with open("/proc/self/statm", encoding="ascii") as statm:
            pages = int(statm.read().split()[1])
    except OSError:
        return None
    import resource

    return pages * resource.getpagesize()


def core_sizes(program: str) -> str:
    return subprocess.run([program, "--sizes"], check=True, capture_output=True, text=True).stdout


def measures() -> dict[str, int | None]:
    traced = tracemalloc.get_traced_memory()[0] if tracemalloc.is_tracing() else None
    return {"malloc": malloc_in_use(), "rss": resident_bytes(), "tracemalloc": traced}


def board_growth(move_count: int) -> dict[str, int | None]:
    """The growth of each measure over move_count applied moves, in bytes; None where it is not known."""
    board = vondrel.Board()
    moves = [vondrel.Move(from_square, to_square) for from_square, to_square in KNIGHT_SHUFFLE]
    gc.collect()
    tracemalloc.start()
    before = measures()
    for index in range(move_count):
        board.apply_move(moves[index % len(moves)])
    after = measures()  # the board is still alive, so its history is in these figures
    tracemalloc.stop()
    if move_count % len(moves) == 0 and str(board) != str(vondrel.Board()):
        raise RuntimeError("the knight shuffle did not come back to the start position")
    growth: dict[str, int | None] = {}
    for key, old in before.items():
        new = after[key]
        growth[key] = None if old is None or new is None else new - old
    return growth


# How each library makes a Board of a FEN text.
BOARD_MAKERS = {
    "vondrel": ("import vondrel", "vondrel.Board(fen)"),
    "chess": ("import chess", "chess.Board(fen)"),
    "bulletchess": ("import bulletchess", "bulletchess.Board.from_fen(fen)"),
    "nchess": ("import nchess", "nchess.Board(fen)"),
    "fastchess": ("import fastchess", "fastchess.Board(fen)"),
}

# Run in a fresh interpreter, so that what other Boards left behind counts nowhere: the figures of `count`
# Boards of `fen`, made by `make` after `setup`, as JSON. This file is imported for its measures.
MANY_BOARDS = """
import gc, json, sys
sys.path.insert(0, {here!r})
from memory import malloc_in_use, resident_bytes
{setup}
fen, count = {fen!r}, {count}
boards = [None] * count
gc.collect()
before = malloc_in_use(), resident_bytes()
for index in range(count):
    boards[index] = {make}
after = malloc_in_use(), resident_bytes()
grown = [None if a is None or b is None else (b - a) / count for a, b in zip(before, after)]
print(json.dumps({{"getsizeof": sys.getsizeof(boards[0]), "malloc": grown[0], "rss": grown[1]}}))
"""


def many_boards(library: str, fen: str, count: int) -> dict[str, float | None] | str:
    """The figures per Board of `count` Boards of one library, or why there are none."""
    setup, make = BOARD_MAKERS[library]
    script = MANY_BOARDS.format(
        here=str(Path(__file__).resolve().parent), setup=setup, fen=fen, count=count, make=make
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        last = (done.stderr.strip().splitlines() or ["failed"])[-1]
        return "not installed" if "ModuleNotFoundError" in last else last
    figures: dict[str, float | None] = json.loads(done.stdout)
    return figures


MEMORY_CAP = 2 << 30  # bytes of Boards at the most: a library whose Boards are large is measured on fewer


def many_boards_row(*cells: str) -> None:
    print(f"  {cells[0]:<12} {cells[1]:<10} " + " ".join(f"{cell:>12}" for cell in cells[2:]))


def many_boards_table(count: int, positions: dict[str, str]) -> None:
    print(f"up to {count:,} Boards kept alive (fewer where they would pass 2 GiB), per Board, in bytes:")
    many_boards_row("library", "position", "Boards", "getsizeof", "C allocator", "resident")
    for library in BOARD_MAKERS:
        for name, fen in positions.items():
            probe = many_boards(library, fen, min(count, 1000))
            if isinstance(probe, str):
                print(f"  {library:<12} {name:<10} {probe}")
                if probe == "not installed":
                    break
                continue
            largest = max(value or 0 for value in probe.values())
            made = max(min(count, 1000), min(count, int(MEMORY_CAP / max(largest, 1))))
            figures = many_boards(library, fen, made) if made > 1000 else probe
            if isinstance(figures, str):
                print(f"  {library:<12} {name:<10} {figures}")
                continue
            cells = [
                "-" if figures[key] is None else f"{figures[key]:.0f}"
                for key in ("getsizeof", "malloc", "rss")
            ]
            many_boards_row(library, name, f"{made:,}", *cells)


def main() -> int:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--moves", type=int, default=100_000, help="apply_move calls to measure over")
    parser.add_argument("--perft", help="vondrel-perft, for the sizes of the core's records")
    parser.add_argument("--boards", type=int, default=1_000_000, help="Boards kept alive for the sizes")
    parser.add_argument(
        "--quick", action="store_true", help="1000 moves and Boards of one position, to check that it runs"
    )
    args = parser.parse_args()
    move_count = 1000 if args.quick else args.moves
    board_count = 1000 if args.quick else args.boards

    move = vondrel.Move(12, 28)
    board = vondrel.Board()
    print(f"sys.getsizeof(Move) = {sys.getsizeof(move)}")
    print(f"sys.getsizeof(Board) = {sys.getsizeof(board)} (fresh; its history is outside the object)")
    print(
        f"a list of 20 moves: {sys.getsizeof(board.legal_moves())} bytes for the list,"
        f" {20 * sys.getsizeof(move)} for its Move objects"
    )

    print(f"growth of a Board over {move_count} apply_move calls:")
    growth = board_growth(move_count)
    for key, label in (
        ("malloc", "C allocator in use"),
        ("rss", "resident set"),
        ("tracemalloc", "Python heap"),
    ):
        grown = growth[key]
        if grown is None:
            print(f"  {label:<20} not available here")
        else:
            print(f"  {label:<20} {grown:>12} bytes, {grown / move_count:8.1f} per move")

    # A quick run, a check that the script works, makes one interpreter per library, not two.
    positions = {"start": START} if args.quick else {"start": START, "kiwipete": KIWIPETE}
    many_boards_table(board_count, positions)

    program = args.perft or look_up_program("vondrel-perft", repo_build_dirs())
    if program:
        print("core records (vondrel-perft --sizes):")
        for line in core_sizes(program).splitlines():
            print(f"  {line}")
    else:
        print("core records: vondrel-perft not found (give it with --perft)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
