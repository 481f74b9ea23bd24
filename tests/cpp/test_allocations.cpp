// The legal filter allocates nothing on the heap beyond its result: candidates and replies live in
// fixed buffers, and the rights text is read in place.
// This file replaces the global operator new with one on malloc; the compiler cannot see that the
// replaced delete frees with free accordingly.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "board.hpp"
#include "positions.hpp"

namespace {

bool counting = false;
long allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace vondrel {
namespace {

long allocations_of_legal_moves(Board& board) {
    legal_moves(board);  // the attack tables are built on first use, not counted here
    allocations = 0;
    counting = true;
    const MoveList moves = legal_moves(board);
    counting = false;
    EXPECT_FALSE(moves.empty());
    return allocations;
}

class LegalMovesAllocations : public testing::TestWithParam<const char*> {};

TEST_P(LegalMovesAllocations, OnlyTheResult) {
    Board board = new_board(GetParam());
    EXPECT_EQ(allocations_of_legal_moves(board), 1) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Positions, LegalMovesAllocations,
                         testing::Values("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - - 0 1",
                                         positions::fen("kiwipete"), positions::fen("position 3"),
                                         "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"));

}  // namespace
}  // namespace vondrel
