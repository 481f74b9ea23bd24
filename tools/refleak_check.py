"""Reference and memory-block leak check of every Python entry point of vondrel.

Runs under a debug build of CPython (configured --with-pydebug, which has sys.gettotalrefcount). Each
scenario below calls a group of entry points, on their success paths and on their failure paths
(argument binding, conversions, __index__ hooks, borrow conflicts raised from inside a hook, and
FatalBoardError), and checks that each call ends as expected. A scenario is warmed up, then run for
several rounds; between rounds the total reference count and the number of allocated memory blocks are
taken after a full collection. A scenario leaks when every round grows either figure.

    python tools/refleak_check.py [--rounds N] [--iterations N] [--warmup N] [scenario ...]

Standard output and standard error are sent to /dev/null while the scenarios run: hello_world() writes
to file descriptor 1, and every FatalBoardError writes a diagnostic to file descriptor 2.
"""

import argparse
import contextlib
import ctypes
import gc
import os
import sys
import weakref

import vondrel

# The argument objects and positions that the tests use too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests"))
from methods import BOARD_METHODS, CHAR, MOVE, U8, U64

from arguments import Index, IndexCalls, IndexNotInt, IndexRaises, Text
from positions import (
    CACHED_MOVES,
    EN_PASSANT_FEN,
    FOOLS_MATE_FEN,
    KIWIPETE_FEN,
    PROMOTIONS_FEN,
    QUEENS_218_FEN,
    STALEMATE_FEN,
    START_FEN,
)

Board = vondrel.Board
Move = vondrel.Move

NO_KINGS = "8/8/8/8/8/8/8/8 w KQkq - 0 1"
KING_EXPOSED = "4k3/8/8/8/8/8/8/4R2K w - - 0 1"
SURROGATE = "\ud800"

FATAL = "FatalBoardError"  # not a module member: matched by name and ancestry

CALLS = 0


class CheckFailed(AssertionError):
    pass


def matches(exc, kind):
    if kind == FATAL:
        return type(exc).__name__ == FATAL and type(exc).__bases__ == (BaseException,)
    return type(exc) is kind


def expect(kind, function, *args, **kwargs):
    """Calls function; it must raise exactly `kind` (a class or FATAL), or succeed when kind is None."""
    global CALLS
    CALLS += 1
    try:
        result = function(*args, **kwargs)
    except BaseException as exc:  # noqa: B902 - FatalBoardError derives from BaseException
        if kind is not None and matches(exc, kind):
            return None
        raise CheckFailed(
            f"{describe(function)}: expected {name_of(kind)}, got {type(exc).__name__}: {exc}"
        ) from exc
    if kind is not None:
        raise CheckFailed(f"{describe(function)}: expected {name_of(kind)}, it returned {result!r}")
    return result


def ok(function, *args, **kwargs):
    return expect(None, function, *args, **kwargs)


def name_of(kind):
    return "success" if kind is None else kind if isinstance(kind, str) else kind.__name__


def describe(function):
    return getattr(function, "__qualname__", repr(function))


# ---- Objects that run Python code inside a conversion ------------------------------------------------


# ---- Scenarios: each one iteration of a group of entry points -----------------------------------------


def construct_boards():
    ok(Board)
    ok(Board, None)
    ok(Board, KIWIPETE_FEN)
    ok(Board, starting_fen=PROMOTIONS_FEN)
    ok(Board, Text(START_FEN))
    ok(Board.__new__, Board, START_FEN)
    expect(TypeError, Board, 1)
    expect(TypeError, Board, b"bytes")
    expect(TypeError, Board, START_FEN, START_FEN)
    expect(TypeError, Board, fen=START_FEN)
    expect(TypeError, Board, START_FEN, starting_fen=START_FEN)
    expect(UnicodeEncodeError, Board, SURROGATE)
    expect(FATAL, Board, "8/8/8 w - -")
    expect(FATAL, Board, "9k/8/8/8/8/8/8/8 w - - 0 1")
    expect(FATAL, Board, "8/8/8/3X4/8/8/8/8 w - - 0 1")
    expect(FATAL, Board, "8/8/8/8/8/8/8/8 w - e 0 1")


def piece_access():
    board = Board()
    for letter in "PRNBQKprnbqkWwAa":
        ok(board.get_pieces, letter)
    ok(board.get_pieces, piece_type="k")
    ok(board.get_pieces, Text("Q"))
    expect(FATAL, board.get_pieces, "x")
    expect(FATAL, board.get_pieces, "\u212a")
    expect(ValueError, board.get_pieces, "")
    expect(ValueError, board.get_pieces, "PP")
    expect(TypeError, board.get_pieces, 80)
    expect(TypeError, board.get_pieces, None)
    expect(UnicodeEncodeError, board.get_pieces, SURROGATE)
    expect(TypeError, board.get_pieces)
    expect(TypeError, board.get_pieces, "P", "P")
    expect(TypeError, board.get_pieces, piece="P")
    expect(TypeError, board.get_pieces, "P", piece_type="P")
    for update in (board.set_pieces_or, board.set_pieces_xor):
        ok(update, "P", 1 << 20)
        ok(update, "n", 2**64 - 1)
        ok(update, piece_type="q", bitboard=Index(1 << 40))
        ok(update, "B", True)
        expect(OverflowError, update, "P", 2**64)
        expect(OverflowError, update, "P", -1)
        expect(OverflowError, update, "P", 2**200)
        expect(TypeError, update, "P", 1.5)
        expect(TypeError, update, "P", "1")
        expect(TypeError, update, 1, 1)
        expect(ValueError, update, "", 1)
        expect(FATAL, update, "x", 1)
        expect(ValueError, update, "P", IndexRaises())
        expect(TypeError, update, "P", IndexNotInt())
        expect(TypeError, update, "P")
        # The Board is held for writing while the bitboard converts: any call on it from the hook fails.
        expect(RuntimeError, update, "P", IndexCalls(board.legal_moves, value=1))
        expect(RuntimeError, update, "P", IndexCalls(lambda: board.turn, value=1))
        ok(update, "P", IndexCalls(board.pop, value=1, caught=True))
        ok(update, "P", IndexCalls(Board().legal_moves, value=1))  # another Board is free
    ok(str, board)
    ok(repr, board)
    ok(board.set_board)
    expect(TypeError, board.set_board, 1)


def generators():
    for fen in (START_FEN, KIWIPETE_FEN, PROMOTIONS_FEN, EN_PASSANT_FEN):
        board = Board(fen)
        for method in (
            board.pawn_moves,
            board.knight_moves,
            board.king_moves,
            board.bishop_moves,
            board.rook_moves,
            board.queen_moves,
            board.pseudo_legal_moves,
            board._castling_moves,
            board.legal_moves,
        ):
            moves = ok(method)
            for move in moves[:3]:
                ok(move.uci)
        expect(TypeError, board.pawn_moves, 1)
        expect(TypeError, board.legal_moves, x=1)
    empty = Board(NO_KINGS)
    expect(FATAL, empty.king_moves)
    expect(FATAL, empty.pseudo_legal_moves)
    expect(FATAL, empty.legal_moves)
    ok(empty.knight_moves)
    # A White pawn on b1 captures towards a2, whose other capture source would lie below a1.
    expect(FATAL, Board("4k3/8/8/8/8/8/p7/1P2K3 w - - 0 1").pawn_moves)
    far_en_passant = Board("4k3/8/8/8/8/8/8/4K3 w - h9 0 1")
    expect(FATAL, far_en_passant.pawn_moves)


def attack_queries():
    board = Board(KIWIPETE_FEN)
    for square in (0, 28, 45, 63, 64, 255):
        ok(board._is_attacked, square)
    ok(board._is_attacked, True)
    ok(board._is_attacked, square=Index(12))
    expect(OverflowError, board._is_attacked, 256)
    expect(OverflowError, board._is_attacked, -1)
    expect(TypeError, board._is_attacked, 3.0)
    expect(TypeError, board._is_attacked, None)
    expect(ValueError, board._is_attacked, IndexRaises())
    expect(RuntimeError, board._is_attacked, IndexCalls(board.knight_moves, value=1))
    ok(board._is_attacked, IndexCalls(lambda: board.turn, value=1, caught=True))
    for method in (board.is_check, board.is_checkmate, board.is_stalemate, board.is_game_over):
        ok(method)
        expect(TypeError, method, 1)
    for fen in (FOOLS_MATE_FEN, STALEMATE_FEN):
        ended = Board(fen)
        ok(ended.is_checkmate)
        ok(ended.is_stalemate)
        ok(ended.is_game_over)
    no_kings = Board(NO_KINGS)
    for method in (no_kings._is_attacked,):
        expect(FATAL, method, 0)
    for method in (
        no_kings.is_check,
        no_kings.is_checkmate,
        no_kings.is_stalemate,
        no_kings.is_game_over,
        no_kings._castling_moves,
    ):
        try_fatal_or_ok(method)
    # White to move while Black's king stands attacked: a candidate takes the king, and Black's replies
    # cannot be generated.
    expect(FATAL, Board(KING_EXPOSED).legal_moves)


def try_fatal_or_ok(method):
    """Some no-king queries succeed and some fail; both paths must be clean, whichever this one takes."""
    global CALLS
    CALLS += 1
    try:
        method()
    except BaseException as exc:  # noqa: B902
        if not matches(exc, FATAL):
            raise


def rights_and_clock():
    board = Board(KIWIPETE_FEN)
    ok(board._check_castling_rights)
    ok(board._reset_half_move_clock, 1 << 12, 1 << 28)
    ok(board._reset_half_move_clock, from_mask=0, to_mask=2**64 - 1)
    # A shared borrow beside a shared borrow is fine.
    ok(board._reset_half_move_clock, Index(3), IndexCalls(board.knight_moves, value=1))
    expect(RuntimeError, board._reset_half_move_clock, 0, IndexCalls(board.pop, value=1))
    expect(OverflowError, board._reset_half_move_clock, 0, 2**64)
    expect(TypeError, board._reset_half_move_clock, 0, "0")
    expect(TypeError, board._reset_half_move_clock, 0)
    expect(TypeError, board._reset_half_move_clock, 0, 0, 0)
    ok(board._remove_castling_rights, "k")
    ok(board._remove_castling_rights, id="q")
    expect(FATAL, board._remove_castling_rights, "z")
    expect(ValueError, board._remove_castling_rights, "kq")
    expect(TypeError, board._remove_castling_rights, 107)
    expect(UnicodeEncodeError, board._remove_castling_rights, SURROGATE)
    ok(board._remove_castling_rights, "a")
    expect(FATAL, board._remove_castling_rights, "k")  # the rights are absent now
    ok(board._check_castling_rights)


def play_and_take_back():
    board = Board(KIWIPETE_FEN)
    for _ in range(3):
        moves = ok(board.legal_moves)
        ok(board.apply_move, moves[len(moves) // 2])
    ok(board.apply_move, mov=ok(board.legal_moves)[0])
    for _ in range(4):
        ok(board.pop)
    expect(FATAL, board.pop)
    expect(FATAL, board.apply_move, Move(20, 28))  # no piece on e3: fails after the history grew
    ok(board.pop)
    expect(FATAL, board.apply_move, Move(64, 0))
    ok(board.pop)
    expect(FATAL, board.apply_move, Move(48, 56, "x"))
    ok(board.pop)
    promoting = Board(PROMOTIONS_FEN)
    for letter in "qrnb":
        ok(promoting.apply_move, Move(48, 57, letter))
        ok(promoting.pop)
    expect(TypeError, board.apply_move, None)
    expect(TypeError, board.apply_move, (12, 28))
    expect(TypeError, board.apply_move)
    expect(TypeError, board.pop, 1)
    expect(TypeError, board._restore, None)
    expect(TypeError, board._restore, object())
    expect(TypeError, board._restore, board_state=42)
    expect(TypeError, board._restore)
    en_passant = Board(EN_PASSANT_FEN)
    ok(en_passant.apply_move, Move(36, 45))
    ok(en_passant.pop)


def turn_attribute():
    board = Board()
    ok(getattr, board, "turn")
    ok(setattr, board, "turn", False)
    ok(setattr, board, "turn", True)
    expect(TypeError, setattr, board, "turn", 1)
    expect(TypeError, setattr, board, "turn", None)
    expect(AttributeError, delattr, board, "turn")
    expect(AttributeError, setattr, board, "colour", 1)
    expect(TypeError, weakref.ref, board)


def moves():
    for args, kwargs in (
        ((1, 2), {}),
        ((0, 63, "q"), {}),
        ((), {"from_square": 5, "to_square": 6}),
        ((Index(8), True), {"promotion": None}),
        ((2**32 - 1, 0, "\U0001f600"), {}),
    ):
        move = ok(Move, *args, **kwargs)
        ok(move.uci)
        ok(str, move)
        ok(repr, move)
    ok(Move.__new__, Move, 1, 2)
    expect(OverflowError, Move, -1, 2)
    expect(OverflowError, Move, 2**32, 0)
    expect(TypeError, Move, "a", 1)
    expect(TypeError, Move, 1)
    expect(TypeError, Move, 1, 2, "q", 4)
    expect(TypeError, Move, 1, 2, promo="q")
    expect(ValueError, Move, 1, 2, "qq")
    expect(ValueError, Move, 1, 2, "")
    expect(TypeError, Move, 1, 2, 3)
    expect(UnicodeEncodeError, Move, 1, 2, SURROGATE)
    expect(ValueError, Move, IndexRaises(), 2)
    move = Move(12, 28)
    for name, value in (
        ("from_square", 13),
        ("to_square", Index(29)),
        ("promotion", "n"),
        ("promotion", None),
    ):
        ok(setattr, move, name, value)
        ok(getattr, move, name)
    expect(OverflowError, setattr, move, "from_square", 2**32)
    expect(TypeError, setattr, move, "to_square", 1.0)
    expect(ValueError, setattr, move, "promotion", "nn")
    expect(TypeError, setattr, move, "promotion", 110)
    expect(AttributeError, delattr, move, "from_square")
    expect(AttributeError, delattr, move, "promotion")
    expect(AttributeError, setattr, move, "colour", 1)
    expect(TypeError, move.uci, 1)
    # A conversion hook may touch the Move being built or changed: nothing of it is borrowed yet.
    ok(setattr, move, "from_square", IndexCalls(lambda: setattr(move, "to_square", 1), value=1))


def many_moves_at_once():
    """More Moves alive at once than a thread keeps the memory of when they die: the rest must be freed."""
    board = Board(QUEENS_218_FEN)
    lists = [ok(board.legal_moves) for _ in range(CACHED_MOVES // 218 + 1)]
    if sum(map(len, lists)) <= CACHED_MOVES:
        raise CheckFailed("many_moves_at_once holds no more Moves than the thread's cache keeps")


def module_functions():
    ok(vondrel.hello_world)
    expect(TypeError, vondrel.hello_world, 1)
    board = Board()
    try:
        board.pop()
    except BaseException as exc:  # noqa: B902 - the class is reached only through an instance
        fatal = type(exc)
        ok(str, exc)
        ok(getattr, exc, "args")
    else:
        raise CheckFailed("pop on a new Board did not fail")

    def raise_fatal():
        raise fatal("raised from Python")

    expect(FATAL, raise_fatal)


# A value that each kind of parameter converts, and one that none does.
CONVERTS = {U8: 12, U64: 1 << 12, CHAR: "P", MOVE: Move(12, 28)}
CONVERTS_TO_NOTHING = object()


def binding_of_every_method():
    """Every method of the table, whatever its kinds: the calls its binding or a conversion refuses,
    which never reach the core: an argument too many, an unknown keyword, each parameter left out, and
    each given a value that converts to no kind after the ones before it converted."""
    board = Board()
    for name, params in BOARD_METHODS.items():
        method = getattr(board, name)
        expect(TypeError, method, *[CONVERTS_TO_NOTHING] * (len(params) + 1))
        expect(TypeError, method, bogus=1)
        for index, (left_out, _) in enumerate(params):
            converted = [CONVERTS[kind] for _, kind in params[:index]]
            rest = [CONVERTS_TO_NOTHING] * (len(params) - index - 1)
            expect(TypeError, method, *converted, CONVERTS_TO_NOTHING, *rest)
            others = {n: CONVERTS.get(kind, CONVERTS_TO_NOTHING) for n, kind in params if n != left_out}
            expect(TypeError, method, **others)


SCENARIOS = {
    "binding_of_every_method": binding_of_every_method,
    "construct_boards": construct_boards,
    "piece_access": piece_access,
    "generators": generators,
    "attack_queries": attack_queries,
    "rights_and_clock": rights_and_clock,
    "play_and_take_back": play_and_take_back,
    "turn_attribute": turn_attribute,
    "moves": moves,
    "many_moves_at_once": many_moves_at_once,
    "module_functions": module_functions,
}


# ---- Measuring ----------------------------------------------------------------------------------------


def figures():
    gc.collect()
    gc.collect()
    return sys.gettotalrefcount(), sys.getallocatedblocks()


def run_rounds(scenario, warmup, rounds, iterations):
    """Growth of (references, blocks) in each measured round. Nothing that outlives a round is made here:
    the deltas go into lists made beforehand, and each measurement replaces the previous one."""
    reference_deltas = [0] * rounds
    block_deltas = [0] * rounds
    for _ in range(warmup * iterations):
        scenario()
    references, blocks = figures()
    for index in range(rounds):
        for _ in range(iterations):
            scenario()
        new_references, new_blocks = figures()
        reference_deltas[index] = new_references - references
        block_deltas[index] = new_blocks - blocks
        references, blocks = new_references, new_blocks
    return reference_deltas, block_deltas


def nothing():
    pass


def leak_one_object():
    """A deliberate leak: one reference to a new object that is never released."""
    ctypes.pythonapi.Py_IncRef(ctypes.py_object(object()))


@contextlib.contextmanager
def quiet_standard_streams():
    """Points file descriptors 1 and 2 at /dev/null, so the greetings and diagnostics stay out of the log."""
    sys.stdout.flush()
    sys.stderr.flush()
    saved = os.dup(1), os.dup(2)
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        os.dup2(null, 1)
        os.dup2(null, 2)
        yield
    finally:
        os.dup2(saved[0], 1)
        os.dup2(saved[1], 2)
        for fd in (*saved, null):
            os.close(fd)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--warmup", type=int, default=2, help="unmeasured rounds first (default 2)")
    parser.add_argument("--rounds", type=int, default=4, help="measured rounds (default 4)")
    parser.add_argument("--iterations", type=int, default=200, help="scenario runs per round (default 200)")
    parser.add_argument("scenarios", nargs="*", metavar="scenario", help=f"any of {', '.join(SCENARIOS)}")
    options = parser.parse_args()
    unknown = set(options.scenarios) - set(SCENARIOS)
    if unknown:
        parser.error(f"unknown scenario(s): {', '.join(sorted(unknown))}")
    untabled = {name for name in vars(Board) if not name.startswith("__")} - {"turn"} - set(BOARD_METHODS)
    if untabled:
        sys.exit(f"methods missing from tests/methods.py: {', '.join(sorted(untabled))}")
    if not hasattr(sys, "gettotalrefcount"):
        sys.exit("this check needs a debug build of CPython (configured --with-pydebug)")

    # Each thread keeps the memory of up to CACHED_MOVES dead Moves for its next ones: fill that cache
    # before anything is measured.
    [Move(0, 0) for _ in range(2 * CACHED_MOVES)]
    # What the measuring itself adds (the first round holds the first measurement's numbers); it is taken
    # off every scenario's figures.
    calibration = run_rounds(nothing, options.warmup, options.rounds, options.iterations)
    print(f"{'(measuring alone)':20} {'':14} references {calibration[0]}  blocks {calibration[1]}")
    # The check must see a leak of one object per call, or its passing means nothing.
    canary = run_rounds(leak_one_object, options.warmup, options.rounds, options.iterations)
    canary = [
        [m - c for m, c in zip(figures, base, strict=True)]
        for figures, base in zip(canary, calibration, strict=True)
    ]
    print(f"{'(deliberate leak)':20} {'':14} references {canary[0]}  blocks {canary[1]}")
    if not all(r >= options.iterations for r in canary[0]) or not all(
        b >= options.iterations for b in canary[1]
    ):
        sys.exit("the deliberate leak of one object per call was not seen: the measurement does not work")
    leaks = []
    for name in options.scenarios or SCENARIOS:
        calls_before = CALLS
        with quiet_standard_streams():
            measured = run_rounds(SCENARIOS[name], options.warmup, options.rounds, options.iterations)
        references, blocks = (
            [m - c for m, c in zip(figures, base, strict=True)]
            for figures, base in zip(measured, calibration, strict=True)
        )
        leaked = all(r > 0 for r in references) or all(b > 0 for b in blocks)
        status = "LEAK" if leaked else "ok"
        print(
            f"{name:20} {CALLS - calls_before:8} calls  references {references}  blocks {blocks}  {status}",
            flush=True,
        )
        if leaked:
            leaks.append(name)
    print(f"{CALLS} calls in all under {sys.version.split()[0]} ({sys.executable})")
    if leaks:
        sys.exit(f"growing references or blocks in: {', '.join(leaks)}")
    print("no growth of references or allocated blocks")


if __name__ == "__main__":
    main()
