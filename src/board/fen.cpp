// Setting a Board up from its FEN text. The parser is lenient: malformed fields read as definite values,
// and only four things fail (too few fields, a square past h8, a letter that is no piece, a short
// en-passant field). It reads the text where it lies, allocating nothing but a castling text that is not
// a selection of "KQkq".
#include <algorithm>
#include <cstdint>
#include <limits>

#include "board.hpp"
#include "error.hpp"
#include "utf8.hpp"

namespace vondrel {
namespace {

// ---- The four failures, each worded here alone -------------------------------------------------------

[[noreturn]] void fail_too_few_fields(std::string_view fen, std::size_t fields) {
    std::string message = "Invalid starting fen; got ";
    message += fen;
    message += ", with " + std::to_string(fields) + " parts";
    fail(std::move(message));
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

// A placement letter whose square, the cursor, lies past h8 (or, wrapped, below a1).
[[noreturn]] void fail_square_off_the_board(std::string_view placement, std::uint64_t cursor) {
    fail_index(off_board_placement(placement), "BOARD_SQUARES", cursor);
}

[[noreturn]] void fail_not_a_piece() { fail("Invalid piece type"); }

// An en-passant field other than "-" with fewer than two characters: `length` of them.
[[noreturn]] void fail_short_en_passant(std::string_view field, std::size_t length) {
    fail_index("the en-passant field \"" + std::string(field) + "\" of the FEN is too short for a square",
               "en-passant field", length);
}

// ---- The fields --------------------------------------------------------------------------------------

constexpr std::size_t FIELDS = 6;

// Fields are separated by single spaces: two spaces in a row give an empty field, a tab separates nothing.
// Only the first six are kept; the others are ignored, so they are not even looked for.
struct Fields {
    std::array<std::string_view, FIELDS> text;  // filled only when there are six
    std::size_t count = 0;                      // the number of fields, when below six
};

// The fields of a text whose placement, the first field, ends at `placement_end` (the first space, or the
// end of the text). The later spaces are recorded without a branch on each byte: where they fall differs
// from one text to the next, and a guess that misses costs more than the byte's work.
Fields split_fields(std::string_view fen, std::size_t placement_end) {
    std::array<std::size_t, FIELDS + 1> ends{};  // the slot after the last space found is scratch
    ends[0] = placement_end;
    std::size_t spaces = placement_end < fen.size() ? 1 : 0;
    for (std::size_t i = placement_end + 1; i < fen.size() && spaces < FIELDS; ++i) {
        ends[spaces] = i;
        spaces += fen[i] == ' ';
    }
    Fields fields;
    fields.count = spaces + 1;
    if (fields.count < FIELDS) return fields;
    ends[FIELDS - 1] = spaces == FIELDS ? ends[FIELDS - 1] : fen.size();  // the sixth ends a text too
    std::size_t start = 0;
    for (std::size_t field = 0; field < FIELDS; ++field) {
        fields.text[field] = std::string_view(fen.data() + start, ends[field] - start);
        start = ends[field] + 1;
    }
    return fields;
}

// What a placement byte does: a digit skips its value, "/" goes back 16, a piece letter fills the next
// square, any other byte (the first byte of a character beyond ASCII among them) fills it with no piece.
enum PlacementAction : std::uint8_t { SLASH = 10, NOT_A_PIECE = 11, FIRST_PIECE = 16 };

// Digits map to their value; a piece letter to FIRST_PIECE + 2 * type + colour.
constexpr std::array<std::uint8_t, 256> PLACEMENT_ACTIONS = [] {
    std::array<std::uint8_t, 256> actions{};
    actions.fill(NOT_A_PIECE);
    for (std::uint8_t digit = 0; digit < 10; ++digit) actions['0' + digit] = digit;
    actions['/'] = SLASH;
    for (unsigned type = 0; type < PIECE_TYPES; ++type) {
        actions[WHITE_PIECES[type]] = static_cast<std::uint8_t>(FIRST_PIECE + 2 * type + WHITE);
        actions[BLACK_PIECES[type]] = static_cast<std::uint8_t>(FIRST_PIECE + 2 * type + BLACK);
    }
    return actions;
}();

// The cursor holds the square just before the next one to fill; it starts one before a8 and wraps
// freely, so only a character whose square lies past h8 fails, and the square is checked before the
// character. A character beyond ASCII is never a digit, "/" or a piece letter, so its first byte already
// ends the placement with one failure or the other: its other bytes are never read.
void place_pieces(BoardState& position, std::string_view placement) {
    std::uint64_t cursor = 55;
    for (const char byte : placement) {
        const std::uint8_t action = PLACEMENT_ACTIONS[static_cast<unsigned char>(byte)];
        if (action < SLASH) {
            cursor += action;
        } else if (action == SLASH) {
            cursor -= 16;
        } else {
            ++cursor;
            if (cursor >= BOARD_SQUARES.size()) fail_square_off_the_board(placement, cursor);
            if (action == NOT_A_PIECE) fail_not_a_piece();
            const unsigned piece = action - FIRST_PIECE;
            position.pieces[piece / 2] |= BOARD_SQUARES[cursor];
            position.color_bitboards[piece % 2] |= BOARD_SQUARES[cursor];
        }
    }
}

// The same placement without a branch that depends on the byte, for the texts that place every letter:
// digits, "/" and letters come in an order no guess can follow, so place_pieces() above pays a missed guess
// for many of them. Each byte steps the cursor and ORs its square into a slot: one for each piece letter,
// one never read for a digit or "/", and one for a byte that is no piece. The squares of the filled ones
// are ORed together as well, so that one test at the end finds one past h8.
struct PlacementStep {
    std::int8_t advance;      // added to the cursor: a digit's value, -16 for "/", else 1
    std::int8_t fills;        // all bits (-1) for a byte that fills a square, else 0
    std::uint8_t slot;        // 2 * type + colour for a piece letter, else NOT_PLACED or REFUSED
    std::uint8_t unused = 0;  // four bytes, so that the table is indexed by a scaled byte
};
constexpr std::uint8_t NOT_PLACED = 2 * PIECE_TYPES, REFUSED = NOT_PLACED + 1;

constexpr std::array<PlacementStep, 256> PLACEMENT_STEPS = [] {
    std::array<PlacementStep, 256> steps{};
    for (std::size_t byte = 0; byte < steps.size(); ++byte) {
        const std::uint8_t action = PLACEMENT_ACTIONS[byte];
        if (action < SLASH)
            steps[byte] = {static_cast<std::int8_t>(action), 0, NOT_PLACED};
        else if (action == SLASH)
            steps[byte] = {-16, 0, NOT_PLACED};
        else if (action == NOT_A_PIECE)
            steps[byte] = {1, -1, REFUSED};
        else
            steps[byte] = {1, -1, static_cast<std::uint8_t>(action - FIRST_PIECE)};
    }
    return steps;
}();

// Whether the placement fills only squares on the board, with piece letters; then its pieces are placed.
// Otherwise nothing is, and place_pieces() must read it to fail as it does.
bool place_pieces_unbranched(BoardState& position, std::string_view placement) {
    std::array<Bitboard, REFUSED + 1> slots{};
    std::uint64_t cursor = 55;
    std::uint64_t filled = 0;  // every square filled, ORed: above 63 when one of them is
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
    for (const char byte : placement) {
        const PlacementStep& step = PLACEMENT_STEPS[static_cast<unsigned char>(byte)];
        cursor += static_cast<std::uint64_t>(static_cast<std::int64_t>(step.advance));
        filled |= cursor & static_cast<std::uint64_t>(static_cast<std::int64_t>(step.fills));
        slots[step.slot] |= Bitboard{1} << (cursor & 63);
    }
    if (filled >= BOARD_SQUARES.size() || slots[REFUSED] != 0) return false;
    position.color_bitboards = {};
    for (unsigned type = 0; type < PIECE_TYPES; ++type) {
        position.pieces[type] = slots[2 * type + WHITE] | slots[2 * type + BLACK];
        position.color_bitboards[WHITE] |= slots[2 * type + WHITE];
        position.color_bitboards[BLACK] |= slots[2 * type + BLACK];
    }
    return true;
}

// The first two characters name the square: a file letter (0 for any other character) and a rank digit
// (0 for any other character), wrapped to eight bits.
std::uint8_t read_en_passant(std::string_view field) {
    std::array<char32_t, 2> chars{};
    std::size_t length = 0;
    for_each_code_point(field.substr(0, 8), [&](char32_t c) {
        if (length < chars.size()) chars[length] = c;
        ++length;
    });
    if (length < chars.size()) fail_short_en_passant(field, length);
    const char32_t file_char = chars[0];
    const char32_t rank_char = chars[1];
    const int file = file_char >= U'a' && file_char <= U'h' ? static_cast<int>(file_char - U'a') : 0;
    const int digit = rank_char >= U'0' && rank_char <= U'9' ? static_cast<int>(rank_char - U'0') : 0;
    return static_cast<std::uint8_t>((file + 8 * (digit - 1)) & 0xFF);
}

// An optional "+" and one or more digits below 2^64; anything else reads as 0. A clock of one to four
// digits, as nearly every one is, is read without a branch on its length, which varies from one text to
// the next.
std::uint64_t read_clock(std::string_view field) {
    if (field.size() - 1 < 4 && field.front() != '+') {
        std::uint64_t value = 0;
        bool digits = true;
        for (std::size_t index = 0; index < 4; ++index) {
            const bool inside = index < field.size();
            // Past the end the last character is read again and counts for nothing.
            const auto digit = static_cast<std::uint64_t>(
                static_cast<unsigned char>(field[std::min(index, field.size() - 1)]) - '0');
            digits &= digit <= 9;
            value = inside ? value * 10 + digit : value;
        }
        return digits ? value : 0;
    }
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

// The starting position, parsed once and copied from then on: a new Board of it needs no parse and no
// allocation. Built on first use under the language's thread-safe guard, and read-only afterwards.
const Board& default_board() {
    static const Board board = [] {
        Board parsed;
        parsed.position() = parse_position(DEFAULT_FEN);
        return parsed;
    }();
    return board;
}

}  // namespace

BoardState parse_position(std::string_view fen) {
    const std::size_t placement_end = std::min(fen.find(' '), fen.size());
    const Fields fields = split_fields(fen, placement_end);
    if (fields.count < FIELDS) fail_too_few_fields(fen, fields.count);
    BoardState position;  // as on a new Board: no pieces, no rights, no en-passant target
    if (!place_pieces_unbranched(position, fields.text[0])) [[unlikely]]
        place_pieces(position, fields.text[0]);
    position.turn = fields.text[1] == "w";
    if (fields.text[2] != "-") position.castling_rights = CastlingRights(fields.text[2]);
    if (fields.text[3] != "-") position.en_passant = read_en_passant(fields.text[3]);
    position.half_move_clock = read_clock(fields.text[4]);
    position.full_move_number = read_clock(fields.text[5]);
    return position;
}

Board new_board(std::string_view fen, char* text_storage) {
    if (is_default_fen(fen)) return default_board();
    // Built where the caller keeps it, with no record of its own to move from; the position is read
    // first (a braced list runs in order), so that a text that fails is never copied.
    return Board{
        parse_position(fen), text_storage ? FenText::placed(fen, text_storage) : FenText(fen), {}, {}};
}

// Parsed aside and assigned whole, so that running out of memory on the way leaves the Board as it was.
void set_board(Board& board) {
    board.position() = is_default_fen(board.fen) ? default_board().position() : parse_position(board.fen);
}

}  // namespace vondrel
