// The Move value and its UCI text.
#pragma once

#include <cstdint>
#include <string>

namespace vondrel {

// Above every Unicode code point, so that U+0000 stays a valid promotion letter.
inline constexpr char32_t NO_PROMOTION = 0x110000;

struct Move {
    std::uint32_t to_square = 0;
    std::uint32_t from_square = 0;
    char32_t promotion = NO_PROMOTION;

    constexpr bool has_promotion() const { return promotion != NO_PROMOTION; }
    friend constexpr bool operator==(const Move&, const Move&) = default;
};

constexpr Move make_move(std::uint32_t from, std::uint32_t to, char32_t promotion = NO_PROMOTION) {
    return Move{to, from, promotion};
}

// File letter and rank of the low eight bits of a square: 64 gives "a9", 255 "h32", 256 "a1".
std::string square_text(std::uint32_t square);

// From square, to square, then the promotion letter unchanged (UTF-8).
std::string uci(const Move& move);

}  // namespace vondrel
