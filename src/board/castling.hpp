// The castling geometry of each wing, and the castling moves, driven letter by letter by the rights text:
// upper-case letters are White's, lower-case Black's, the kingside's letter (K or k) the kingside and
// every other selected letter the queenside, repeats repeated. The
// attack test is a parameter so that the plain and the fast legal filters share every other rule.
#pragma once

#include "board.hpp"
#include "generators.hpp"
#include "unicode_case.hpp"
#include "utf8.hpp"

namespace vondrel {

// One wing of one colour: where its king and rook stand and go, what must be empty and safe, and the
// letter of the rights text that stands for it.
struct Wing {
    Square king_from;
    Square king_to;
    Square rook_from;  // the corner
    Square rook_to;
    Bitboard must_be_empty;
    std::array<Square, 3> must_not_be_attacked;  // the king's square first
    char letter;
};

enum Side : unsigned { KINGSIDE = 0, QUEENSIDE = 1 };

// By colour, then side. b1 and b8 must be empty but the king never crosses them.
inline constexpr Wing WINGS[2][2] = {
    {{4, 6, 7, 5, 0x60ULL, {4, 5, 6}, 'K'}, {4, 2, 0, 3, 0x0EULL, {4, 3, 2}, 'Q'}},
    {{60, 62, 63, 61, 0x60ULL << 56, {60, 61, 62}, 'k'}, {60, 58, 56, 59, 0x0EULL << 56, {60, 59, 58}, 'q'}},
};

// The rook's step that goes with a king's two-square step from from to to: towards the h-file the
// kingside rook's, otherwise the queenside rook's, each placed as its wing places it from the king's
// target. A step that no generator made (not from e1 or e8) moves whatever those squares point at, and
// may point past the board, which the caller's lookup reports.
struct RookStep {
    Square from;
    Square to;
};

constexpr RookStep castling_rook_step(Color color, Square from, Square to) {
    const Wing& wing = WINGS[color][to > from ? KINGSIDE : QUEENSIDE];
    return {to + (wing.rook_from - wing.king_to), to + (wing.rook_to - wing.king_to)};
}

// The squares of must_not_be_attacked as one bitboard.
constexpr Bitboard safe_squares(const Wing& wing) {
    Bitboard squares = 0;
    for (const Square square : wing.must_not_be_attacked) squares |= Bitboard{1} << square;
    return squares;
}

// A castling letter gives its move only with the king on its square and the rook in its corner.
inline bool king_and_rook_in_place(const Board& board, const Wing& wing) {
    const Bitboard own = board.own();
    return (board.pieces[K] & own & BOARD_SQUARES[wing.king_from]) &&
           (board.pieces[R] & own & BOARD_SQUARES[wing.rook_from]);
}

// attacked(board, square): whether the other side reaches square were the mover's king standing on it.
template <MoveSink Out, class Attacked>
void generate_castling_moves(Board& board, Out& out, Attacked&& attacked) {
    if (!board.castling_rights) return;
    const bool white = board.turn;
    const Bitboard occupied = board.color_bitboards[WHITE] | board.color_bitboards[BLACK];
    // With neither wing open no letter can give a move, so the text need not be read at all.
    const auto open = [&](const Wing& wing) {
        return king_and_rook_in_place(board, wing) && !(occupied & wing.must_be_empty);
    };
    const auto& wings = WINGS[board.own_color()];
    if (!open(wings[KINGSIDE]) && !open(wings[QUEENSIDE])) return;
    // Attack tests change only turn, never the text being walked.
    board.castling_rights.for_each_candidate(board.own_color(), [&](char32_t letter) {
        if (white ? !is_uppercase(letter) : !is_lowercase(letter)) return;
        const bool kingside = letter == static_cast<char32_t>(wings[KINGSIDE].letter);
        const Wing& wing = wings[kingside ? KINGSIDE : QUEENSIDE];
        if (!open(wing)) return;
        for (const Square square : wing.must_not_be_attacked)
            if (attacked(board, square)) return;
        out.push_back(make_move(wing.king_from, wing.king_to));
    });
}

}  // namespace vondrel
