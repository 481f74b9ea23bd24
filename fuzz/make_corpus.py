"""Writes the seed corpus of fuzz_board into fuzz/corpus: a FEN text, a newline, then a program of
operation bytes as fuzz_board.cpp reads them. Run it again after changing the operation codes there.

    python3 fuzz/make_corpus.py [--check]

With --check it writes nothing and fails when the corpus differs from what it would write.
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from positions import KIWIPETE_FEN, POSITION_3_FEN, PROMOTIONS_FEN, START_FEN

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"

# Operation codes, as in Session::operation.
PAWN, KNIGHT, KING, BISHOP, ROOK, QUEEN, PSEUDO = range(7)
ATTACKED, CHECKMATE, STALEMATE, GAME_OVER, TEXT, GET_PIECES, CLOCK_AND_RIGHTS = range(7, 14)
MOVE, LEGAL, PSEUDO_PLAY, POP, SET_BOARD, EDIT, REMOVE_RIGHTS, SNAPSHOT, TURN = (
    14,
    16,
    17,
    18,
    19,
    20,
    21,
    22,
    23,
)
NO_PROMOTION = 0xFF
KEEP_FAILED, DROP_FAILED = 1, 0


def square(name):
    return 8 * (int(name[1]) - 1) + "abcdefgh".index(name[0])


def move(uci, keep=KEEP_FAILED):
    """apply_move of a UCI text; squares as single bytes, an optional promotion letter."""
    promotion = ord(uci[4]) if len(uci) > 4 else NO_PROMOTION
    return [MOVE, square(uci[0:2]), square(uci[2:4]), promotion, keep]


def far_move(from_square, to_square, promotion=NO_PROMOTION, keep=KEEP_FAILED):
    """apply_move with squares past the board: 64..319 in two bytes, anything else in five."""

    def encode(number):
        if number < 64:
            return [number]
        if number < 320:
            return [0xE0, number - 64]
        return [0xF8, *number.to_bytes(4, "big")]

    return [MOVE, *encode(from_square), *encode(to_square), promotion, keep]


def legal(*picks):
    return [byte for pick in picks for byte in (LEGAL, pick, KEEP_FAILED)]


def pseudo(*picks):
    return [byte for pick in picks for byte in (PSEUDO_PLAY, pick, KEEP_FAILED)]


def queries():
    return [
        PAWN,
        KNIGHT,
        KING,
        BISHOP,
        ROOK,
        QUEEN,
        PSEUDO,
        ATTACKED,
        0,
        ATTACKED,
        63,
        ATTACKED,
        200,
        CHECKMATE,
        STALEMATE,
        GAME_OVER,
        TEXT,
        GET_PIECES,
        ord("A"),
        GET_PIECES,
        ord("k"),
        CLOCK_AND_RIGHTS,
        0,
        12,
        0,
        28,
    ]


def wide(code_point):
    """A non-ASCII code point in the three-byte form of the reader."""
    return [0x80 | code_point >> 16, code_point >> 8 & 0xFF, code_point & 0xFF]


TRICKY = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"
EN_PASSANT = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"
BLACK_EN_PASSANT = "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3"
CASTLING = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"
MATED = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"
STALEMATED = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"

SEEDS = {
    # Plain games: legal moves picked by index, taken back, played again.
    "start-game": (START_FEN, legal(3, 7, 1, 12, 0, 5, 9, 2) + [POP, POP] + legal(4, 4) + queries()),
    "kiwipete-game": (KIWIPETE_FEN, legal(0, 1, 40, 2, 17, 3) + [POP] + legal(5) + queries()),
    "endgame-game": (POSITION_3_FEN, legal(*range(0, 30, 3)) + queries()),
    "promotions-game": (PROMOTIONS_FEN, legal(0, 0, 0, 1, 2) + queries()),
    "tricky-game": (TRICKY, legal(0, 10, 20, 30) + [POP, POP, POP, POP, POP] + queries()),
    "castle-both-ways": (CASTLING, legal(0) + legal(1) + queries() + [POP, POP] + legal(1, 0)),
    "en-passant-white": (EN_PASSANT, move("e5f6") + queries() + [POP] + move("e5d6") + queries()),
    "en-passant-black": (BLACK_EN_PASSANT, move("e4d3") + queries() + [POP]),
    "mated": (MATED, queries() + [POP]),
    "stalemated": (STALEMATED, queries() + [TURN] + queries()),
    # Pseudo-legal play reaches king captures and boards without a king.
    "pseudo-king-capture": ("4k3/8/8/8/8/8/8/4K2R w K - 0 1", pseudo(0, 0, 0, 0) + queries() + legal(0)),
    "pseudo-random": (KIWIPETE_FEN, pseudo(*range(0, 200, 7)) + queries()),
    # Moves the generators would never give.
    "move-from-empty": (START_FEN, move("e3e4") + [POP] + move("e3e4", DROP_FAILED) + queries()),
    "move-off-board": (
        START_FEN,
        far_move(12, 64) + far_move(64, 12) + far_move(255, 256) + far_move(2**32 - 1, 0) + queries(),
    ),
    "move-odd-promotions": (
        PROMOTIONS_FEN,
        move("a7b8x")
        + move("a7a8")
        + move("b2a1k")
        + [MOVE, 48, 56, 0, 1]
        + [MOVE, 48, 56, *wide(0x1F600), 1]
        + queries(),
    ),
    "king-two-steps-off-corner": (
        "8/8/8/8/8/8/8/6KR w K - 0 1",
        move("g1e1") + move("h1h3") + far_move(7, 9) + queries(),
    ),
    "castle-into-nowhere": ("4k3/8/8/8/8/8/8/K7 w KQ - 0 1", move("a1c1") + move("e8g8") + queries()),
    "double-push-anywhere": ("4k3/8/8/8/8/8/P7/4K3 w - - 0 1", move("a2a4") + move("a4a6") + queries()),
    # Raw bitboard edits that break the position.
    "two-kings": (START_FEN, [EDIT, 0, ord("K"), 0, 35] + queries() + legal(0)),
    "no-black-king": (START_FEN, [EDIT, 1, ord("k"), 0, 60] + queries() + legal(0, 1)),
    "overlap": (START_FEN, [EDIT, 0, ord("q"), 0, 12] + queries() + legal(0) + [EDIT, 1, ord("P"), 3]),
    "pawns-on-first-rank": (
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
        [EDIT, 0, ord("P"), 1, 1, 2, EDIT, 0, ord("p"), 0, 62] + queries() + [TURN] + queries(),
    ),
    "edit-everything": (
        START_FEN,
        [EDIT, 0, ord("B"), 3 | 4, EDIT, 1, ord("n"), 2, *(0xA5,) * 8] + queries() + legal(0),
    ),
    "edit-bad-letters": (
        START_FEN,
        [
            EDIT,
            0,
            ord("x"),
            0,
            1,
            EDIT,
            1,
            *wide(0x212A),
            0,
            2,
            GET_PIECES,
            ord("w"),
            GET_PIECES,
            ord("?"),
            GET_PIECES,
            *wide(0x10FFFF),
        ],
    ),
    # History: snapshots, restore, set_board in the middle of a game.
    "snapshot-restore": (
        KIWIPETE_FEN,
        [SNAPSHOT, 0x80] + legal(3, 5) + [SNAPSHOT, 0, POP] + legal(7) + [SNAPSHOT, 0] + queries(),
    ),
    "set-board-mid-game": (START_FEN, legal(2, 2, 2) + [SET_BOARD] + queries() + [POP, POP, POP, POP]),
    "pop-empty": (START_FEN, [POP, POP, TURN, POP] + queries()),
    "turn-flips": (CASTLING, [TURN] + queries() + [TURN] + legal(0, 0)),
    # Castling rights: removed, odd letters, absent.
    "rights-removal": (
        CASTLING,
        [
            REMOVE_RIGHTS,
            ord("k"),
            REMOVE_RIGHTS,
            ord("q"),
            TURN,
            REMOVE_RIGHTS,
            ord("a"),
            REMOVE_RIGHTS,
            ord("k"),
            REMOVE_RIGHTS,
            ord("z"),
        ]
        + queries(),
    ),
    "rights-odd-letters": (
        "r3k2r/8/8/8/8/8/8/R3K2R w KKQqxk\u0130\u212a - 0 1",
        queries() + legal(0, 1) + [TURN] + queries(),
    ),
    # Longer than the fast filter's buffer can take castling moves for: the plain filter answers. The
    # filler is no letter of either side, so the text stays cheap to walk.
    "rights-very-long": (
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq" + "-" * 330 + "Kk - 0 1",
        queries() + legal(0, 1, 2) + [TURN] + queries(),
    ),
    "rights-absent-then-castle": ("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", move("e1g1") + queries() + [POP]),
    # FEN texts at the edges of the reader.
    "fen-too-few-fields": ("8/8/8 w", queries() + legal(0)),
    "fen-square-past-h8": ("9k/8/8/8/8/8/8/K7 w - - 0 1", queries()),
    "fen-unknown-letter": ("8/8/8/3X4/8/8/8/K6k w - - 0 1", queries()),
    "fen-short-en-passant": ("4k3/8/8/8/8/8/8/4K3 w - e 0 1", queries()),
    "fen-en-passant-h9": ("4k3/8/8/3pP3/8/8/8/4K3 w - h9 0 1", queries() + legal(0)),
    "fen-en-passant-black-low": ("4k3/8/8/8/3pP3/8/8/4K3 b - a0 0 1", queries() + legal(0)),
    "fen-huge-clocks": (
        "4k3/8/8/8/8/8/8/4K3 b - - 18446744073709551615 18446744073709551615",
        legal(0, 0) + [POP],
    ),
    "fen-wrapping-cursor": ("k7/8/8/8/8/8/8/8//////////////K w - - 0 1", queries() + [SET_BOARD]),
    "fen-wide-characters": ("4k3/8/8/8/8/8/8/4K3 w \u00e9\U0001f600 - 0 1", queries()),
}


def seed_files():
    """File name -> contents of every seed."""
    return {name: encode_fen(fen) + b"\n" + bytes(program) for name, (fen, program) in SEEDS.items()}


def main():
    seeds = seed_files()
    if sys.argv[1:] == ["--check"]:
        on_disk = {path.name: path.read_bytes() for path in CORPUS.iterdir()} if CORPUS.is_dir() else {}
        if on_disk != seeds:
            sys.exit(f"{CORPUS} is not what fuzz/make_corpus.py writes: run it and commit the result")
        print(f"the {len(seeds)} seeds in {CORPUS.name}/ match")
        return
    CORPUS.mkdir(exist_ok=True)
    for old in CORPUS.iterdir():
        old.unlink()
    for name, contents in seeds.items():
        (CORPUS / name).write_bytes(contents)
    print(f"{len(seeds)} seeds in {CORPUS}")


def encode_fen(fen):
    """Non-ASCII characters in the three-byte form of the reader."""
    out = bytearray()
    for char in fen:
        out += char.encode("ascii") if char.isascii() else bytes(wide(ord(char)))
    return bytes(out)


if __name__ == "__main__":
    main()
