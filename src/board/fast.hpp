// The fast legal filter, check test and game-end tests. On a consistent board (disjoint bitboards, one king
// a side, no pawn on a first or last rank, an en-passant square only where a double push could have left
// it) the attack questions are answered from bitboards, with the same answers the plain path of plain.hpp
// gives by trying every reply. legal.cpp chooses between the two.
//
// fast.cpp is built twice: for any x86-64 processor, and again for processors with LZCNT, which finds the
// highest square of a bitboard in one fast instruction where the baseline's BSR is slow on some of them.
// The two builds answer alike; fast_build.cpp picks the one this processor runs, once.
#pragma once

#include <optional>
#include <span>

#include "board.hpp"
#include "legal.hpp"

namespace vondrel::fast {

// The entry points of one build of the filter. Each answers for a consistent board (is_consistent) and
// declines every other board, with no answer or false, which leaves it to the plain path.
struct Filter {
    const char* name;

    bool (*is_consistent)(const Board& board);
    std::optional<bool> (*is_check)(const Board& board);
    std::optional<MoveList> (*castling_moves)(Board& board);
    // The list also needs a rights text that fits the filter's buffer and a side to move that cannot take
    // the other king; the list is written into out only where the answer is true.
    bool (*legal_moves)(Board& board, LegalMoves& out);
    // Each works out the king's safety once, and declines too where the legal list would be needed and
    // legal_moves would decline.
    std::optional<bool> (*is_checkmate)(Board& board);
    std::optional<bool> (*is_stalemate)(Board& board);
    std::optional<bool> (*is_game_over)(Board& board);
};

// The builds of fast.cpp, each in a namespace of its own. The second exists where the compiler can target
// LZCNT (VONDREL_FAST_WITH_LZCNT).
namespace baseline {
extern const Filter FILTER;
// Its entry points by name, for the calls the compiler may inline (legal.cpp).
std::optional<bool> is_check(const Board& board);
std::optional<MoveList> castling_moves(Board& board);
bool legal_moves(Board& board, LegalMoves& out);
std::optional<bool> is_checkmate(Board& board);
std::optional<bool> is_stalemate(Board& board);
std::optional<bool> is_game_over(Board& board);
}  // namespace baseline
namespace with_lzcnt {
extern const Filter FILTER;
}

// The build this processor runs, the fastest of those it can; chosen on first use.
const Filter& filter();

// Every build this processor can run, the baseline first, so that tests can hold each to the plain path.
std::span<const Filter* const> runnable_filters();

}  // namespace vondrel::fast
