// Snapshots and undo: a move is taken back by copying its snapshot back, never by reversing it.
#include "board.hpp"
#include "error.hpp"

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

namespace {

// Moves the snapshot's fields into the Board, the castling text without a copy.
void take_fields(Board& board, BoardState& state) {
    board.pieces = state.pieces;
    board.color_bitboards = state.color_bitboards;
    board.turn = state.turn;
    board.half_move_clock = state.half_move_clock;
    board.full_move_number = state.full_move_number;
    board.en_passant = state.en_passant;
    board.castling_rights = std::move(state.castling_rights);
}

}  // namespace

void restore(Board& board, BoardState state) { take_fields(board, state); }

// The snapshot is restored where it stands in the history and only then dropped.
Move pop(Board& board) {
    if (board.move_stack.empty()) fail("pop from an empty move history");
    const Move move = board.move_stack.back();
    board.move_stack.pop_back();
    take_fields(board, board.state_stack.back());
    board.state_stack.pop_back();
    return move;
}

}  // namespace vondrel
