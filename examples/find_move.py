"""Finding a legal move by its UCI text, as python-chess's push_uci() does.

vondrel's Moves compare by identity, and apply_move() plays any Move it is given without checking it, so a
Move built from a text (`Move(12, 28)`) is never found in a list of legal moves and may be illegal. Look
the text up among the legal moves instead, and play the Move found there.
"""

import vondrel


def legal_move(board: vondrel.Board, uci: str) -> vondrel.Move:
    """The legal move of the side to move written as `uci` ("e2e4", "e7e8q"); ValueError when there is none.

    Promotion letters are lower case, as the generators write them, so "e7e8Q" is read as "e7e8q".
    """
    wanted = uci[:4] + uci[4:].lower()
    for move in board.legal_moves():
        if move.uci() == wanted:
            return move
    raise ValueError(f"{uci} is not a legal move in this position")


def play_uci(board: vondrel.Board, *moves: str) -> None:
    """Plays the legal moves written as UCI texts, in order."""
    for uci in moves:
        board.apply_move(legal_move(board, uci))


if __name__ == "__main__":
    board = vondrel.Board()
    play_uci(board, "e2e4", "e7e5", "g1f3")
    print(board)
    try:
        legal_move(board, "e1e3")
    except ValueError as error:
        print(error)  # e1e3 is not a legal move in this position
