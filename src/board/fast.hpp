// The fast legal filter and check test. On a consistent board (disjoint bitboards, one king a side, no
// pawn on a first or last rank, an en-passant square only where a double push could have left it) the
// attack questions are answered from bitboards, with the same answers the full reply generation gives;
// every other board takes the plain path of plain.hpp.
#pragma once

#include "board.hpp"

namespace vondrel::fast {

bool is_consistent(const Board& board);

// The following require is_consistent(board).
bool is_check(const Board& board);
MoveList castling_moves(Board& board);
void legal_moves(Board& board, MoveList& out);

}  // namespace vondrel::fast
