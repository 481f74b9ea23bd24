// The pseudo-legal move lists, each into a new list.
#include "generators.hpp"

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

}  // namespace vondrel
