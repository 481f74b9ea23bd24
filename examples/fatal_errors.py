"""Catching vondrel's FatalBoardError, and turning it into an ordinary exception.

FatalBoardError derives from BaseException, so `except Exception` lets it pass, and it is not a member of
the module, so it cannot be named in an `except` clause. It cannot be pickled either (pickle finds a class
through its module, and the module has no such member), so a worker process must not let it out: a
multiprocessing.Pool loses the worker and waits for ever, a Dask task never returns, and a
ProcessPoolExecutor reports a PicklingError in its place. Convert it where it is raised.
"""

import functools
from collections.abc import Callable
from typing import ParamSpec, TypeVar

import vondrel

P = ParamSpec("P")
R = TypeVar("R")


def is_fatal_board_error(error: BaseException) -> bool:
    """Whether `error` is vondrel's FatalBoardError (told by its name, as the class has no public home)."""
    return type(error).__name__ == "FatalBoardError"


class BoardFailure(RuntimeError):
    """A FatalBoardError as an ordinary exception: the same text, picklable, caught by `except Exception`."""


def board_failures_as_exceptions(function: Callable[P, R]) -> Callable[P, R]:
    """Wraps `function` so that a FatalBoardError it raises comes out as a BoardFailure with its text."""

    @functools.wraps(function)
    def wrapper(*args: P.args, **kwargs: P.kwargs) -> R:
        try:
            return function(*args, **kwargs)
        except BaseException as error:
            if not is_fatal_board_error(error):
                raise
            raise BoardFailure(str(error)) from None

    return wrapper


@board_failures_as_exceptions
def count_legal_moves(fen: str) -> int:
    """The number of legal moves in a position; a worker's task."""
    return len(vondrel.Board(fen).legal_moves())


if __name__ == "__main__":
    import concurrent.futures

    positions = [
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
        "8/8/8/8/8/8/8/4K3 w - - 0 1",
    ]  # the second has no black king
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        futures = [pool.submit(count_legal_moves, fen) for fen in positions]
        for fen, future in zip(positions, futures, strict=True):
            try:
                print(fen, future.result())
            except BoardFailure as failure:
                print(fen, "failed:", failure)
