// The eight-line diagram, rank 8 at the top, as seen from White.
#include "board.hpp"

namespace vondrel {
namespace {

// Rank 8 is line 0; every cell is followed by a space or, at the h-file, a newline.
std::size_t cell_offset(Square square) { return (7 - square / 8) * 16 + (square % 8) * 2; }

void write_letters(std::string& text, const Board& board, const std::array<char32_t, 6>& letters,
                   Color color) {
    for (const char32_t letter : letters)
        bitboard_squares(get_pieces(board, letter) & board.color_bitboards[color],
                         [&](Square square) { text[cell_offset(square)] = static_cast<char>(letter); });
}

}  // namespace

std::string board_text(const Board& board) {
    std::string text(127, ' ');
    for (Square square = 0; square < 64; ++square) {
        text[cell_offset(square)] = '.';
        if (square % 8 == 7 && square / 8 != 0) text[cell_offset(square) + 1] = '\n';
    }
    // Later writes win: Black over White, and within a colour the later type of P R N B Q K.
    write_letters(text, board, WHITE_PIECES, WHITE);
    write_letters(text, board, BLACK_PIECES, BLACK);
    return text;
}

}  // namespace vondrel
