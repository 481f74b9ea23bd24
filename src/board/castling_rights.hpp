// The castling rights text of a Board, or its absence.
//
// Nearly every text a game meets is a selection of "KQkq" in that order, each letter at most once. Such a
// text is kept as four bits, so that copying a snapshot copies no string and castling looks at the
// mover's letters only. Every other text, however long or odd, is kept as it is and read letter by letter;
// it is never one of the selections, so that two texts are equal exactly when their records are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "utf8.hpp"

namespace vondrel {

class CastlingRights {
public:
    CastlingRights() = default;
    CastlingRights(std::nullopt_t) {}
    CastlingRights(const char* text) { assign(text); }
    CastlingRights(const std::string& text) { assign(text); }
    explicit CastlingRights(std::string_view text) { assign(text); }
    CastlingRights(const std::optional<std::string>& text) {
        if (text) assign(*text);
    }

    CastlingRights(const CastlingRights& other)
        : state_(other.state_), odd_(other.odd_ ? std::make_unique<std::string>(*other.odd_) : nullptr) {}
    // A record moved from is left absent.
    CastlingRights(CastlingRights&& other) noexcept
        : state_(std::exchange(other.state_, ABSENT)), odd_(std::move(other.odd_)) {}
    CastlingRights& operator=(const CastlingRights& other) {
        if (this != &other) *this = CastlingRights(other);
        return *this;
    }
    CastlingRights& operator=(CastlingRights&& other) noexcept {
        state_ = std::exchange(other.state_, ABSENT);
        odd_ = std::move(other.odd_);
        return *this;
    }

    explicit operator bool() const { return state_ != ABSENT; }
    // Whether the text is a selection of "KQkq" (the empty text included), kept as bits.
    bool is_selection() const { return state_ & SELECTION; }
    bool has_value() const { return state_ != ABSENT; }
    void reset() { *this = CastlingRights(); }

    // The length of the text in bytes; 0 when absent.
    std::size_t size() const;
    // Whether the text holds the ASCII letter; false when absent.
    bool contains(char letter) const {
        if (state_ & ODD) return odd_contains(letter);
        return state_ & bit_of(letter);
    }
    // Removes every occurrence of an ASCII letter; other characters keep their places.
    void erase(char letter) {
        if (state_ & ODD)
            erase_from_odd(letter);
        else
            state_ &= static_cast<std::uint8_t>(~bit_of(letter));
    }

    std::optional<std::string> text() const;
    std::string value_or(const std::string& absent) const { return text().value_or(absent); }

    // Calls visit(code point) for each letter that can be a castling letter of `color` (WHITE or BLACK),
    // in the order of the text: only that colour's letters of a selection of "KQkq", every letter of any
    // other text, which visit must sort out itself.
    template <class Visit>
    void for_each_candidate(unsigned color, Visit&& visit) const {
        if (state_ & ODD) {
            for_each_code_point(*odd_, visit);
            return;
        }
        const unsigned first = 2 * color;  // K, Q for White, k, q for Black
        for (unsigned index = first; index < first + 2; ++index)
            if (state_ & (1u << index)) visit(static_cast<char32_t>(LETTERS[index]));
    }

    friend bool operator==(const CastlingRights& a, const CastlingRights& b) {
        return a.state_ == b.state_ && (!(a.state_ & ODD) || *a.odd_ == *b.odd_);
    }
    friend bool operator==(const CastlingRights& a, const std::optional<std::string>& b) {
        return a.text() == b;
    }
    friend bool operator==(const CastlingRights& a, std::nullopt_t) { return !a; }

private:
    static constexpr char LETTERS[5] = "KQkq";  // bit i of state_ stands for LETTERS[i] in a selection
    // The rest of state_: absent is 0, else one of these flags.
    static constexpr std::uint8_t ABSENT = 0, SELECTION = 0x10, ODD = 0x20;

    // The bit of a letter of "KQkq", 0 for any other character: one load, where a switch over the four
    // letters would compare them in turn.
    static constexpr std::array<std::uint8_t, 128> LETTER_BITS = [] {
        std::array<std::uint8_t, 128> bits{};
        for (unsigned index = 0; index < 4; ++index)
            bits[static_cast<unsigned char>(LETTERS[index])] = static_cast<std::uint8_t>(1u << index);
        return bits;
    }();
    static constexpr unsigned bit_of(char letter) {
        const auto byte = static_cast<unsigned char>(letter);
        return byte < LETTER_BITS.size() ? LETTER_BITS[byte] : 0;
    }

    // The letters of a selection of "KQkq" in that order, each at most once; nullopt for any other text.
    static std::optional<std::uint8_t> selection_letters(std::string_view text);
    void assign(std::string_view text);
    bool odd_contains(char letter) const;
    void erase_from_odd(char letter);

    // One byte, always written and read whole: a copy that follows a store of the record would stall on a
    // wider load of two separately stored bytes.
    std::uint8_t state_ = ABSENT;
    std::unique_ptr<std::string> odd_;  // ODD: the text itself
};

}  // namespace vondrel
