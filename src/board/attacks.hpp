// The attack geometry of the core, in one place: the knight and king tables, the pawn captures by colour,
// the eight rays and their named sets, the squares between and through two aligned squares, and the
// slider lookups. The generators, the fast filter and the castling test all read from here.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bitboard.hpp"

namespace vondrel {

// ---- Leapers ---------------------------------------------------------------------------------------

inline constexpr std::array<int, 8> KNIGHT_STEPS{17, 15, 10, 6, -6, -10, -15, -17};
inline constexpr std::array<int, 8> KING_STEPS{9, 8, 7, 1, -1, -7, -8, -9};

// The targets of each square for a piece that jumps by steps; a jump that wraps round the a- or h-file
// changes the file by 6 or 7, so only targets nearer than limit count.
constexpr std::array<Bitboard, 64> leaper_table(const std::array<int, 8>& steps, int limit) {
    std::array<Bitboard, 64> table{};
    for (Square square = 0; square < 64; ++square)
        for (const int step : steps) {
            const int from = static_cast<int>(square), target = from + step;
            if (target >= 0 && target < 64 && square_distance(square, static_cast<Square>(target)) < limit)
                table[square] |= Bitboard{1} << target;
        }
    return table;
}

inline constexpr std::array<Bitboard, 64> KNIGHT_ATTACKS = leaper_table(KNIGHT_STEPS, 3);
inline constexpr std::array<Bitboard, 64> KING_ATTACKS = leaper_table(KING_STEPS, 2);

// PAWN_ATTACKS[c][s]: the squares a pawn of colour c on s captures on; equally, the squares from which a
// pawn of the other colour captures on s.
inline constexpr auto PAWN_ATTACKS = [] {
    std::array<std::array<Bitboard, 64>, 2> attacks{};
    for (Square square = 0; square < 64; ++square) {
        attacks[WHITE][square] = pawn_attacks<WHITE>(Bitboard{1} << square);
        attacks[BLACK][square] = pawn_attacks<BLACK>(Bitboard{1} << square);
    }
    return attacks;
}();

// ---- Rays ------------------------------------------------------------------------------------------

// The eight ray offsets in the order of KING_STEPS; bishops and rooks walk subsets of them. The list is
// symmetric: ray r and ray 7 - r point in opposite directions.
inline constexpr std::array<int, 8> RAY_OFFSETS{NORTH_EAST, NORTH,      NORTH_WEST, EAST,
                                                WEST,       SOUTH_EAST, SOUTH,      SOUTH_WEST};
using Ray = std::size_t;                                      // an index of RAY_OFFSETS
inline constexpr std::array<Ray, 4> BISHOP_RAYS{0, 2, 5, 7};  // +9, +7, -7, -9
inline constexpr std::array<Ray, 4> ROOK_RAYS{1, 3, 4, 6};    // +8, +1, -1, -8
inline constexpr std::array<Ray, 8> QUEEN_RAYS{0, 1, 2, 3, 4, 5, 6, 7};

constexpr Ray opposite_ray(Ray ray) { return 7 - ray; }

// The square step_count steps along the ray from square; the caller keeps within the ray's length.
constexpr Square along(Ray ray, Square square, int step_count) {
    return static_cast<Square>(static_cast<int>(square) + step_count * RAY_OFFSETS[ray]);
}

// How many steps a ray takes from each square before it leaves the board: a step ends the ray when it
// leaves 0..63 or changes rank or file by more than one (it wrapped round an edge).
inline constexpr auto RAY_LENGTHS = [] {
    std::array<std::array<std::uint8_t, 64>, 8> lengths{};
    for (Ray ray = 0; ray < 8; ++ray)
        for (Square square = 0; square < 64; ++square) {
            int steps = 0;
            for (int previous = static_cast<int>(square), next = previous + RAY_OFFSETS[ray];
                 next >= 0 && next <= 63 &&
                 square_distance(static_cast<Square>(next), static_cast<Square>(previous)) <= 1;
                 previous = next, next += RAY_OFFSETS[ray])
                ++steps;
            lengths[ray][square] = static_cast<std::uint8_t>(steps);
        }
    return lengths;
}();

// RAYS[ray][s]: the squares a slider on s sees along the ray on an empty board.
inline constexpr auto RAYS = [] {
    std::array<std::array<Bitboard, 64>, 8> rays{};
    for (Ray ray = 0; ray < 8; ++ray)
        for (Square square = 0; square < 64; ++square)
            for (int step = 1; step <= RAY_LENGTHS[ray][square]; ++step)
                rays[ray][square] |= Bitboard{1} << along(ray, square, step);
    return rays;
}();

// The union of a set of rays from each square: what a bishop or a rook sees on an empty board.
template <std::size_t N>
constexpr std::array<Bitboard, 64> ray_union(const std::array<Ray, N>& rays) {
    std::array<Bitboard, 64> table{};
    for (Square square = 0; square < 64; ++square)
        for (const Ray ray : rays) table[square] |= RAYS[ray][square];
    return table;
}

inline constexpr std::array<Bitboard, 64> DIAGONAL_RAYS = ray_union(BISHOP_RAYS);
inline constexpr std::array<Bitboard, 64> ORTHOGONAL_RAYS = ray_union(ROOK_RAYS);

// The squares a slider on square sees along the ray, up to and including the first occupied one.
inline Bitboard ray_attacks(Ray ray, Square square, Bitboard occupied) {
    Bitboard attacks = RAYS[ray][square];
    const Bitboard blockers = attacks & occupied;
    if (blockers) attacks ^= RAYS[ray][RAY_OFFSETS[ray] > 0 ? lsb(blockers) : msb(blockers)];
    return attacks;
}

// For two squares on one rank, file or diagonal: the squares strictly between them, and the whole line
// through both. Both are empty for squares that are not aligned.
struct Lines {
    std::array<std::array<Bitboard, 64>, 64> between{};
    std::array<std::array<Bitboard, 64>, 64> line{};
};

inline constexpr Lines LINES = [] {
    Lines lines{};
    for (Square from = 0; from < 64; ++from)
        for (Ray ray = 0; ray < 8; ++ray) {
            Bitboard seen = 0;
            for (int step = 1; step <= RAY_LENGTHS[ray][from]; ++step) {
                const Square to = along(ray, from, step);
                lines.between[from][to] = seen;
                const Bitboard both_ways = RAYS[ray][from] | RAYS[opposite_ray(ray)][from];
                lines.line[from][to] = both_ways | (Bitboard{1} << from);
                seen |= Bitboard{1} << to;
            }
        }
    return lines;
}();

inline Bitboard between(Square a, Square b) { return LINES.between[a][b]; }
inline Bitboard line_through(Square a, Square b) { return LINES.line[a][b]; }

// ---- Slider lookups --------------------------------------------------------------------------------

// Slider attack sets by multiply-and-shift lookup: for each square the occupancy of the squares that can
// block is multiplied by a number that maps every such occupancy to its own slot of a table.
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
    std::vector<Bitboard> attacks;  // the slots of every square, the rook's and the bishop's

    Bitboard rook_attacks(Square square, Bitboard occupied) const { return rook[square].lookup(occupied); }
    Bitboard bishop_attacks(Square square, Bitboard occupied) const {
        return bishop[square].lookup(occupied);
    }
};

SliderTables build_slider_tables();

// The numbers are found once per process, on first use: the first caller builds the tables while any other
// waits, then all read them without locking. Inline, so that the move loops pay only the test of the guard.
VONDREL_INLINE const SliderTables& slider_tables() {
    static const SliderTables tables = build_slider_tables();
    return tables;
}

}  // namespace vondrel
