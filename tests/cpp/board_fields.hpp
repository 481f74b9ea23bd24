// What the GoogleTest files share to check that a Board is field by field the one it should be.
#pragma once

#include <gtest/gtest.h>

#include "board.hpp"

namespace vondrel {

// Every field of the two records, the history by its length, so that "nothing else changed" is checked
// field by field.
inline void expect_same_board(const Board& actual, const Board& expected) {
    EXPECT_EQ(actual.fen, expected.fen);
    EXPECT_EQ(actual.pieces, expected.pieces);
    EXPECT_EQ(actual.color_bitboards, expected.color_bitboards);
    EXPECT_EQ(actual.castling_rights, expected.castling_rights);
    EXPECT_EQ(actual.en_passant, expected.en_passant);
    EXPECT_EQ(actual.half_move_clock, expected.half_move_clock);
    EXPECT_EQ(actual.full_move_number, expected.full_move_number);
    EXPECT_EQ(actual.turn, expected.turn);
    EXPECT_EQ(actual.move_stack.size(), expected.move_stack.size());
    EXPECT_EQ(actual.state_stack.size(), expected.state_stack.size());
}

}  // namespace vondrel
