// The fast legal filter, check test and game-end tests. On a consistent board (disjoint bitboards, one king
// a side, no pawn on a first or last rank, an en-passant square only where a double push could have left
// it) the attack questions are answered from bitboards, with the same answers the plain path of plain.hpp
// gives by trying every reply. legal.cpp chooses between the two.
#pragma once

#include <optional>

#include "board.hpp"

namespace vondrel::fast {

bool is_consistent(const Board& board);

// These require is_consistent(board).
bool is_check(const Board& board);
MoveList castling_moves(Board& board);
// Each works out the king's safety once, and gives no answer for a board that the filter leaves to the
// plain path: a rights text too long for its buffer, or a side to move that can take the other king. The
// game-end tests first let the check answer decide where it alone does.
bool legal_moves(Board& board, MoveList& out);  // out is left as it was when there is no answer
std::optional<bool> is_checkmate(Board& board);
std::optional<bool> is_stalemate(Board& board);
std::optional<bool> is_game_over(Board& board);

}  // namespace vondrel::fast
