"""Threads that use vondrel at once, for tools/tsan while the thread tests do not exist.

Eight threads each walk a perft tree on a Board of their own and compare the counts with the known ones;
eight more read one shared Board. A borrow conflict on the shared Board is an allowed answer; any other
error, or a wrong count, fails the run. ThreadSanitizer judges the memory accesses.
"""

import sys
import threading

import vondrel

KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
START_PERFT = {1: 20, 2: 400, 3: 8902}
KIWIPETE_PERFT = {1: 48, 2: 2039}


def perft(board, depth):
    if depth == 0:
        return 1
    total = 0
    for move in board.legal_moves():
        board.apply_move(move)
        total += perft(board, depth - 1)
        board.pop()
    return total


def own_board_worker(fen, expected, errors):
    board = vondrel.Board(fen)
    for depth, count in expected.items():
        found = perft(board, depth)
        if found != count:
            errors.append(f"perft({depth}) of {fen!r} gave {found}, not {count}")


def shared_board_worker(board, rounds, errors):
    expected = [move.uci() for move in vondrel.Board().legal_moves()]
    for _ in range(rounds):
        try:
            moves = [move.uci() for move in board.legal_moves()]
            board.is_check()
        except RuntimeError:
            continue  # another thread holds the Board: the conflict error is an answer
        if moves != expected:
            errors.append(f"the shared Board gave {moves[:4]}..., not the start position's {expected[:4]}...")


def recording(worker):
    """The worker with any exception it raises recorded as a wrong answer."""

    def run(*args):
        errors = args[-1]
        try:
            worker(*args)
        except BaseException as error:  # FatalBoardError is no Exception; every failure is a finding here
            errors.append(f"{worker.__name__}: {type(error).__name__}: {error}")

    return run


def main():
    errors = []
    shared = vondrel.Board()
    own = [(None, START_PERFT), (KIWIPETE, KIWIPETE_PERFT)] * 4
    threads = [
        threading.Thread(target=recording(own_board_worker), args=(fen, counts, errors))
        for fen, counts in own
    ]
    threads += [
        threading.Thread(target=recording(shared_board_worker), args=(shared, 200, errors)) for _ in range(8)
    ]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    gil = sys._is_gil_enabled() if hasattr(sys, "_is_gil_enabled") else True
    print(f"{len(threads)} threads done, GIL {'on' if gil else 'off'}, {len(errors)} wrong answers")
    for error in errors[:10]:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
