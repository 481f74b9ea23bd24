// Slider attack sets by multiply-and-shift lookup: for each square the occupancy of the squares that can
// block is multiplied by a number that maps every such occupancy to its own slot of a table. The numbers
// are found once per process, on first use.
#pragma once

#include <array>
#include <vector>

#include "types.hpp"

namespace vondrel {

struct Magic {
    Bitboard mask;  // the squares whose occupancy matters: the rays without their last square
    Bitboard number;
    const Bitboard* attacks;
    unsigned shift;

    Bitboard lookup(Bitboard occupied) const { return attacks[((occupied & mask) * number) >> shift]; }
};

struct SliderTables {
    std::array<Magic, 64> rook;
    std::array<Magic, 64> bishop;
    std::vector<Bitboard> attacks;  // the slots of every square, both kinds
};

SliderTables build_slider_tables();

// Built once per process, on first use, like the knight and king tables.
inline const SliderTables& slider_tables() {
    static const SliderTables tables = build_slider_tables();
    return tables;
}

}  // namespace vondrel
