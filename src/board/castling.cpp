// Castling moves, driven letter by letter by the rights text.
#include "generators.hpp"
#include "plain.hpp"
#include "unicode_case.hpp"
#include "utf8.hpp"

namespace vondrel {
namespace {

struct Wing {
    Square king_from;
    Square rook_corner;
    Bitboard must_be_empty;
    std::array<Square, 3> must_not_be_attacked;  // the king's square first
    Square king_to;
};

// By colour, then kingside / queenside. b1 and b8 must be empty but the king never crosses them.
constexpr Wing WINGS[2][2] = {
    {{4, 7, 0x60ULL, {4, 5, 6}, 6}, {4, 0, 0x0EULL, {4, 3, 2}, 2}},
    {{60, 63, 0x60ULL << 56, {60, 61, 62}, 62}, {60, 56, 0x0EULL << 56, {60, 59, 58}, 58}},
};

// A castling letter gives its move only with the king on its square and the rook in its corner.
bool king_and_rook_in_place(const Board& board, const Wing& wing) {
    const Bitboard own = board.own();
    return (board.pieces[K] & own & BOARD_SQUARES[wing.king_from]) && (board.pieces[R] & own & BOARD_SQUARES[wing.rook_corner]);
}

// Whether the other side could end a pseudo-legal move on square if the mover's king stood there:
// the square counts as the mover's, so a pawn's diagonal reaches it and a push does not.
bool attacked_if_occupied(Board& board, Square square) {
    Bitboard& own = board.color_bitboards[board.own_color()];
    const Bitboard saved = own;
    own |= BOARD_SQUARES[square];
    struct Restore {
        Bitboard& own;
        Bitboard saved;
        ~Restore() { own = saved; }
    } restore{own, saved};
    return plain::opponent_reaches(board, square);
}

template <class Out, class Attacked>
void generate_castling_moves(Board& board, Out& out, Attacked&& attacked) {
    if (!board.castling_rights) return;
    const std::u32string letters = code_points(*board.castling_rights);
    const bool white = board.turn;
    const Bitboard occupied = board.color_bitboards[WHITE] | board.color_bitboards[BLACK];
    for (const char32_t letter : letters) {
        if (white ? !is_uppercase(letter) : !is_lowercase(letter)) continue;
        const Wing& wing = WINGS[board.own_color()][letter == U'K' || letter == U'k' ? 0 : 1];
        if (!king_and_rook_in_place(board, wing) || (occupied & wing.must_be_empty)) continue;
        bool safe = true;
        for (const Square square : wing.must_not_be_attacked)
            if (attacked(board, square)) {
                safe = false;
                break;
            }
        if (safe) out.push_back(make_move(wing.king_from, wing.king_to));
    }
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
