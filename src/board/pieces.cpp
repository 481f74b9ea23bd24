// Raw access to the bitboards by piece letter. Nothing here keeps the position consistent.
#include "board.hpp"
#include "error.hpp"
#include "utf8.hpp"

namespace vondrel {
namespace {

// The type index of each ASCII character: a piece letter of either case gives its type, every other
// character NO_PIECE: one load, where a search of the two letter tables compares up to twelve letters.
constexpr std::array<std::uint8_t, 128> ASCII_PIECE_TYPES = [] {
    std::array<std::uint8_t, 128> types{};
    types.fill(NO_PIECE);
    for (unsigned type = 0; type < PIECE_TYPES; ++type) {
        types[WHITE_PIECES[type]] = static_cast<std::uint8_t>(type);
        types[BLACK_PIECES[type]] = static_cast<std::uint8_t>(type);
    }
    return types;
}();

// The type index of a piece letter of either case, or NO_PIECE; every piece letter is ASCII.
unsigned piece_type_index(char32_t letter) {
    return letter < ASCII_PIECE_TYPES.size() ? ASCII_PIECE_TYPES[letter] : NO_PIECE;
}

unsigned checked_piece_type_index(char32_t letter) {
    const unsigned type = piece_type_index(letter);
    if (type == NO_PIECE) fail("Invalid piece type");
    return type;
}

}  // namespace

Bitboard get_pieces(const Board& board, char32_t piece_type) {
    if (piece_type == U'W' || piece_type == U'w') return board.color_bitboards[WHITE];
    if (piece_type == U'A' || piece_type == U'a')
        return board.color_bitboards[WHITE] | board.color_bitboards[BLACK];
    const unsigned type = piece_type_index(piece_type);
    if (type == NO_PIECE) {
        std::string message = "Invalid piece type: ";
        append_utf8(message, piece_type);
        fail(std::move(message));
    }
    return board.pieces[type];
}

void set_pieces_or(Board& board, char32_t piece_type, Bitboard bitboard) {
    const unsigned type = checked_piece_type_index(piece_type);
    board.pieces[type] |= bitboard;
    board.color_bitboards[piece_type >= U'A' && piece_type <= U'Z' ? WHITE : BLACK] |= bitboard;
}

void set_pieces_xor(Board& board, char32_t piece_type, Bitboard bitboard) {
    board.pieces[checked_piece_type_index(piece_type)] ^= bitboard;
}

}  // namespace vondrel
