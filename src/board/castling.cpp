// Castling on the plain path: each square is asked about by generating the other side's every reply.
#include "castling.hpp"

#include "plain.hpp"

namespace vondrel {
namespace {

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
    return plain::opponent_reaches(board, square);
}

}  // namespace

namespace plain {

MoveList castling_moves(Board& board) {
    MoveList moves;
    generate_castling_moves(board, moves, attacked_if_occupied);
    return moves;
}

}  // namespace plain
}  // namespace vondrel
