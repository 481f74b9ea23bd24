"""A first look at vondrel: set up a position, list its moves, play and take back, and play a game."""

import random

import vondrel

# The Sicilian Defence after 1. e4 c5 2. Nf3, Black to move.
SICILIAN_FEN = "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"

# Squares are numbered a1 = 0 ... h8 = 63.
E2, E4, E7, E5, G1, F3 = 12, 28, 52, 36, 6, 21


def show(title: str, board: vondrel.Board) -> None:
    print(title)
    print(board)
    print("White" if board.turn else "Black", "to move")
    print()


def uci_text(moves: list[vondrel.Move]) -> str:
    return " ".join(move.uci() for move in moves)


def play_and_take_back() -> None:
    board = vondrel.Board()
    for move in (vondrel.Move(E2, E4), vondrel.Move(E7, E5), vondrel.Move(G1, F3)):
        board.apply_move(move)
    show("After 1. e4 e5 2. Nf3:", board)
    taken_back = board.pop()
    show(f"After taking back {taken_back.uci()}:", board)


def random_game(seed: int, max_plies: int = 200) -> None:
    """Plays uniformly random legal moves until the game ends or max_plies are played."""
    chooser = random.Random(seed)
    board = vondrel.Board()
    played: list[vondrel.Move] = []
    while len(played) < max_plies:
        moves = board.legal_moves()
        if not moves:
            break
        move = chooser.choice(moves)
        board.apply_move(move)
        played.append(move)
    if board.is_checkmate():
        result = f"checkmate, {'Black' if board.turn else 'White'} wins"
    elif board.is_stalemate():
        result = "stalemate"
    else:
        result = f"unfinished after {max_plies} plies"
    show(f"A random game (seed {seed}), final position:", board)
    print("Moves:", uci_text(played))
    print("Result:", result)


def main() -> None:
    show("The starting position:", vondrel.Board())
    sicilian = vondrel.Board(SICILIAN_FEN)
    show("After 1. e4 c5 2. Nf3:", sicilian)
    print("Pseudo-legal moves there:", uci_text(sicilian.pseudo_legal_moves()))
    print()
    play_and_take_back()
    random_game(seed=7)


if __name__ == "__main__":
    main()
