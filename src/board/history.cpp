// Snapshots of the position, which pop (board.hpp) copies back to take a move back.
#include "board.hpp"

namespace vondrel {

namespace {

// The fields of the position a snapshot keeps, in BoardState's order, handed to make.
template <class Make>
decltype(auto) with_snapshot_fields(const Board& board, Make&& make) {
    return make(board.castling_rights, board.pieces, board.color_bitboards, board.half_move_clock,
                board.full_move_number, board.en_passant, board.turn);
}

}  // namespace

BoardState snapshot(const Board& board) {
    return with_snapshot_fields(board, [](const auto&... fields) { return BoardState{fields...}; });
}

// Built where the history keeps it, with no copy on the way. Only copying an odd castling text can fail,
// and then the history is left as it was.
void push_snapshot(Board& board) {
    with_snapshot_fields(board, [&](const auto&... fields) { board.state_stack.emplace_back(fields...); });
}

void restore(Board& board, BoardState state) { detail::take_fields(board, state); }

}  // namespace vondrel
