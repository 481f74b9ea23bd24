"""Square names and numbers, and the squares of a bitboard.

vondrel numbers the squares 0 (a1) to 63 (h8), 8 * (rank - 1) + file with files a..h as 0..7, and gives
the pieces of a kind as a bitboard: an int whose bit n stands for square n.
"""

import vondrel

FILES = "abcdefgh"


def square(name: str) -> int:
    """The number of a square name: square("a1") == 0, square("e4") == 28, square("h8") == 63."""
    if len(name) != 2 or name[0] not in FILES or name[1] not in "12345678":
        raise ValueError(f"{name!r} is not a square name (a1 .. h8)")
    return 8 * (int(name[1]) - 1) + FILES.index(name[0])


def square_name(number: int) -> str:
    """The name of a square number: square_name(28) == "e4"."""
    if not 0 <= number < 64:
        raise ValueError(f"{number} is not a square number (0 .. 63)")
    return FILES[number % 8] + str(number // 8 + 1)


def squares(bitboard: int) -> list[str]:
    """The names of the squares whose bits are set, from a1 up."""
    return [square_name(number) for number in range(64) if bitboard >> number & 1]


def piece_squares(board: vondrel.Board, letter: str) -> list[str]:
    """Where the pieces of one letter stand: "N" for the White knights, "n" for the Black ones."""
    white = board.get_pieces("W")
    kind = board.get_pieces(letter.upper())
    return squares(kind & white if letter.isupper() else kind & ~white)


if __name__ == "__main__":
    board = vondrel.Board()
    print(square("e4"), square_name(28))  # 28 e4
    print(piece_squares(board, "N"), piece_squares(board, "n"))  # ['b1', 'g1'] ['b8', 'g8']
    move = vondrel.Move(square("e2"), square("e4"))
    print(move.uci())  # e2e4
