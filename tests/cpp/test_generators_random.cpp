// Every pseudo-legal generator against a slow reading of its rules, square by square, on many seeded
// random positions: positions from random play, the same with raw bitboard edits (overlaps, extra or
// missing kings, pawns on the back ranks, any en-passant value) and boards of random bits. The reading
// below walks ranks and files, never shifts or masks, so a wrap-around or order fault in the fast code
// cannot hide in the same arithmetic here.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board.hpp"
#include "error.hpp"
#include "positions.hpp"

namespace vondrel {
namespace {

// ---- The reading of the rules ------------------------------------------------------------------------

// What the reading expects a generator to raise.
struct ExpectedFailure {
    std::string message;
};

std::string index_failure(const std::string& what, const char* table, unsigned long long index) {
    return what + " (index out of range: " + table + "[" + std::to_string(index) + "])";
}

const std::string OFF_BOARD_EN_PASSANT = "the en-passant field of the FEN names a square off the board";

std::string pawn_on_first_rank(bool white, const char* target) {
    return std::string(white ? "a white pawn stands on rank 1" : "a black pawn stands on rank 8") +
           " and attacks " + target;
}

int rank_of(int square) { return square / 8; }
int file_of(int square) { return square % 8; }
bool on_board(int rank, int file) { return rank >= 0 && rank < 8 && file >= 0 && file < 8; }
bool holds(Bitboard bitboard, int square) {
    return square >= 0 && square < 64 && ((bitboard >> square) & 1) != 0;
}

struct Sides {
    Bitboard own;
    Bitboard opponent;
    bool white;
};

Sides sides_of(const Board& board) {
    const int mover = board.turn ? WHITE : BLACK;
    return {board.color_bitboards[mover], board.color_bitboards[mover ^ 1], board.turn};
}

void add(MoveList& moves, int from, int to) { moves.push_back(make_move(from, to)); }

// A pawn reaching its last rank becomes four moves, queen first.
void add_pawn_move(MoveList& moves, int from, int to, bool white) {
    if (rank_of(to) != (white ? 7 : 0)) return add(moves, from, to);
    for (const char32_t letter : {U'q', U'r', U'n', U'b'}) moves.push_back(make_move(from, to, letter));
}

MoveList read_pawn_moves(const Board& board) {
    // The target square of en passant is looked up before anything else, whoever is to move.
    if (board.en_passant && *board.en_passant >= 64)
        throw ExpectedFailure{index_failure(OFF_BOARD_EN_PASSANT, "BOARD_SQUARES", *board.en_passant)};

    const auto [own, opponent, white] = sides_of(board);
    const Bitboard occupied = board.color_bitboards[WHITE] | board.color_bitboards[BLACK];
    const Bitboard pawns = board.pieces[P] & own;
    const int forward = white ? 8 : -8;
    const auto own_pawn = [&](int square) { return holds(pawns, square); };
    const auto empty = [&](int square) { return !holds(occupied, square); };
    MoveList moves;

    // One square ahead onto an empty square.
    for (int to = 63; to >= 0; --to)
        if (own_pawn(to - forward) && empty(to)) add_pawn_move(moves, to - forward, to, white);

    // Two squares ahead from the second rank, both squares empty.
    const int double_rank = white ? 3 : 4;
    for (int to = 63; to >= 0; --to)
        if (rank_of(to) == double_rank && own_pawn(to - 2 * forward) && empty(to - forward) && empty(to))
            add(moves, to - 2 * forward, to);

    // Diagonal captures onto the opponent's squares. A pawn captures towards the a-file unless it stands on
    // it, and towards the h-file unless it stands on that one.
    const auto captures_towards_a = [&](int from, int to) {
        return own_pawn(from) && file_of(from) != 0 && to == from + forward - 1;
    };
    const auto captures_towards_h = [&](int from, int to) {
        return own_pawn(from) && file_of(from) != 7 && to == from + forward + 1;
    };
    for (int to = 63; to >= 0; --to) {
        if (!holds(opponent, to)) continue;
        const int from_a_side = to - forward + 1;  // the pawn that captures towards the a-file
        const int from_h_side = to - forward - 1;  // the pawn that captures towards the h-file
        if (!captures_towards_a(from_a_side, to) && !captures_towards_h(from_h_side, to)) continue;
        // White looks at the pawn below-left first (t - 9), Black at the one above-right (t + 9); that
        // square must exist even when the capture comes from the other side.
        const int first = white ? to - 9 : to + 9;
        if (first < 0 || first > 63)
            throw ExpectedFailure{index_failure(pawn_on_first_rank(white, white ? "a2" : "h7"),
                                                "BOARD_SQUARES", static_cast<std::uint32_t>(first))};
        const int second = white ? to - 7 : to + 7;
        for (const int from : {first, second})
            if (captures_towards_a(from, to) || captures_towards_h(from, to))
                add_pawn_move(moves, from, to, white);
    }

    // En passant onto the target square from the pawns beside the pawn that passed, higher source first.
    if (board.en_passant) {
        const int target = *board.en_passant;
        const int fifth_rank = white ? 4 : 3;
        for (int from = 63; from >= 0; --from) {
            if (rank_of(from) != fifth_rank || !own_pawn(from)) continue;
            const bool towards_a = file_of(from) != 0 && target == from + forward - 1;
            const bool towards_h = file_of(from) != 7 && target == from + forward + 1;
            if (towards_a || towards_h) add(moves, from, target);
        }
    }
    return moves;
}

int rank_distance(int a, int b) { return std::abs(rank_of(a) - rank_of(b)); }
int file_distance(int a, int b) { return std::abs(file_of(a) - file_of(b)); }

MoveList read_knight_moves(const Board& board) {
    const auto [own, opponent, white] = sides_of(board);
    MoveList moves;
    for (int from = 63; from >= 0; --from) {
        if (!holds(board.pieces[N] & own, from)) continue;
        for (int to = 63; to >= 0; --to)
            if (rank_distance(from, to) * file_distance(from, to) == 2 && !holds(own, to))
                add(moves, from, to);
    }
    return moves;
}

MoveList read_king_moves(const Board& board) {
    const auto [own, opponent, white] = sides_of(board);
    int king = -1;
    for (int square = 63; square >= 0 && king < 0; --square)
        if (holds(board.pieces[K] & own, square)) king = square;
    if (king < 0)
        throw ExpectedFailure{
            index_failure(white ? "no white king on the board" : "no black king on the board", "KING_ATTACKS",
                          4294967295ULL)};
    MoveList moves;
    for (int to = 63; to >= 0; --to)
        if (std::max(rank_distance(king, to), file_distance(king, to)) == 1 && !holds(own, to))
            add(moves, king, to);
    return moves;
}

struct Step {
    int rank;
    int file;
};

// Rays as rank and file steps, in the generators' order (+9, +7, -7, -9 and so on as square offsets).
constexpr std::array<Step, 4> BISHOP_STEPS{{{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
constexpr std::array<Step, 4> ROOK_STEPS{{{1, 0}, {0, 1}, {0, -1}, {-1, 0}}};
constexpr std::array<Step, 8> QUEEN_STEPS{
    {{1, 1}, {1, 0}, {1, -1}, {0, 1}, {0, -1}, {-1, 1}, {-1, 0}, {-1, -1}}};

template <std::size_t N>
MoveList read_slider_moves(const Board& board, int piece, const std::array<Step, N>& steps) {
    const auto [own, opponent, white] = sides_of(board);
    MoveList moves;
    for (int from = 63; from >= 0; --from) {
        if (!holds(board.pieces[piece] & own, from)) continue;
        for (const Step step : steps) {
            for (int rank = rank_of(from) + step.rank, file = file_of(from) + step.file; on_board(rank, file);
                 rank += step.rank, file += step.file) {
                const int to = 8 * rank + file;
                if (holds(own, to)) break;  // a square of both colours blocks as an own piece
                add(moves, from, to);
                if (holds(opponent, to)) break;
            }
        }
    }
    return moves;
}

MoveList read_bishop_moves(const Board& board) { return read_slider_moves(board, B, BISHOP_STEPS); }
MoveList read_rook_moves(const Board& board) { return read_slider_moves(board, R, ROOK_STEPS); }
MoveList read_queen_moves(const Board& board) { return read_slider_moves(board, Q, QUEEN_STEPS); }

MoveList read_pseudo_legal_moves(const Board& board) {
    MoveList moves;
    for (const auto read : {read_pawn_moves, read_knight_moves, read_king_moves, read_bishop_moves,
                            read_rook_moves, read_queen_moves}) {
        const MoveList part = read(board);
        moves.insert(moves.end(), part.begin(), part.end());
    }
    return moves;
}

// ---- Comparing a generator with its reading ----------------------------------------------------------

// A move list, or the message of the failure that replaced it.
struct Outcome {
    MoveList moves;
    std::optional<std::string> failure;
};

template <class Generate>
Outcome outcome_of(Generate&& generate) {
    try {
        return {generate(), std::nullopt};
    } catch (const BoardError& error) {
        return {{}, error.message()};
    } catch (const ExpectedFailure& failure) {
        return {{}, failure.message};
    }
}

std::string square_name(std::uint32_t square) {
    if (square < 64)
        return std::string{static_cast<char>('a' + square % 8), static_cast<char>('1' + square / 8)};
    std::string text(1, '#');
    text += std::to_string(square);
    return text;
}

std::string describe(const Outcome& outcome) {
    std::string text;
    if (outcome.failure) return text.append("failure \"").append(*outcome.failure).append("\"");
    text.append(std::to_string(outcome.moves.size())).append(" moves:");
    for (const Move& move : outcome.moves) {
        text.append(" ").append(square_name(move.from_square)).append(square_name(move.to_square));
        if (move.has_promotion())
            text += move.promotion < 128 ? std::string(1, static_cast<char>(move.promotion)) : "?";
    }
    return text;
}

bool same_outcome(const Outcome& a, const Outcome& b) {
    return a.failure == b.failure && (a.failure || a.moves == b.moves);
}

std::string describe(const Board& board) {
    std::ostringstream text;
    text << std::hex << "pieces P R N B Q K =";
    for (const Bitboard bitboard : board.pieces) text << " 0x" << bitboard;
    text << ", white 0x" << board.color_bitboards[WHITE] << ", black 0x" << board.color_bitboards[BLACK]
         << std::dec << ", turn " << (board.turn ? "w" : "b") << ", en passant "
         << (board.en_passant ? std::to_string(*board.en_passant) : "-");
    return text.str();
}

struct Generator {
    const char* name;
    MoveList (*core)(const Board&);
    MoveList (*reading)(const Board&);
};

const std::array<Generator, 7> GENERATORS{{
    {"pawn_moves", pawn_moves, read_pawn_moves},
    {"knight_moves", knight_moves, read_knight_moves},
    {"king_moves", king_moves, read_king_moves},
    {"bishop_moves", bishop_moves, read_bishop_moves},
    {"rook_moves", rook_moves, read_rook_moves},
    {"queen_moves", queen_moves, read_queen_moves},
    {"pseudo_legal_moves", pseudo_legal_moves, read_pseudo_legal_moves},
}};

// ---- Random positions --------------------------------------------------------------------------------

// Read from the perft table on first use, not while the program starts.
const std::array<const char*, 7>& game_starts() {
    static const std::array<const char*, 7> starts{{
        positions::fen("start"),
        positions::fen("kiwipete"),
        positions::fen("position 3"),
        positions::fen("position 4"),
        positions::fen("position 5"),
        // Pawns close to promotion and to en passant, for both colours.
        "4k3/1P1p2P1/8/2pP4/5pP1/8/1p2P1p1/4K3 b - g3 0 1",
        "r3k3/PPP2ppp/8/3pP3/8/8/ppp2PPP/R3K3 w - d6 0 1",
    }};
    return starts;
}

class PositionSource {
public:
    explicit PositionSource(std::uint64_t seed) : random_(seed) {}

    // Consistent positions: random pseudo-legal play that never takes a king, so both kings stay.
    Board from_play() {
        Board board = new_board(game_starts()[below(game_starts().size())]);
        const int plies = static_cast<int>(below(90));
        for (int ply = 0; ply < plies; ++ply) {
            const MoveList moves = playable_moves(board);
            if (moves.empty()) break;
            apply_move(board, moves[below(moves.size())]);
        }
        return board;
    }

    // A played position with a few raw edits on top.
    Board edited() {
        Board board = from_play();
        const int edits = 1 + static_cast<int>(below(4));
        for (int edit = 0; edit < edits; ++edit) apply_random_edit(board);
        return board;
    }

    // Bits at random: every kind of overlap and emptiness.
    Board random_bits() {
        Board board = new_board("8/8/8/8/8/8/8/8 w - - 0 1");
        for (Bitboard& bitboard : board.pieces) bitboard = sparse();
        for (Bitboard& bitboard : board.color_bitboards)
            bitboard = sparse() | (board_union(board) & sparse());
        board.turn = coin();
        board.en_passant = random_en_passant();
        return board;
    }

    // Pawns of both colours crowded on ranks 4 and 5 with a target on rank 3 or 6: en passant from every
    // file.
    Board en_passant_rich() {
        Board board = new_board(coin() ? "4k3/8/8/8/8/8/8/4K3 w - - 0 1" : "4k3/8/8/8/8/8/8/4K3 b - - 0 1");
        set_pieces_or(board, U'P', (RANK_4 | RANK_5) & sparse(1) & ~board_union(board));
        set_pieces_or(board, U'p', (RANK_4 | RANK_5) & sparse(1) & ~board_union(board));
        set_pieces_or(board, U'n', sparse(3) & ~board_union(board));
        set_pieces_or(board, U'B', sparse(3) & ~board_union(board));
        const int file = static_cast<int>(below(8));
        board.en_passant = static_cast<std::uint8_t>(below(4) == 0 ? below(256) : (coin() ? 16 : 40) + file);
        return board;
    }

    // Pawns of both colours on every rank, the first and last included, among the opponent's pieces.
    Board pawn_crowd() {
        Board board = new_board("8/8/8/8/8/8/8/8 w - - 0 1");
        set_pieces_or(board, U'P', sparse(2));
        set_pieces_or(board, U'p', sparse(2) & ~board_union(board));
        set_pieces_or(board, U'R', sparse(3) & ~board_union(board));
        set_pieces_or(board, U'q', sparse(3) & ~board_union(board));
        set_pieces_or(board, U'K', BOARD_SQUARES[below(64)]);
        set_pieces_or(board, U'k', BOARD_SQUARES[below(64)]);
        board.turn = coin();
        if (below(3) == 0) board.en_passant = random_en_passant();
        return board;
    }

private:
    std::uint64_t below(std::uint64_t bound) { return random_() % bound; }
    bool coin() { return (random_() & 1) != 0; }
    // About one square in 2^density set.
    Bitboard sparse(int density = 2) {
        Bitboard bitboard = random_();
        for (int i = 1; i < density; ++i) bitboard &= random_();
        return bitboard;
    }
    static Bitboard board_union(const Board& board) {
        Bitboard all = board.color_bitboards[WHITE] | board.color_bitboards[BLACK];
        for (const Bitboard bitboard : board.pieces) all |= bitboard;
        return all;
    }
    std::optional<std::uint8_t> random_en_passant() {
        if (coin()) return std::nullopt;
        return static_cast<std::uint8_t>(below(256));
    }

    static MoveList playable_moves(const Board& board) {
        MoveList moves;
        const Bitboard opponent_kings = board.pieces[K] & board.opponent();
        for (const Move& move : read_pseudo_legal_moves(board))
            if (!holds(opponent_kings, static_cast<int>(move.to_square))) moves.push_back(move);
        return moves;
    }

    void apply_random_edit(Board& board) {
        const char32_t letter = (coin() ? WHITE_PIECES : BLACK_PIECES)[below(6)];
        switch (below(9)) {
            case 0:  // overlaps with whatever is there
                set_pieces_or(board, letter, sparse(4));
                break;
            case 1:  // type bits without their colour, or taken off while the colour stays
                set_pieces_xor(board, letter, sparse(4));
                break;
            case 2:  // another king
                set_pieces_or(board, coin() ? U'K' : U'k', BOARD_SQUARES[below(64)]);
                break;
            case 3:  // no king for the side to move
                board.pieces[K] &= ~board.own();
                break;
            case 4:  // no king for the other side
                board.pieces[K] &= ~board.opponent();
                break;
            case 5:  // pawns on the first and last ranks
                set_pieces_or(board, coin() ? U'P' : U'p', (RANK_1 | RANK_8) & sparse(2));
                break;
            case 6: board.en_passant = random_en_passant(); break;
            case 7: board.turn = !board.turn; break;
            default:  // colour bits without a piece
                board.color_bitboards[below(2)] ^= sparse(4);
                break;
        }
    }

    std::mt19937_64 random_;
};

// What the positions reached, so that the comparison cannot pass on positions that test nothing.
struct Coverage {
    std::array<int, GENERATORS.size()> failures{};
    std::array<int, GENERATORS.size()> non_empty{};
    int en_passant_moves = 0;
    int promotions = 0;
    int double_pushes = 0;
    int capture_scan_failures = 0;  // pawn failures not caused by the en-passant square
};

void count(Coverage& coverage, std::size_t generator, const Outcome& outcome, const Board& board) {
    if (outcome.failure) ++coverage.failures[generator];
    if (!outcome.moves.empty()) ++coverage.non_empty[generator];
    if (generator != 0) return;
    if (outcome.failure && !(board.en_passant && *board.en_passant >= 64)) ++coverage.capture_scan_failures;
    for (const Move& move : outcome.moves) {
        if (move.has_promotion()) ++coverage.promotions;
        if (board.en_passant && move.to_square == *board.en_passant) ++coverage.en_passant_moves;
        if (rank_distance(static_cast<int>(move.from_square), static_cast<int>(move.to_square)) == 2)
            ++coverage.double_pushes;
    }
}

// Compares every generator on one board; returns false at the first difference, with the case reported.
bool check_board(const Board& board, const char* kind, int index, Coverage& coverage) {
    for (std::size_t g = 0; g < GENERATORS.size(); ++g) {
        const Outcome core = outcome_of([&] { return GENERATORS[g].core(board); });
        const Outcome reading = outcome_of([&] { return GENERATORS[g].reading(board); });
        if (!same_outcome(core, reading)) {
            ADD_FAILURE() << GENERATORS[g].name << " differs on " << kind << " position " << index
                          << "\n  board: " << describe(board) << "\n  core:     " << describe(core)
                          << "\n  expected: " << describe(reading);
            return false;
        }
        count(coverage, g, core, board);
    }
    return true;
}

struct Kind {
    const char* name;
    Board (PositionSource::*make)();
    int count;
};

TEST(GeneratorsOnRandomPositions, EqualTheSquareBySquareReading) {
    PositionSource source(0x766f6e6472656cULL);
    const std::array<Kind, 5> kinds{{
        {"played", &PositionSource::from_play, 2500},
        {"edited", &PositionSource::edited, 2500},
        {"random-bits", &PositionSource::random_bits, 3000},
        {"en-passant", &PositionSource::en_passant_rich, 3000},
        {"pawn-crowd", &PositionSource::pawn_crowd, 3000},
    }};
    Coverage coverage;
    int mismatches = 0;
    for (const Kind& kind : kinds) {
        for (int i = 0; i < kind.count && mismatches < 10; ++i) {
            const Board board = (source.*kind.make)();
            if (!check_board(board, kind.name, i, coverage)) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    std::printf(
        "[ coverage ] failures pawn %d (capture scan %d) king %d all %d; en passant %d, promotions %d, "
        "double pushes %d\n",
        coverage.failures[0], coverage.capture_scan_failures, coverage.failures[2], coverage.failures[6],
        coverage.en_passant_moves, coverage.promotions, coverage.double_pushes);

    // Every generator produced moves somewhere, and each failing one (pawns, king, and the whole list)
    // failed somewhere, so the positions did reach the rules they are meant to check.
    for (std::size_t g = 0; g < GENERATORS.size(); ++g)
        EXPECT_GT(coverage.non_empty[g], 100) << GENERATORS[g].name;
    EXPECT_GT(coverage.failures[0], 50) << "pawn_moves never failed";
    EXPECT_GT(coverage.capture_scan_failures, 20) << "no pawn on its first rank had a capture";
    EXPECT_GT(coverage.failures[2], 50) << "king_moves never failed";
    EXPECT_GT(coverage.failures[6], 100) << "pseudo_legal_moves never failed";
    for (const std::size_t g : {1, 3, 4, 5}) EXPECT_EQ(coverage.failures[g], 0) << GENERATORS[g].name;
    EXPECT_GT(coverage.en_passant_moves, 200);
    EXPECT_GT(coverage.promotions, 200);
    EXPECT_GT(coverage.double_pushes, 200);
}

// The two ways a pawn list fails, pinned on boards made for them so that each message is seen.
TEST(GeneratorsOnRandomPositions, PawnFailuresCarryTheirIndex) {
    struct Case {
        const char* fen;
        std::optional<std::uint8_t> en_passant;
        std::string message;
    };
    const std::array<Case, 5> cases{{
        {"4k3/8/8/8/8/8/n7/1P2K3 w - - 0 1", std::nullopt,
         index_failure(pawn_on_first_rank(true, "a2"), "BOARD_SQUARES", 4294967295ULL)},
        {"4k1p1/7N/8/8/8/8/8/4K3 b - - 0 1", std::nullopt,
         index_failure(pawn_on_first_rank(false, "h7"), "BOARD_SQUARES", 64)},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 64, index_failure(OFF_BOARD_EN_PASSANT, "BOARD_SQUARES", 64)},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", 255, index_failure(OFF_BOARD_EN_PASSANT, "BOARD_SQUARES", 255)},
        // The en-passant square is looked at before the capture scan reaches the pawn on b1.
        {"4k3/8/8/8/8/8/n7/1P2K3 w - - 0 1", 200, index_failure(OFF_BOARD_EN_PASSANT, "BOARD_SQUARES", 200)},
    }};
    for (const Case& c : cases) {
        Board board = new_board(c.fen);
        if (c.en_passant) board.en_passant = c.en_passant;
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(outcome_of([&] { return read_pawn_moves(board); }).failure, c.message);
        EXPECT_EQ(outcome_of([&] { return pawn_moves(board); }).failure, c.message);
        EXPECT_EQ(outcome_of([&] { return pseudo_legal_moves(board); }).failure, c.message);
    }
}

}  // namespace
}  // namespace vondrel
