// The Move value and its UCI text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

// The UCI text where it is made, with no allocation: a square takes at most three bytes ("h32") and a
// promotion letter at most four in UTF-8.
class UciText {
public:
    static constexpr std::size_t CAPACITY = 3 + 3 + 4;

    std::string_view view() const { return {bytes_.data(), size_}; }
    // Whether every byte is ASCII, as it is unless the promotion letter lies beyond U+007F.
    bool is_ascii() const { return ascii_; }

private:
    friend UciText uci_text(const Move& move);
    std::array<char, CAPACITY> bytes_;
    std::uint8_t size_ = 0;
    bool ascii_ = true;
};

// From square, to square, then the promotion letter unchanged (UTF-8). A square is written from its low
// eight bits: file letter, then rank, so 64 gives "a9", 255 "h32" and 256 "a1".
UciText uci_text(const Move& move);
std::string uci(const Move& move);
std::string square_text(std::uint32_t square);  // the text of one square, as the UCI text writes it

}  // namespace vondrel
