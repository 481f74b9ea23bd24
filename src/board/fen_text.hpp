// The FEN text a Board was made from, which never changes once the Board exists.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace vondrel {

inline constexpr std::string_view DEFAULT_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Whether a text is the default position's. Most often it is the constant itself (Board() and a Board of
// the starting position hand it on), which is known without comparing its bytes.
inline bool is_default_fen(std::string_view text) {
    return (text.data() == DEFAULT_FEN.data() && text.size() == DEFAULT_FEN.size()) || text == DEFAULT_FEN;
}

// The default position's text is the program's own constant and is not copied, so that a Board of the
// starting position owns no memory of its own. Any other text is copied, either into one allocation of
// exactly its size, or into memory that the holder of the record gives with it (a Python Board keeps its
// text in its own allocation, right after the record, so that making one allocates once).
class FenText {
public:
    FenText() = default;  // DEFAULT_FEN
    explicit FenText(std::string_view text) {
        if (is_default_fen(text)) return;
        char* owned = new char[text.size()];
        copy(text, owned);
        size_ |= OWNED;
    }
    // The bytes of storage that placed(text, ...) needs.
    static std::size_t room_for(std::string_view text) { return is_default_fen(text) ? 0 : text.size(); }
    // The text copied into storage, which has room_for(text) bytes and must outlive the record and every
    // record moved from it; a copy of the record owns a copy of the text.
    static FenText placed(std::string_view text, char* storage) {
        FenText placed_text;
        if (!is_default_fen(text)) placed_text.copy(text, storage);
        return placed_text;
    }

    FenText(const FenText& other) : FenText(other.view()) {}
    FenText& operator=(const FenText& other) {
        if (this != &other) *this = FenText(other);
        return *this;
    }
    // A text moved from reads as DEFAULT_FEN.
    FenText(FenText&& other) noexcept
        : text_(std::exchange(other.text_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    FenText& operator=(FenText&& other) noexcept {
        if (this != &other) {
            release();
            text_ = std::exchange(other.text_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~FenText() { release(); }

    std::string_view view() const { return text_ ? std::string_view(text_, size_ & ~OWNED) : DEFAULT_FEN; }
    operator std::string_view() const { return view(); }

    friend bool operator==(const FenText& a, const FenText& b) { return a.view() == b.view(); }
    friend bool operator==(const FenText& a, std::string_view b) { return a.view() == b; }

private:
    // The top bit of size_ marks a text this record allocated. No text is that long: a Python text, the
    // longest a Board is made from, has fewer bytes than half the address space.
    static constexpr std::size_t OWNED = ~(~std::size_t{0} >> 1);

    void copy(std::string_view text, char* storage) {
        if (!text.empty()) std::memcpy(storage, text.data(), text.size());
        text_ = storage;
        size_ = text.size();
    }
    void release() {
        if (size_ & OWNED) delete[] text_;
    }

    const char* text_ = nullptr;  // nullptr: DEFAULT_FEN
    std::size_t size_ = 0;        // with OWNED when text_ was allocated here
};

}  // namespace vondrel
