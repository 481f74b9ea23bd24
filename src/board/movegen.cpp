// The pseudo-legal move lists and the attack queries built on them: a square is attacked when some
// pseudo-legal move of the side not to move ends on it.
#include <algorithm>

#include "generators.hpp"
#include "plain.hpp"

namespace vondrel {

namespace {

// Each public list runs one generator, with the arguments it takes besides the board, into a new list.
template <auto Generate, auto... Arguments>
MoveList collect(const Board& board) {
    MoveList moves;
    Generate(board, Arguments..., moves);
    return moves;
}

}  // namespace

MoveList pawn_moves(const Board& board) { return collect<generate_pawn_moves<MoveList>>(board); }
MoveList knight_moves(const Board& board) { return collect<generate_knight_moves<MoveList>>(board); }
MoveList king_moves(const Board& board) { return collect<generate_king_moves<MoveList>>(board); }
MoveList bishop_moves(const Board& board) {
    return collect<generate_slider_moves<BISHOP_RAYS, MoveList>, B>(board);
}
MoveList rook_moves(const Board& board) {
    return collect<generate_slider_moves<ROOK_RAYS, MoveList>, R>(board);
}
MoveList queen_moves(const Board& board) {
    return collect<generate_slider_moves<QUEEN_RAYS, MoveList>, Q>(board);
}
MoveList pseudo_legal_moves(const Board& board) {
    return collect<static_cast<void (*)(const Board&, MoveList&)>(generate_pseudo_legal_moves<MoveList>)>(
        board);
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
