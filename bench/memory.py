#!/usr/bin/env python3
"""Memory figures: the size of a Python Move, and how much a Board grows per applied move.

The growth is measured over --moves calls of apply_move without pop, playing the knight shuffle
Ng1-f3, Ng8-f6, Nf3-g1, Nf6-g8 over and over (legal throughout; the castling rights stay "KQkq"). The
history lives in C++ vectors, so it is read from the C library's allocator (glibc's mallinfo2: bytes in
use, mmapped blocks included) and from the resident set size; tracemalloc sees only Python's own heap,
which the history does not touch. The vectors grow by doubling, so a growth figure includes their unused
capacity at that moment. With --perft the sizes of the core's records are
printed as well (or with a vondrel-perft found on PATH or under build*/ of the repository).

    python bench/memory.py [--moves N] [--perft PATH] [--quick]
"""

from __future__ import annotations

import argparse
import ctypes
import gc
import subprocess
import sys
import tracemalloc
from pathlib import Path

import vondrel

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import look_up_program, repo_build_dirs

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


def main() -> int:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--moves", type=int, default=100_000, help="apply_move calls to measure over")
    parser.add_argument("--perft", help="vondrel-perft, for the sizes of the core's records")
    parser.add_argument("--quick", action="store_true", help="1000 moves, to check that it runs")
    args = parser.parse_args()
    move_count = 1000 if args.quick else args.moves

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
