"""Chess rules for Python: positions from FEN, move generation, play and take-back, on a C++20 core.

Squares are numbered 0 (a1) to 63 (h8): square = 8 * (rank - 1) + file, with file 0 for a to 7 for h,
so e2 is 12 and e4 is 28. A bitboard is an int whose bit n stands for square n. Piece letters are
P R N B Q K for White and p r n b q k for Black.

Move lists are new lists of new Move objects in a fixed order: by source square from h8 down to a1,
and for each source by target square, also from the highest down, unless a method says otherwise.

Failures inside the chess logic (a FEN text it cannot read, an empty history, a board without a king)
raise FatalBoardError, whose text says what failed, and write a line with that text to standard
error. FatalBoardError derives from BaseException, not Exception, and is not a member of the module:
catch it with `except BaseException` and tell it by `type(error).__name__ == "FatalBoardError"`. The
board stays usable afterwards. Wrong argument types and values raise the usual TypeError,
OverflowError and ValueError before anything changes.

FatalBoardError cannot be pickled, as pickle finds a class through its module. In a worker process
(multiprocessing, concurrent.futures, Dask) catch it in the worker and raise an ordinary exception
with its text instead: let out, it never reaches the parent, which may wait for ever.
"""

from typing import SupportsIndex, final, type_check_only

@final
class Move:
    """A move from one square to another, with an optional promotion letter.

    A plain value that knows no Board: the squares are not checked against the rules. str() and
    repr() give its UCI text, like uci(). Moves define no equality: two Moves built from the same
    squares are different objects and compare unequal, so compare them by uci().
    """

    def __new__(
        cls, from_square: SupportsIndex, to_square: SupportsIndex, promotion: str | None = None
    ) -> Move:
        """A Move from `from_square` to `to_square`; `promotion` is the letter of the piece a pawn becomes.

        Raises OverflowError for a square outside 0..4294967295, TypeError for a square that is not an
        integer or a promotion that is neither a str nor None, and ValueError for a promotion that is
        not exactly one character. Only squares 0..63 and the promotions q, r, n, b mean anything to a
        Board. Example: `Move(12, 28).uci() == "e2e4"`.
        """
    @property
    def from_square(self) -> int:
        """The square the piece moves from. It takes any integer in 0..4294967295, an object with
        `__index__` included; OverflowError outside that range and TypeError for a non-integer leave the
        old value."""
    @from_square.setter
    def from_square(self, value: SupportsIndex) -> None: ...
    @property
    def to_square(self) -> int:
        """The square the piece moves to. It takes any integer in 0..4294967295, an object with
        `__index__` included; OverflowError outside that range and TypeError for a non-integer leave the
        old value."""
    @to_square.setter
    def to_square(self, value: SupportsIndex) -> None: ...
    @property
    def promotion(self) -> str | None:
        """The one-character promotion letter, or None when the move promotes nothing.

        The generators give the lower-case letters q, r, n, b for both colours; a letter set here is
        stored as given. Setting a str of another length raises ValueError, and a value that is neither
        a str nor None TypeError.
        """
    @promotion.setter
    def promotion(self, value: str | None) -> None: ...
    def uci(self) -> str:
        """The move in UCI notation: the two square names, then the promotion letter as stored.

        Example: `Move(52, 60, "q").uci() == "e7e8q"`. A square of 64 or more is written from its value
        modulo 256, past rank 8 if need be (64 gives "a9", 300 gives "e6"), so it never fails.
        """

@final
@type_check_only
class BoardState:
    """A saved position inside a Board's history; Python code never holds one."""

@final
class Board:
    """A chess position with its side to move, castling rights, en-passant square, clocks and its own
    move history.

    apply_move() plays a move and pop() takes the last one back. str() and repr() give the position
    as an eight-line diagram, rank 8 on top, one letter or "." per square and single spaces between
    them, with no newline at the end. The side to move, castling rights, en-passant square and clocks
    do not show in it. No position is validated: missing or extra kings and overlapping pieces are
    accepted, and the methods that cannot work on such a board say so below.
    """

    def __new__(cls, starting_fen: str | None = None) -> Board:
        """A Board set up from FEN text; None or no argument gives the standard starting position.

        The reading is lenient: a malformed side field means Black to move, malformed clocks read as 0,
        and the castling field is kept as written. Raises FatalBoardError when the text has fewer than
        six space-separated fields ("Invalid starting fen; got ..., with N parts"), when the placement
        holds a letter that is no piece ("Invalid piece type") or puts a piece beyond h8, or when the
        en-passant field is neither "-" nor at least two characters; TypeError when `starting_fen` is
        not a str.
        Example: `Board("4k3/8/8/8/8/8/8/4K3 w - - 0 1")`.
        """
    @property
    def turn(self) -> bool:
        """True when White is to move, False when Black is.

        Setting it changes only the side to move. It accepts True or False only: any other value,
        0 and 1 included, raises TypeError.
        """
    @turn.setter
    def turn(self, value: bool) -> None: ...
    def set_board(self) -> None:
        """Puts the position back to the FEN text the Board was made from, keeping the history.

        It clears the board first: the pieces, the castling rights and the en-passant square are
        cleared and then read from the text, and the side to move and the clocks are overwritten. The
        moves played stay in the history, so pop() still takes them back, each to the position before
        it. On an unchanged Board it changes nothing. Example:
        `(b := Board(), b.set_pieces_or("Q", 2**28), b.set_board(), b.get_pieces("Q"))[-1] == 2**3 + 2**59`.
        """
    def get_pieces(self, piece_type: str) -> int:
        """The bitboard named by a letter: P, R, N, B, Q or K in either case give that piece type of
        both colours, W gives all White pieces and A all pieces.

        Example: `Board().get_pieces("K") == 2**4 + 2**60`. Raises FatalBoardError "Invalid piece
        type: x" for any other letter x, ValueError when `piece_type` is not one character, and
        TypeError when it is not a str.
        """
    def set_pieces_or(self, piece_type: str, bitboard: SupportsIndex) -> None:
        """Adds the squares of `bitboard` to a piece type and to a colour: an upper-case letter
        (P R N B Q K) adds White pieces, a lower-case one Black pieces.

        Nothing is removed from other piece types or the other colour. Raises FatalBoardError "Invalid
        piece type" for any other letter, OverflowError for a bitboard outside `0..2**64 - 1` (checked
        before the letter), ValueError for a letter that is not one character, and TypeError for a
        non-str letter or a non-integer bitboard; nothing changes then.
        """
    def set_pieces_xor(self, piece_type: str, bitboard: SupportsIndex) -> None:
        """Toggles the squares of `bitboard` in the piece type of the letter (either case), and in no
        colour: the colour bitboards stay as they are.

        Raises FatalBoardError "Invalid piece type" for a letter other than P R N B Q K in either case,
        and OverflowError, ValueError or TypeError as set_pieces_or() does; nothing changes then.
        """
    def pawn_moves(self) -> list[Move]:
        """The pseudo-legal pawn moves of the side to move.

        In this order: single pushes, then double pushes, both by target square from the highest;
        then captures by target square from the highest, for each target the pawn from the a-file side
        first when White moves and from the h-file side first when Black moves; then en-passant
        captures, highest source first. A move onto the last rank comes four times, with the promotions
        q, r, n, b in that order. Raises FatalBoardError when the en-passant square read from FEN lies
        beyond the board, or when a pawn stands on its own first rank with a capture towards the board's
        edge (a White pawn on b1 and a Black piece on a2, or a Black pawn on g8 and a White piece on h7).
        """
    def knight_moves(self) -> list[Move]:
        """The pseudo-legal knight moves of the side to move, by source square and then by target
        square, each from the highest. A target may be empty or hold any enemy piece, its king
        included.

        Example: `[move.uci() for move in Board().knight_moves()] == ["g1h3", "g1f3", "b1c3", "b1a3"]`.
        """
    def king_moves(self) -> list[Move]:
        """The pseudo-legal steps of the side to move's king, by target square from the highest; no
        castling (see legal_moves()).

        Only the king on the highest square moves when a side has several. Raises FatalBoardError when
        the side to move has no king.
        """
    def bishop_moves(self) -> list[Move]:
        """The pseudo-legal bishop moves of the side to move.

        By source square from the highest; for each bishop the rays in the order up-right, up-left,
        down-right, down-left (+9, +7, -7, -9), each from the nearest square outwards. A ray ends
        before an own piece and on the first enemy piece.
        """
    def rook_moves(self) -> list[Move]:
        """The pseudo-legal rook moves of the side to move, ordered as bishop_moves() with the rays up,
        right, left, down (+8, +1, -1, -8). Example: a lone rook on a1 gives a2 .. a8, then b1 .. h1."""
    def queen_moves(self) -> list[Move]:
        """The pseudo-legal queen moves of the side to move, ordered as bishop_moves() with the eight
        rays up-right, up, up-left, right, left, down-right, down, down-left (+9, +8, +7, +1, -1, -7, -8,
        -9). This is not the bishop order followed by the rook order."""
    def pseudo_legal_moves(self) -> list[Move]:
        """The moves of the side to move that obey the pieces' rules, whether or not they leave the own
        king attacked: pawn_moves(), knight_moves(), king_moves(), bishop_moves(), rook_moves() and
        queen_moves() joined in that order. Castling is not included.

        Raises FatalBoardError as king_moves() and pawn_moves() do, so always when the side to move
        has no king.
        """
    def _is_attacked(self, square: SupportsIndex) -> bool:
        """Whether some pseudo-legal move of the side not to move ends on `square`.

        So a pawn attacks the square in front of it when that is empty, and a diagonal square only when
        a piece of the side to move stands there. Squares 64..255 are never attacked. Raises
        FatalBoardError when the side not to move has no king, OverflowError for a square outside
        0..255, and TypeError for a non-integer.
        """
    def is_check(self) -> bool:
        """Whether the side to move's king (the highest one, if there are several) is attacked.

        False when the side to move has no king. Raises FatalBoardError when the other side has none.
        """
    def _castling_moves(self) -> list[Move]:
        """The castling moves open to the side to move, written as the king's two-square step (e1g1,
        e1c1, e8g8, e8c8), in the order of the letters in the castling rights.

        A wing needs its right, empty squares between king and rook, and the king's square, the one it
        crosses and the one it reaches unattacked (see _is_attacked()); b1 or b8 must be empty but may
        be attacked. Raises FatalBoardError when an attack test finds the side not to move without a
        king.
        """
    def legal_moves(self) -> list[Move]:
        """The legal moves of the side to move: the castling moves first, in the order of
        _castling_moves(), then the moves of pseudo_legal_moves() that do not leave the own king
        attacked, in their order.

        Example: `len(Board().legal_moves()) == 20`, h2h3 first. Raises FatalBoardError when the side
        to move has no king, or when the other side's king is already attacked (a move would take it).
        The board is left as it was.
        """
    def _reset_half_move_clock(self, from_mask: SupportsIndex, to_mask: SupportsIndex) -> bool:
        """Whether a move between these squares restarts the half-move clock: true when a pawn of the
        side to move stands on a square of `from_mask` or an enemy piece on a square of `to_mask`.

        Both masks are bitboards; it changes nothing. Raises OverflowError for a mask outside
        `0..2**64 - 1` and TypeError for a non-integer.
        """
    def _check_castling_rights(self) -> bool:
        """Whether the castling rights still hold a letter of the side to move (K or Q for White, k or q
        for Black)."""
    def _remove_castling_rights(self, id: str) -> None:
        """Takes castling rights away: "a" removes all of them, for both sides; "k" removes the side to
        move's king-side right and "q" its queen-side right, every occurrence of the letter.

        Raises FatalBoardError "Invalid castling rights" for any other character (upper case included),
        FatalBoardError when "k" or "q" finds the rights absent (a FEN castling field "-", or after "a"),
        and ValueError or TypeError when `id` is not a one-character str.
        """
    def apply_move(self, mov: Move) -> None:
        """Plays a move: moves the piece and removes what it captures, moves the rook of a castling move,
        removes a pawn taken en passant, promotes, and updates the castling rights, the en-passant
        square, both clocks and the side to move.

        The move is not checked for legality: pass moves from legal_moves(). It is copied into the
        history first, so pop() takes back a failed call too. Raises FatalBoardError for a square of 64
        or more, when no piece stands on the source square ("Could not find the piece to move for
        e3e4"), and for a promotion other than q, r, n, b ("Panic in the disco!!! (promotion issue) for
        a7a8Q"); TypeError when `mov` is not a Move.
        """
    def is_checkmate(self) -> bool:
        """Whether the side to move is in check and has no legal move.

        Raises FatalBoardError in the cases of is_check() and legal_moves().
        """
    def is_stalemate(self) -> bool:
        """Whether the side to move is not in check and has no legal move.

        Raises FatalBoardError in the cases of is_check() and legal_moves().
        """
    def is_game_over(self) -> bool:
        """Whether the game has ended in checkmate or stalemate; there are no draw rules (no
        fifty-move rule, repetition or insufficient material).

        Raises FatalBoardError in the cases of is_check() and legal_moves().
        """
    def _restore(self, board_state: BoardState) -> None:
        """Puts back a saved position from the history; pop() does this. As Python code never holds a
        BoardState, a call from Python always raises TypeError and changes nothing."""
    def pop(self) -> Move:
        """Takes back the last move played and returns it, as a new Move.

        The whole position comes back as it was before that move, castling rights, en-passant square
        and clocks included. Raises FatalBoardError when no move has been played.
        """

def hello_world() -> None:
    """Writes "Hello World!" and a newline straight to the process's standard output (file descriptor 1,
    not through sys.stdout)."""
