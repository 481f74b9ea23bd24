#include "castling_rights.hpp"

#include <algorithm>
#include <bit>

namespace vondrel {
// The bits of the letters of "KQkq" grow in that order, so each letter must give a higher bit than the
// one before it.
std::optional<std::uint8_t> CastlingRights::selection_letters(std::string_view text) {
    unsigned letters = 0;
    unsigned last = 0;
    for (const char c : text) {
        const unsigned bit = bit_of(c);
        if (bit <= last) return std::nullopt;  // not a letter of "KQkq" (0), or out of its order
        letters |= bit;
        last = bit;
    }
    return static_cast<std::uint8_t>(letters);
}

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
