"""Helpers shared by the Python tests of vondrel.

FatalBoardError derives from BaseException and is not a module member, so tests catch it through
`fatal_error()`, which checks the class by name and ancestry instead of importing it.
"""

import contextlib
import os
import re
import subprocess
import sys
import textwrap

import pytest

import vondrel

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
EMPTY_FEN = "8/8/8/8/8/8/8/8 w - - 0 1"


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
    except BaseException as exc:  # noqa: B902 - FatalBoardError is a BaseException on purpose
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


@pytest.fixture
def start_board():
    """A new Board on the standard starting position."""
    return vondrel.Board()
