// The plain path: the reference algorithm for the attack queries and the legal filter, which tries every
// reply, generating the other side's whole pseudo-legal list for every question. The fast paths must
// agree with it on every board, failures included; it remains the path of boards that are not consistent.
#pragma once

#include "board.hpp"

namespace vondrel {

// Hands the move to the other side for the lifetime of the object; turn is put back on every exit.
class TurnFlip {
public:
    explicit TurnFlip(Board& board) : board_(board), saved_(board.turn) { board.turn = !saved_; }
    ~TurnFlip() { board_.turn = saved_; }
    TurnFlip(const TurnFlip&) = delete;
    TurnFlip& operator=(const TurnFlip&) = delete;

private:
    Board& board_;
    bool saved_;
};

namespace plain {

// Whether a pseudo-legal move of the side not to move ends on square.
bool opponent_reaches(Board& board, Square square);
Square king_square(const Board& board, Color color);
bool is_attacked(Board& board, std::uint8_t square);
bool is_check(Board& board);
MoveList castling_moves(Board& board);
MoveList legal_moves(Board& board);

}  // namespace plain
}  // namespace vondrel
