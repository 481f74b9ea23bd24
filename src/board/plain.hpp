// The plain path: the reference algorithm for the attack queries and the legal filter, which tries every
// reply, generating the other side's whole pseudo-legal list for every question. The fast paths must
// agree with it on every board, failures included; it remains the path of boards that are not consistent.
// plain.cpp holds it whole.
#pragma once

#include <cstdint>

#include "board.hpp"

namespace vondrel::plain {

bool is_attacked(Board& board, std::uint8_t square);
bool is_check(Board& board);
MoveList castling_moves(Board& board);
MoveList legal_moves(Board& board);

}  // namespace vondrel::plain
