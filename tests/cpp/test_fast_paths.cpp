// The fast legal filter, check test, castling test and game-end tests against the plain ones, which
// generate the other side's whole move list for every question: same lists in the same order, same
// answers, same failures, and the Board left exactly as it was, on seeded random positions of every kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "board.hpp"
#include "describe.hpp"
#include "error.hpp"
#include "fast.hpp"
#include "legal.hpp"
#include "plain.hpp"
#include "positions.hpp"

namespace vondrel {
namespace {

class Positions {
public:
    explicit Positions(std::uint64_t seed) : random_(seed) {}

    // One of three kinds: a position reached by random legal play, a random placement that keeps the
    // bitboards consistent, or either of those with raw edits that break consistency.
    Board next() {
        Board board = pick(3) == 0 ? played() : placed();
        if (pick(4) == 0) break_consistency(board);
        return board;
    }

private:
    std::mt19937_64 random_;

    unsigned pick(unsigned n) { return static_cast<unsigned>(random_() % n); }
    Bitboard square_bit() { return BOARD_SQUARES[pick(64)]; }

    Board played() {
        static const char* const STARTS[] = {
            positions::fen("start"),      positions::fen("kiwipete"),   positions::fen("position 3"),
            positions::fen("position 4"), positions::fen("position 5"), positions::fen("position 6"),
        };
        Board board = new_board(STARTS[pick(6)]);
        for (unsigned ply = pick(40); ply > 0; --ply) {
            const MoveList moves = plain::legal_moves(board);
            if (moves.empty()) break;
            apply_move(board, moves[pick(static_cast<unsigned>(moves.size()))]);
        }
        return board;
    }

    Board placed() {
        Board board = new_board("8/8/8/8/8/8/8/8 w - - 0 1");
        Bitboard used = 0;
        const auto place = [&](int type, int color, Bitboard allowed) {
            for (int tries = 0; tries < 64; ++tries) {
                const Bitboard bit = square_bit();
                if ((bit & used) || !(bit & allowed)) continue;
                used |= bit;
                board.pieces[type] |= bit;
                board.color_bitboards[color] |= bit;
                return;
            }
        };
        // Kings and rooks often on their castling squares, so that castling gets tried.
        for (int color = 0; color < 2; ++color) {
            const Bitboard back = color == WHITE ? RANK_1 : RANK_8;
            place(K, color, pick(2) ? (back & 0x1000000000000010ULL) : ~Bitboard{0});
            for (unsigned rooks = pick(3); rooks > 0; --rooks)
                place(R, color, pick(2) ? (back & 0x8100000000000081ULL) : ~Bitboard{0});
            for (unsigned count = pick(9); count > 0; --count) place(P, color, ~(RANK_1 | RANK_8));
            for (unsigned count = pick(6); count > 0; --count)
                place(static_cast<int>(N + pick(3)), color, ~Bitboard{0});
        }
        board.turn = pick(2) == 0;
        static const char* const RIGHTS[] = {"KQkq", "KQ", "kq", "Kq",       "QK",
                                             "KK",   "X",  "",   "KQkqKQkq", "qQkK"};
        if (pick(4) != 0) board.castling_rights = RIGHTS[pick(10)];
        if (pick(3) == 0)
            board.en_passant =
                static_cast<std::uint8_t>(pick(2) ? (board.turn ? 40 : 16) + pick(8) : pick(256));
        return board;
    }

    // Every draw is a statement of its own: the order in which the arguments of one call are evaluated is
    // left to the compiler, and a seed must give the same positions with every compiler.
    void break_consistency(Board& board) {
        switch (pick(6)) {
            case 0: {  // a piece of no colour
                const unsigned type = pick(6);
                board.pieces[type] ^= square_bit();
                break;
            }
            case 1: {  // a colour of no piece
                const unsigned color = pick(2);
                board.color_bitboards[color] ^= square_bit();
                break;
            }
            case 2: {  // a second king
                const char32_t king = pick(2) ? U'K' : U'k';
                set_pieces_or(board, king, square_bit());
                break;
            }
            case 3: board.pieces[K] &= ~board.color_bitboards[pick(2)]; break;  // no king
            case 4: {  // a pawn on a first or last rank
                const char32_t pawn = pick(2) ? U'P' : U'p';
                const Bitboard rank = pick(2) ? RANK_1 : RANK_8;
                set_pieces_or(board, pawn, rank & square_bit());
                break;
            }
            default: board.en_passant = static_cast<std::uint8_t>(pick(256)); break;
        }
    }
};

constexpr std::uint64_t SEED = 20261218;

// A seed gives the same positions with every compiler and on every machine, so that a failing position's
// number names one position everywhere: the first thousand, as the test printer writes them, hash to one
// value (64-bit FNV-1a).
TEST(RandomPositions, AreTheSameWithEveryCompiler) {
    Positions positions(SEED);
    std::uint64_t hash = 14695981039346656037ULL;
    for (int i = 0; i < 1000; ++i)
        for (const char c : testing::PrintToString(positions.next()))
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    EXPECT_EQ(hash, 17281826131897512504ULL);
}

long long position_count() {
    const char* text = std::getenv("VONDREL_FAST_PATH_POSITIONS");
    return text ? std::atoll(text) : 200'000;
}

struct Query {
    const char* name;
    std::function<Outcome(Board&)> fast;
    std::function<Outcome(Board&)> plain;
};

// The game-end tests as the plain path answers them: the check test first, the legal list only when the
// check test leaves the question open.
bool plain_checkmate(Board& board) { return plain::is_check(board) && plain::legal_moves(board).empty(); }
bool plain_stalemate(Board& board) { return !plain::is_check(board) && plain::legal_moves(board).empty(); }

// Every build of the filter this processor runs (fast.hpp) is held to the plain path on the same positions.
class FastPaths : public testing::TestWithParam<const fast::Filter*> {};

TEST_P(FastPaths, AgreeWithThePlainRulesOnRandomPositions) {
    const fast::Filter& build = *GetParam();
    const std::vector<Query> queries = {
        {"legal_moves", [&](Board& b) { return Outcome(paths::legal_moves(build, b)); },
         [](Board& b) { return Outcome(plain::legal_moves(b)); }},
        {"is_check", [&](Board& b) { return Outcome(paths::is_check(build, b)); },
         [](Board& b) { return Outcome(plain::is_check(b)); }},
        {"castling_moves", [&](Board& b) { return Outcome(paths::castling_moves(build, b)); },
         [](Board& b) { return Outcome(plain::castling_moves(b)); }},
        {"is_checkmate", [&](Board& b) { return Outcome(paths::is_checkmate(build, b)); },
         [](Board& b) { return Outcome(plain_checkmate(b)); }},
        {"is_stalemate", [&](Board& b) { return Outcome(paths::is_stalemate(build, b)); },
         [](Board& b) { return Outcome(plain_stalemate(b)); }},
        {"is_game_over", [&](Board& b) { return Outcome(paths::is_game_over(build, b)); },
         [](Board& b) { return Outcome(plain_checkmate(b) || plain_stalemate(b)); }},
    };
    Positions positions(SEED);
    long long consistent = 0, failures = 0;
    const long long count = position_count();
    for (long long i = 0; i < count; ++i) {
        Board board = positions.next();
        consistent += build.is_consistent(board);
        const Board before = board;
        for (const Query& query : queries) {
            const Outcome expected = outcome_of([&] { return query.plain(board); });
            ASSERT_EQ(board, before) << "plain " << query.name;
            const Outcome got = outcome_of([&] { return query.fast(board); });
            ASSERT_EQ(board, before) << query.name << " changed the board";
            failures += failed(expected);
            ASSERT_TRUE(got == expected)
                << query.name << " on position " << i << " (" << testing::PrintToString(before)
                << ")\n  fast:  " << describe(got) << "\n  plain: " << describe(expected);
        }
    }
    // The comparison means little unless many positions take the fast path and some fail.
    EXPECT_GT(consistent, count / 3);
    EXPECT_GT(failures, 0);
    std::printf("%s: %lld positions, %lld consistent, %lld failing queries\n", build.name, count, consistent,
                failures);
}

INSTANTIATE_TEST_SUITE_P(Builds, FastPaths,
                         testing::ValuesIn(fast::runnable_filters().begin(), fast::runnable_filters().end()),
                         [](const testing::TestParamInfo<const fast::Filter*>& info) {
                             return std::string(info.param->name);
                         });

// The library runs the fastest build the processor can, and where the processor has LZCNT that is the
// second build, so that the first is not all the tests ever see through the public functions.
TEST(FastBuilds, TheLastRunnableBuildIsTheOneInUse) {
    const auto builds = fast::runnable_filters();
    ASSERT_FALSE(builds.empty());
    EXPECT_STREQ(builds.front()->name, "baseline");
    EXPECT_EQ(&fast::filter(), builds.back());
}

}  // namespace
}  // namespace vondrel
