// The knight and king target sets of each square.
#include "board.hpp"
#include "error.hpp"

namespace vondrel {

Bitboard get_attack_masks(std::uint8_t square, const std::array<std::int8_t, 8>& directions, std::int8_t limit) {
    Bitboard mask = 0;
    for (const std::int8_t direction : directions) {
        // Eight-bit wrapping: a step below a1 lands above 63 and is skipped.
        const auto target = static_cast<std::uint8_t>(square + direction);
        if (target > 63) continue;
        // A jump that wraps round the a- or h-file changes the file by 6 or 7.
        if (king_distance(square, target) < limit) mask |= BOARD_SQUARES[target];
    }
    return mask;
}

std::array<Bitboard, 64> build_attack_table(const std::array<std::int8_t, 8>& directions, std::int8_t limit) {
    std::array<Bitboard, 64> table{};
    for (std::uint8_t square = 0; square < 64; ++square) table[square] = get_attack_masks(square, directions, limit);
    return table;
}

}  // namespace vondrel
