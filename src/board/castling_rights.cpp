#include "castling_rights.hpp"

#include <algorithm>
#include <bit>

namespace vondrel {
namespace {

// The letters of a selection of "KQkq" in that order, each at most once; nullopt for any other text.
std::optional<std::uint8_t> selection_letters(std::string_view text) {
    constexpr std::string_view order = "KQkq";
    std::uint8_t letters = 0;
    std::size_t next = 0;  // the letters before this place in `order` can no longer come
    for (const char c : text) {
        const std::size_t place = order.find(c, next);
        if (place == std::string_view::npos) return std::nullopt;
        letters |= static_cast<std::uint8_t>(1u << place);
        next = place + 1;
    }
    return letters;
}

}  // namespace

void CastlingRights::assign(std::string_view text) {
    if (const std::optional<std::uint8_t> letters = selection_letters(text)) {
        state_ = static_cast<std::uint8_t>(SELECTION | *letters);
        odd_.reset();
    } else {
        state_ = ODD;
        odd_ = std::make_unique<std::string>(text);
    }
}

std::size_t CastlingRights::size() const {
    if (state_ & ODD) return odd_->size();
    return static_cast<std::size_t>(std::popcount(static_cast<std::uint8_t>(state_ & 0x0F)));
}

bool CastlingRights::odd_contains(char letter) const { return odd_->find(letter) != std::string::npos; }

void CastlingRights::erase_from_odd(char letter) {
    std::erase(*odd_, letter);
    // What is left may be a selection, which must be kept as one.
    if (selection_letters(*odd_)) assign(std::string(*odd_));
}

std::optional<std::string> CastlingRights::text() const {
    if (state_ == ABSENT) return std::nullopt;
    if (state_ & ODD) return *odd_;
    std::string text;
    for (int index = 0; index < 4; ++index)
        if (state_ & (1u << index)) text += LETTERS[index];
    return text;
}

}  // namespace vondrel
