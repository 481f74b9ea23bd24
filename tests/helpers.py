"""Helpers shared by the Python tests of vondrel; fixtures live in conftest.py.

FatalBoardError derives from BaseException and is not a module member, so tests catch it through
`fatal_error()`, which checks the class by name and ancestry instead of importing it.

`observe()` gathers everything Python can read of a Board (bitboards, diagram, side to move, castling
state of both sides and the move lists of both sides); tests compare it before and after.
"""

import contextlib
import importlib
import os
import re
import shutil
import subprocess
import sys
import textwrap

import pytest

import vondrel

# What every module has besides its own members.
STANDARD_MODULE_ATTRIBUTES = {"__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__"}


class CaughtFatal:
    """Filled in by fatal_error() once the block has raised; `value` is the exception."""

    value = None


@contextlib.contextmanager
def fatal_error(text=None, *, match=None):
    """Expect the block to raise FatalBoardError.

    `text`, when given, must equal str(exc) exactly; `match`, when given, is a regular expression that
    must match str(exc) (for texts whose wording is the implementation's own). Any other exception passes
    through unchanged, so the test fails with it.
    """
    caught = CaughtFatal()
    try:
        yield caught
    except BaseException as exc:  # FatalBoardError is a BaseException on purpose
        if type(exc).__name__ != "FatalBoardError":
            raise
        caught.value = exc
        assert not isinstance(exc, Exception), "FatalBoardError must not derive from Exception"
        assert type(exc).__bases__ == (BaseException,), type(exc).__mro__
        if text is not None:
            assert str(exc) == text
        if match is not None:
            assert re.search(match, str(exc)), f"{str(exc)!r} does not match {match!r}"
    else:
        pytest.fail("DID NOT RAISE FatalBoardError")


def board_from(fen):
    """A new Board set up from FEN text."""
    return vondrel.Board(fen)


def square(name):
    """Square number of a square name: square("a1") == 0, square("e4") == 28, square("h8") == 63."""
    file_letter, rank_digit = name
    return 8 * (int(rank_digit) - 1) + "abcdefgh".index(file_letter)


def bitboard(*names):
    """Bitboard holding the named squares: bitboard("e1", "e8") == 2**4 + 2**60."""
    bits = 0
    for name in names:
        bits |= 1 << square(name)
    return bits


def squares_in(bits):
    """Set of the square numbers whose bits are set."""
    return {n for n in range(64) if bits >> n & 1}


def uci_list(moves):
    """UCI texts of a move list, in the list's order."""
    return [move.uci() for move in moves]


def move_from_uci(text):
    return vondrel.Move(square(text[:2]), square(text[2:4]), text[4:] or None)


def play(fen, moves):
    """A Board set up from fen with the UCI moves applied in turn."""
    board = board_from(fen)
    for text in moves:
        board.apply_move(move_from_uci(text))
    return board


def observe(board, legal=True):
    """Everything Python can read of a Board; the Board reads as before afterwards."""
    turn = board.turn
    seen = {
        "turn": turn,
        "text": str(board),
        "pieces": {letter: board.get_pieces(letter) for letter in "PRNBQKWA"},
    }
    for side in (True, False):
        board.turn = side
        seen[side] = {
            "rights": board._check_castling_rights(),
            "castling": uci_list(board._castling_moves()),
            "pseudo": uci_list(board.pseudo_legal_moves()),
        }
    board.turn = turn
    if legal:
        seen["legal"] = uci_list(board.legal_moves())
        seen["check"] = board.is_check()
    return seen


def castling_letters(make_board):
    """Which of K, Q, k, q the castling text holds, in that order.

    Each letter is probed on a fresh Board from make_board(): take the other letter of that side away
    and ask whether the side still holds a right.
    """
    found = ""
    for letter, other in (("K", "q"), ("Q", "k"), ("k", "q"), ("q", "k")):
        board = make_board()
        board.turn = letter.isupper()
        if not board._check_castling_rights():
            continue
        board._remove_castling_rights(other)
        if board._check_castling_rights():
            found += letter
    return found


def with_unusable_en_passant(cases):
    """The cases again, each position with an en-passant square that no pawn of the side to move can
    use (a mover's own second rank): the answers must not change."""
    extra = []
    for case in cases:
        fen, *rest = case.values
        fields = fen.split(" ")
        if fields[3] == "-":
            fields[3] = "d2" if fields[1] == "w" else "d7"
            extra.append(pytest.param(" ".join(fields), *rest, id=f"{case.id}-unusable-en-passant"))
    return cases + extra


def assert_history_empty(board):
    before = observe(board, legal=False)
    with fatal_error():
        board.pop()
    assert observe(board, legal=False) == before


def run_python(code, *, env=None, timeout=60):
    """Runs code in a fresh interpreter that imports the same vondrel; returns the finished process.

    `env` adds to (or, with a value of None, removes from) the current environment."""
    environment = dict(os.environ)
    for name, value in (env or {}).items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    path = [os.path.dirname(vondrel.__file__), environment.get("PYTHONPATH")]
    environment["PYTHONPATH"] = os.pathsep.join(filter(None, path))
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        env=environment,
        timeout=timeout,
        check=False,
    )


def c_compiler():
    """The C compiler ($CC, cc or gcc), or None: tests that build a helper program skip without one."""
    return shutil.which(os.environ.get("CC", "cc")) or shutil.which("gcc")


def load_script(path):
    """A script of the source tree (a tool, an example) imported as a module under its file's stem, so
    that tests can call its functions; it stays in sys.modules, where dataclasses look their module up."""
    sys.path.insert(0, str(path.parent))
    try:
        return importlib.import_module(path.stem)
    finally:
        sys.path.remove(str(path.parent))
