// Snapshots of the position, which pop (board.hpp) copies back to take a move back.
#include "board.hpp"

namespace vondrel {

BoardState snapshot(const Board& board) { return board.position(); }

// Built where the history keeps it, with no copy on the way. Only copying an odd castling text can fail,
// and then the history is left as it was.
void push_snapshot(Board& board) { board.state_stack.emplace_back(board.position()); }

void restore(Board& board, BoardState state) { board.position() = std::move(state); }

}  // namespace vondrel
