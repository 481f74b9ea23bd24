#!/usr/bin/env python3
"""vondrel against other chess libraries, called from Python, side by side in one run.

The peers: the `chess` package, and the C extensions `bulletchess`, `nchess` and `fastchess` where they
are installed (`pip install .[bench]`); a peer that is missing is skipped with a line saying so. Each
library's boards are built from the same FEN texts, and each is asked through its own API:
  - the legal moves of the perft positions one by one and of 200 positions from seeded random games, as
    a list dropped at once and as lists kept alive (KEPT_LISTS of them at a time, so every move object
    of those lists lives on);
  - perft through the Python API (list the moves, play each, take it back; fastchess, which cannot take
    a move back, plays each on a copy), with the node counts checked against `chess` and the published;
  - is_check, is_checkmate, is_stalemate and is_game_over, or the peer's nearest equivalent (the
    expressions of each load_ function), on the same positions;
  - the floor under those queries, the same expression for every library: the timed loop with nothing in
    it, and with the cheapest call a C method can have, str's own isascii() on an empty string, which
    returns at once. A query that is a method of a C type takes the same road to its code, so that row is
    what such a query costs before it does any work. (A method a type inherits, such as object's
    __sizeof__, takes a slower road: the interpreter's fast call is for a method of the object's own type.)

Each figure is the time of one call (or one perft) as the best of several runs, every run long enough to
be timed by time.perf_counter; the runs of the libraries alternate, so that a slow spell of the machine
falls on all. Beside each peer's time, its ratio: the peer's time divided by vondrel's, how many times
faster vondrel is.

Before timing, every library's legal moves (as UCI text) and answers are compared with chess's on every
position. A vondrel disagreement fails the run. A peer that disagrees on a row's positions is not timed on
that row ("wrong"), and the disagreements are listed at the end. chess's own is_game_over() also ends a
game by insufficient material and the 75-move rule, which vondrel and the C peers leave to the caller;
that is part of its cost, and what the others are checked against is checkmate or stalemate alone.
Nothing here asserts a timing.

    python bench/bench_python.py [--quick] [--seed N] [--baseline FILE] [--only SECTION...] [--runs N]
                               [--markdown]
"""

from __future__ import annotations

import argparse
import importlib
import importlib.metadata
import os
import platform
import random
import sys
import time
from collections.abc import Callable, Sequence
from dataclasses import dataclass, field, replace
from pathlib import Path
from types import ModuleType
from typing import Any

import chess

import vondrel

sys.path.insert(0, str(Path(__file__).resolve().parent))
import benchlib
from benchlib import KIWIPETE, POSITION_3, START, Column, PerftPosition, add_markdown_option, load_positions

RANDOM_POSITIONS = 200
LONGEST_GAME = 120  # plies
KEPT_LISTS = 1000  # the lists of moves alive at once in the "kept" rows

QUERIES = ("is_check", "is_checkmate", "is_stalemate", "is_game_over")
FLOORS = {"loop alone": "pass", "cheapest call": '"".isascii()'}  # the same expression for every library


def random_game_fens(count: int, seed: int) -> list[str]:
    """One position from each of `count` seeded random games from the start.

    Game i is played with uniformly random legal moves up to a ply drawn uniformly from 0..LONGEST_GAME,
    and the position reached there is kept; a game that ends earlier keeps its final position. With the
    default seed the 200 positions are distinct, average 25.5 pieces, and 11 have the side to move in
    check, 3 of them checkmated.
    """
    rng = random.Random(seed)
    fens = []
    for _ in range(count):
        board = chess.Board()
        for _ in range(rng.randint(0, LONGEST_GAME)):
            moves = list(board.legal_moves)
            if not moves:
                break
            board.push(rng.choice(moves))
        fens.append(board.fen())
    return fens


Work = Callable[[int], object]  # work(number) repeats its job `number` times


class Timer:
    """Best-of-runs timing of several jobs side by side, each run repeating a job until it lasts at least
    `min_seconds`. The runs of the jobs alternate, so that a slow spell of the machine falls on all."""

    def __init__(self, runs: int, min_seconds: float) -> None:
        self.runs = runs
        self.min_seconds = min_seconds

    def each(self, jobs: Sequence[Work], per: int = 1) -> list[float]:
        """Seconds per repetition of each job, divided by `per` (the positions one repetition walks)."""
        numbers = [self._calibrate(work) for work in jobs]
        best = [float("inf")] * len(jobs)
        for _ in range(self.runs):
            for index, work in enumerate(jobs):
                best[index] = min(best[index], self._time(work, numbers[index]))
        return [seconds / number / per for seconds, number in zip(best, numbers, strict=True)]

    def _calibrate(self, work: Work) -> int:
        """The smallest repeat count, growing by up to tenfold steps, whose run lasts min_seconds."""
        number = 1
        while (seconds := self._time(work, number)) < self.min_seconds:
            number *= 2 if seconds <= 0 else max(2, min(10, int(self.min_seconds / seconds * 1.2) + 1))
        return number

    @staticmethod
    def _time(work: Work, number: int) -> float:
        prepare = getattr(work, "prepare", None)  # untimed set-up a job may need, such as moves to take back
        if prepare is not None:
            prepare(number)
        start = time.perf_counter()
        work(number)
        return time.perf_counter() - start


# The timed loops are compiled from each library's own expression, so that every library pays the same
# loop and none pays a wrapper call that another does not.
LOOP = """
def work(number):
    for _ in range(number):
        for board in boards:
            {expression}
"""

KEPT_LOOP = """
def work(number):
    kept = []
    for _ in range(number):
        for board in boards:
            kept.append({expression})
        if len(kept) >= {limit}:
            kept = []
"""


def compile_loop(template: str, expression: str, boards: Sequence[object], names: dict[str, Any]) -> Work:
    namespace: dict[str, Any] = dict(names, boards=boards)
    exec(template.format(expression=expression, limit=KEPT_LISTS), namespace)
    work: Work = namespace["work"]
    return work


# Perft through each library's Python API, compiled like the loops: the leaves are counted by the length of
# the last list.
PERFT = """
def perft(board, depth):
    moves = {moves}
    if depth <= 1:
        return len(moves)
    nodes = 0
    for move in moves:
        {play}
        nodes += perft({child}, depth - 1)
        {undo}
    return nodes
"""


def compile_perft(
    moves: str, play: str, undo: str, child: str, names: dict[str, Any]
) -> Callable[[Any, int], int]:
    namespace: dict[str, Any] = dict(names)
    exec(PERFT.format(moves=moves, play=play, undo=undo, child=child), namespace)
    perft: Callable[[Any, int], int] = namespace["perft"]
    return perft


# The user paths that most libraries spell the same way (the others are spelled out by each library).
SPELLED_ALIKE = {
    "Board()": "Board()",
    "Board(fen)": "Board(fen)",
    "uci()": "move.uci()",
    "str(move)": "str(move)",
    "str(board)": "str(board)",
    "turn": "board.turn",
}


def spelled_alike(*paths: str) -> dict[str, str]:
    return {path: SPELLED_ALIKE[path] for path in paths}


def nchess_uci(move: Any) -> str:
    """nchess's moves show as Move("e2e4")."""
    return repr(move).removeprefix('Move("').removesuffix('")')


@dataclass
class Library:
    """One library as the benchmark drives it: `names` are what its expressions see besides `board`."""

    name: str
    module: ModuleType
    make: Callable[[str], Any]
    legal_moves: str
    uci_moves: Callable[[Any], list[str]]
    play: str  # plays `move` for perft, and `undo` takes it back
    undo: str
    queries: dict[str, str]
    names: dict[str, Any] = field(default_factory=dict)
    child: str = "board"  # the board perft walks on after `play`
    # The user paths the library has (the keys of PATHS), each as an expression of `board`, `fen` and
    # `move` (the position's chosen move in the library's own form); a path it lacks is missing.
    paths: dict[str, str] = field(default_factory=dict)
    move_of: Callable[[Any, str], Any] = lambda board, uci: uci  # the library's move for a UCI text
    play_index: str = ""  # plays the move at `index` of its legal list on `board`, for the whole games

    def __post_init__(self) -> None:
        self.perft = compile_perft(self.legal_moves, self.play, self.undo, self.child, self.names)

    def evaluate(self, expression: str, board: Any) -> Any:
        return eval(expression, dict(self.names), {"board": board})


def load_vondrel(module: ModuleType = vondrel, name: str = "vondrel") -> Library:
    return Library(
        name,
        module,
        module.Board,
        "board.legal_moves()",
        lambda board: [move.uci() for move in board.legal_moves()],
        "board.apply_move(move)",
        "board.pop()",
        {query: f"board.{query}()" for query in QUERIES},
        {"Board": module.Board, "Move": module.Move},
        paths=spelled_alike(*SPELLED_ALIKE)
        | {
            "set_board": "board.set_board()",
            "apply + pop": "board.apply_move(move); board.pop()",
            "pop": "board.pop()",
            "Move(12, 28)": "Move(12, 28)",
            "get_pieces": 'board.get_pieces("N")',
            "from_square": "move.from_square",
        },
        move_of=lambda board, uci: next(move for move in board.legal_moves() if move.uci() == uci),
        play_index="board.apply_move(board.legal_moves()[index])",
    )


def load_baseline(path: str) -> Library:
    """Another build of vondrel, imported from the folder of its extension file and timed as a peer named
    "baseline", so that a change is measured before and after in one run. Each file keeps its own state;
    the installed vondrel stays the one that `import vondrel` gives."""
    wanted = Path(path).resolve()
    installed = sys.modules.pop("vondrel")
    sys.path.insert(0, str(wanted.parent))
    try:
        module = importlib.import_module("vondrel")
    finally:
        sys.path.remove(str(wanted.parent))
        sys.modules["vondrel"] = installed
    if module is installed or Path(module.__file__ or "").resolve() != wanted:
        raise SystemExit(f"--baseline: {path} is not a vondrel extension module for this interpreter")
    return load_vondrel(module, "baseline")


def load_chess() -> Library:
    return Library(
        "chess",
        chess,
        chess.Board,
        "list(board.legal_moves)",
        lambda board: [move.uci() for move in board.legal_moves],
        "board.push(move)",
        "board.pop()",
        {query: f"board.{query}()" for query in QUERIES},
        {"Board": chess.Board, "Move": chess.Move},
        paths=spelled_alike(*SPELLED_ALIKE)
        | {
            "set_board": "board.set_fen(fen)",
            "apply + pop": "board.push(move); board.pop()",
            "pop": "board.pop()",
            "Move(12, 28)": "Move(12, 28)",
            "get_pieces": "board.knights",
            "from_square": "move.from_square",
        },
        move_of=lambda board, uci: chess.Move.from_uci(uci),
        play_index="board.push(list(board.legal_moves)[index])",
    )


def load_bulletchess(module: ModuleType) -> Library:
    # Statuses are asked by membership; MATE is "the side to move has no legal moves".
    return Library(
        "bulletchess",
        module,
        module.Board.from_fen,
        "board.legal_moves()",
        lambda board: [move.uci() for move in board.legal_moves()],
        "board.apply(move)",
        "board.undo()",
        {
            "is_check": "board in CHECK",
            "is_checkmate": "board in CHECKMATE",
            "is_stalemate": "board in STALEMATE",
            "is_game_over": "board in MATE",
        },
        {
            **{name: getattr(module, name) for name in ("CHECK", "CHECKMATE", "STALEMATE", "MATE")},
            "Board": module.Board,
            "Move": module.Move,
            "E2": module.E2,
            "E4": module.E4,
            "KNIGHT": module.KNIGHT,
        },
        paths=spelled_alike("Board()", "uci()", "str(move)", "str(board)", "turn")
        | {
            "Board(fen)": "Board.from_fen(fen)",
            "apply + pop": "board.apply(move); board.undo()",
            "pop": "board.undo()",
            "Move(12, 28)": "Move(E2, E4)",
            "get_pieces": "board[KNIGHT]",
            "from_square": "move.origin",
        },
        move_of=lambda board, uci: module.Move.from_uci(uci),
        play_index="board.apply(board.legal_moves()[index])",
    )


def load_nchess(module: ModuleType) -> Library:
    # is_check and can_move are properties; the game ends when the side to move cannot move.
    return Library(
        "nchess",
        module,
        module.Board,
        "board.generate_legal_moves()",
        lambda board: [nchess_uci(move) for move in board.generate_legal_moves()],
        "board.step(move)",
        "board.undo()",
        {
            "is_check": "board.is_check",
            "is_checkmate": "board.is_check and not board.can_move",
            "is_stalemate": "not board.can_move and not board.is_check",
            "is_game_over": "not board.can_move",
        },
        {"Board": module.Board},
        paths=spelled_alike("Board()", "Board(fen)", "str(board)")
        | {
            "apply + pop": "board.step(move); board.undo()",
            "pop": "board.undo()",
            "turn": "board.side",
            "from_square": "move.from_",
        },
        move_of=lambda board, uci: next(m for m in board.generate_legal_moves() if nchess_uci(m) == uci),
        play_index="board.step(board.generate_legal_moves()[index])",
    )


def load_fastchess(module: ModuleType) -> Library:
    # Only is_check is asked directly; the other answers come from the list of legal moves. A move cannot
    # be taken back, so perft plays each on a copy.
    return Library(
        "fastchess",
        module,
        module.Board,
        "board.legal_moves_uci()",
        lambda board: board.legal_moves_uci(),
        "child = board.copy(); child.push_uci(move)",
        "pass",
        {
            "is_check": "board.is_check()",
            "is_checkmate": "board.is_check() and not board.legal_moves_uci()",
            "is_stalemate": "not board.legal_moves_uci() and not board.is_check()",
            "is_game_over": "not board.legal_moves_uci()",
        },
        {"Board": module.Board},
        child="child",
        paths=spelled_alike("Board()", "Board(fen)", "str(board)", "turn"),
        play_index="board.push_uci(board.legal_moves_uci()[index])",
    )


C_PEERS: list[tuple[str, str, Callable[[ModuleType], Library]]] = [
    ("bulletchess", "0.4.0", load_bulletchess),
    ("nchess", "1.3.1", load_nchess),
    ("fastchess", "0.1.2", load_fastchess),
]


def load_peers() -> list[Library]:
    """chess, then each C peer that imports; a line for each one that does not."""
    peers = [load_chess()]
    for name, version, load in C_PEERS:
        try:
            module = importlib.import_module(name)
        except ImportError:
            print(f"{name} is not installed: skipped (pip install {name}=={version}, or .[bench])")
            continue
        peers.append(load(module))
    return peers


@dataclass
class Reference:
    """chess's answers on one position: the truth every library is checked against."""

    moves: list[str]
    answers: dict[str, bool]

    @staticmethod
    def of(fen: str) -> Reference:
        board = chess.Board(fen)
        mate, stalemate = board.is_checkmate(), board.is_stalemate()
        return Reference(
            sorted(move.uci() for move in board.legal_moves),
            {
                "is_check": board.is_check(),
                "is_checkmate": mate,
                "is_stalemate": stalemate,
                "is_game_over": mate or stalemate,
            },
        )


class Positions:
    """One set of positions as boards of every library, with what each library gets wrong on them."""

    def __init__(self, label: str, fens: Sequence[str], libraries: Sequence[Library]) -> None:
        self.label = label
        self.fens = list(fens)
        self.boards: dict[str, list[Any]] = {}
        self.wrong: dict[str, dict[str, list[str]]] = {}  # library -> row ("legal_moves" or a query) -> notes
        references = [Reference.of(fen) for fen in fens]
        for library in libraries:
            wrong: dict[str, list[str]] = {}
            try:
                self.boards[library.name] = [library.make(fen) for fen in fens]
            except Exception as error:  # a peer that refuses a FEN is not timed on the set
                wrong["legal_moves"] = [f"refused a FEN: {error!r}"]
                wrong.update({query: wrong["legal_moves"] for query in QUERIES})
                self.wrong[library.name] = wrong
                continue
            for fen, board, reference in zip(fens, self.boards[library.name], references, strict=True):
                if library.name == "chess":
                    continue
                if sorted(library.uci_moves(board)) != reference.moves:
                    wrong.setdefault("legal_moves", []).append(f"legal moves on {fen}")
                for query in QUERIES:
                    if bool(library.evaluate(library.queries[query], board)) != reference.answers[query]:
                        wrong.setdefault(query, []).append(f"{query} on {fen}")
            self.wrong[library.name] = wrong

    def loop(self, library: Library, template: str, expression: str) -> Work:
        return compile_loop(template, expression, self.boards[library.name], library.names)


def format_time(seconds: float) -> str:
    if seconds >= 1:
        return f"{seconds:.3f} s"
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.3f} ms"
    return f"{seconds * 1e6:.3f} us"


class Table:
    """Rows of vondrel's time and each peer's time with its ratio, peer / vondrel, then the floor the row is
    read against, if any."""

    def __init__(self, peers: Sequence[Library], markdown: bool = False) -> None:
        self.peers = [peer.name for peer in peers]
        columns = [Column("what", 16, left=True), Column("on", 28, left=True), Column("vondrel", 10)]
        columns += [Column(name + " (x)", 20) for name in self.peers]
        self.printer = benchlib.Table([*columns, Column("floor", 5, left=True, space=3)], markdown, indent=2)

    def header(self) -> None:
        self.printer.header()

    def row(self, what: str, on: str, ours: float, theirs: dict[str, float | str], floor: str = "") -> None:
        cells = [what, on, format_time(ours)]
        for name in self.peers:
            value = theirs.get(name, "-")
            if isinstance(value, str):
                cells.append(value)
            else:
                ratio = value / ours if ours > 0 else float("inf")
                cells.append(f"{format_time(value)} ({ratio:.2f})")
        self.printer.row([*cells, floor])


def timed_row(
    table: Table,
    timer: Timer,
    what: str,
    on: Positions,
    row: str,
    libraries: Sequence[Library],
    job: Callable[[Library], Work],
    per: int,
) -> None:
    """Times every library that answers the row's positions right; the others read "wrong"."""
    right = [library for library in libraries if row not in on.wrong[library.name]]
    times = dict(
        zip(
            (library.name for library in right),
            timer.each([job(library) for library in right], per),
            strict=True,
        )
    )
    theirs: dict[str, float | str] = {
        library.name: times.get(library.name, "wrong") for library in libraries[1:]
    }
    table.row(what, on.label, times["vondrel"], theirs)


def legal_moves_rows(
    table: Table, timer: Timer, libraries: Sequence[Library], sets: Sequence[Positions]
) -> None:
    for what, template in (("legal_moves", LOOP), ("legal_moves kept", KEPT_LOOP)):
        for positions in sets:
            timed_row(
                table,
                timer,
                what,
                positions,
                "legal_moves",
                libraries,
                lambda library, positions=positions, template=template: positions.loop(
                    library, template, library.legal_moves
                ),
                len(positions.fens),
            )


def perft_loop(perft: Callable[[Any, int], int], board: Any, depth: int) -> Work:
    def work(number: int) -> None:
        for _ in range(number):
            perft(board, depth)

    return work


def perft_rows(
    table: Table,
    timer: Timer,
    libraries: Sequence[Library],
    positions: Sequence[PerftPosition],
    depths: dict[str, int],
) -> tuple[list[str], list[str]]:
    """Times each perft; returns vondrel's wrong counts and the peers' wrong counts, which are not timed."""
    ours_wrong, peers_wrong = [], []
    for fen, depth in depths.items():
        position = next(p for p in positions if p.fen == fen)
        reference = next(library for library in libraries if library.name == "chess")
        expected = position.counts.get(depth, reference.perft(chess.Board(fen), depth))
        right, theirs = [], {}
        for library in libraries:
            try:
                nodes = library.perft(library.make(fen), depth)
            except Exception as error:
                nodes = f"{error!r}"
            if nodes == expected:
                right.append(library)
                continue
            note = f"perft {position.name} depth {depth}: {library.name} {nodes}, expected {expected}"
            (ours_wrong if library.name == "vondrel" else peers_wrong).append(note)
            theirs[library.name] = "wrong"
        if "vondrel" in theirs:
            continue
        times = timer.each([perft_loop(library.perft, library.make(fen), depth) for library in right])
        theirs.update(zip((library.name for library in right), times, strict=True))
        ours = theirs.pop("vondrel")
        assert isinstance(ours, float)
        table.row("perft", f"{position.name} depth {depth} ({expected})", ours, theirs)
    return ours_wrong, peers_wrong


def query_rows(table: Table, timer: Timer, libraries: Sequence[Library], sets: Sequence[Positions]) -> None:
    for query in QUERIES:
        for positions in sets:
            timed_row(
                table,
                timer,
                query,
                positions,
                query,
                libraries,
                lambda library, positions=positions, query=query: positions.loop(
                    library, LOOP, library.queries[query]
                ),
                len(positions.fens),
            )


def floor_rows(table: Table, timer: Timer, libraries: Sequence[Library], sets: Sequence[Positions]) -> None:
    for what, expression in FLOORS.items():
        for positions in sets:
            times = timer.each(
                [positions.loop(library, LOOP, expression) for library in libraries], len(positions.fens)
            )
            theirs: dict[str, float | str] = dict(
                zip((library.name for library in libraries[1:]), times[1:], strict=True)
            )
            table.row(what, positions.label, times[0], theirs)


# ---- The paths of a user's program: making Boards, playing and taking back moves, writing them ----------

LOOP_FLOOR = ("loop alone", "pass")
CALL_FLOOR = ("cheapest call", '"".isascii()')
TWO_CALLS_FLOOR = ("two cheapest calls", '"".isascii(); "".isascii()')
OBJECT_FLOOR = ("making one object", "object()")
# An attribute of a C type: int's `real`, whose getter returns the int itself. An attribute that must run
# code of its own when read (vondrel's take a borrow) takes this road, where the interpreter looks the
# name up in the type and calls the getter; a plain attribute of a Python object is read in one step.
ATTRIBUTE_FLOOR = ("cheapest C attribute", "(1).real")
# A call that makes a new int wider than 30 bits, as most bitboards are: the builtin abs of a constant.
INT_FLOOR = ("a call making an int", "abs(-(1 << 40))")

# Each path, where it is timed (on the start position alone, on the position sets, or taking back the
# moves of a knight shuffle from the start), and the floors under it: each the same expression for every
# library, timed in the same loop, so that a row at its floor shows.
PATHS: dict[str, tuple[str, tuple[tuple[str, str], ...]]] = {
    "Board()": ("start", (OBJECT_FLOOR,)),
    "Board(fen)": ("sets", (OBJECT_FLOOR,)),
    "set_board": ("sets", (CALL_FLOOR,)),
    "apply + pop": ("sets", (TWO_CALLS_FLOOR,)),
    "pop": ("shuffle", (CALL_FLOOR,)),
    "Move(12, 28)": ("start", (OBJECT_FLOOR,)),
    "uci()": ("start", (CALL_FLOOR,)),
    "str(move)": ("start", (CALL_FLOOR,)),
    "str(board)": ("sets", (CALL_FLOOR,)),
    "get_pieces": ("sets", (CALL_FLOOR, INT_FLOOR)),
    "turn": ("start", (LOOP_FLOOR, ATTRIBUTE_FLOOR)),
    "from_square": ("start", (LOOP_FLOOR, ATTRIBUTE_FLOOR)),
}
SHUFFLE = ["g1f3", "g8f6", "f3g1", "f6g8"]  # legal throughout, back to the start every four moves

ITEMS_LOOP = """
def work(number):
    for _ in range(number):
        for board, fen, move in items:
            {expression}
"""

# Plays `number` moves of the shuffle on each board before a timed run that takes them back.
SHUFFLE_PREPARE = """
def prepare(number):
    for board, fen, moves in items:
        for index in range(number):
            move = moves[index % 4]
            {play}
"""

GAME_LOOP = """
def work(number):
    for _ in range(number):
        for indices in games:
            board = {new}
            for index in indices:
                {play_index}
            {legal_moves}
"""


def compile_function(template: str, name: str, names: dict[str, Any], **fields: str) -> Any:
    namespace = dict(names)
    exec(template.format(**fields), namespace)
    return namespace[name]


def chosen_move(fen: str) -> str | None:
    """The move every library plays on a position in the apply + pop row: the middle one by UCI text."""
    moves = sorted(move.uci() for move in chess.Board(fen).legal_moves)
    return moves[len(moves) // 2] if moves else None


def path_items(library: Library, fens: Sequence[str]) -> list[tuple[Any, str, Any]]:
    """(board, fen, move) of each position that has a move, in the library's own form."""
    items = []
    for fen in fens:
        uci = chosen_move(fen)
        if uci is not None:
            board = library.make(fen)
            items.append((board, fen, library.move_of(board, uci)))
    return items


def shuffle_items(library: Library) -> list[tuple[Any, str, list[Any]]]:
    """The start position with the shuffle's four moves in the library's own form."""
    play = compile_function("def play(board, move):\n    " + library.play, "play", library.names)
    board = library.make(START)
    moves = []
    for uci in SHUFFLE:
        moves.append(library.move_of(board, uci))
        play(board, moves[-1])
    return [(library.make(START), START, moves)]


def path_job(library: Library, path: str, items: list[Any], expression: str | None = None) -> Work:
    names = dict(library.names, items=items)
    work: Any = compile_function(ITEMS_LOOP, "work", names, expression=expression or library.paths[path])
    if PATHS[path][0] == "shuffle" and expression is None:
        work.prepare = compile_function(SHUFFLE_PREPARE, "prepare", names, play=library.play)
    return work


def user_path_rows(
    table: Table, timer: Timer, libraries: Sequence[Library], sets: Sequence[Positions]
) -> None:
    for path, (where, floors) in PATHS.items():
        having = [library for library in libraries if path in library.paths]
        if where == "start":
            groups = [("start position", [START], having)]
        elif where == "shuffle":
            groups = [("start, knight shuffle", [START], having)]
        else:
            groups = [
                (s.label, s.fens, [lib for lib in having if "legal_moves" not in s.wrong[lib.name]])
                for s in sets
            ]
        for label, fens, right in groups:
            if where == "shuffle":
                items = {library.name: shuffle_items(library) for library in right}
            else:
                items = {library.name: path_items(library, fens) for library in right}
            per = len(items["vondrel"])
            jobs = [path_job(library, path, items[library.name]) for library in right]
            floor_jobs = [path_job(right[0], path, items["vondrel"], expression) for _, expression in floors]
            times = timer.each([*jobs, *floor_jobs], per)
            measured = dict(zip((library.name for library in right), times[: len(jobs)], strict=True))
            floor_text = "; ".join(
                f"{name} {format_time(seconds)}"
                for (name, _), seconds in zip(floors, times[len(jobs) :], strict=True)
            )
            theirs: dict[str, float | str] = {
                library.name: measured.get(library.name, "-") for library in libraries[1:]
            }
            for library in libraries[1:]:
                if path in library.paths and library.name not in measured:
                    theirs[library.name] = "wrong"
            table.row(path, label, measured["vondrel"], theirs, floor_text)


def random_games(count: int, seed: int, longest: int) -> list[list[str]]:
    """Seeded random games from the start, to their end or `longest` plies, as UCI texts."""
    rng = random.Random(seed)
    games = []
    for _ in range(count):
        board = chess.Board()
        moves: list[str] = []
        while len(moves) < longest:
            legal = list(board.legal_moves)
            if not legal:
                break
            move = rng.choice(legal)
            moves.append(move.uci())
            board.push(move)
        games.append(moves)
    return games


def game_indices(library: Library, games: Sequence[Sequence[str]]) -> list[list[int]] | str:
    """For each game, the index in the library's own legal list of each move chess chose; a note when
    the library does not have chess's move, or does not end a game where chess does."""
    play = compile_function("def play(board, index):\n    " + library.play_index, "play", library.names)
    all_indices = []
    for number, game in enumerate(games):
        board, reference = library.make(START), chess.Board()
        indices = []
        for uci in game:
            moves = library.uci_moves(board)
            if uci not in moves:
                return f"game {number}: no {uci} among its moves at ply {len(indices)}"
            indices.append(moves.index(uci))
            play(board, indices[-1])
            reference.push_uci(uci)
        if bool(library.uci_moves(board)) != any(reference.legal_moves):
            return f"game {number}: ends otherwise than chess's at ply {len(indices)}"
        all_indices.append(indices)
    return all_indices


def whole_game_rows(table: Table, timer: Timer, libraries: Sequence[Library], games: list[list[str]]) -> None:
    """Every library plays the same games: its legal list at each ply, the move chess chose taken from it
    by index, until the last list (empty, unless the game stopped at its longest)."""
    right, notes = [], {}
    indices = {}
    for library in libraries:
        found = game_indices(library, games)
        if isinstance(found, str):
            notes[library.name] = found
            continue
        right.append(library)
        indices[library.name] = found
    if "vondrel" in notes:
        raise SystemExit(f"MISMATCH: vondrel, whole games: {notes['vondrel']}")
    jobs = [
        compile_function(
            GAME_LOOP,
            "work",
            dict(library.names, games=indices[library.name]),
            new=library.paths["Board()"],
            play_index=library.play_index,
            legal_moves=library.legal_moves,
        )
        for library in right
    ]
    times = dict(zip((library.name for library in right), timer.each(jobs, len(games)), strict=True))
    theirs: dict[str, float | str] = {
        library.name: times.get(library.name, "wrong") for library in libraries[1:]
    }
    plies = sum(len(game) for game in games)
    table.row("whole game", f"{len(games)} random ({plies / len(games):.0f} plies)", times["vondrel"], theirs)
    for name, note in notes.items():
        print(f"{name} disagrees with chess on the whole games (not timed): {note}")


SECTIONS = ["legal_moves", "perft", "queries", "paths", "games"]


@dataclass
class Settings:
    timer: Timer
    random_positions: int
    perft_depths: dict[str, int]  # FEN -> depth
    games: int  # whole random games
    longest_game: int  # plies


FULL = Settings(
    Timer(runs=7, min_seconds=0.2), RANDOM_POSITIONS, {START: 4, KIWIPETE: 3, POSITION_3: 4}, 100, 200
)
QUICK = Settings(Timer(runs=1, min_seconds=0.0), 10, {START: 2, KIWIPETE: 1, POSITION_3: 2}, 2, 40)


def versions(libraries: Sequence[Library]) -> str:
    found = []
    for library in libraries[1:]:
        try:
            found.append(f"{library.name} {importlib.metadata.version(library.name)}")
        except importlib.metadata.PackageNotFoundError:
            found.append(library.name)
    return ", ".join(found)


def main() -> int:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--quick", action="store_true", help="tiny counts and depths, to check that it runs")
    parser.add_argument("--seed", type=int, default=20240601, help="seed of the random games")
    parser.add_argument(
        "--baseline", metavar="FILE", help="another build's vondrel extension file, timed beside this one"
    )
    parser.add_argument(
        "--only",
        nargs="+",
        choices=SECTIONS,
        default=SECTIONS,
        help="the sections of the table to time (default: all)",
    )
    parser.add_argument(
        "--runs",
        type=int,
        metavar="N",
        help="runs of each job, the best of which is kept (default: 7): more where the machine is noisy",
    )
    add_markdown_option(parser)
    args = parser.parse_args()
    settings = QUICK if args.quick else FULL
    if args.runs is not None:
        if args.runs < 1:
            parser.error("--runs must be at least 1")
        settings = replace(settings, timer=Timer(args.runs, settings.timer.min_seconds))

    baseline = [load_baseline(args.baseline)] if args.baseline else []
    libraries = [load_vondrel(), *baseline, *load_peers()]
    positions = load_positions()
    random_fens = random_game_fens(settings.random_positions, args.seed)
    print(f"Python {platform.python_version()}, {versions(libraries)}, {os.cpu_count()} cores")
    print(
        f"{len(positions)} perft positions; {len(random_fens)} positions from random games"
        f" (seed {args.seed});"
        f" time per call, best of {settings.timer.runs}; (x) = peer's time / vondrel's"
    )
    singles = [Positions(position.name, [position.fen], libraries) for position in positions]
    perft_set = Positions(f"{len(positions)} perft (per position)", [p.fen for p in positions], libraries)
    random_set = Positions(f"{len(random_fens)} random (per position)", random_fens, libraries)

    ours_wrong = [
        note for s in [perft_set, random_set] for notes in s.wrong["vondrel"].values() for note in notes
    ]
    table = Table(libraries[1:], args.markdown)
    table.header()
    peers_wrong: list[str] = []
    if "legal_moves" in args.only:
        legal_moves_rows(table, settings.timer, libraries, [*singles, random_set])
    if "perft" in args.only:
        perft_wrong, peers_wrong = perft_rows(
            table, settings.timer, libraries, positions, settings.perft_depths
        )
        ours_wrong += perft_wrong
    if "queries" in args.only:
        query_rows(table, settings.timer, libraries, [perft_set, random_set])
        floor_rows(table, settings.timer, libraries, [perft_set, random_set])
    if "paths" in args.only:
        user_path_rows(table, settings.timer, libraries, [perft_set, random_set])
    if "games" in args.only:
        games = random_games(settings.games, args.seed, settings.longest_game)
        whole_game_rows(table, settings.timer, libraries, games)

    for library in libraries[1:]:
        notes = sorted(
            {note for s in [perft_set, random_set] for n in s.wrong[library.name].values() for note in n}
        )
        for note in notes:
            print(f"{library.name} disagrees with chess (not timed on that row): {note}")
    for note in peers_wrong:
        print(f"wrong count (not timed): {note}")
    for note in ours_wrong:
        print("MISMATCH: vondrel", note, file=sys.stderr)
    return 1 if ours_wrong else 0


if __name__ == "__main__":
    sys.exit(main())
