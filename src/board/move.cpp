#include "move.hpp"

#include "types.hpp"
#include "utf8.hpp"

namespace vondrel {

std::string square_text(std::uint32_t square) {
    const std::uint32_t low = square % 256;
    std::string text;
    append_utf8(text, BOARD_FILES[low % 8]);
    text += std::to_string(low / 8 + 1);
    return text;
}

std::string uci(const Move& move) {
    std::string text = square_text(move.from_square) + square_text(move.to_square);
    if (move.has_promotion()) append_utf8(text, move.promotion);
    return text;
}

}  // namespace vondrel
