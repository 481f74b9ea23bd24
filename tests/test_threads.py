"""Calls that overlap: a nested call from a finalizer, Move lifetimes, and threads without the GIL.

The re-entry, lifetime and free-list tests run on every interpreter. The thread tests need a
free-threaded build running with the GIL off (PYTHON_GIL=0, or the default there); elsewhere they skip.
"""

import gc
import os
import random
import shutil
import sys
import sysconfig
import threading
import time

import pytest

import vondrel
from helpers import run_python, uci_list
from positions import (
    CACHED_MOVES,
    KIWIPETE_FEN,
    POSITION_3_FEN,
    QUEENS_218_FEN,
    START_FEN,
    new_perft,
    read_perft_table,
)

MATED = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq d2 1 3"  # none
# Lets a subprocess's Python code reach its thread's state dictionary, counting the reference it takes.
THREAD_DICT = (
    "import ctypes; ctypes.pythonapi.PyThreadState_GetDict.restype = ctypes.c_void_p; "
    "thread_dict = lambda: ctypes.cast(ctypes.pythonapi.PyThreadState_GetDict(), ctypes.py_object).value"
)
PERFT_TABLE = read_perft_table()
perft = new_perft()

FREE_THREADED = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))
GIL_OFF = FREE_THREADED and not sys._is_gil_enabled()
needs_gil_off = pytest.mark.skipif(
    not GIL_OFF, reason="needs a free-threaded CPython running with the GIL off (PYTHON_GIL=0)"
)


def expected_moves(fen):
    """The legal list of a position, made while nothing else can run."""
    enabled = gc.isenabled()
    gc.disable()
    try:
        return uci_list(vondrel.Board(fen).legal_moves())
    finally:
        if enabled:
            gc.enable()


class TestFinalizerReentry:
    """A finalizer run by the collector in the middle of legal_moves() calls legal_moves() itself.

    On 3.10 and 3.11 making the result list can run the collector at once; from 3.12 on it runs at the
    next check of the interpreter loop, so the nested call comes between two calls instead. Either way
    neither list may take anything from the other."""

    @pytest.mark.parametrize(
        "outer_fen, inner_fen",
        [
            (QUEENS_218_FEN, KIWIPETE_FEN),
            (START_FEN, KIWIPETE_FEN),
            (START_FEN, POSITION_3_FEN),
            (QUEENS_218_FEN, MATED),
        ],
        ids=["inner-shorter", "inner-longer", "inner-other-board", "inner-empty"],
    )
    def test_neither_list_changes(self, outer_fen, inner_fen):
        outer, inner = vondrel.Board(outer_fen), vondrel.Board(inner_fen)
        outer_expected, inner_expected = expected_moves(outer_fen), expected_moves(inner_fen)
        inner_results = []

        class Trap:
            def __init__(self):
                self.me = self  # a cycle: only the collector frees it

            def __del__(self):
                inner_results.append(uci_list(inner.legal_moves()))

        outer_results = []
        thresholds = gc.get_threshold()
        gc.collect()
        try:
            for _ in range(200):
                # The garbage is made while no collection can start; the first object the call makes
                # (its result list) then starts one where the interpreter collects at once.
                gc.set_threshold(1_000_000)
                Trap()
                drain = [[] for _ in range(3)]
                gc.set_threshold(1)
                moves = outer.legal_moves()
                gc.set_threshold(1_000_000)
                outer_results.append(uci_list(moves))
                del drain, moves
        finally:
            gc.set_threshold(*thresholds)
        gc.collect()
        assert inner_results, "no finalizer ran"
        assert all(result == outer_expected for result in outer_results)
        assert all(result == inner_expected for result in inner_results)

    def test_the_segfault_of_the_report(self):
        # The report's own steps, in a process of its own: they crashed the interpreter on 3.11.
        result = run_python(
            f"""
            import gc, vondrel
            outer = vondrel.Board({QUEENS_218_FEN!r})
            mated = vondrel.Board({MATED!r})
            class Trap:
                def __init__(self): self.me = self
                def __del__(self): mated.legal_moves()
            drain = [[] for _ in range(100)]
            Trap(); gc.set_threshold(1)
            moves = outer.legal_moves()
            print(len(moves))
            """
        )
        assert result.returncode == 0, result.stderr.decode()
        assert result.stdout.split() == [b"218"]


class TestMoveLifetime:
    """Nothing in the module keeps a reference to a Move it handed out."""

    @pytest.mark.parametrize(
        "make",
        [
            lambda: vondrel.Board().legal_moves()[0],
            lambda: vondrel.Board().knight_moves()[0],
            lambda: vondrel.Move(1, 2),
        ],
        ids=["legal_moves", "knight_moves", "constructor"],
    )
    def test_a_new_move_has_the_count_of_a_new_object(self, make):
        # Each argument is a temporary that only the call holds.
        assert sys.getrefcount(make()) == sys.getrefcount([object()][0])

    def test_a_popped_move_has_the_count_of_a_new_object(self):
        board = vondrel.Board()
        board.apply_move(board.legal_moves()[0])
        assert sys.getrefcount(board.pop()) == sys.getrefcount(object())

    def test_dropping_every_list_frees_every_move(self):
        board = vondrel.Board(QUEENS_218_FEN)
        fill_free_list()
        before = sys.getallocatedblocks()
        for _ in range(3):
            kept = [board.legal_moves() for _ in range(2 * CACHED_MOVES // 218)]  # twice what is kept
            del kept
        # What the thread keeps for later Moves is at most what fill_free_list left there already.
        assert sys.getallocatedblocks() - before < 100

    def test_a_thread_releases_what_it_kept_when_it_ends(self):
        board_fens = [QUEENS_218_FEN] * 8
        fill_free_list()

        def work(fen):
            board = vondrel.Board(fen)
            kept = [board.legal_moves() for _ in range(10)]
            del kept  # the thread now keeps up to its free list's size of dead Moves

        run_threads(work, board_fens)  # a first round, so that threading's own caches exist
        before = sys.getallocatedblocks()
        run_threads(work, board_fens)
        # Eight threads keeping their dead Moves would leave thousands of blocks.
        assert sys.getallocatedblocks() - before < 200

    @pytest.mark.parametrize(
        "freed_by",
        [
            pytest.param("run(2, lambda: vondrel.Board().legal_moves())", id="a thread making its cache"),
            pytest.param("board.legal_moves()", id="a legal list of a thread that has a cache"),
        ],
    )
    def test_lists_made_while_a_thread_ends_leave_no_cache_behind(self, freed_by):
        # A context variable's value is dropped after the thread state's dictionary, which owns a thread's
        # cache; a finalizer that makes the thread's first lists there must not leave a cache for good.
        result = run_python(
            f"""
            import contextvars, sys, threading, time, vondrel
            value = contextvars.ContextVar("value")
            class ListsAtTeardown:
                def __del__(self):
                    board = vondrel.Board({KIWIPETE_FEN!r})
                    kept = [board.legal_moves() for _ in range(20)]  # 960 Moves die into a cache
            def run(count, work=lambda: value.set(ListsAtTeardown())):
                for _ in range(count):
                    thread = threading.Thread(target=work)
                    thread.start()
                    thread.join()
            board = vondrel.Board()
            board.legal_moves()  # this thread's cache, made before the count
            run(3)  # threading's own first allocations
            run(1, lambda: vondrel.Board().legal_moves())  # frees what those threads left
            before = sys.getallocatedblocks()
            run(20)
            # join() returns before the thread's last step, which hands its cache on: wait for that
            for _ in range(100):
                {freed_by}
                if sys.getallocatedblocks() - before < 480:
                    break
                time.sleep(0.01)
            print(before, sys.getallocatedblocks() - before)
            """
        )
        assert result.returncode == 0, result.stderr.decode()
        counted, change = map(int, result.stdout.split())
        if counted == 0:
            pytest.skip("the allocator counts no blocks (PYTHONMALLOC=malloc, as under the sanitizers)")
        assert change < 480, "an ended thread kept its Moves"  # half of the 960 that each one makes

    def test_a_cache_released_from_another_thread_is_left_to_its_own(self):
        # Python code can reach another thread's state dictionary and drop the entry that frees that
        # thread's cache; the cache must still be there for the Moves that die on its thread afterwards.
        result = run_python(
            f"""
            import threading, vondrel
            {THREAD_DICT}
            ready, go, shared = threading.Event(), threading.Event(), []
            def owner():
                board = vondrel.Board()
                board.legal_moves()  # this thread's cache now exists
                shared.append(thread_dict())
                ready.set()
                go.wait()
                for _ in range(200):
                    board.legal_moves()  # its Moves die into this thread's cache
            thread = threading.Thread(target=owner)
            thread.start()
            ready.wait()
            owner_dict = shared.pop()
            for key in [key for key in owner_dict if key.startswith("vondrel.")]:
                del owner_dict[key]  # released here, on another thread
            go.set()
            thread.join()
            print("done")
            """
        )
        assert result.returncode == 0, result.stderr.decode()
        assert result.stdout.split() == [b"done"]

    def test_a_cache_released_while_a_list_is_made_is_not_used(self):
        # The collector runs a finalizer as legal_moves() makes its result list (at once on 3.10 and 3.11),
        # and the finalizer drops the entry that frees this thread's cache: the call must go on without it.
        result = run_python(
            f"""
            import gc, vondrel
            {THREAD_DICT}
            board = vondrel.Board({QUEENS_218_FEN!r})
            kept = [board.legal_moves() for _ in range(50)]
            del kept  # the cache holds dead Moves, which the next list takes
            dropped = []
            class DropsTheCache:
                def __init__(self):
                    self.me = self  # a cycle: only the collector frees it
                def __del__(self):
                    own = thread_dict()
                    dropped.extend(key for key in list(own) if key.startswith("vondrel."))
                    for key in dropped:
                        own.pop(key, None)
            gc.collect()
            counts = set()
            for _ in range(100):
                gc.set_threshold(1_000_000)
                DropsTheCache()
                drain = [[] for _ in range(3)]
                gc.set_threshold(1)
                moves = board.legal_moves()
                gc.set_threshold(1_000_000)
                counts.add(len(moves))
                more = [board.legal_moves() for _ in range(5)]
                del moves, more, drain
            print(sorted(counts))
            """
        )
        assert result.returncode == 0, result.stderr.decode()
        assert result.stdout.split() == [b"[218]"]

    def test_a_thread_with_the_smallest_stack_makes_every_list(self):
        # A thread with the smallest stack Python accepts (32768 bytes up to 3.13) runs ordinary Python
        # work; so must it run the legal list (whose room is 24 KiB) and the game-end tests, on the fast
        # path and the plain one.
        result = run_python(
            f"""
            import re, threading, vondrel
            def work(fen):
                board = vondrel.Board(fen)
                return [len(board.legal_moves()), board.is_checkmate(), board.is_stalemate(),
                        board.is_game_over(), len(board.pseudo_legal_moves())]
            def both(fen):
                plain = vondrel.Board(fen)
                plain.set_pieces_or("Q", 1 << 40)  # a board the fast path declines
                return work(fen), [len(plain.legal_moves()), plain.is_checkmate(), plain.is_game_over()]
            fens = [{KIWIPETE_FEN!r}, {QUEENS_218_FEN!r}, {MATED!r}]
            expected = [both(fen) for fen in fens]
            try:
                threading.stack_size(32768)
            except ValueError as exc:  # 3.14 asks for more, and says how much
                threading.stack_size(int(re.search(r"at least ([0-9]+)", str(exc)).group(1)))
            got = []
            thread = threading.Thread(target=lambda: got.extend(both(fen) for fen in fens))
            thread.start()
            thread.join()
            print(got == expected, len(got))
            """
        )
        assert result.returncode == 0, result.stderr.decode()
        assert result.stdout.split() == [b"True", b"3"]

    def test_two_copies_of_the_module_keep_a_cache_each(self, tmp_path):
        # Another build loaded beside the installed one (as the benchmarks do) must not take over the
        # first one's cache: if it did, the first would free the 218 dead Moves it keeps.
        copy = tmp_path / os.path.basename(vondrel.__file__)
        shutil.copy(vondrel.__file__, copy)
        result = run_python(
            f"""
            import sys
            import vondrel
            del sys.modules["vondrel"]
            sys.path.insert(0, {str(tmp_path)!r})
            import vondrel as other
            assert other.__file__ == {str(copy)!r} and other.Board is not vondrel.Board
            vondrel.Board({QUEENS_218_FEN!r}).legal_moves()  # its 218 Moves die into this copy's cache
            before = sys.getallocatedblocks()
            other.Board().legal_moves()  # the other copy's first list: its cache keeps 20 dead Moves
            print(before, sys.getallocatedblocks() - before)
            """
        )
        assert result.returncode == 0, result.stderr.decode()
        counted, change = map(int, result.stdout.split())
        if counted == 0:
            pytest.skip("the allocator counts no blocks (PYTHONMALLOC=malloc, as under the sanitizers)")
        assert change > 0


def fill_free_list():
    """Leaves this thread's cache of dead Moves full, so that the figures that follow do not see it grow."""
    keep = [vondrel.Move(0, 0) for _ in range(2 * CACHED_MOVES)]
    del keep


def run_threads(work, arguments):
    threads = [threading.Thread(target=work, args=(argument,)) for argument in arguments]
    errors = []

    def capture(args):
        errors.append(args.exc_value)

    previous, threading.excepthook = threading.excepthook, capture
    try:
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=120)
    finally:
        threading.excepthook = previous
    assert not any(thread.is_alive() for thread in threads), "a thread did not finish"
    if errors:
        raise errors[0]


class TestFreeThreadedImport:
    @pytest.mark.skipif(not FREE_THREADED, reason="needs a free-threaded CPython build")
    def test_import_keeps_the_gil_off(self):
        # Without PYTHON_GIL a free-threaded interpreter turns the GIL on, with a RuntimeWarning, for a
        # module that does not say it can run without it.
        result = run_python(
            """
            import sys, warnings
            warnings.simplefilter("error")
            import vondrel
            vondrel.Board().legal_moves()
            print(sys._is_gil_enabled())
            """,
            env={"PYTHON_GIL": None},
        )
        assert result.returncode == 0, result.stderr.decode()
        assert result.stdout.split() == [b"False"]


# ---- Threads without the GIL -------------------------------------------------------------------------

THREADS = 16
BORROW_CONFLICT = ("Board is already borrowed", "Move is already borrowed")


def fatal_text(exc):
    return str(exc) if type(exc).__name__ == "FatalBoardError" else None


class SharedBoardRun:
    """Threads calling methods of one Board and of the Moves it hands out, at random.

    Every call either returns, is refused with the borrow-conflict RuntimeError, or fails with a
    FatalBoardError whose text the same call can give on one thread. Each thread counts the calls that
    changed the history, so that the history's length can be checked once they have joined."""

    def __init__(self, fen, operations, seed):
        self.board = vondrel.Board(fen)
        self.moves = list(self.board.legal_moves())
        self.operations = operations
        self.seed = seed
        self.recorded = [0] * THREADS  # apply_move calls that added to the history (a failing one does too)
        self.popped = [0] * THREADS
        self.outcomes = [set() for _ in range(THREADS)]

    def run(self, calls):
        barrier = threading.Barrier(THREADS)

        def work(index):
            rng = random.Random(self.seed * 1000 + index)
            barrier.wait()
            for _ in range(calls):
                name = rng.choice(self.operations)
                self.outcomes[index].add(self.call(index, name, rng))

        run_threads(work, range(THREADS))

    def call(self, index, name, rng):
        board = self.board
        move = rng.choice(self.moves)
        try:
            result = OPERATIONS[name](board, move, rng)
        except RuntimeError as exc:
            assert str(exc).startswith(BORROW_CONFLICT), (name, exc)
            return (name, "conflict")
        except (TypeError, ValueError, OverflowError) as exc:
            return (name, type(exc).__name__)
        except BaseException as exc:  # noqa: B902 - FatalBoardError is a BaseException
            text = fatal_text(exc)
            if text is None:
                raise
            known = FATAL_TEXTS.get(name, ())
            assert any(
                INDEX_FAILURE in text if prefix == INDEX_FAILURE else text.startswith(prefix)
                for prefix in known
            ), (name, text)
            if name == "apply_move":
                self.recorded[index] += 1
            return (name, "fatal")
        if name == "apply_move":
            self.recorded[index] += 1
        elif name == "pop":
            self.popped[index] += 1
        if isinstance(result, list) and result:
            self.moves.append(rng.choice(result))  # list.append is safe to share
        return (name, "ok")


def set_promotion(move, rng):
    move.promotion = rng.choice([None, "q", "n", "Q"])


# Each takes the shared Board, a shared Move and the thread's random source.
OPERATIONS = {
    "legal_moves": lambda board, move, rng: board.legal_moves(),
    "pseudo_legal_moves": lambda board, move, rng: board.pseudo_legal_moves(),
    "pawn_moves": lambda board, move, rng: board.pawn_moves(),
    "knight_moves": lambda board, move, rng: board.knight_moves(),
    "queen_moves": lambda board, move, rng: board.queen_moves(),
    "_castling_moves": lambda board, move, rng: board._castling_moves(),
    "is_check": lambda board, move, rng: board.is_check(),
    "is_game_over": lambda board, move, rng: board.is_game_over(),
    "_is_attacked": lambda board, move, rng: board._is_attacked(rng.randrange(64)),
    "apply_move": lambda board, move, rng: board.apply_move(move),
    "pop": lambda board, move, rng: board.pop(),
    "str": lambda board, move, rng: str(board),
    "get_pieces": lambda board, move, rng: board.get_pieces(rng.choice("PNBRQKWAx")),
    "turn": lambda board, move, rng: board.turn,
    "set_turn": lambda board, move, rng: setattr(board, "turn", rng.random() < 0.5),
    "set_pieces_xor": lambda board, move, rng: board.set_pieces_xor(rng.choice("PN"), 1 << rng.randrange(64)),
    "set_board": lambda board, move, rng: board.set_board(),
    "_check_castling_rights": lambda board, move, rng: board._check_castling_rights(),
    "_remove_castling_rights": lambda board, move, rng: board._remove_castling_rights(rng.choice("kqa")),
    "_restore": lambda board, move, rng: board._restore(None),
    "move_uci": lambda board, move, rng: move.uci(),
    "move_read": lambda board, move, rng: (move.from_square, move.to_square, move.promotion),
    "move_set_square": lambda board, move, rng: setattr(move, "to_square", rng.randrange(64)),
    "move_set_promotion": lambda board, move, rng: set_promotion(move, rng),
}

# The failures the rules give for each operation on some position, whatever another thread did before:
# positions here may be anything that moves from other positions and raw bitboard changes make. A lookup
# outside a table says what is wrong first ("no white king on the board (index out of range: ...)"), so
# that failure is known by the words that every such text carries.
INDEX_FAILURE = " (index out of range: "
GENERATION_FAILURES = (INDEX_FAILURE, "Could not find the piece to move", "Panic in the disco")
FATAL_TEXTS = {
    name: GENERATION_FAILURES
    for name in OPERATIONS
    if not name.startswith("move_") and name not in ("str", "turn", "set_turn", "set_board", "_restore")
}
FATAL_TEXTS.update(
    {
        "pop": ("pop from an empty move history",),
        "get_pieces": ("Invalid piece type",),
        "set_pieces_xor": (),
        "_check_castling_rights": (),
        "_remove_castling_rights": ("castling rights are absent",),
    }
)

HISTORY_OPERATIONS = [
    "legal_moves",
    "apply_move",
    "pop",
    "is_check",
    "str",
    "get_pieces",
    "knight_moves",
    "move_uci",
    "move_read",
    "move_set_square",
    "move_set_promotion",
]


def pop_all(board):
    """Pops until the history is empty; returns the popped moves as (from, to, promotion), oldest first."""
    popped = []
    while True:
        try:
            move = board.pop()
        except BaseException as exc:  # noqa: B902
            assert fatal_text(exc) == "pop from an empty move history", exc
            return popped[::-1]
        popped.append((move.from_square, move.to_square, move.promotion))


def outcome_kinds(run):
    return {kind for outcomes in run.outcomes for _, kind in outcomes}


@needs_gil_off
class TestSharedBoardWithoutTheGil:
    @pytest.mark.parametrize("seed", range(3))
    def test_every_method_and_setter_at_random(self, seed):
        # Whether two calls overlap is up to the scheduler (on a loaded machine they may never do), so
        # this asserts what every call gave; test_a_writer_meets_a_reader shows that overlaps are refused.
        run = SharedBoardRun(START_FEN, list(OPERATIONS), seed)
        run.run(calls=3000)
        assert "ok" in outcome_kinds(run)
        # The Board and its Moves are free again: a writer gets them at once.
        run.board.turn = True
        for move in run.moves:
            move.promotion = None
        history = pop_all(run.board)
        assert len(history) == sum(run.recorded) - sum(run.popped)

    def test_a_writer_meets_a_reader(self):
        # One thread lists the 218 moves, holding the Board for a few microseconds each time, while the
        # other sets the turn, which needs the Board to itself. They run until one of them is refused,
        # which takes no more than a time slice even on a single core.
        board = vondrel.Board(QUEENS_218_FEN)
        refused = []
        deadline = time.monotonic() + 60
        calls = [lambda: len(board.legal_moves()) == 218, lambda: setattr(board, "turn", True) is None]

        def work(index):
            while not refused and time.monotonic() < deadline:
                try:
                    assert calls[index]()
                except RuntimeError as exc:
                    refused.append(str(exc))

        run_threads(work, range(2))
        assert refused and refused[0].startswith(BORROW_CONFLICT), refused
        board.turn = True  # free again once both have stopped
        assert len(board.legal_moves()) == 218

    @pytest.mark.parametrize("seed", range(3))
    def test_the_history_replays_to_the_same_position(self, seed):
        # Only the history changes the position here, so taking every move back returns to the start,
        # and playing them again on a new Board gives the position the threads left.
        run = SharedBoardRun(KIWIPETE_FEN, HISTORY_OPERATIONS, seed)
        run.run(calls=3000)
        left = str(run.board)
        history = pop_all(run.board)
        assert len(history) == sum(run.recorded) - sum(run.popped)
        assert str(run.board) == str(vondrel.Board(KIWIPETE_FEN))
        replayed = vondrel.Board(KIWIPETE_FEN)
        for from_square, to_square, promotion in history:
            try:
                replayed.apply_move(vondrel.Move(from_square, to_square, promotion))
            except BaseException as exc:  # noqa: B902 - the same failure the thread saw; the move stays
                assert fatal_text(exc) is not None, exc
        assert str(replayed) == left


def perft_depth(counts):
    """The deepest depth whose tree stays small enough for many threads in a test."""
    return max(depth for depth, nodes in counts.items() if nodes < 20000)


@needs_gil_off
class TestBoardPerThreadWithoutTheGil:
    def test_perft_and_lists_are_those_of_one_thread(self):
        expected_lists = {position.fen: expected_moves(position.fen) for position in PERFT_TABLE}
        results = {}

        def work(index):
            position = PERFT_TABLE[index % len(PERFT_TABLE)]
            fen, counts = position.fen, position.counts
            board = vondrel.Board(fen)
            counted = perft(board, perft_depth(counts))
            lists = [uci_list(board.legal_moves()) for _ in range(200)]
            results[index] = (fen, counts, counted, str(board), lists)

        run_threads(work, range(THREADS))
        assert len(results) == THREADS
        for fen, counts, counted, diagram, lists in results.values():
            assert counted == counts[perft_depth(counts)]
            assert diagram == str(vondrel.Board(fen))
            assert all(moves == expected_lists[fen] for moves in lists)

    def test_gil_stays_off(self):
        assert not sys._is_gil_enabled()
