"""Uses every part of the vondrel surface the way a program would; mypy --strict checks it against the
stubs (this file is type-checked, not run by pytest)."""

import vondrel
from vondrel import Board, Move


def describe(board: Board) -> str:
    lines: list[str] = [str(board), repr(board)]
    side = "White" if board.turn else "Black"
    lines.append(f"{side} to move, in check: {board.is_check()}")
    if board.is_game_over():
        lines.append("checkmate" if board.is_checkmate() else "stalemate" if board.is_stalemate() else "?")
    return "\n".join(lines)


def play(fen: str | None, ucis: list[str]) -> list[Move]:
    board = Board(fen) if fen is not None else Board()
    played: list[Move] = []
    for text in ucis:
        candidates: list[Move] = board.legal_moves()
        chosen = next(move for move in candidates if move.uci() == text)
        board.apply_move(chosen)
        played.append(chosen)
    while played:
        undone: Move = board.pop()
        played.pop()
        assert undone.promotion is None or len(undone.promotion) == 1
    return played


def pieces(board: Board) -> dict[str, int]:
    counts = {letter: bin(board.get_pieces(letter)).count("1") for letter in "PRNBQKWA"}
    board.set_pieces_or("Q", 1 << 27)
    board.set_pieces_xor(piece_type="q", bitboard=1 << 27)
    board.set_board()
    return counts


def generators(board: Board) -> int:
    lists = [
        board.pawn_moves(),
        board.knight_moves(),
        board.king_moves(),
        board.bishop_moves(),
        board.rook_moves(),
        board.queen_moves(),
        board.pseudo_legal_moves(),
        board._castling_moves(),
    ]
    return sum(len(moves) for moves in lists)


def helpers(board: Board) -> bool:
    attacked: bool = board._is_attacked(45) or board._is_attacked(square=True)
    resets: bool = board._reset_half_move_clock(1 << 12, to_mask=1 << 28)
    if board._check_castling_rights():
        board._remove_castling_rights("k")
        board._remove_castling_rights(id="a")
    return attacked and resets


class Square:
    """A square written as file and rank, usable wherever an integer square is (through __index__)."""

    def __init__(self, file: int, rank: int) -> None:
        self.square = 8 * (rank - 1) + file

    def __index__(self) -> int:
        return self.square


def moves() -> str:
    move = Move(12, 28)
    promotion = Move(from_square=52, to_square=60, promotion="q")
    move.from_square = 11
    move.to_square = 27
    move.from_square = Square(3, 2)
    move.to_square = True
    promotion.promotion = None
    promotion.promotion = "n"
    square: int = move.from_square + move.to_square
    letter: str | None = promotion.promotion
    return f"{move.uci()} {promotion} {square} {letter}"


def main() -> None:
    vondrel.hello_world()
    board = vondrel.Board()
    board.turn = False
    board.turn = True
    print(describe(board), pieces(board), generators(board), helpers(board), moves())
    print(play(None, ["e2e4", "e7e5", "g1f3"]))
    try:
        board.get_pieces("x")
    except BaseException as error:  # FatalBoardError is not an Exception
        print(type(error).__name__, error)


if __name__ == "__main__":
    main()
