// The legal filter and the game-end tests.
#include <algorithm>
#include <utility>

#include "fast.hpp"
#include "generators.hpp"
#include "plain.hpp"

namespace vondrel {
namespace {

// Takes a trial move back on every exit, so that a failing reply generation leaves no trace.
class TrialMove {
public:
    // A failure inside apply_move is taken back too, if it came after the move was recorded: running out
    // of memory comes before, and then there is nothing to take back, least of all the caller's last move.
    TrialMove(Board& board, const Move& move) : board_(board) {
        const std::size_t recorded = board.move_stack.size();
        try {
            apply_move(board, move);
        } catch (...) {
            if (board.move_stack.size() > recorded) pop(board);
            throw;
        }
    }
    ~TrialMove() { pop(board_); }
    TrialMove(const TrialMove&) = delete;
    TrialMove& operator=(const TrialMove&) = delete;

private:
    Board& board_;
};

}  // namespace

namespace plain {

// Each candidate is played on the Board itself; it stays when no reply lands on the mover's king.
MoveList legal_moves(Board& board) {
    MoveList result = plain::castling_moves(board);
    const MoveList candidates = pseudo_legal_moves(board);
    for (const Move& candidate : candidates) {
        const TrialMove trial(board, candidate);
        const Square king = king_square(board, ~board.own_color());
        const MoveList replies = pseudo_legal_moves(board);
        if (std::none_of(replies.begin(), replies.end(), [&](const Move& m) { return m.to_square == king; }))
            result.push_back(candidate);
    }
    return result;
}

}  // namespace plain

// The one choice between the paths. The fast filter answers the attack questions, the legal list and the
// game-end tests wherever it can (fast.hpp); every other board takes the plain path, the reference
// algorithm that tries every reply.
namespace paths {

bool is_check(const fast::Filter& fast, Board& board) {
    if (const std::optional<bool> answer = fast.is_check(board)) return *answer;
    return plain::is_check(board);
}

MoveList castling_moves(const fast::Filter& fast, Board& board) {
    if (std::optional<MoveList> moves = fast.castling_moves(board)) return std::move(*moves);
    return plain::castling_moves(board);
}

void legal_moves(const fast::Filter& fast, Board& board, LegalMoves& out) {
    if (!fast.legal_moves(board, out)) out.take(plain::legal_moves(board));
}

MoveList legal_moves(const fast::Filter& fast, Board& board) {
    LegalMoves moves;
    legal_moves(fast, board, moves);
    return {moves.begin(), moves.end()};
}

// Where the filter declines, the check test comes first, and the legal list is generated only when its
// answer leaves the question open, so a failure of the list goes unreported when the check already decides.
bool is_checkmate(const fast::Filter& fast, Board& board) {
    if (const std::optional<bool> answer = fast.is_checkmate(board)) return *answer;
    return is_check(fast, board) && legal_moves(fast, board).empty();
}

bool is_stalemate(const fast::Filter& fast, Board& board) {
    if (const std::optional<bool> answer = fast.is_stalemate(board)) return *answer;
    return !is_check(fast, board) && legal_moves(fast, board).empty();
}

bool is_game_over(const fast::Filter& fast, Board& board) {
    if (const std::optional<bool> answer = fast.is_game_over(board)) return *answer;
    return is_checkmate(fast, board) || is_stalemate(fast, board);
}

}  // namespace paths

bool is_attacked(Board& board, std::uint8_t square) { return plain::is_attacked(board, square); }
bool is_check(Board& board) { return paths::is_check(fast::filter(), board); }
MoveList castling_moves(Board& board) { return paths::castling_moves(fast::filter(), board); }
void legal_moves(Board& board, LegalMoves& out) { paths::legal_moves(fast::filter(), board, out); }
MoveList legal_moves(Board& board) { return paths::legal_moves(fast::filter(), board); }
bool is_checkmate(Board& board) { return paths::is_checkmate(fast::filter(), board); }
bool is_stalemate(Board& board) { return paths::is_stalemate(fast::filter(), board); }
bool is_game_over(Board& board) { return paths::is_game_over(fast::filter(), board); }

}  // namespace vondrel
