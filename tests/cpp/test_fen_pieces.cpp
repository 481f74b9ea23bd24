// The FEN parser and the raw bitboard access of the core: every field rule, the lenient readings, the
// four failures with their texts, set_board going back to the FEN position, and the piece-letter table.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "board.hpp"
#include "describe.hpp"
#include "error.hpp"
#include "utf8.hpp"

namespace vondrel {
namespace {

constexpr Bitboard bits(std::initializer_list<int> squares) {
    Bitboard bitboard = 0;
    for (const int square : squares) bitboard |= Bitboard{1} << square;
    return bitboard;
}

// The message of the BoardError that action throws; a test failure when it throws nothing.
template <class Action>
std::string error_of(Action&& action) {
    try {
        action();
    } catch (const BoardError& error) {
        return error.message();
    }
    ADD_FAILURE() << "no BoardError was thrown";
    return {};
}

// The starting position, written out square by square.
constexpr std::array<Bitboard, 6> START_PIECES{
    bits({8, 9, 10, 11, 12, 13, 14, 15, 48, 49, 50, 51, 52, 53, 54, 55}),  // P
    bits({0, 7, 56, 63}),                                                  // R
    bits({1, 6, 57, 62}),                                                  // N
    bits({2, 5, 58, 61}),                                                  // B
    bits({3, 59}),                                                         // Q
    bits({4, 60}),                                                         // K
};
constexpr Bitboard START_WHITE = 0x000000000000FFFFULL;
constexpr Bitboard START_BLACK = 0xFFFF000000000000ULL;

TEST(FenSetup, DefaultTextGivesTheStartingPosition) {
    const Board board = new_board(std::string(DEFAULT_FEN));
    EXPECT_EQ(board.fen, DEFAULT_FEN);
    EXPECT_EQ(board.pieces, START_PIECES);
    EXPECT_EQ(board.color_bitboards[WHITE], START_WHITE);
    EXPECT_EQ(board.color_bitboards[BLACK], START_BLACK);
    EXPECT_TRUE(board.turn);
    EXPECT_EQ(board.castling_rights, std::optional<std::string>("KQkq"));
    EXPECT_EQ(board.en_passant, std::nullopt);
    EXPECT_EQ(board.half_move_clock, 0u);
    EXPECT_EQ(board.full_move_number, 1u);
    EXPECT_TRUE(board.move_stack.empty());
    EXPECT_TRUE(board.state_stack.empty());
}

// ---- Piece placement ---------------------------------------------------------------------------------

struct PlacementCase {
    const char* name;
    const char* placement;
    std::array<Bitboard, 6> pieces;
    Bitboard white;
    Bitboard black;
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, FillsTheBitboardsByCursor) {
    const PlacementCase& c = GetParam();
    const Board board = new_board(std::string(c.placement) + " w - - 0 1");
    EXPECT_EQ(board.pieces, c.pieces);
    EXPECT_EQ(board.color_bitboards[WHITE], c.white);
    EXPECT_EQ(board.color_bitboards[BLACK], c.black);
}

INSTANTIATE_TEST_SUITE_P(
    FenSetup, Placement,
    testing::Values(
        PlacementCase{"EmptyBoard", "8/8/8/8/8/8/8/8", {}, 0, 0},
        PlacementCase{"Corners",
                      "k6r/8/8/8/8/8/8/R6K",
                      {0, bits({0, 63}), 0, 0, 0, bits({7, 56})},
                      bits({0, 7}),
                      bits({56, 63})},
        // Nothing checks pawn ranks: pawns on the first and last rank are stored as given.
        PlacementCase{"PawnsOnBackRanks",
                      "pppppppp/8/8/8/8/8/8/PPPPPPPP",
                      {0xFF000000000000FFULL, 0, 0, 0, 0, 0},
                      0xFFULL,
                      0xFF00000000000000ULL},
        // A rank written as 9 shifts every later square up by one: the letter of the last rank lands on b1.
        PlacementCase{"RankOfNine", "9/8/8/8/8/8/8/K7", {0, 0, 0, 0, 0, bits({1})}, bits({1}), 0},
        // A rank written as 0 shifts the later ranks down by eight: the letter of rank 2 lands on a1.
        PlacementCase{"RankOfZero", "0/8/8/8/8/8/N7/8", {0, 0, bits({0}), 0, 0, 0}, bits({0}), 0},
        // A short rank shifts later pieces down; the cursor wraps below a1 and comes back onto it.
        PlacementCase{"ShortRankWrapsBackOntoA1",
                      "k/8/8/8/8/8/8/7K",
                      {0, 0, 0, 0, 0, bits({0, 56})},
                      bits({0}),
                      bits({56})},
        // "/" then 9 and 6 bring the cursor back to a8, so K and q share that square: bits are ORed.
        PlacementCase{
            "TwoPiecesOnOneSquare", "K/96q", {0, 0, 0, 0, bits({56}), bits({56})}, bits({56}), bits({56})},
        PlacementCase{"EveryBlackLetter",
                      "prnbqk2/8/8/8/8/8/8/8",
                      {bits({56}), bits({57}), bits({58}), bits({59}), bits({60}), bits({61})},
                      0,
                      bits({56, 57, 58, 59, 60, 61})},
        PlacementCase{"EveryWhiteLetter",
                      "8/8/8/8/8/8/8/2PRNBQK",
                      {bits({2}), bits({3}), bits({4}), bits({5}), bits({6}), bits({7})},
                      bits({2, 3, 4, 5, 6, 7}),
                      0}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// ---- The other five fields ---------------------------------------------------------------------------

struct FieldsCase {
    const char* name;
    const char* fen;
    bool turn;
    std::optional<std::string> castling_rights;
    std::optional<std::uint8_t> en_passant;
    std::uint64_t half_move_clock;
    std::uint64_t full_move_number;
};

class Fields : public testing::TestWithParam<FieldsCase> {};

TEST_P(Fields, ReadLeniently) {
    const FieldsCase& c = GetParam();
    const Board board = new_board(c.fen);
    EXPECT_EQ(board.fen, c.fen);
    EXPECT_EQ(board.turn, c.turn);
    EXPECT_EQ(board.castling_rights, c.castling_rights);
    EXPECT_EQ(board.en_passant, c.en_passant);
    EXPECT_EQ(board.half_move_clock, c.half_move_clock);
    EXPECT_EQ(board.full_move_number, c.full_move_number);
}

constexpr std::uint64_t U64_MAX = 18446744073709551615ULL;
using std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    FenSetup, Fields,
    testing::Values(
        // Side to move: only the exact text w is White.
        FieldsCase{"SideW", "8/8/8/8/8/8/8/8 w - - 0 1", true, nullopt, nullopt, 0, 1},
        FieldsCase{"SideB", "8/8/8/8/8/8/8/8 b - - 0 1", false, nullopt, nullopt, 0, 1},
        FieldsCase{"SideUpperW", "8/8/8/8/8/8/8/8 W - - 0 1", false, nullopt, nullopt, 0, 1},
        FieldsCase{"SideEmpty", "8/8/8/8/8/8/8/8  - - 0 1", false, nullopt, nullopt, 0, 1},
        FieldsCase{"SideWw", "8/8/8/8/8/8/8/8 ww - - 0 1", false, nullopt, nullopt, 0, 1},
        // Castling: stored as written; "-" stores nothing; the empty field is an empty text.
        FieldsCase{"CastlingKq", "8/8/8/8/8/8/8/8 w kq - 0 1", true, "kq", nullopt, 0, 1},
        FieldsCase{"CastlingAnyLetters", "8/8/8/8/8/8/8/8 w Xy - 0 1", true, "Xy", nullopt, 0, 1},
        FieldsCase{"CastlingRepeated", "8/8/8/8/8/8/8/8 w KKq- - 0 1", true, "KKq-", nullopt, 0, 1},
        FieldsCase{"CastlingEmpty", "8/8/8/8/8/8/8/8 w  - 0 1", true, "", nullopt, 0, 1},
        FieldsCase{"CastlingDoubleDash", "8/8/8/8/8/8/8/8 w -- - 0 1", true, "--", nullopt, 0, 1},
        // En passant: file from the first character, rank digit from the second, wrapped into 8 bits.
        FieldsCase{"EnPassantE3", "8/8/8/8/8/8/8/8 w - e3 0 1", true, nullopt, 20, 0, 1},
        FieldsCase{"EnPassantD6", "8/8/8/8/8/8/8/8 b - d6 0 1", false, nullopt, 43, 0, 1},
        FieldsCase{"EnPassantA1", "8/8/8/8/8/8/8/8 w - a1 0 1", true, nullopt, 0, 0, 1},
        FieldsCase{"EnPassantH8", "8/8/8/8/8/8/8/8 w - h8 0 1", true, nullopt, 63, 0, 1},
        FieldsCase{"EnPassantUnknownFile", "8/8/8/8/8/8/8/8 w - z3 0 1", true, nullopt, 16, 0, 1},
        FieldsCase{"EnPassantUpperFile", "8/8/8/8/8/8/8/8 w - E3 0 1", true, nullopt, 16, 0, 1},
        FieldsCase{"EnPassantRankZero", "8/8/8/8/8/8/8/8 w - e0 0 1", true, nullopt, 252, 0, 1},
        FieldsCase{"EnPassantRankNine", "8/8/8/8/8/8/8/8 w - e9 0 1", true, nullopt, 68, 0, 1},
        FieldsCase{"EnPassantH0", "8/8/8/8/8/8/8/8 w - h0 0 1", true, nullopt, 255, 0, 1},
        FieldsCase{"EnPassantNonDigitRank", "8/8/8/8/8/8/8/8 w - ex 0 1", true, nullopt, 252, 0, 1},
        FieldsCase{"EnPassantTrailingIgnored", "8/8/8/8/8/8/8/8 w - e3x 0 1", true, nullopt, 20, 0, 1},
        // Characters are code points, not bytes: a two-byte letter is one character of the field.
        FieldsCase{"EnPassantMultiByteFile",
                   "8/8/8/8/8/8/8/8 w - \xC3\xA9"
                   "3 0 1",
                   true, nullopt, 16, 0, 1},
        FieldsCase{"EnPassantMultiByteRank", "8/8/8/8/8/8/8/8 w - e\xC3\xA9 0 1", true, nullopt, 252, 0, 1},
        // Clocks: an optional "+", then digits with a value below 2^64; anything else reads as 0.
        FieldsCase{"ClockPlus", "8/8/8/8/8/8/8/8 w - - +5 +6", true, nullopt, nullopt, 5, 6},
        FieldsCase{"ClockLeadingZeros", "8/8/8/8/8/8/8/8 w - - 007 0000000000000000000000042", true, nullopt,
                   nullopt, 7, 42},
        FieldsCase{"ClockMinusZero", "8/8/8/8/8/8/8/8 w - - -0 -3", true, nullopt, nullopt, 0, 0},
        FieldsCase{"ClockLetters", "8/8/8/8/8/8/8/8 w - - x 5x", true, nullopt, nullopt, 0, 0},
        FieldsCase{"ClockSignAlone", "8/8/8/8/8/8/8/8 w - - + ++5", true, nullopt, nullopt, 0, 0},
        FieldsCase{"ClockHex", "8/8/8/8/8/8/8/8 w - - 0x10 1e3", true, nullopt, nullopt, 0, 0},
        FieldsCase{"ClockLargest", "8/8/8/8/8/8/8/8 w - - 18446744073709551615 +18446744073709551615", true,
                   nullopt, nullopt, U64_MAX, U64_MAX},
        FieldsCase{"ClockTooLarge", "8/8/8/8/8/8/8/8 w - - 18446744073709551616 99999999999999999999", true,
                   nullopt, nullopt, 0, 0},
        FieldsCase{"ClockFullWidthDigit", "8/8/8/8/8/8/8/8 w - - \xEF\xBC\x91 2", true, nullopt, nullopt, 0,
                   2},
        // Field splitting: two spaces make an empty field; a trailing space an empty last field; extra
        // fields are ignored.
        FieldsCase{"TwoSpacesBeforeClock", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -  0 1", true,
                   "KQkq", nullopt, 0, 0},
        FieldsCase{"TrailingSpace", "8/8/8/8/8/8/8/8 w - - 3 ", true, nullopt, nullopt, 3, 0},
        FieldsCase{"ExtraFieldsIgnored", "8/8/8/8/8/8/8/8 b q c6 4 9 extra fields here", false, "q", 42, 4,
                   9}),
    [](const testing::TestParamInfo<FieldsCase>& info) { return std::string(info.param.name); });

// ---- The four failures -------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    std::string fen;
    std::string message;
};

class Failure : public testing::TestWithParam<FailureCase> {};

TEST_P(Failure, ThrowsWithItsText) {
    const FailureCase& c = GetParam();
    EXPECT_EQ(error_of([&] { new_board(c.fen); }), c.message);
}

const std::string START_WITH_TABS = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\tw\tKQkq\t-\t0\t1";

INSTANTIATE_TEST_SUITE_P(
    FenSetup, Failure,
    testing::Values(
        FailureCase{"FourFields", "8/8/8/8/8/8/8/8 w - -",
                    "Invalid starting fen; got 8/8/8/8/8/8/8/8 w - -, with 4 parts"},
        FailureCase{"FiveFields", "8/8/8/8/8/8/8/8 w - - 0",
                    "Invalid starting fen; got 8/8/8/8/8/8/8/8 w - - 0, with 5 parts"},
        FailureCase{"EmptyText", "", "Invalid starting fen; got , with 1 parts"},
        FailureCase{"TabsSeparateNothing", START_WITH_TABS,
                    "Invalid starting fen; got " + START_WITH_TABS + ", with 1 parts"},
        // The field count is checked before the placement is read.
        FailureCase{"FieldCountBeforePlacement", "xyz w", "Invalid starting fen; got xyz w, with 2 parts"},
        FailureCase{"RookOnH8WrittenAsX", "rnbqkbnx/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                    "Invalid piece type"},
        FailureCase{"MultiByteLetter", "8/8/8/8/8/8/8/7\xC3\xA9 w - - 0 1", "Invalid piece type"},
        FailureCase{"UpperCaseDigitLookalike", "8/8/8/8/8/8/8/\xEF\xBC\x98 w - - 0 1", "Invalid piece type"},
        // The ninth letter of a rank lies past h8 and fails before it is looked at. The text names the
        // first rank whose length is not 8, or the ranks past the eighth.
        FailureCase{"NinthLetterOnRankEight", "RNBQKBNRx/8/8/8/8/8/8/8 w - - 0 1",
                    "rank 8 of the FEN placement has 9 squares (index out of range: BOARD_SQUARES[64])"},
        FailureCase{"LongRankSeven", "8/8ppppppppp/8/8/8/8/8/8 w - - 0 1",
                    "rank 7 of the FEN placement has 17 squares (index out of range: BOARD_SQUARES[64])"},
        // A rank of 0 shifts the last rank below a1; the cursor wraps and the first letter fails there.
        FailureCase{"LetterBelowA1", "0/8/8/8/8/8/8/K7 w - - 0 1",
                    "rank 8 of the FEN placement has 0 squares (index out of range: "
                    "BOARD_SQUARES[18446744073709551608])"},
        FailureCase{"ShortRankSevenRunsPastA1", "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                    "rank 7 of the FEN placement has 7 squares (index out of range: "
                    "BOARD_SQUARES[18446744073709551615])"},
        FailureCase{
            "NinthRank", "8/8/8/8/8/8/8/8/K w - - 0 1",
            "the FEN placement has 9 ranks (index out of range: BOARD_SQUARES[18446744073709551608])"},
        FailureCase{"OneCharacterEnPassant", "8/8/8/8/8/8/8/8 w - e 0 1",
                    "the en-passant field \"e\" of the FEN is too short for a square (index out of range: "
                    "en-passant field[1])"},
        FailureCase{"OneMultiByteEnPassant", "8/8/8/8/8/8/8/8 w - \xC3\xA9 0 1",
                    "the en-passant field \"\xC3\xA9\" of the FEN is too short for a square (index out of "
                    "range: en-passant field[1])"},
        FailureCase{"EmptyEnPassant", "8/8/8/8/8/8/8/8 w -  0 1",
                    "the en-passant field \"\" of the FEN is too short for a square (index out of range: "
                    "en-passant field[0])"},
        // Placement is read before the en-passant field.
        FailureCase{"PlacementBeforeEnPassant", "x7/8/8/8/8/8/8/8 w - e 0 1", "Invalid piece type"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(BoardErrorValue, MessageEqualsWhatAndNamesItsSource) {
    try {
        new_board("8/8/8/8/8/8/8/7x w - - 0 1");
        FAIL() << "no BoardError was thrown";
    } catch (const BoardError& error) {
        EXPECT_EQ(error.message(), "Invalid piece type");
        EXPECT_STREQ(error.what(), "Invalid piece type");
        // The diagnostic names the place that raised the failure, inside the core.
        EXPECT_NE(std::string(error.where().file_name()).find("src/board/"), std::string::npos)
            << error.where().file_name();
        EXPECT_GT(error.where().line(), 0u);
    }
}

// The diagnostic's path starts at the source tree's last src folder, whatever the build machine's path
// and its separators.
struct SourcePathCase {
    const char* name;
    const char* path;
    const char* shown;
};
class SourcePath : public testing::TestWithParam<SourcePathCase> {};

TEST_P(SourcePath, StartsAtTheLastSrcFolderWithSlashes) {
    EXPECT_EQ(source_path(GetParam().path), GetParam().shown) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SourcePath,
    testing::Values(
        SourcePathCase{"Relative", "src/board/fen.cpp", "src/board/fen.cpp"},
        SourcePathCase{"Absolute", "/home/u/vondrel/src/board/fen.cpp", "src/board/fen.cpp"},
        SourcePathCase{"SrcTwice", "/home/u/src/vondrel/src/binding.cpp", "src/binding.cpp"},
        SourcePathCase{"Windows", "C:\\Users\\u\\vondrel\\src\\board\\fen.cpp", "src/board/fen.cpp"},
        SourcePathCase{"MixedSeparators", "D:/a/vondrel\\src\\board/fen.cpp", "src/board/fen.cpp"},
        // Only a folder named src counts, not one whose name ends or starts so.
        SourcePathCase{"NoSrcFolder", "/tmp/mysrc/srcs/fen.cpp", "fen.cpp"},
        SourcePathCase{"WindowsNoSrcFolder", "C:\\build\\fen.cpp", "fen.cpp"},
        SourcePathCase{"FileNameAlone", "fen.cpp", "fen.cpp"}),
    [](const testing::TestParamInfo<SourcePathCase>& info) { return std::string(info.param.name); });

// ---- set_board: back to the FEN position -------------------------------------------------------------

TEST(SetBoard, OnAnUnchangedBoardChangesNothing) {
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "K/96q b Xy h0 +18446744073709551615 7", "8/8/8/8/8/8/8/8 w - - 0 1"}) {
        Board board = new_board(fen);
        const Board before = board;
        set_board(board);
        SCOPED_TRACE(fen);
        EXPECT_EQ(board, before);
    }
}

TEST(SetBoard, ClearsRawEditsAndResetsEveryField) {
    Board board = new_board("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 9");
    const Board fresh = board;
    set_pieces_or(board, U'q', bits({27, 36}));
    set_pieces_xor(board, U'R', bits({0}));
    board.castling_rights = "q";
    board.en_passant = 200;
    board.turn = false;
    board.half_move_clock = 77;
    board.full_move_number = 88;
    set_board(board);
    EXPECT_EQ(board, fresh);
}

// A "-" field on a Board that has rights or a target makes them absent again, as on a new Board.
TEST(SetBoard, DashFieldsLeaveRightsAndTargetAbsent) {
    Board board = new_board("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    board.castling_rights = "KQ";
    board.en_passant = 20;
    set_board(board);
    EXPECT_EQ(board.castling_rights, std::nullopt);
    EXPECT_EQ(board.en_passant, std::nullopt);
}

TEST(SetBoard, AfterAMoveGivesTheFenPositionAndKeepsTheHistory) {
    Board board = new_board(std::string(DEFAULT_FEN));
    const Board fresh = board;
    apply_move(board, make_move(12, 28));  // e2e4
    ASSERT_EQ(board.en_passant, std::optional<std::uint8_t>(20));
    set_board(board);
    EXPECT_EQ(board.pieces, fresh.pieces);
    EXPECT_EQ(board.color_bitboards, fresh.color_bitboards);
    EXPECT_TRUE(board.turn);
    EXPECT_EQ(board.castling_rights, std::optional<std::string>("KQkq"));
    EXPECT_EQ(board.en_passant, std::nullopt);
    EXPECT_EQ(board.half_move_clock, 0u);
    EXPECT_EQ(board.full_move_number, 1u);
    ASSERT_EQ(board.move_stack.size(), 1u);
    EXPECT_EQ(board.state_stack.size(), 1u);
    EXPECT_EQ(board.move_stack[0].from_square, 12u);
    EXPECT_EQ(board.move_stack[0].to_square, 28u);
    EXPECT_EQ(board.fen, DEFAULT_FEN);
}

// ---- The parser against a plain reading of the rules ----------------------------------------------------

// The position the rules give a text, read the plain way: every field split off, each one decoded to code
// points, the placement letter by letter through set_pieces_or. The parser reads bytes where they lie, by
// table, and takes the starting position from a ready copy; both must give what this gives.
using Reading = std::variant<BoardState, std::string>;  // the position, or the failure's text

Reading plain_reading(const std::string& fen) {
    try {
        std::vector<std::string> fields{""};
        for (const char c : fen) {
            if (c == ' ')
                fields.emplace_back();
            else
                fields.back() += c;
        }
        if (fields.size() < 6)
            fail("Invalid starting fen; got " + fen + ", with " + std::to_string(fields.size()) + " parts");
        Board board;
        std::uint64_t cursor = 55;
        for (const char32_t c : code_points(fields[0])) {
            if (c >= U'0' && c <= U'9') {
                cursor += c - U'0';
            } else if (c == U'/') {
                cursor -= 16;
            } else {
                ++cursor;
                set_pieces_or(board, c, at(BOARD_SQUARES, cursor, "BOARD_SQUARES", ""));
            }
        }
        board.turn = fields[1] == "w";
        if (fields[2] != "-") board.castling_rights = fields[2];
        if (fields[3] != "-") {
            const std::u32string chars = code_points(fields[3]);
            const char32_t file_char = at(chars, 0, "en-passant field", "");
            const char32_t rank_char = at(chars, 1, "en-passant field", "");
            int file = 0;
            for (std::size_t index = 0; index < BOARD_FILES.size(); ++index)
                if (BOARD_FILES[index] == file_char) file = static_cast<int>(index);
            const int digit = rank_char >= U'0' && rank_char <= U'9' ? static_cast<int>(rank_char - U'0') : 0;
            board.en_passant = static_cast<std::uint8_t>((file + 8 * (digit - 1)) & 0xFF);
        }
        const auto clock = [](std::string field) -> std::uint64_t {
            if (!field.empty() && field[0] == '+') field.erase(0, 1);
            if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) return 0;
            if (field.size() > 20 || (field.size() == 20 && field > "18446744073709551615")) {
                // Leading zeros keep a long text in range.
                const std::size_t first = field.find_first_not_of('0');
                if (first == std::string::npos) return 0;
                field.erase(0, first);
                if (field.size() > 20 || (field.size() == 20 && field > "18446744073709551615")) return 0;
            }
            return std::stoull(field);
        };
        board.half_move_clock = clock(fields[4]);
        board.full_move_number = clock(fields[5]);
        return board.position();
    } catch (const BoardError& error) {
        return error.message();
    }
}

// An index failure is compared by its lookup alone: the plain reading does not word what is wrong, which
// the failure tables above check.
Reading lookup_only(Reading reading) {
    if (auto* message = std::get_if<std::string>(&reading)) {
        const std::size_t lookup = message->find("(index out of range: ");
        if (lookup != std::string::npos) message->erase(0, lookup);
    }
    return reading;
}

Reading parsed(const std::string& fen) {
    try {
        return parse_position(fen);
    } catch (const BoardError& error) {
        return error.message();
    }
}

// A placement as a game leaves it: eight ranks of letters and runs of empty squares, now and then a rank
// a square short or long, or a letter that is no piece.
std::string game_placement(std::mt19937_64& random) {
    static constexpr std::string_view letters = "PRNBQKprnbqk";
    std::string placement;
    for (int rank = 0; rank < 8; ++rank) {
        if (rank > 0) placement += '/';
        int squares = random() % 16 == 0 ? 7 + static_cast<int>(random() % 3) : 8;
        while (squares > 0) {
            if (random() % 2 == 0) {
                const int empty = 1 + static_cast<int>(random() % static_cast<unsigned>(squares));
                placement += static_cast<char>('0' + empty);
                squares -= empty;
            } else {
                placement += random() % 200 == 0 ? 'x' : letters[random() % letters.size()];
                --squares;
            }
        }
    }
    return placement;
}

// Up to five letters of "KQkq" and one other, mostly in the order and without the repeats of a real field.
std::string castling_letters(std::mt19937_64& random) {
    std::string letters;
    if (random() % 4 == 0) {
        for (std::size_t length = random() % 6; letters.size() < length;) letters += "KQkqX"[random() % 5];
        return letters;
    }
    for (const char letter : std::string_view("KQkq"))
        if (random() % 2 == 0) letters += letter;
    return letters;
}

// A clock of one to six digits, a few of them with a sign or a letter.
std::string clock_digits(std::mt19937_64& random) {
    std::string digits;
    for (std::size_t length = 1 + random() % 6; digits.size() < length;)
        digits += static_cast<char>('0' + random() % 10);
    if (random() % 8 == 0) digits[random() % digits.size()] = "+-x "[random() % 4];
    return digits;
}

// Texts made of the pieces that matter to each field: digits, "/", piece letters and others, characters of
// two, three and four bytes, spaces and tabs, short and odd en-passant and clock fields.
std::string random_fen(std::mt19937_64& random) {
    const auto pick = [&](std::initializer_list<const char*> options) {
        return std::string(options.begin()[random() % options.size()]);
    };
    std::string placement;
    const std::size_t length = random() % 48;
    for (std::size_t i = 0; i < length; ++i)
        placement += pick({"p",
                           "R",
                           "n",
                           "B",
                           "q",
                           "K",
                           "k",
                           "P",
                           "1",
                           "2",
                           "3",
                           "7",
                           "8",
                           "9",
                           "0",
                           "/",
                           "/",
                           "x",
                           "w",
                           "-",
                           "\xC3\xA9",
                           "\xEF\xBC\x98",
                           "\xF0\x9F\x98\x80",
                           " "});
    std::string text = random() % 8 == 0 ? placement : "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
    if (random() % 4 == 0) text = placement;
    if (random() % 4 == 0) text = game_placement(random);
    const std::size_t fields = 3 + random() % 6;
    for (std::size_t i = 1; i < fields; ++i) {
        text += pick({" ", " ", " ", " ", "  ", "\t"});
        switch (i) {
            case 1: text += pick({"w", "b", "W", "", "w\xC3\xA9"}); break;
            case 2:
                if (random() % 2 == 0) {
                    text += castling_letters(random);
                    break;
                }
                text += pick({"KQkq", "-", "", "kq", "Xy", "KQkqKQkq", "qk", "K\xC3\xA9"});
                break;
            case 3:
                text += pick({"-", "e3", "d6", "e", "", "z3", "e0", "e9", "e3x", "\xC3\xA9", "\xC3\xA9\x33",
                              "h\xC3\xA9"});
                break;
            default:
                if (random() % 2 == 0) {
                    text += clock_digits(random);
                    break;
                }
                text += pick({"0", "1", "+5", "007", "-0", "x", "", "+", "18446744073709551615",
                              "18446744073709551616", "000000000000000000000042", "\xEF\xBC\x91"});
        }
    }
    return text;
}

TEST(FenCrossCheck, TheParserReadsRandomTextsAsThePlainReadingDoes) {
    std::mt19937_64 random(20261219);
    std::size_t failures = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string fen = random_fen(random);
        const auto expected = lookup_only(plain_reading(fen));
        ASSERT_EQ(lookup_only(parsed(fen)), expected) << fen;
        if (std::holds_alternative<std::string>(expected)) ++failures;
    }
    // Both outcomes are met often: a generator whose texts all fail, or all parse, would check little.
    EXPECT_GT(failures, 2000u);
    EXPECT_LT(failures, 18000u);
}

// The starting position is copied from a record parsed once; it must be what parsing gives, also after a
// Board of it changed and set_board takes it back.
TEST(FenCrossCheck, TheReadyStartingPositionIsTheParsedOne) {
    const auto expected = plain_reading(std::string(DEFAULT_FEN));
    Board board = new_board(DEFAULT_FEN);
    EXPECT_EQ(Reading(board.position()), expected);
    EXPECT_EQ(board.fen, DEFAULT_FEN);
    apply_move(board, make_move(12, 28));
    set_pieces_or(board, U'q', bits({27}));
    set_board(board);
    EXPECT_EQ(Reading(board.position()), expected);
    EXPECT_EQ(board.move_stack.size(), 1u);
}

// A Board may keep its text in memory its holder gives (a Python Board keeps it in its own allocation):
// it reads as the Board with a text of its own, and a copy owns a copy that outlives that memory.
TEST(FenSetup, ATextKeptInGivenMemoryReadsAsAnOwnedOne) {
    const std::string fen = "4k3/8/8/8/8/8/8/4K2R w K - 3 9";
    std::vector<char> storage(FenText::room_for(fen), 'x');
    ASSERT_EQ(storage.size(), fen.size());
    Board placed = new_board(fen, storage.data());
    EXPECT_EQ(placed, new_board(fen));
    const Board copy = placed;
    std::fill(storage.begin(), storage.end(), 'x');
    EXPECT_EQ(copy.fen, fen);
    Board again = copy;
    set_board(again);
    EXPECT_EQ(again, new_board(fen));
    // The starting position's text is the program's own and needs no memory.
    EXPECT_EQ(FenText::room_for(DEFAULT_FEN), 0u);
    EXPECT_EQ(new_board(DEFAULT_FEN, storage.data()), new_board(DEFAULT_FEN));
}

// ---- Piece access ------------------------------------------------------------------------------------

struct LetterCase {
    char32_t letter;
    Bitboard on_start;
};

class GetPieces : public testing::TestWithParam<LetterCase> {};

TEST_P(GetPieces, ReadsTheNamedBitboardOnTheStartingPosition) {
    const Board board = new_board(std::string(DEFAULT_FEN));
    EXPECT_EQ(get_pieces(board, GetParam().letter), GetParam().on_start);
}

// Type letters of either case read both colours; W is White alone; A is every piece.
INSTANTIATE_TEST_SUITE_P(PieceAccess, GetPieces,
                         testing::Values(LetterCase{U'P', START_PIECES[P]}, LetterCase{U'p', START_PIECES[P]},
                                         LetterCase{U'R', START_PIECES[R]}, LetterCase{U'r', START_PIECES[R]},
                                         LetterCase{U'N', START_PIECES[N]}, LetterCase{U'n', START_PIECES[N]},
                                         LetterCase{U'B', START_PIECES[B]}, LetterCase{U'b', START_PIECES[B]},
                                         LetterCase{U'Q', START_PIECES[Q]}, LetterCase{U'q', START_PIECES[Q]},
                                         LetterCase{U'K', bits({4, 60})}, LetterCase{U'k', bits({4, 60})},
                                         LetterCase{U'W', START_WHITE}, LetterCase{U'w', START_WHITE},
                                         LetterCase{U'A', START_WHITE | START_BLACK},
                                         LetterCase{U'a', START_WHITE | START_BLACK}));

TEST(PieceAccess, GetPiecesReadsOverlappingBitsAsStored) {
    Board board = new_board("8/8/8/8/8/8/8/8 w - - 0 1");
    board.pieces[N] = bits({3, 40});
    board.color_bitboards = {bits({3, 9}), bits({3, 62})};
    EXPECT_EQ(get_pieces(board, U'n'), bits({3, 40}));
    EXPECT_EQ(get_pieces(board, U'W'), bits({3, 9}));
    EXPECT_EQ(get_pieces(board, U'a'), bits({3, 9, 62}));
}

struct BadLetterCase {
    char32_t letter;
    std::string get_message;
};

class BadLetter : public testing::TestWithParam<BadLetterCase> {};

// get_pieces names the letter in UTF-8; the setters refuse W and A too, with the bare text; nothing
// changes on any refusal.
TEST_P(BadLetter, IsRefusedBeforeAnythingChanges) {
    const BadLetterCase& c = GetParam();
    Board board = new_board(std::string(DEFAULT_FEN));
    const Board before = board;
    const bool colour_letter = c.get_message.empty();
    if (!colour_letter) {
        EXPECT_EQ(error_of([&] { get_pieces(board, c.letter); }), c.get_message);
    }
    EXPECT_EQ(error_of([&] { set_pieces_or(board, c.letter, ~Bitboard{0}); }), "Invalid piece type");
    EXPECT_EQ(error_of([&] { set_pieces_xor(board, c.letter, ~Bitboard{0}); }), "Invalid piece type");
    EXPECT_EQ(board, before);
}

INSTANTIATE_TEST_SUITE_P(
    PieceAccess, BadLetter,
    testing::Values(BadLetterCase{U'W', ""}, BadLetterCase{U'w', ""}, BadLetterCase{U'A', ""},
                    BadLetterCase{U'a', ""}, BadLetterCase{U'x', "Invalid piece type: x"},
                    BadLetterCase{U'X', "Invalid piece type: X"},
                    BadLetterCase{U'1', "Invalid piece type: 1"},
                    BadLetterCase{U' ', "Invalid piece type:  "},
                    BadLetterCase{U'\u00e9', "Invalid piece type: \xC3\xA9"},
                    BadLetterCase{U'\u265A', "Invalid piece type: \xE2\x99\x9A"},  // the king symbol
                    BadLetterCase{U'\U0001F600', "Invalid piece type: \xF0\x9F\x98\x80"},
                    BadLetterCase{0xD800, "Invalid piece type: \xED\xA0\x80"},  // a lone surrogate
                    BadLetterCase{0, std::string("Invalid piece type: ") + '\0'}));

TEST(PieceAccess, SetPiecesOrAddsToTheTypeAndTheColourOfTheLetterCase) {
    Board board = new_board(std::string(DEFAULT_FEN));
    set_pieces_or(board, U'Q', bits({27}));
    EXPECT_EQ(get_pieces(board, U'Q'), bits({3, 27, 59}));
    EXPECT_EQ(get_pieces(board, U'W'), START_WHITE | bits({27}));
    EXPECT_EQ(board.color_bitboards[BLACK], START_BLACK);

    set_pieces_or(board, U'q', bits({35}));
    EXPECT_EQ(get_pieces(board, U'q'), bits({3, 27, 35, 59}));
    EXPECT_EQ(get_pieces(board, U'W'), START_WHITE | bits({27}));
    EXPECT_EQ(board.color_bitboards[BLACK], START_BLACK | bits({35}));
}

// OR leaves bits set elsewhere alone: a black knight put on White's rook square gives an overlap.
TEST(PieceAccess, SetPiecesOrKeepsExistingBitsOfOtherTypesAndColours) {
    Board board = new_board(std::string(DEFAULT_FEN));
    set_pieces_or(board, U'n', bits({0}));
    EXPECT_EQ(board.pieces[N], START_PIECES[N] | bits({0}));
    EXPECT_EQ(board.pieces[R], START_PIECES[R]);
    EXPECT_EQ(board.color_bitboards[WHITE], START_WHITE);
    EXPECT_EQ(board.color_bitboards[BLACK], START_BLACK | bits({0}));
}

TEST(PieceAccess, SetPiecesOrWithNoSquaresChangesNothing) {
    Board board = new_board(std::string(DEFAULT_FEN));
    const Board before = board;
    for (const char32_t letter : {U'P', U'r', U'N', U'b', U'Q', U'k'}) set_pieces_or(board, letter, 0);
    EXPECT_EQ(board, before);
}

TEST(PieceAccess, SetPiecesXorTogglesTheTypeBitboardOnly) {
    for (const char32_t letter : {U'P', U'p'}) {
        Board board = new_board(std::string(DEFAULT_FEN));
        const Board before = board;
        set_pieces_xor(board, letter, bits({8, 30}));
        EXPECT_EQ(get_pieces(board, U'P'), (START_PIECES[P] & ~bits({8})) | bits({30}));
        EXPECT_EQ(board.color_bitboards, before.color_bitboards);
        set_pieces_xor(board, letter, bits({8, 30}));
        EXPECT_EQ(board, before);
    }
}

// Each letter reaches its own type bitboard and no other.
TEST(PieceAccess, EachLetterSelectsItsTypeIndex) {
    const std::array<char32_t, 6> letters{U'P', U'R', U'N', U'B', U'Q', U'K'};
    for (unsigned type = 0; type < PIECE_TYPES; ++type) {
        const Bitboard square = Bitboard{1} << (type + 10);
        for (const char32_t letter : {letters[type], BLACK_PIECES[type]}) {
            Board board = new_board("8/8/8/8/8/8/8/8 w - - 0 1");
            set_pieces_xor(board, letter, square);
            std::array<Bitboard, 6> expected{};
            expected[type] = square;
            EXPECT_EQ(board.pieces, expected) << "type " << type;
            EXPECT_EQ(get_pieces(board, letter), square);
        }
    }
}

}  // namespace
}  // namespace vondrel
