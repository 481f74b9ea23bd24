// The fast legal filter, check test and game-end tests. On a consistent board (disjoint bitboards, one king
// a side, no pawn on a first or last rank, an en-passant square only where a double push could have left
// it) the attack questions are answered from bitboards, with the same answers the plain path of plain.hpp
// gives by trying every reply. legal.cpp chooses between the two.
#pragma once

#include "board.hpp"

namespace vondrel::fast {

bool is_consistent(const Board& board);

// Whether the legal list and the game-end tests below answer for board: a consistent board whose rights
// text fits the filter's buffer, where the side to move cannot take the other king.
bool answers_legal_moves(const Board& board);

// These require is_consistent(board).
bool is_check(const Board& board);
MoveList castling_moves(Board& board);

// These require answers_legal_moves(board); each works out the king's safety once.
void legal_moves(Board& board, MoveList& out);
bool is_checkmate(Board& board);
bool is_stalemate(Board& board);
bool is_game_over(Board& board);

}  // namespace vondrel::fast
