// The choice between the fast filter and the plain path, for the legal list, the attack questions and the
// game-end tests.
#include "legal.hpp"

#include <optional>
#include <utility>

#include "fast.hpp"
#include "plain.hpp"

namespace vondrel {

// The one choice between the paths. The fast filter answers the attack questions, the legal list and the
// game-end tests wherever it can (fast.hpp); every other board takes the plain path, the reference
// algorithm that tries every reply. Written once for a build of the filter reached through its table
// (fast::Filter) or by name (Baseline below).
namespace {

template <class Fast>
bool is_check_with(const Fast& fast, Board& board) {
    if (const std::optional<bool> answer = fast.is_check(board)) return *answer;
    return plain::is_check(board);
}

template <class Fast>
MoveList castling_moves_with(const Fast& fast, Board& board) {
    if (std::optional<MoveList> moves = fast.castling_moves(board)) return std::move(*moves);
    return plain::castling_moves(board);
}

template <class Fast>
void legal_moves_with(const Fast& fast, Board& board, LegalMoves& out) {
    if (!fast.legal_moves(board, out)) out.take(plain::legal_moves(board));
}

template <class Fast>
MoveList legal_moves_with(const Fast& fast, Board& board) {
    LegalMoves moves;
    legal_moves_with(fast, board, moves);
    return {moves.begin(), moves.end()};
}

// Where the filter declines, the check test comes first, and the legal list is generated only when its
// answer leaves the question open, so a failure of the list goes unreported when the check already decides.
// A board the filter declines here it declines for the list too, so the list is the plain path's, which
// needs no room for the filter's on the stack.
template <class Fast>
bool is_checkmate_with(const Fast& fast, Board& board) {
    if (const std::optional<bool> answer = fast.is_checkmate(board)) return *answer;
    return is_check_with(fast, board) && plain::legal_moves(board).empty();
}

template <class Fast>
bool is_stalemate_with(const Fast& fast, Board& board) {
    if (const std::optional<bool> answer = fast.is_stalemate(board)) return *answer;
    return !is_check_with(fast, board) && plain::legal_moves(board).empty();
}

template <class Fast>
bool is_game_over_with(const Fast& fast, Board& board) {
    if (const std::optional<bool> answer = fast.is_game_over(board)) return *answer;
    return is_checkmate_with(fast, board) || is_stalemate_with(fast, board);
}

// The baseline build called by name: the compiler sees which function runs and may inline it.
struct Baseline {
    static std::optional<bool> is_check(const Board& board) { return fast::baseline::is_check(board); }
    static std::optional<MoveList> castling_moves(Board& board) {
        return fast::baseline::castling_moves(board);
    }
    static bool legal_moves(Board& board, LegalMoves& out) { return fast::baseline::legal_moves(board, out); }
    static std::optional<bool> is_checkmate(Board& board) { return fast::baseline::is_checkmate(board); }
    static std::optional<bool> is_stalemate(Board& board) { return fast::baseline::is_stalemate(board); }
    static std::optional<bool> is_game_over(Board& board) { return fast::baseline::is_game_over(board); }
};

}  // namespace

namespace paths {

bool is_check(const fast::Filter& fast, Board& board) { return is_check_with(fast, board); }
MoveList castling_moves(const fast::Filter& fast, Board& board) { return castling_moves_with(fast, board); }
void legal_moves(const fast::Filter& fast, Board& board, LegalMoves& out) {
    legal_moves_with(fast, board, out);
}
MoveList legal_moves(const fast::Filter& fast, Board& board) { return legal_moves_with(fast, board); }
bool is_checkmate(const fast::Filter& fast, Board& board) { return is_checkmate_with(fast, board); }
bool is_stalemate(const fast::Filter& fast, Board& board) { return is_stalemate_with(fast, board); }
bool is_game_over(const fast::Filter& fast, Board& board) { return is_game_over_with(fast, board); }

}  // namespace paths

// The legal list walks every bitboard from its highest square down, which the LZCNT build does faster, so
// it takes the build that fast::filter() picks. The other questions ask an attack question or two, or stop
// at the first legal move: that build gains them little, and a call through the table costs more than it
// saves, so they call the baseline build by name.
void legal_moves(Board& board, LegalMoves& out) { legal_moves_with(fast::filter(), board, out); }
MoveList legal_moves(Board& board) { return legal_moves_with(fast::filter(), board); }

bool is_attacked(Board& board, std::uint8_t square) { return plain::is_attacked(board, square); }
bool is_check(Board& board) { return is_check_with(Baseline{}, board); }
MoveList castling_moves(Board& board) { return castling_moves_with(Baseline{}, board); }
bool is_checkmate(Board& board) { return is_checkmate_with(Baseline{}, board); }
bool is_stalemate(Board& board) { return is_stalemate_with(Baseline{}, board); }
bool is_game_over(Board& board) { return is_game_over_with(Baseline{}, board); }

}  // namespace vondrel
