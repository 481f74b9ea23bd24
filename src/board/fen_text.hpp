// The FEN text a Board was made from, which never changes once the Board exists.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace vondrel {

inline constexpr std::string_view DEFAULT_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The default position's text is the program's own constant and is not copied, so that a Board of the
// starting position owns no memory of its own; any other text is one allocation of exactly its size.
class FenText {
public:
    FenText() = default;  // DEFAULT_FEN
    explicit FenText(std::string_view text) {
        if (text == DEFAULT_FEN) return;
        owned_ = std::make_unique_for_overwrite<char[]>(text.size());
        if (!text.empty()) std::memcpy(owned_.get(), text.data(), text.size());
        size_ = text.size();
    }
    FenText(const FenText& other) : FenText(other.view()) {}
    FenText& operator=(const FenText& other) {
        if (this != &other) *this = FenText(other);
        return *this;
    }
    // A text moved from reads as DEFAULT_FEN.
    FenText(FenText&& other) noexcept = default;
    FenText& operator=(FenText&& other) noexcept = default;

    std::string_view view() const { return owned_ ? std::string_view(owned_.get(), size_) : DEFAULT_FEN; }
    operator std::string_view() const { return view(); }

    friend bool operator==(const FenText& a, const FenText& b) { return a.view() == b.view(); }
    friend bool operator==(const FenText& a, std::string_view b) { return a.view() == b; }

private:
    std::unique_ptr<char[]> owned_;  // nullptr: DEFAULT_FEN
    std::size_t size_ = 0;
};

}  // namespace vondrel
