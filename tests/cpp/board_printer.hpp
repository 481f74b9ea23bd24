// How GoogleTest prints a Board when a comparison of two fails: every field, the history by its moves.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "board.hpp"

namespace vondrel {

inline void PrintTo(const Board& board, std::ostream* out) {
    *out << "fen \"" << board.fen << "\", rights " << board.castling_rights.value_or("<absent>")
         << ", pieces";
    for (const Bitboard bitboard : board.pieces) *out << " " << bitboard;
    *out << ", colours " << board.color_bitboards[WHITE] << " " << board.color_bitboards[BLACK] << ", clocks "
         << board.half_move_clock << " " << board.full_move_number << ", en passant "
         << (board.en_passant ? std::to_string(*board.en_passant) : "-") << ", " << (board.turn ? "w" : "b")
         << ", moves";
    for (const Move& move : board.move_stack) *out << " " << uci(move);
    *out << ", " << board.state_stack.size() << " snapshots";
}

}  // namespace vondrel
