"""Running out of memory in the middle of a call leaves the Board as the call found it.

A preloaded malloc (tests/alloc/failing_malloc.c, built here with the system's C compiler) fails the Nth
allocation after the test arms it. Each scenario is run with the failure placed at every allocation the
call makes in turn: a call that raises MemoryError must leave the diagram, the bitboards, the side to
move, the castling rights and the whole history (every later pop() and the position it restores) exactly
as they were; a call that survives a failure must give the result it gives without one.

On builds that accept PYTHONMALLOC=malloc, Python's own objects (the result list, each Move) come from
malloc too; the free-threaded build's allocator does not, so there only the core's allocations fail.
"""

import json
import os
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

from helpers import c_compiler, run_python

SHIM_SOURCE = Path(__file__).parent / "alloc" / "failing_malloc.c"
PYTHON_OBJECTS_FROM_MALLOC = not sysconfig.get_config_var("Py_GIL_DISABLED")


def linux_with_glibc() -> bool:
    """The shim passes the calls it lets through to glibc's own allocator, which only glibc has."""
    if not sys.platform.startswith("linux"):
        return False
    try:
        return bool(os.confstr("CS_GNU_LIBC_VERSION"))
    except (AttributeError, ValueError, OSError):
        return False


@pytest.fixture(scope="module")
def shim(tmp_path_factory):
    if not linux_with_glibc():
        pytest.skip("the failing malloc wraps glibc's allocator, so it runs on Linux with glibc only")
    if os.environ.get("LD_PRELOAD"):
        # A sanitizer's runtime must come first and answers malloc itself, so the shim would never fail.
        pytest.skip("another library is preloaded (a sanitizer's runtime?), whose malloc would answer first")
    compiler = c_compiler()
    if compiler is None:
        pytest.skip("no C compiler to build the failing malloc")
    library = tmp_path_factory.mktemp("shim") / "failing_malloc.so"
    subprocess.run([compiler, "-shared", "-fPIC", "-O2", "-o", str(library), str(SHIM_SOURCE)], check=True)
    return library


# The scenarios: a FEN, the moves played first (from, to), the raw change that makes a board the fast path
# refuses (or None), the call, its argument (a move for apply_move), and what allocates in the call: the
# core (so a failure must come on every build) or only Python objects.
KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
LONG_RIGHTS = "r3k2r/8/8/8/8/8/8/R3K2R w KQkqKQkqKQkqKQkq - 0 1"  # a text too long to stay inside its string
PROMOTING = "8/4P3/8/8/8/8/P6k/K7 w - - 0 1"
OPENING = [(12, 28), (52, 36), (6, 21), (57, 42), (5, 26), (61, 34), (1, 18), (62, 45)]
CORE, PYTHON, NOTHING_MORE = "core", "python", "nothing more"
SCENARIOS = {
    "apply_move, empty history": (KIWIPETE, [], None, "apply_move", (12, 20), CORE),
    # Room for the second entry was made with the first, so only the first of these two allocates.
    "apply_move, one move played": (KIWIPETE, [(12, 20)], None, "apply_move", (52, 44), NOTHING_MORE),
    "apply_move, history full": (None, OPENING, None, "apply_move", (4, 6), CORE),
    "apply_move, long castling text": (LONG_RIGHTS, [], None, "apply_move", (0, 1), CORE),
    # Refused moves: the failure's text is built after the move and its snapshot are recorded, and for the
    # promotion after the pieces have moved.
    "apply_move, no piece to move": (KIWIPETE, [], None, "apply_move", (16, 24), CORE),
    "apply_move, unknown promotion": (PROMOTING, [(8, 16)], None, "apply_move", (52, 60, "x"), CORE),
    # The FEN text is kept in the object's own allocation: only a castling text that is not a selection
    # of "KQkq" needs memory of the core's.
    "Board()": (KIWIPETE, [], None, "Board", None, PYTHON),
    "Board(), long castling text": (LONG_RIGHTS, [], None, "Board", None, CORE),
    # The diagram is written straight into its str: only that Python object allocates.
    "str(board)": (KIWIPETE, OPENING[:2], None, "__str__", None, PYTHON),
    "pop": (None, OPENING[:3], None, "pop", None, PYTHON),
    "legal_moves, fast path": (KIWIPETE, [(12, 20)], None, "legal_moves", None, PYTHON),
    "legal_moves, plain path, empty history": (None, [], ("Q", 1 << 12), "legal_moves", None, CORE),
    "legal_moves, plain path, one move played": (None, [(12, 28)], ("Q", 1 << 13), "legal_moves", None, CORE),
    "legal_moves, plain path, history full": (None, OPENING, ("Q", 1 << 13), "legal_moves", None, CORE),
    "legal_moves, plain path, long castling text": (
        LONG_RIGHTS,
        [],
        ("N", 1 << 0),
        "legal_moves",
        None,
        CORE,
    ),
    # set_board after moves, so that it has a position to change: only a castling text that is not a
    # selection of "KQkq" needs memory of its own.
    "set_board, start position": (None, OPENING[:3], None, "set_board", None, NOTHING_MORE),
    "set_board, kiwipete": (KIWIPETE, [(12, 20), (52, 44)], None, "set_board", None, NOTHING_MORE),
    "set_board, long castling text": (LONG_RIGHTS, [(0, 1), (56, 57)], None, "set_board", None, CORE),
}

SCRIPT = r"""
import ctypes, functools, json, sys
import vondrel

countdown = ctypes.c_long.in_dll(ctypes.CDLL(None), "vondrel_fail_countdown")
fen, played, raw, method, argument = json.loads(sys.argv[1])

def build():
    board = vondrel.Board(fen)
    for from_square, to_square in played:
        board.apply_move(vondrel.Move(from_square, to_square))
    if raw:
        board.set_pieces_or(*raw)
    return board

def outcome(call):
    try:
        result = call()
    except BaseException as exc:  # FatalBoardError is a BaseException
        return raised(exc)
    return returned(result)

def raised(exc):
    return ("raised", type(exc).__name__, str(exc))

def returned(result):
    if isinstance(result, vondrel.Board):
        return ("returned", state(result), history(result))
    return ("returned", [m.uci() for m in result] if isinstance(result, list) else
            result.uci() if isinstance(result, vondrel.Move) else result)

def state(board):
    return [str(board), board.turn, board._check_castling_rights(),
            [board.get_pieces(letter) for letter in "PRNBQKWA"]]

def history(board):
    # Every later pop() and the position it leaves, to the start.
    steps = []
    while True:
        popped = outcome(board.pop)
        steps.append([popped, state(board)])
        if popped[0] == "raised":
            return steps

# No Python frame between the loop and the call: the interpreter would make that frame's object when the
# exception passes, and if that fails it drops the call's own exception for a MemoryError.
def bound(board):
    if method == "Board":
        return functools.partial(vondrel.Board, fen)
    call = getattr(board, method)
    if argument is None:
        return call
    return functools.partial(call, vondrel.Move(*argument))

reference = build()
before = [state(reference), history(build())]
expected = outcome(bound(reference))
after = [state(reference), history(reference)]

sys._getframe()  # makes this frame's object now, for the same reason
hold = [vondrel.Move(0, 0) for _ in range(4096)]  # the thread's dead-Move cache is empty while these live
failures = 0
for n in range(1, 80):
    board = build()
    call = bound(board)
    drained = [vondrel.Move(0, 0) for _ in range(64)]  # takes what build() gave back to the cache
    countdown.value = n
    try:
        result = call()
    except BaseException as exc:  # FatalBoardError is a BaseException
        countdown.value = 0
        if type(exc) is MemoryError and exc.__traceback__ is None and exc.__context__ is not None:
            exc = exc.__context__  # what the call raised; the interpreter then ran short adding the traceback
        elif type(exc) is MemoryError:
            failures += 1
            if [state(board), history(board)] != before:
                sys.exit(f"allocation {n}: the failed call changed the Board")
            continue
        got = raised(exc)
    else:
        countdown.value = 0
        got = returned(result)
    if got != expected:
        sys.exit(f"allocation {n}: the call gave another result: {got}")
    if [state(board), history(board)] != after:
        sys.exit(f"allocation {n}: the call left another Board")
print(json.dumps({"failures": failures, "expected": expected}))
"""


@pytest.mark.parametrize("name", list(SCENARIOS))
def test_a_failed_allocation_leaves_no_trace(shim, name):
    fen, played, raw, method, argument, allocating = SCENARIOS[name]
    env = {"LD_PRELOAD": str(shim)}
    if PYTHON_OBJECTS_FROM_MALLOC:
        env["PYTHONMALLOC"] = "malloc"
    result = run_python(
        SCRIPT.replace("sys.argv[1]", repr(json.dumps([fen, played, raw, method, argument]))),
        env=env,
        timeout=120,
    )
    assert result.returncode == 0, (result.stdout.decode(), result.stderr.decode())
    summary = json.loads(result.stdout)
    if allocating == CORE or (allocating == PYTHON and PYTHON_OBJECTS_FROM_MALLOC):
        assert summary["failures"] > 0, "no allocation of the call failed"
