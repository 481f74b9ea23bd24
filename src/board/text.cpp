// The eight-line diagram, rank 8 at the top, as seen from White.
#include <cstring>

#include "board.hpp"

namespace vondrel {
namespace {

// Rank 8 is line 0; every cell is followed by a space or, at the h-file, a newline.
constexpr std::size_t cell_offset(Square square) { return (7 - square / 8) * 16 + (square % 8) * 2; }

// The diagram of an empty board, which the letters are written over.
constexpr std::array<char, BOARD_TEXT_SIZE> EMPTY_DIAGRAM = [] {
    std::array<char, BOARD_TEXT_SIZE> text{};
    for (Square square = 0; square < 64; ++square) {
        text[cell_offset(square)] = '.';
        if (cell_offset(square) + 1 < BOARD_TEXT_SIZE)
            text[cell_offset(square) + 1] = square % 8 == 7 ? '\n' : ' ';
    }
    return text;
}();

constexpr std::array<std::uint8_t, 64> CELL_OFFSETS = [] {
    std::array<std::uint8_t, 64> offsets{};
    for (Square square = 0; square < 64; ++square)
        offsets[square] = static_cast<std::uint8_t>(cell_offset(square));
    return offsets;
}();

// The squares of one letter may be written in any order, so they are walked from the lowest up, the
// cheaper walk; only the order of the letters matters.
void write_letters(char* text, const Board& board, const std::array<char32_t, 6>& letters, Color color) {
    for (unsigned type = 0; type < PIECE_TYPES; ++type) {
        const char letter = static_cast<char>(letters[type]);
        bitboard_squares_upwards(board.pieces[type] & board.color_bitboards[color],
                                 [&](Square square) { text[CELL_OFFSETS[square]] = letter; });
    }
}

}  // namespace

void write_board_text(const Board& board, char* text) {
    std::memcpy(text, EMPTY_DIAGRAM.data(), BOARD_TEXT_SIZE);
    // Later writes win: Black over White, and within a colour the later type of P R N B Q K.
    write_letters(text, board, WHITE_PIECES, WHITE);
    write_letters(text, board, BLACK_PIECES, BLACK);
}

std::string board_text(const Board& board) {
    std::string text(BOARD_TEXT_SIZE, ' ');
    write_board_text(board, text.data());
    return text;
}

}  // namespace vondrel
