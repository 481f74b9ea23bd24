// The bitboard helpers every table and generator shares: shifts by a direction, the bit scans, and the
// walk over set squares.
#pragma once

#include <bit>

#include "types.hpp"

// fast.cpp is built a second time for processors with LZCNT (fast.hpp), which compiles the scans below from
// the highest square to other instructions. That build names the functions of this header apart, in the
// namespace of its build, so that the linker cannot hand its copies to the rest of the library where they
// are not inlined (nor the other way round); every other file names them vondrel::baseline::.
#if defined(VONDREL_FAST_BUILD)
#define VONDREL_BITBOARD_BUILD VONDREL_FAST_BUILD
#else
#define VONDREL_BITBOARD_BUILD baseline
#endif

namespace vondrel {

// A step on the board as a change of square index; north is towards rank 8, east towards the h-file.
enum Direction : int {
    NORTH = 8,
    SOUTH = -8,
    EAST = 1,
    WEST = -1,
    NORTH_EAST = 9,
    NORTH_WEST = 7,
    SOUTH_EAST = -7,
    SOUTH_WEST = -9,
};

inline namespace VONDREL_BITBOARD_BUILD {

// Every square of bitboard moved one step towards D; a step off the board, or round the a- or h-file,
// drops the square.
template <Direction D>
constexpr Bitboard shift(Bitboard bitboard) {
    if constexpr (D == NORTH) return bitboard << 8;
    if constexpr (D == SOUTH) return bitboard >> 8;
    if constexpr (D == EAST) return (bitboard << 1) & ~FILE_A;
    if constexpr (D == WEST) return (bitboard >> 1) & ~FILE_H;
    if constexpr (D == NORTH_EAST) return (bitboard << 9) & ~FILE_A;
    if constexpr (D == NORTH_WEST) return (bitboard << 7) & ~FILE_H;
    if constexpr (D == SOUTH_EAST) return (bitboard >> 7) & ~FILE_A;
    if constexpr (D == SOUTH_WEST) return (bitboard >> 9) & ~FILE_H;
}

// The squares the pawns of colour C capture on.
template <Color C>
constexpr Bitboard pawn_attacks(Bitboard pawns) {
    if constexpr (C == WHITE)
        return shift<NORTH_WEST>(pawns) | shift<NORTH_EAST>(pawns);
    else
        return shift<SOUTH_EAST>(pawns) | shift<SOUTH_WEST>(pawns);
}

// The number of zero bits above the highest set square, 64 for an empty bitboard. With the builtin rather
// than std::countl_zero, which a build that does not inline it would call in the library's one copy.
constexpr int leading_zeros(Bitboard bitboard) {
#if defined(__GNUC__) || defined(__clang__)
    return bitboard == 0 ? 64 : __builtin_clzll(bitboard);
#else
    return std::countl_zero(bitboard);
#endif
}

// The lowest and the highest set square of a bitboard that is not empty. Saying so lets the compiler
// drop the case for zero (one instruction on x86).
constexpr Square lsb(Bitboard bitboard) {
    if (bitboard == 0) VONDREL_UNREACHABLE();
    return static_cast<Square>(std::countr_zero(bitboard));
}

constexpr Square msb(Bitboard bitboard) {
    if (bitboard == 0) VONDREL_UNREACHABLE();
    return static_cast<Square>(63 ^ leading_zeros(bitboard));
}

// Takes the lowest or the highest set square off a bitboard that is not empty and returns it.
constexpr Square pop_lsb(Bitboard& bitboard) {
    const Square square = lsb(bitboard);
    bitboard &= bitboard - 1;
    return square;
}

constexpr Square pop_msb(Bitboard& bitboard) {
    const Square square = msb(bitboard);
    bitboard &= (Bitboard{1} << square) - 1;  // the squares below it: faster than flipping its bit
    return square;
}

// The highest set square of any bitboard: an empty one gives 2^32 - 1, which no table accepts.
constexpr Square highest_square(Bitboard bitboard) {
    return static_cast<Square>(63 - leading_zeros(bitboard));
}

// Without a population count, which not every target machine has as one instruction.
constexpr bool single_square(Bitboard bitboard) { return bitboard != 0 && (bitboard & (bitboard - 1)) == 0; }

// Calls visit(square) for every set bit, from the highest square down to the lowest; every move
// list and the diagram walk bitboards in this order.
template <class Visit>
constexpr void bitboard_squares(Bitboard bitboard, Visit&& visit) {
    while (bitboard != 0) visit(pop_msb(bitboard));
}

// The same, from the lowest square up.
template <class Visit>
constexpr void bitboard_squares_upwards(Bitboard bitboard, Visit&& visit) {
    while (bitboard != 0) visit(pop_lsb(bitboard));
}

}  // namespace VONDREL_BITBOARD_BUILD
}  // namespace vondrel
