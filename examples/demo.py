"""A first look at vondrel: set up positions and show them."""

import vondrel

# The Sicilian Defence after 1. e4 c5 2. Nf3, Black to move.
SICILIAN_FEN = "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"


def show(title: str, board: vondrel.Board) -> None:
    print(title)
    print(board)
    print("White" if board.turn else "Black", "to move")
    print()


def main() -> None:
    show("The starting position:", vondrel.Board())
    show("After 1. e4 c5 2. Nf3:", vondrel.Board(SICILIAN_FEN))


if __name__ == "__main__":
    main()
