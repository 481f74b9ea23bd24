#include "castling_rights.hpp"

#include <algorithm>
#include <bit>

namespace vondrel {
// The bits of the letters of "KQkq" grow in that order, so each letter must give a higher bit than the
// one before it, and a selection has four letters at the most. Its letters are read without a branch on
// them: which of them a position keeps is not something a guess can follow.
std::optional<std::uint8_t> CastlingRights::selection_letters(std::string_view text) {
    if (text.size() > 4) return std::nullopt;
    if (text.empty()) return std::uint8_t{0};
    unsigned letters = 0;
    unsigned last = 0;
    bool ordered = true;
    for (std::size_t index = 0; index < 4; ++index) {
        // Past the end the last letter is read again, which changes nothing.
        const unsigned bit = bit_of(text[std::min(index, text.size() - 1)]);
        ordered &= (index >= text.size()) | (bit > last);  // not a letter of "KQkq" (0), or out of its order
        letters |= bit;
        last = bit;
    }
    if (!ordered) return std::nullopt;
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
