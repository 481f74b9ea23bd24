/*
 * Turns moves and squares into UCI text by advancing one pointer through a fixed buffer, so its
 * final position gives the length.
 */
#include "move.hpp"

#include "types.hpp"
#include "utf8.hpp"

namespace vondrel {

namespace {

// Writes the square text of the low eight bits of square at out; returns the end.
char* write_square(char* out, std::uint32_t square) {
    const std::uint32_t low = square % 256;
    *out++ = static_cast<char>(BOARD_FILES[low % 8]);
    const std::uint32_t rank = low / 8 + 1;  // 1..32
    // Low values from 72 up have two-digit ranks: 255 / 8 + 1 = 32 is written as 3, then 2.
    if (rank >= 10) *out++ = static_cast<char>('0' + rank / 10);
    *out++ = static_cast<char>('0' + rank % 10);
    return out;
}

}  // namespace

UciText uci_text(const Move& move) {
    UciText text;
    char* const start = text.bytes_.data();
    char* out = write_square(write_square(start, move.from_square), move.to_square);
    if (move.has_promotion()) {
        text.ascii_ = move.promotion < 0x80;
        out = write_utf8(out, move.promotion);
    }
    text.size_ = static_cast<std::uint8_t>(out - start);
    return text;
}

std::string uci(const Move& move) { return std::string(uci_text(move).view()); }

std::string square_text(std::uint32_t square) {
    // No terminator is needed, because the string is built from the start and end pointers.
    char text[3];
    return std::string(text, write_square(text, square));
}

}  // namespace vondrel
