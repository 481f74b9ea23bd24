// Perft on the core against the published node counts of tests/data/perft.epd. The last ply is counted
// by the length of the legal list; deeper plies apply every legal move, recurse and pop.
//
// VONDREL_PERFT_DEPTH (default 5) sets the depth; a position whose table stops earlier is run to its
// deepest entry. VONDREL_PERFT_MAX_NODES (default: no limit) skips the depths whose published count is
// larger, for slow builds such as the sanitizer one. VONDREL_TEST_DATA_DIR overrides where the table is
// read from.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board.hpp"
#include "board_printer.hpp"
#include "error.hpp"

namespace vondrel {
namespace {

struct PerftPosition {
    int line = 0;
    std::string fen;
    std::map<int, std::uint64_t> nodes;  // depth -> published count
};

std::string data_directory() {
    if (const char* directory = std::getenv("VONDREL_TEST_DATA_DIR")) return directory;
#ifdef VONDREL_TEST_DATA_DIR
    return VONDREL_TEST_DATA_DIR;
#else
    return "tests/data";  // ctest runs the suite from the source tree
#endif
}

std::string perft_table_path() { return data_directory() + "/perft.epd"; }

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A line is "FEN ;D1 20 ;D2 400 ..."; blank lines and lines starting with # are skipped. An EPD position
// of four fields gets the clocks 0 1.
std::vector<PerftPosition> read_perft_table() {
    std::vector<PerftPosition> positions;
    std::ifstream file(perft_table_path());
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (trimmed(line).empty() || trimmed(line)[0] == '#') continue;
        std::istringstream parts(line);
        std::string part;
        PerftPosition position;
        position.line = number;
        std::getline(parts, part, ';');
        position.fen = trimmed(part);
        std::istringstream field_count(position.fen);
        int fields = 0;
        for (std::string field; field_count >> field;) ++fields;
        if (fields == 4) position.fen += " 0 1";
        while (std::getline(parts, part, ';')) {
            std::istringstream entry(trimmed(part));
            char d = 0;
            int depth = 0;
            std::uint64_t count = 0;
            if (entry >> d >> depth >> count && (d == 'D' || d == 'd')) position.nodes[depth] = count;
        }
        positions.push_back(position);
    }
    return positions;
}

const std::vector<PerftPosition>& perft_table() {
    static const std::vector<PerftPosition> table = read_perft_table();
    return table;
}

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
