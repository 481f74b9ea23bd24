#include "fast.hpp"

#include <bit>
#include <memory>

#include "castling.hpp"
#include "generators.hpp"
#include "plain.hpp"

namespace vondrel::fast {
namespace {

// Without a population count, which not every target machine has as one instruction.
constexpr bool single_square(Bitboard bitboard) { return bitboard != 0 && (bitboard & (bitboard - 1)) == 0; }

// PAWN_ATTACKS[c][s]: the squares a pawn of colour c on s captures on; equally, the squares from which a
// pawn of the other colour captures on s.
constexpr auto PAWN_ATTACKS = [] {
    std::array<std::array<Bitboard, 64>, 2> attacks{};
    for (int square = 0; square < 64; ++square) {
        const Bitboard bit = Bitboard{1} << square;
        attacks[WHITE][square] = ((bit << 7) & ~FILE_H) | ((bit << 9) & ~FILE_A);
        attacks[BLACK][square] = ((bit >> 7) & ~FILE_A) | ((bit >> 9) & ~FILE_H);
    }
    return attacks;
}();

struct Lines {
    std::array<std::array<Bitboard, 64>, 64> between{};  // strictly between two aligned squares
    std::array<std::array<Bitboard, 64>, 64> line{};     // the whole line through two aligned squares
};

constexpr Lines build_lines() {
    Lines lines{};
    for (int from = 0; from < 64; ++from)
        for (int ray = 0; ray < 8; ++ray) {
            const int back = 7 - ray;  // RAY_OFFSETS is symmetric: ray and 7 - ray are opposite
            Bitboard seen = 0;
            for (int step = 1; step <= RAY_LENGTHS[ray][from]; ++step) {
                const int to = from + step * RAY_OFFSETS[ray];
                lines.between[from][to] = seen;
                lines.line[from][to] = RAYS[ray][from] | RAYS[back][from] | (Bitboard{1} << from);
                seen |= Bitboard{1} << to;
            }
        }
    return lines;
}

const Lines& lines() {
    static const Lines table = build_lines();
    return table;
}

Bitboard bishop_attacks(Square square, Bitboard occupied) {
    return ray_attacks(0, square, occupied) | ray_attacks(2, square, occupied) | ray_attacks(5, square, occupied) |
           ray_attacks(7, square, occupied);
}

Bitboard rook_attacks(Square square, Bitboard occupied) {
    return ray_attacks(1, square, occupied) | ray_attacks(3, square, occupied) | ray_attacks(4, square, occupied) |
           ray_attacks(6, square, occupied);
}

// The pieces of colour `attacker` that reach square, with `occupied` blocking the rays.
Bitboard attackers_of(const std::array<Bitboard, 6>& pieces, Bitboard theirs, int attacker, Square square,
                      Bitboard occupied) {
    return ((PAWN_ATTACKS[attacker ^ 1][square] & pieces[P]) | (knight_attack_masks()[square] & pieces[N]) |
            (king_attack_masks()[square] & pieces[K]) | (bishop_attacks(square, occupied) & (pieces[B] | pieces[Q])) |
            (rook_attacks(square, occupied) & (pieces[R] | pieces[Q]))) &
           theirs;
}

bool attacked(const std::array<Bitboard, 6>& pieces, Bitboard theirs, int attacker, Square square, Bitboard occupied) {
    return attackers_of(pieces, theirs, attacker, square, occupied) != 0;
}

// On a consistent board no target square is reached by more than 27 pseudo-legal moves (8 along rays,
// 8 knights, the king, 10 pawn moves with promotions).
constexpr std::size_t MAX_CANDIDATES = 64 * 27;

// A fixed buffer for candidates and for the legal list before it is copied out.
class MoveBuffer {
public:
    static constexpr std::size_t CAPACITY = 2048;
    MoveBuffer() {}  // left uninitialised: the moves are written before they are read
    void push_back(const Move& move) {
        if (size_ == CAPACITY) [[unlikely]]
            fail("move buffer full");
        std::construct_at(&storage_.moves[size_++], move);
    }
    const Move* begin() const { return storage_.moves; }
    const Move* end() const { return storage_.moves + size_; }
    std::size_t size() const { return size_; }

private:
    union Storage {
        Storage() {}
        Move moves[CAPACITY];
    } storage_;
    std::size_t size_ = 0;
};

// What a position tells about every candidate of the side to move at once.
struct KingSafety {
    Square king;
    Bitboard occupied;
    Bitboard pinned;      // own pieces alone between the king and an enemy slider
    Bitboard check_mask;  // where a non-king move must land: all squares, the checker and the squares
                          // between it and the king, or none in double check
};

KingSafety king_safety(const Board& board) {
    const int us = board.own_color(), them = us ^ 1;
    const Bitboard ours = board.color_bitboards[us], theirs = board.color_bitboards[them];
    const Square king = highest_square(board.pieces[K] & ours);
    const Bitboard occupied = ours | theirs;
    const Lines& table = lines();

    Bitboard pinned = 0;
    const Bitboard snipers = ((rook_attacks(king, 0) & (board.pieces[R] | board.pieces[Q])) |
                              (bishop_attacks(king, 0) & (board.pieces[B] | board.pieces[Q]))) &
                             theirs;
    bitboard_squares(snipers, [&](Square sniper) {
        const Bitboard between = table.between[king][sniper] & occupied;
        if (single_square(between) && (between & ours)) pinned |= between;
    });

    const Bitboard checkers = attackers_of(board.pieces, theirs, them, king, occupied);
    Bitboard check_mask = ~Bitboard{0};
    if (checkers) check_mask = single_square(checkers) ? checkers | table.between[king][highest_square(checkers)] : 0;
    return {king, occupied, pinned, check_mask};
}

// The captured pawn leaves from beside the target, so the rank can open: test the position itself.
bool en_passant_leaves_king_safe(const Board& board, const KingSafety& safety, const Move& move) {
    const int us = board.own_color(), them = us ^ 1;
    const Bitboard captured = BOARD_SQUARES[board.turn ? move.to_square - 8 : move.to_square + 8];
    std::array<Bitboard, 6> pieces = board.pieces;
    pieces[P] ^= captured;
    const Bitboard occupied = safety.occupied ^ BOARD_SQUARES[move.from_square] ^ BOARD_SQUARES[move.to_square] ^ captured;
    return !attacked(pieces, board.color_bitboards[them] ^ captured, them, safety.king, occupied);
}

bool is_legal(const Board& board, const KingSafety& safety, const Move& move) {
    const Bitboard from = BOARD_SQUARES[move.from_square], to = BOARD_SQUARES[move.to_square];
    const int them = board.own_color() ^ 1;
    if (move.from_square == safety.king)
        return !attacked(board.pieces, board.color_bitboards[them], them, move.to_square, safety.occupied ^ from);
    if (board.en_passant && move.to_square == *board.en_passant && (board.pieces[P] & from))
        return en_passant_leaves_king_safe(board, safety, move);
    return (safety.check_mask & to) && (!(safety.pinned & from) || (lines().line[safety.king][move.from_square] & to));
}

}  // namespace

bool is_consistent(const Board& board) {
    const auto& pieces = board.pieces;
    const Bitboard white = board.color_bitboards[WHITE], black = board.color_bitboards[BLACK];
    Bitboard all = 0;
    for (const Bitboard bitboard : pieces) {
        if (all & bitboard) return false;
        all |= bitboard;
    }
    if ((white & black) || (white | black) != all) return false;
    if (!single_square(pieces[K] & white) || !single_square(pieces[K] & black)) return false;
    if (pieces[P] & (RANK_1 | RANK_8)) return false;
    if (!board.en_passant) return true;
    // A double push of the side not to move passed over the target, which is empty, and its pawn stands beyond.
    const unsigned target = *board.en_passant;
    if (target >= 64 || SQUARE_RANK_INDICES[target] != (board.turn ? 6 : 3) || (all & BOARD_SQUARES[target])) return false;
    return (pieces[P] & board.opp() & BOARD_SQUARES[board.turn ? target - 8 : target + 8]) != 0;
}

bool is_check(const Board& board) {
    const int us = board.own_color(), them = us ^ 1;
    const Square king = highest_square(board.pieces[K] & board.color_bitboards[us]);
    return attacked(board.pieces, board.color_bitboards[them], them, king,
                    board.color_bitboards[WHITE] | board.color_bitboards[BLACK]);
}

namespace {

// The mover's king standing on a square does not change what reaches it.
template <class Out>
void generate_fast_castling_moves(Board& board, Out& out) {
    const int them = board.own_color() ^ 1;
    const Bitboard occupied = board.color_bitboards[WHITE] | board.color_bitboards[BLACK];
    generate_castling_moves(board, out, [&](const Board& b, Square square) {
        return attacked(b.pieces, b.color_bitboards[them], them, square, occupied);
    });
}

}  // namespace

MoveList castling_moves(Board& board) {
    MoveList moves;
    generate_fast_castling_moves(board, moves);
    return moves;
}

namespace {

// Keeps, of the moves pushed into it, those that leave the mover's king safe.
class LegalSink {
public:
    LegalSink(const Board& board, MoveBuffer& out) : board_(board), safety_(king_safety(board)), out_(out) {}
    void push_back(const Move& move) {
        if (is_legal(board_, safety_, move)) out_.push_back(move);
    }

private:
    const Board& board_;
    const KingSafety safety_;
    MoveBuffer& out_;
};

}  // namespace

MoveList legal_moves(Board& board) {
    // Each letter of the rights text can give a castling move; a text long enough to overflow the
    // buffer is no real position and takes the plain path.
    if (board.castling_rights && board.castling_rights->size() > MoveBuffer::CAPACITY - MAX_CANDIDATES)
        return plain::legal_moves(board);
    // When the side to move can take the other king, that side is left without one after the capture
    // and generating its replies fails: the plain filter reports that exactly as the rules have it.
    const int us = board.own_color();
    const Square their_king = highest_square(board.pieces[K] & board.opp());
    if (attacked(board.pieces, board.own(), us, their_king, board.color_bitboards[WHITE] | board.color_bitboards[BLACK]))
        return plain::legal_moves(board);

    MoveBuffer legal;
    generate_fast_castling_moves(board, legal);
    LegalSink sink(board, legal);
    generate_pseudo_legal_moves(board, sink);
    return MoveList(legal.begin(), legal.end());
}

}  // namespace vondrel::fast
