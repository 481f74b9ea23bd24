// The fast legal filter, check test and game-end tests. On a consistent board (disjoint bitboards, one king
// a side, no pawn on a first or last rank, an en-passant square only where a double push could have left
// it) the attack questions are answered from bitboards, with the same answers the plain path of plain.hpp
// gives by trying every reply. legal.cpp chooses between the two.
#pragma once

#include <optional>

#include "board.hpp"

namespace vondrel::fast {

bool is_consistent(const Board& board);

// Whether legal_moves below answers for board: a consistent board whose rights text fits the filter's
// buffer, where the side to move cannot take the other king.
bool answers_legal_moves(const Board& board);

// These require is_consistent(board).
bool is_check(const Board& board);
MoveList castling_moves(Board& board);
// Each works out the king's safety once; no answer where answers_legal_moves would say no and the check
// answer alone does not decide.
std::optional<bool> is_checkmate(Board& board);
std::optional<bool> is_stalemate(Board& board);
std::optional<bool> is_game_over(Board& board);

// This requires answers_legal_moves(board).
void legal_moves(Board& board, LegalMoves& out);

}  // namespace vondrel::fast
