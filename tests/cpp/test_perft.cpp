// Perft on the core against the published node counts of tests/data/perft.epd. The last ply is counted
// by the length of the legal list; deeper plies apply every legal move, recurse and pop.
//
// VONDREL_PERFT_DEPTH (default 5) sets the depth; a position whose table stops earlier is run to its
// deepest entry. VONDREL_PERFT_MAX_NODES (default: no limit) skips the depths whose published count is
// larger, for slow builds such as the sanitizer one. VONDREL_TEST_DATA_DIR overrides where the table is
// read from (positions.hpp reads it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board.hpp"
#include "describe.hpp"
#include "error.hpp"
#include "positions.hpp"

namespace vondrel {
namespace {

using positions::perft_table;
using positions::perft_table_path;
using positions::PerftPosition;

int requested_depth() {
    const char* text = std::getenv("VONDREL_PERFT_DEPTH");
    if (text == nullptr || *text == '\0') return 5;
    return std::max(1, std::atoi(text));
}

std::uint64_t node_budget() {
    const char* text = std::getenv("VONDREL_PERFT_MAX_NODES");
    if (text == nullptr || *text == '\0') return UINT64_MAX;
    const std::uint64_t budget = std::strtoull(text, nullptr, 10);
    return budget == 0 ? UINT64_MAX : budget;
}

std::uint64_t perft(Board& board, int depth) {
    const MoveList moves = legal_moves(board);
    if (depth == 1) return moves.size();
    std::uint64_t nodes = 0;
    for (const Move& move : moves) {
        apply_move(board, move);
        nodes += perft(board, depth - 1);
        pop(board);
    }
    return nodes;
}

TEST(PerftTable, HoldsPositionsWithCounts) {
    ASSERT_FALSE(perft_table().empty()) << "no position read from " << perft_table_path();
    for (const PerftPosition& position : perft_table())
        EXPECT_FALSE(position.nodes.empty())
            << perft_table_path() << ":" << position.line << " has no ;Dn count";
}

class Perft : public testing::TestWithParam<PerftPosition> {};

TEST_P(Perft, MatchesThePublishedCounts) {
    const PerftPosition& position = GetParam();
    ASSERT_FALSE(position.nodes.empty());
    const int deepest = std::min(requested_depth(), position.nodes.rbegin()->first);
    Board board = new_board(position.fen);
    const Board before = board;
    for (const auto& [depth, expected] : position.nodes) {
        if (depth > deepest) break;
        if (expected > node_budget()) {
            std::printf(
                "[   perft  ] line %d depth %d skipped: %llu nodes are over VONDREL_PERFT_MAX_NODES\n",
                position.line, depth, static_cast<unsigned long long>(expected));
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t nodes = perft(board, depth);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(nodes, expected) << position.fen << " at depth " << depth;
        std::printf("[   perft  ] line %d depth %d: %llu nodes in %.2f s (%.2f Mnodes/s)\n", position.line,
                    depth, static_cast<unsigned long long>(nodes), seconds.count(),
                    static_cast<double>(nodes) / seconds.count() / 1e6);
        if (nodes != expected) break;  // deeper counts would only repeat the fault, slower
    }
    // Every apply was matched by a pop: the Board is the one it started as.
    EXPECT_EQ(board, before);
}

INSTANTIATE_TEST_SUITE_P(Table, Perft, testing::ValuesIn(perft_table()),
                         [](const testing::TestParamInfo<PerftPosition>& info) {
                             return "Line" + std::to_string(info.param.line);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Perft);  // a missing table fails HoldsPositionsWithCounts

}  // namespace
}  // namespace vondrel
