// The legal list into a buffer of the caller's, and the choice between the fast filter and the plain path
// with the build of the filter given. legal.cpp defines both.
#pragma once

#include <cstddef>
#include <utility>

#include "board.hpp"

namespace vondrel {

// The legal list where its caller keeps it. The fast filter writes its moves straight into the fixed
// array, which no board it takes can overflow; the plain path's list, which a long rights text can make
// as long as it likes, is kept as the vector it comes in. Neither copied nor moved: begin() may point
// into the object itself.
class LegalMoves {
public:
    static constexpr std::size_t CAPACITY = 2048;

    LegalMoves() {}  // the array is left uninitialised: a move is written before it is read
    LegalMoves(const LegalMoves&) = delete;
    LegalMoves& operator=(const LegalMoves&) = delete;

    const Move* begin() const { return first_; }
    const Move* end() const { return first_ + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // For the fast filter: the array to write into, then how many moves it wrote.
    Move* fixed_storage() { return fixed_.moves; }
    void set_fixed_size(std::size_t size) {
        first_ = fixed_.moves;
        size_ = size;
    }
    // For the plain path: its list, kept as it is.
    void take(MoveList&& moves) {
        spilled_ = std::move(moves);
        first_ = spilled_.data();
        size_ = spilled_.size();
    }

    // Room for CAPACITY moves, left uninitialised: a move is written before it is read.
    union Storage {
        Storage() {}
        Move moves[CAPACITY];
    };

private:
    const Move* first_ = fixed_.moves;
    std::size_t size_ = 0;
    MoveList spilled_;
    Storage fixed_;
};

// The list of legal_moves(board), written where out keeps it.
void legal_moves(Board& board, LegalMoves& out);

namespace fast {
struct Filter;
}  // namespace fast

// legal.cpp's choices between the fast filter and the plain path, with the build of the filter given: the
// functions of board.hpp pass fast::filter(), and the tests each build in turn.
namespace paths {

bool is_check(const fast::Filter& fast, Board& board);
MoveList castling_moves(const fast::Filter& fast, Board& board);
void legal_moves(const fast::Filter& fast, Board& board, LegalMoves& out);
MoveList legal_moves(const fast::Filter& fast, Board& board);
bool is_checkmate(const fast::Filter& fast, Board& board);
bool is_stalemate(const fast::Filter& fast, Board& board);
bool is_game_over(const fast::Filter& fast, Board& board);

}  // namespace paths
}  // namespace vondrel
