"""Positions shared by the tests, the benchmarks and the tools, the reader of the perft table, and the
perft walk that counts its nodes through the Python API.

The perft table, tests/data/perft.epd, holds one position a line: the FEN, then `;D<depth> <nodes>`
fields with the published node counts, and an `;id "<name>"` field that names the position. Blank lines
and lines starting with # are skipped. This module needs nothing but the standard library, so that the
benchmarks and the tools can read it under an interpreter without the test extras.
"""

from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
START_BLACK_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"
EMPTY_FEN = "8/8/8/8/8/8/8/8 w - - 0 1"
KIWIPETE_FEN = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
KIWIPETE_BLACK_FEN = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1"
POSITION_3_FEN = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
# Position 4 of the perft table: promotions with and without capture, Black castling on both wings.
PROMOTIONS_FEN = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"
EN_PASSANT_FEN = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"
ROOKS_FEN = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"
ROOKS_BLACK_FEN = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"
FOOLS_MATE_FEN = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"
STALEMATE_FEN = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"
QUEENS_218_FEN = "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"  # 218 legal moves

# The dead Moves whose memory a thread keeps for its next ones (ThreadCache::MOVE_BLOCKS): the tests of
# memory fill that cache first, and hold more Moves than it keeps when they test what is freed.
CACHED_MOVES = 65536

PERFT_EPD = Path(__file__).resolve().parent / "data" / "perft.epd"


@dataclass
class PerftPosition:
    name: str
    fen: str
    counts: dict[int, int] = field(default_factory=dict)  # depth -> published node count


def parse_epd_line(line: str) -> tuple[str, str | None, dict[int, int]] | None:
    """The FEN, the name (None when the line has no id) and the depth counts of one line; None for a
    blank or comment line."""
    line = line.strip()
    if not line or line.startswith("#"):
        return None
    fen, *fields = (part.strip() for part in line.split(";"))
    name = None
    counts = {}
    for item in fields:
        key, _, value = item.partition(" ")
        if key == "id":
            name = value.strip().strip('"')
        elif key.startswith("D") and key[1:].isdigit():
            counts[int(key[1:])] = int(value)
        else:
            raise ValueError(f"unknown field {item!r} in perft line {line!r}")
    return fen, name, counts


def read_perft_table(path: Path = PERFT_EPD) -> list[PerftPosition]:
    """The positions of the perft table in the file's order; a position without an id is named by its
    line number."""
    positions = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        parsed = parse_epd_line(line)
        if parsed is not None:
            fen, name, counts = parsed
            positions.append(PerftPosition(name or f"line {number}", fen, counts))
    return positions


def new_perft():
    """A perft walk through vondrel's Python API (legal_moves, apply_move, pop), as a new function object.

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
