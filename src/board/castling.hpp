// Castling moves, driven letter by letter by the rights text: upper-case letters are White's, lower-case
// Black's, K or k the kingside and every other selected letter the queenside, repeats repeated. The
// attack test is a parameter so that the plain and the fast legal filters share every other rule.
#pragma once

#include "board.hpp"
#include "unicode_case.hpp"
#include "utf8.hpp"

namespace vondrel {

struct Wing {
    Square king_from;
    Square rook_corner;
    Bitboard must_be_empty;
    std::array<Square, 3> must_not_be_attacked;  // the king's square first
    Square king_to;
};

// By colour, then kingside / queenside. b1 and b8 must be empty but the king never crosses them.
inline constexpr Wing WINGS[2][2] = {
    {{4, 7, 0x60ULL, {4, 5, 6}, 6}, {4, 0, 0x0EULL, {4, 3, 2}, 2}},
    {{60, 63, 0x60ULL << 56, {60, 61, 62}, 62}, {60, 56, 0x0EULL << 56, {60, 59, 58}, 58}},
};

// A castling letter gives its move only with the king on its square and the rook in its corner.
inline bool king_and_rook_in_place(const Board& board, const Wing& wing) {
    const Bitboard own = board.own();
    return (board.pieces[K] & own & BOARD_SQUARES[wing.king_from]) &&
           (board.pieces[R] & own & BOARD_SQUARES[wing.rook_corner]);
}

// attacked(board, square): whether the other side reaches square were the mover's king standing on it.
template <class Out, class Attacked>
void generate_castling_moves(Board& board, Out& out, Attacked&& attacked) {
    if (!board.castling_rights) return;
    const bool white = board.turn;
    const Bitboard occupied = board.color_bitboards[WHITE] | board.color_bitboards[BLACK];
    // With neither wing open no letter can give a move, so the text need not be read at all.
    const auto open = [&](const Wing& wing) { return king_and_rook_in_place(board, wing) && !(occupied & wing.must_be_empty); };
    if (!open(WINGS[board.own_color()][0]) && !open(WINGS[board.own_color()][1])) return;
    // Attack tests change only turn, never the text being walked.
    for_each_code_point(std::string_view(*board.castling_rights), [&](char32_t letter) {
        if (white ? !is_uppercase(letter) : !is_lowercase(letter)) return;
        const Wing& wing = WINGS[board.own_color()][letter == U'K' || letter == U'k' ? 0 : 1];
        if (!open(wing)) return;
        for (const Square square : wing.must_not_be_attacked)
            if (attacked(board, square)) return;
        out.push_back(make_move(wing.king_from, wing.king_to));
    });
}

}  // namespace vondrel
