// The per-piece generators of pseudo-legal moves, written once against any MoveSink, so that the public
// lists and the legal filter's fixed buffers share one definition of every order.
#pragma once

#include <utility>

#include "attacks.hpp"
#include "board.hpp"
#include "error.hpp"

namespace vondrel {

// The sink every generator writes its moves into, in the generator's order: anything that takes a move
// with push_back, as the public lists' vector and the legal filter's buffers do. A sink may also offer
// kept_pawn_targets(), kept_targets(from) and king(), each read by the helper of its name below, to
// narrow in advance the moves it is given; a sink without one is given every move.
template <class Out>
concept MoveSink = requires(Out& out, const Move& move) { out.push_back(move); };

// A sink may narrow in advance the targets it would keep from any pawn (a legal filter facing a check
// keeps only the squares that answer it); the moves to every other target are dropped unseen, so the
// moves that remain keep their order. Only a sink for boards where no pawn move fails may narrow them:
// a dropped target is not looked at, so its failure would go unreported.
template <MoveSink Out>
VONDREL_INLINE Bitboard kept_pawn_targets(Out& out) {
    if constexpr (requires { out.kept_pawn_targets(); })
        return out.kept_pawn_targets();
    else
        return ~Bitboard{0};
}

// A sink may narrow in advance the targets it would keep from a square (a legal filter knows which ones
// a pinned piece or a piece facing a check can still reach); every target it would drop is dropped
// unseen, so the moves that remain keep their order.
template <MoveSink Out>
VONDREL_INLINE Bitboard kept_targets(Out& out, Square from) {
    if constexpr (requires { out.kept_targets(from); })
        return out.kept_targets(from);
    else
        return ~Bitboard{0};
}

// Only the highest king moves; with none the square is 2^32 - 1 and the table lookup fails. A sink for
// boards with one king a side may name its square, found already.
template <MoveSink Out>
VONDREL_INLINE Square moving_king(const Board& board, const Out& out) {
    if constexpr (requires { out.king(); })
        return out.king();
    else
        return highest_square(board.pieces[K] & board.own());
}

inline constexpr char32_t PROMOTION_LETTERS[4] = {U'q', U'r', U'n', U'b'};

// A move onto the mover's last rank becomes four moves, q, r, n, b.
template <bool Promoting, MoveSink Out>
VONDREL_INLINE void emit_pawn_move(Out& out, Square from, Square to) {
    if constexpr (Promoting) {
        for (const char32_t letter : PROMOTION_LETTERS) out.push_back(make_move(from, to, letter));
    } else {
        out.push_back(make_move(from, to));
    }
}

// Hands each target to emit, highest first, telling it at compile time whether a move onto it promotes.
// White's last rank holds the highest squares and Black's the lowest, so the promoting targets come first
// for White and last for Black, each half in a loop of its own.
template <bool White, class Emit>
VONDREL_INLINE void by_target(Bitboard targets, Emit&& emit) {
    constexpr Bitboard last_rank = White ? RANK_8 : RANK_1;
    if constexpr (White)
        bitboard_squares(targets & last_rank, [&](Square to) { emit.template operator()<true>(to); });
    bitboard_squares(targets & ~last_rank, [&](Square to) { emit.template operator()<false>(to); });
    if constexpr (!White)
        bitboard_squares(targets & last_rank, [&](Square to) { emit.template operator()<true>(to); });
}

// Out of line, so that building the text leaves no code in check_en_passant, which then stays small
// enough to be inlined into the pawn generator of every sink.
[[noreturn]] VONDREL_COLD inline void fail_en_passant_off_board(Square target) {
    fail_index("the en-passant field of the FEN names a square off the board", "BOARD_SQUARES", target);
}

// An en-passant square past h8 cannot be looked up, whichever side is to move.
inline void check_en_passant(const Board& board) {
    if (board.en_passant && *board.en_passant >= 64) [[unlikely]]
        fail_en_passant_off_board(*board.en_passant);
}

// A pawn on its own first rank has no first capture source below its target. Out of line and given
// values, so that the capture loop keeps nothing in memory for it.
template <bool White>
[[noreturn]] VONDREL_COLD void fail_pawn_on_first_rank(Square source, Square target) {
    fail_lookup(
        [&] {
            return std::string(White ? "a white pawn stands on rank 1" : "a black pawn stands on rank 8") +
                   " and attacks " + square_text(target);
        },
        "BOARD_SQUARES", source, std::source_location::current());
}

// The first capture source of a target must be a square: it is not for a pawn on its own first rank.
template <bool White>
VONDREL_INLINE Bitboard first_capture_source_mask(Square source, Square target) {
    if (source >= 64) [[unlikely]]
        fail_pawn_on_first_rank<White>(source, target);
    return BOARD_SQUARES[source];
}

template <Color Mover, MoveSink Out>
void generate_pawn_moves_of(const Board& board, Out& out) {
    constexpr bool White = Mover == WHITE;
    const Bitboard pawns = board.pieces[P] & board.own();
    const Bitboard opponent = board.opponent();
    const Bitboard empty = ~(board.color_bitboards[WHITE] | board.color_bitboards[BLACK]);
    constexpr Direction up = White ? NORTH : SOUTH;
    // The square a pawn came from, steps steps behind to.
    const auto behind = [](Square to, unsigned steps) { return White ? to - 8 * steps : to + 8 * steps; };
    const Bitboard kept = kept_pawn_targets(out);

    const Bitboard single = shift<up>(pawns) & empty;
    by_target<White>(single & kept,
                     [&]<bool Promoting>(Square to) { emit_pawn_move<Promoting>(out, behind(to, 1), to); });

    const Bitboard two = shift<up>(single) & empty & (White ? RANK_4 : RANK_5);
    bitboard_squares(two & kept, [&](Square to) { out.push_back(make_move(behind(to, 2), to)); });

    // Captures towards the h-file (+9 / -7) may not start on the h-file, towards the a-file not on the
    // a-file.
    const Bitboard targets = pawn_attacks<Mover>(pawns) & opponent & kept;
    constexpr Bitboard first_excluded_file = White ? FILE_H : FILE_A;
    constexpr Bitboard second_excluded_file = White ? FILE_A : FILE_H;
    by_target<White>(targets, [&]<bool Promoting>(Square to) {
        const Square first = White ? to - 9 : to + 9;
        if (first_capture_source_mask<White>(first, to) & pawns & ~first_excluded_file)
            emit_pawn_move<Promoting>(out, first, to);
        const Square second = White ? to - 7 : to + 7;
        if (BOARD_SQUARES[second] & pawns & ~second_excluded_file) emit_pawn_move<Promoting>(out, second, to);
    });

    if (!board.en_passant) return;
    // The pawns beside the passed-over square, the higher source first.
    const Square target = *board.en_passant;
    const Bitboard candidates = pawns & (White ? RANK_5 : RANK_4);
    const Square higher = White ? target - 7 : target + 9;
    const Square lower = White ? target - 9 : target + 7;
    if (higher < 64 && (BOARD_SQUARES[higher] & candidates & ~FILE_A))
        out.push_back(make_move(higher, target));
    if (lower < 64 && (BOARD_SQUARES[lower] & candidates & ~FILE_H)) out.push_back(make_move(lower, target));
}

template <MoveSink Out>
void generate_pawn_moves(const Board& board, Out& out) {
    check_en_passant(board);
    if (board.turn)
        generate_pawn_moves_of<WHITE>(board, out);
    else
        generate_pawn_moves_of<BLACK>(board, out);
}

template <MoveSink Out>
void generate_table_moves(Bitboard movers, Bitboard own, const std::array<Bitboard, 64>& table, Out& out) {
    bitboard_squares(movers, [&](Square from) {
        bitboard_squares(table[from] & ~own & kept_targets(out, from),
                         [&](Square to) { out.push_back(make_move(from, to)); });
    });
}

template <MoveSink Out>
void generate_knight_moves(const Board& board, Out& out) {
    generate_table_moves(board.pieces[N] & board.own(), board.own(), KNIGHT_ATTACKS, out);
}

template <MoveSink Out>
void generate_king_moves(const Board& board, Out& out) {
    const Square king = moving_king(board, out);
    const Bitboard targets =
        at(KING_ATTACKS, king, "KING_ATTACKS",
           [&] { return board.turn ? "no white king on the board" : "no black king on the board"; }) &
        ~board.own();
    bitboard_squares(targets, [&](Square to) { out.push_back(make_move(king, to)); });
}

// The moves along one ray from the nearest target out: rays towards higher squares run upwards from the
// piece, the others downwards.
template <Ray R, MoveSink Out>
VONDREL_INLINE void emit_ray(Square from, Bitboard reach, Out& out) {
    Bitboard targets = reach & RAYS[R][from];
    const auto emit = [&](Square to) { out.push_back(make_move(from, to)); };
    if constexpr (RAY_OFFSETS[R] > 0)
        bitboard_squares_upwards(targets, emit);
    else
        bitboard_squares(targets, emit);
}

// By source square, highest first; by ray in the order of Rays; along a ray from the nearest square out,
// up to an own piece (excluded) or an opponent's (included). The colour bitboards alone decide blocking.
template <auto Rays, MoveSink Out>
void generate_slider_moves(const Board& board, PieceIndex type, Out& out) {
    const Bitboard own = board.own();
    const Bitboard occupied = own | board.opponent();
    const SliderTables& tables = slider_tables();
    bitboard_squares(board.pieces[type] & own, [&](Square from) {
        Bitboard reach = 0;
        if (type != B) reach |= tables.rook_attacks(from, occupied);
        if (type != R) reach |= tables.bishop_attacks(from, occupied);
        reach &= ~own & kept_targets(out, from);
        if (!reach) return;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (emit_ray<Rays[I]>(from, reach, out), ...);
        }(std::make_index_sequence<Rays.size()>{});
    });
}

// The six lists in their fixed order. The king's moves may go through a sink of their own, so that a
// legal filter that trusts every other move can look at the king's alone.
template <MoveSink Out, MoveSink KingOut>
void generate_pseudo_legal_moves(const Board& board, Out& out, KingOut& king_out) {
    generate_pawn_moves(board, out);
    generate_knight_moves(board, out);
    generate_king_moves(board, king_out);
    generate_slider_moves<BISHOP_RAYS>(board, B, out);
    generate_slider_moves<ROOK_RAYS>(board, R, out);
    generate_slider_moves<QUEEN_RAYS>(board, Q, out);
}

template <MoveSink Out>
void generate_pseudo_legal_moves(const Board& board, Out& out) {
    generate_pseudo_legal_moves(board, out, out);
}

}  // namespace vondrel
