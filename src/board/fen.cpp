// Setting a Board up from its FEN text. The parser is lenient: malformed fields read as definite values,
// and only four things fail (too few fields, a square past h8, a letter that is no piece, a short
// en-passant field).
#include <limits>
#include <vector>

#include "board.hpp"
#include "error.hpp"
#include "utf8.hpp"

namespace vondrel {
namespace {

// Fields are separated by single spaces: two spaces in a row give an empty field, a tab separates nothing.
std::vector<std::string_view> split_fields(std::string_view fen) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t space; (space = fen.find(' ', start)) != std::string_view::npos; start = space + 1)
        fields.push_back(fen.substr(start, space - start));
    fields.push_back(fen.substr(start));
    return fields;
}

// Why a placement put a piece off the board: the first rank whose length is not 8 squares, else the
// ranks past the eighth. While every rank is 8 squares long the cursor stays on the board, so the rank
// named lies at or before the letter that left it. Built only once the parse has failed.
std::string off_board_placement(std::string_view placement) {
    std::size_t rank = 0;
    std::uint64_t squares = 0;
    const auto irregular = [&] {
        return "rank " + std::to_string(8 - rank) + " of the FEN placement has " + std::to_string(squares) +
               " squares";
    };
    for (const char32_t c : code_points(placement)) {
        if (c == U'/') {
            if (rank < 8 && squares != 8) return irregular();
            ++rank;
            squares = 0;
        } else {
            squares += c >= U'0' && c <= U'9' ? c - U'0' : 1;
        }
    }
    if (rank < 8 && squares != 8) return irregular();
    return "the FEN placement has " + std::to_string(rank + 1) + " ranks";
}

// The cursor holds the square just before the next one to fill; it starts one before a8 and wraps
// freely, so only a letter whose square lies past h8 fails.
void place_pieces(Board& board, std::string_view placement) {
    std::uint64_t cursor = 55;
    for (const char32_t c : code_points(placement)) {
        if (c >= U'0' && c <= U'9') {
            cursor += c - U'0';
        } else if (c == U'/') {
            cursor -= 16;
        } else {
            ++cursor;
            set_pieces_or(board, c, at(BOARD_SQUARES, cursor, "BOARD_SQUARES", [&] {
                              return off_board_placement(placement);
                          }));
        }
    }
}

std::optional<std::uint8_t> read_en_passant(std::string_view field) {
    const std::u32string chars = code_points(field);
    const auto too_short = [&] {
        return "the en-passant field \"" + std::string(field) + "\" of the FEN is too short for a square";
    };
    const char32_t file_char = at(chars, 0, "en-passant field", too_short);
    const char32_t rank_char = at(chars, 1, "en-passant field", too_short);
    int file = 0;
    for (std::size_t index = 0; index < BOARD_FILES.size(); ++index)
        if (BOARD_FILES[index] == file_char) file = static_cast<int>(index);
    const int digit = rank_char >= U'0' && rank_char <= U'9' ? static_cast<int>(rank_char - U'0') : 0;
    return static_cast<std::uint8_t>((file + 8 * (digit - 1)) & 0xFF);
}

// An optional "+" and one or more digits below 2^64; anything else reads as 0.
std::uint64_t read_clock(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty()) return 0;
    std::uint64_t value = 0;
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    for (const char c : field) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (limit - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

Board new_board(std::string fen) {
    Board board;
    board.fen = std::move(fen);
    set_board(board);
    return board;
}

void set_board(Board& board) {
    const std::vector<std::string_view> fields = split_fields(board.fen);
    if (fields.size() < 6)
        fail("Invalid starting fen; got " + board.fen + ", with " + std::to_string(fields.size()) + " parts");

    // The Board goes back to its FEN position as a new Board would be: no pieces of a later position
    // may survive, and rights and en passant come only from the text.
    board.pieces = {};
    board.color_bitboards = {};
    board.castling_rights.reset();
    board.en_passant.reset();

    place_pieces(board, fields[0]);
    board.turn = fields[1] == "w";
    if (fields[2] != "-") board.castling_rights = std::string(fields[2]);
    if (fields[3] != "-") board.en_passant = read_en_passant(fields[3]);
    board.half_move_clock = read_clock(fields[4]);
    board.full_move_number = read_clock(fields[5]);
}

}  // namespace vondrel
