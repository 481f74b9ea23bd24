// The plain path (plain.hpp): every question is answered by generating the other side's whole pseudo-legal
// list, so every reply is tried.
#include "plain.hpp"

#include <algorithm>

#include "castling.hpp"
#include "generators.hpp"

namespace vondrel {
namespace {

// Hands the move to the other side for the lifetime of the object; turn is put back on every exit.
class TurnFlip {
public:
    explicit TurnFlip(Board& board) : board_(board), saved_(board.turn) { board.turn = !saved_; }
    ~TurnFlip() { board_.turn = saved_; }
    TurnFlip(const TurnFlip&) = delete;
    TurnFlip& operator=(const TurnFlip&) = delete;

private:
    Board& board_;
    bool saved_;
};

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

// Whether a pseudo-legal move of the side not to move ends on square.
bool opponent_reaches(Board& board, Square square) {
    const TurnFlip flip(board);
    MoveList replies;
    generate_pseudo_legal_moves(board, replies);
    return std::any_of(replies.begin(), replies.end(), [&](const Move& m) { return m.to_square == square; });
}

// The highest king of a colour, kept to eight bits: 255 when it has none.
Square king_square(const Board& board, Color color) {
    return highest_square(board.pieces[K] & board.color_bitboards[color]) & 0xFF;
}

// The square counts as the mover's while it is asked about, so a pawn's diagonal reaches it and a push
// does not.
bool attacked_if_occupied(Board& board, Square square) {
    Bitboard& own = board.color_bitboards[board.own_color()];
    struct Restore {
        Bitboard& own;
        Bitboard saved;
        ~Restore() { own = saved; }
    } restore{own, own};
    own |= BOARD_SQUARES[square];
    return opponent_reaches(board, square);
}

}  // namespace

namespace plain {

bool is_attacked(Board& board, std::uint8_t square) { return opponent_reaches(board, square); }

bool is_check(Board& board) { return opponent_reaches(board, king_square(board, board.own_color())); }

MoveList castling_moves(Board& board) {
    MoveList moves;
    generate_castling_moves(board, moves, attacked_if_occupied);
    return moves;
}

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
}  // namespace vondrel
