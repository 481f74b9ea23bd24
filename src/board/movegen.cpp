// The pseudo-legal move lists and the attack queries built on them: a square is attacked when some
// pseudo-legal move of the side not to move ends on it.
#include <algorithm>

#include "generators.hpp"
#include "plain.hpp"

namespace vondrel {

MoveList pawn_moves(const Board& board) {
    MoveList moves;
    generate_pawn_moves(board, moves);
    return moves;
}

MoveList knight_moves(const Board& board) {
    MoveList moves;
    generate_knight_moves(board, moves);
    return moves;
}

MoveList king_moves(const Board& board) {
    MoveList moves;
    generate_king_moves(board, moves);
    return moves;
}

MoveList bishop_moves(const Board& board) {
    MoveList moves;
    generate_slider_moves<BISHOP_RAYS>(board, B, moves);
    return moves;
}

MoveList rook_moves(const Board& board) {
    MoveList moves;
    generate_slider_moves<ROOK_RAYS>(board, R, moves);
    return moves;
}

MoveList queen_moves(const Board& board) {
    MoveList moves;
    generate_slider_moves<QUEEN_RAYS>(board, Q, moves);
    return moves;
}

MoveList pseudo_legal_moves(const Board& board) {
    MoveList moves;
    generate_pseudo_legal_moves(board, moves);
    return moves;
}

namespace plain {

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

bool is_attacked(Board& board, std::uint8_t square) { return opponent_reaches(board, square); }

bool is_check(Board& board) { return opponent_reaches(board, king_square(board, board.own_color())); }

}  // namespace plain

}  // namespace vondrel
