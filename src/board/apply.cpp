// Playing a move forward, with its castling-rights and clock rules. Moves from the generators are
// trusted; any other move does what the steps below make of it and nothing else.
#include <algorithm>

#include "board.hpp"
#include "castling.hpp"
#include "error.hpp"

namespace vondrel {
namespace {

// The first type, in the order P R N B Q K, whose bitboard holds the square; NO_PIECE for none.
unsigned type_on(const Board& board, Bitboard mask) {
    for (unsigned type = 0; type < PIECE_TYPES; ++type)
        if (board.pieces[type] & mask) return type;
    return NO_PIECE;
}

unsigned promotion_type(char32_t letter) {
    switch (letter) {
        case U'q': return Q;
        case U'r': return R;
        case U'b': return B;
        case U'n': return N;
        default: return NO_PIECE;
    }
}

// The mover's letters go when its king moves, a wing's letter when its rook leaves the corner; a capture
// on the opponent's corner takes the opponent's letter for that wing. Returns whether the move castles.
bool update_castling_rights(Board& board, Square from, Square to, int distance) {
    if (!board.castling_rights) return false;  // nothing to take away, and no castling move
    const Color mover = board.own_color();
    const Bitboard from_mask = BOARD_SQUARES[from];
    const Bitboard own = board.own();
    bool castles = false;
    if ((from_mask & (board.pieces[K] | board.pieces[R]) & own) && check_castling_rights(board)) {
        if (from_mask & board.pieces[K] & own) {
            remove_castling_rights(board, U'k');
            remove_castling_rights(board, U'q');
            castles = distance == 2;
        } else if (from == WINGS[mover][QUEENSIDE].rook_from) {
            remove_castling_rights(board, U'q');
        } else if (from == WINGS[mover][KINGSIDE].rook_from) {
            remove_castling_rights(board, U'k');
        }
    }
    const auto& opponent_wings = WINGS[~mover];
    if (BOARD_SQUARES[to] & board.opponent()) {
        if (to == opponent_wings[QUEENSIDE].rook_from)
            board.castling_rights.erase(opponent_wings[QUEENSIDE].letter);
        if (to == opponent_wings[KINGSIDE].rook_from)
            board.castling_rights.erase(opponent_wings[KINGSIDE].letter);
    }
    return castles;
}

void toggle(Board& board, unsigned type, Color color, Bitboard mask) {
    board.pieces[type] ^= mask;
    board.color_bitboards[color] ^= mask;
}

}  // namespace

bool check_castling_rights(const Board& board) {
    const auto& wings = WINGS[board.own_color()];
    return board.castling_rights.contains(wings[KINGSIDE].letter) ||
           board.castling_rights.contains(wings[QUEENSIDE].letter);
}

void remove_castling_rights(Board& board, char32_t id) {
    if (id == U'a') {
        board.castling_rights.reset();
        return;
    }
    if (id != U'k' && id != U'q') fail("Invalid castling rights");
    if (!board.castling_rights) fail("castling rights are absent");
    board.castling_rights.erase(WINGS[board.own_color()][id == U'k' ? KINGSIDE : QUEENSIDE].letter);
}

bool reset_half_move_clock(const Board& board, Bitboard from_mask, Bitboard to_mask) {
    return (from_mask & board.pieces[P] & board.own()) != 0 || (to_mask & board.opponent()) != 0;
}

namespace {

// Room for one more entry, growing as push_back would, so that the push itself cannot fail.
template <class T>
void make_room_for_one(std::vector<T>& entries) {
    if (entries.size() == entries.capacity())
        entries.reserve(std::max<std::size_t>(8, 2 * entries.capacity()));
}

}  // namespace

// Everything that can run out of memory comes before the first change, so a failed allocation leaves the
// Board as it was: the room in both lists, then the snapshot, which fails or is recorded whole, then the
// move, which has its room. The rules' own failures below leave the move and its snapshot recorded.
void apply_move(Board& board, const Move& move) {
    make_room_for_one(board.move_stack);
    make_room_for_one(board.state_stack);
    push_snapshot(board);
    board.move_stack.push_back(move);

    const Square from = move.from_square;
    const Square to = move.to_square;
    const Bitboard from_mask = at(BOARD_SQUARES, from, "BOARD_SQUARES",
                                  [&] { return "move " + uci(move) + " starts off the board"; });
    const Bitboard to_mask =
        at(BOARD_SQUARES, to, "BOARD_SQUARES", [&] { return "move " + uci(move) + " ends off the board"; });
    const int distance = square_distance(from, to);  // both are squares of the board by now
    const bool white = board.turn;
    const Color mover = board.own_color();
    const Color opponent = ~mover;

    const unsigned moving = type_on(board, from_mask);
    if (moving == NO_PIECE) fail("Could not find the piece to move for " + uci(move));
    // Most moves land on an empty square, which one test of the six bitboards together tells.
    const Bitboard any_piece = board.pieces[P] | board.pieces[R] | board.pieces[N] | board.pieces[B] |
                               board.pieces[Q] | board.pieces[K];
    const unsigned captured = (any_piece & to_mask) ? type_on(board, to_mask) : NO_PIECE;

    if (reset_half_move_clock(board, from_mask, to_mask))
        board.half_move_clock = 0;
    else
        ++board.half_move_clock;
    if (!white) ++board.full_move_number;

    bool en_passant_capture = false;
    if (moving == P) {
        en_passant_capture = board.en_passant && to == *board.en_passant;
        if (distance == 2)
            board.en_passant = static_cast<std::uint8_t>(white ? to - 8 : to + 8);
        else
            board.en_passant.reset();
    } else {
        board.en_passant.reset();
    }

    const bool castles = update_castling_rights(board, from, to, distance);

    toggle(board, moving, mover, from_mask | to_mask);

    if (!move.has_promotion()) {
        if (castles) {
            const RookStep rook = castling_rook_step(mover, from, to);
            const auto off_board = [&] {
                return "castling move " + uci(move) + " moves its rook off the board";
            };
            const Bitboard rook_from = at(BOARD_SQUARES, rook.from, "BOARD_SQUARES", off_board);
            toggle(board, R, mover, rook_from | at(BOARD_SQUARES, rook.to, "BOARD_SQUARES", off_board));
        } else if (en_passant_capture) {
            toggle(board, P, opponent, at(BOARD_SQUARES, white ? to - 8 : to + 8, "BOARD_SQUARES", [&] {
                       return "move " + uci(move) + " takes en passant a pawn that would stand off the board";
                   }));
        }
        if (captured != NO_PIECE) toggle(board, captured, opponent, to_mask);
    } else {
        board.pieces[P] ^= to_mask;
        const unsigned promoted = promotion_type(move.promotion);
        if (promoted == NO_PIECE) fail("Panic in the disco!!! (promotion issue) for " + uci(move));
        board.pieces[promoted] |= to_mask;
        // When the captured piece is of the new type, its bit in the shared bitboard now stands for the new
        // piece.
        if (captured == promoted)
            board.color_bitboards[opponent] ^= to_mask;
        else if (captured != NO_PIECE)
            toggle(board, captured, opponent, to_mask);
    }

    board.turn = !white;
}

}  // namespace vondrel
