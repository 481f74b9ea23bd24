"""Fixtures of the Python tests of vondrel; plain helpers live in helpers.py, shared positions in
positions.py and argument objects in arguments.py. pytest puts this folder on sys.path (the tests folder
is no package), so test modules import those by name from whatever folder pytest runs in."""

import pytest

import vondrel


@pytest.fixture
def start_board():
    """A new Board on the standard starting position."""
    return vondrel.Board()
