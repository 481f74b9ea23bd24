#include "fast.hpp"

#include <cassert>
#include <memory>
#include <optional>
#include <utility>

#include "attacks.hpp"
#include "castling.hpp"
#include "generators.hpp"

// The name of this build's namespace; the build for processors with LZCNT defines it as with_lzcnt.
#ifndef VONDREL_FAST_BUILD
#define VONDREL_FAST_BUILD baseline
#endif

// Everything here but the entry points at the end has internal linkage, the templates of generators.hpp
// included (their sinks are local), and the entry points' names hold the build's namespace, so that
// neither build's code can stand in for the other's when the two are linked together.
namespace vondrel::fast::VONDREL_FAST_BUILD {
namespace {

// A consistent board has one king a side, so its lowest square is the king's. The upward scan compiles
// to TZCNT, which older processors run as BSF with the same answer; the downward one needs BSR, which is
// slower on some processors.
Square king_of(const Board& board, Color color) {
    return lsb(board.pieces[K] & board.color_bitboards[color]);
}

// Attack questions about one board, with the slider tables looked up once.
class Attacks {
public:
    explicit Attacks(const Board& board)
        : board_(board),
          sliders_(slider_tables()),
          occupied_(board.color_bitboards[WHITE] | board.color_bitboards[BLACK]) {}

    Bitboard occupied() const { return occupied_; }

    // The pieces of colour `attacker` that reach square, with `occupied` blocking the rays.
    Bitboard attackers_of(Color attacker, Square square, Bitboard occupied) const {
        const auto& pieces = board_.pieces;
        return ((PAWN_ATTACKS[~attacker][square] & pieces[P]) | (KNIGHT_ATTACKS[square] & pieces[N]) |
                (KING_ATTACKS[square] & pieces[K]) |
                (sliders_.bishop_attacks(square, occupied) & (pieces[B] | pieces[Q])) |
                (sliders_.rook_attacks(square, occupied) & (pieces[R] | pieces[Q]))) &
               board_.color_bitboards[attacker];
    }

    bool attacked(Color attacker, Square square) const {
        return attackers_of(attacker, square, occupied_) != 0;
    }

    // Every square colour `attacker` reaches, with `occupied` blocking the rays.
    Bitboard attacked_squares(Color attacker, Bitboard occupied) const {
        const auto& pieces = board_.pieces;
        const Bitboard attacking = board_.color_bitboards[attacker];
        const Bitboard pawns = pieces[P] & attacking;
        Bitboard squares = attacker == WHITE ? pawn_attacks<WHITE>(pawns) : pawn_attacks<BLACK>(pawns);
        // The order of the squares changes nothing here, and the walk upwards is the cheaper one (king_of).
        bitboard_squares_upwards(pieces[N] & attacking,
                                 [&](Square square) { squares |= KNIGHT_ATTACKS[square]; });
        bitboard_squares_upwards(pieces[K] & attacking,
                                 [&](Square square) { squares |= KING_ATTACKS[square]; });
        bitboard_squares_upwards((pieces[B] | pieces[Q]) & attacking, [&](Square square) {
            squares |= sliders_.bishop_attacks(square, occupied);
        });
        bitboard_squares_upwards((pieces[R] | pieces[Q]) & attacking,
                                 [&](Square square) { squares |= sliders_.rook_attacks(square, occupied); });
        return squares;
    }

private:
    const Board& board_;
    const SliderTables& sliders_;
    Bitboard occupied_;
};

// On a consistent board no target square is reached by more than 25 pseudo-legal moves: a slider along each
// of 8 rays, 8 knights, the one king, and 8 pawn moves (two captures promoting four ways each; pushes need
// the square empty, captures need it taken). 27 a square leaves room to spare.
constexpr std::size_t MAX_CANDIDATES = std::size_t{64} * 27;

// Writes the legal list into an array of LegalMoves::CAPACITY moves. It needs no test for room: a board
// the filter takes has at most MAX_CANDIDATES candidates and a rights text short enough (filter_fits) for
// its castling moves to fill the rest.
class MoveBuffer {
public:
    static constexpr std::size_t CAPACITY = LegalMoves::CAPACITY;
    explicit MoveBuffer(Move* storage) : first_(storage), next_(storage) {}
    VONDREL_INLINE void push_back(const Move& move) {
        assert(size() < CAPACITY);
        *next_++ = move;
    }
    std::size_t size() const { return static_cast<std::size_t>(next_ - first_); }

private:
    Move* first_;
    Move* next_;
};

// What the position tells about every move of the side to move at once.
class KingSafety {
public:
    // The checks and the pins come from one walk over the opponent's sliders that see the king's square on an
    // empty board: a slider with nothing between gives check, one with a single own piece between pins
    // it. The leapers' checks are read from their tables.
    explicit KingSafety(const Board& board) : board_(board), attacks_(board) {
        const Color mover = board.own_color();
        opponent_ = ~mover;
        king_ = king_of(board, mover);
        const auto& pieces = board.pieces;
        const Bitboard own = board.color_bitboards[mover], opponent = board.color_bitboards[opponent_];
        Bitboard checkers = ((PAWN_ATTACKS[mover][king_] & pieces[P]) | (KNIGHT_ATTACKS[king_] & pieces[N]) |
                             (KING_ATTACKS[king_] & pieces[K])) &
                            opponent;
        const Bitboard snipers = ((ORTHOGONAL_RAYS[king_] & (pieces[R] | pieces[Q])) |
                                  (DIAGONAL_RAYS[king_] & (pieces[B] | pieces[Q]))) &
                                 opponent;
        bitboard_squares_upwards(snipers, [&](Square sniper) {
            const Bitboard blockers = between(king_, sniper) & attacks_.occupied();
            if (!blockers)
                checkers |= BOARD_SQUARES[sniper];
            else if (single_square(blockers) && (blockers & own))
                pinned_ |= blockers;
        });
        if (checkers) check_mask_ = single_square(checkers) ? checkers | between(king_, lsb(checkers)) : 0;
    }

    Square king() const { return king_; }
    bool in_check() const { return check_mask_ != ~Bitboard{0}; }
    // Most double pushes leave a target that no pawn of the side to move stands beside.
    bool en_passant_capture_possible() const {
        return board_.en_passant && (PAWN_ATTACKS[opponent_][*board_.en_passant] & board_.pieces[P] &
                                     board_.color_bitboards[~opponent_]);
    }
    Bitboard pinned() const { return pinned_; }
    // Every target a pawn's move may keep: one that answers a check, or the en-passant target, tested later.
    Bitboard pawn_targets() const {
        return check_mask_ | (board_.en_passant ? BOARD_SQUARES[*board_.en_passant] : Bitboard{0});
    }
    // The squares a pinned piece on from may still reach: the line through it and the king.
    Bitboard pin_line(Square from) const { return line_through(king_, from); }

    // For the moves from one square: the targets that are certainly legal, and those that need a test.
    struct Targets {
        Bitboard legal;
        Bitboard to_test;
    };
    VONDREL_INLINE Targets targets_from(Square from) {
        if (from == king_) return king_targets();
        const Bitboard square = BOARD_SQUARES[from];
        Bitboard legal = check_mask_;
        if (pinned_ & square) legal &= pin_line(from);
        if (board_.en_passant && (board_.pieces[P] & square)) {
            const Bitboard target = BOARD_SQUARES[*board_.en_passant];
            return {legal & ~target, target};
        }
        return {legal, 0};
    }

    // A king with few steps has each tested on its own; with more, one map of the other side's reach
    // answers them all for less. Once castling has made the map, it answers every step.
    Targets king_targets() {
        if (!danger_known_) {
            Bitboard steps = KING_ATTACKS[king_] & ~board_.color_bitboards[~opponent_];
            for (int tested = 0; tested < KING_STEPS_TESTED_ALONE; ++tested) {
                if (!steps) return {0, ~Bitboard{0}};
                pop_lsb(steps);
            }
        }
        return {~danger(), 0};
    }

    // The test of a target from targets_from's to_test: a king's step, or a pawn taking en passant (no other
    // pawn move ends on the target, which is empty with the passed pawn beyond it).
    VONDREL_INLINE bool passes_test(const Move& move) const {
        if (move.from_square == king_)
            return !attacks_.attackers_of(opponent_, move.to_square,
                                          attacks_.occupied() ^ BOARD_SQUARES[king_]);
        return en_passant_leaves_king_safe(move);
    }

    // Whether the other side reaches square were the mover's king standing on it. Reading the squares
    // with the king lifted off changes no answer castling asks: a ray through the king's square to a
    // square beyond attacks the king's square first.
    bool castling_square_attacked(Square square) { return danger() & BOARD_SQUARES[square]; }
    bool any_castling_square_attacked(Bitboard squares) { return danger() & squares; }

private:
    static constexpr int KING_STEPS_TESTED_ALONE = 2;

    const Board& board_;
    Attacks attacks_;
    Color opponent_;
    Square king_;
    Bitboard pinned_ = 0;                 // own pieces alone between the king and a slider of the opponent
    Bitboard check_mask_ = ~Bitboard{0};  // where a move other than the king's must land
    Bitboard danger_ = 0;                 // what the other side reaches with the king lifted off its square
    bool danger_known_ = false;

    Bitboard danger() {
        if (!danger_known_) {
            danger_ = attacks_.attacked_squares(opponent_, attacks_.occupied() ^ BOARD_SQUARES[king_]);
            danger_known_ = true;
        }
        return danger_;
    }

    // The captured pawn leaves from beside the target, so a rank can open: test the position itself.
    bool en_passant_leaves_king_safe(const Move& move) const {
        Board after;
        after.pieces = board_.pieces;
        after.color_bitboards = board_.color_bitboards;
        const Bitboard captured = BOARD_SQUARES[board_.turn ? move.to_square - 8 : move.to_square + 8];
        const Bitboard travelled = BOARD_SQUARES[move.from_square] | BOARD_SQUARES[move.to_square];
        after.pieces[P] ^= travelled | captured;
        after.color_bitboards[~opponent_] ^= travelled;
        after.color_bitboards[opponent_] ^= captured;
        const Attacks attacks(after);
        return !attacks.attacked(opponent_, king_);
    }
};

// Keeps, of the moves pushed into it, those that leave the mover's king safe.
// The generators emit the moves of one piece together, so what a square allows is worked out once per run.
class LegalSink {
public:
    LegalSink(KingSafety& safety, MoveBuffer& out) : safety_(safety), out_(out) {}
    Square king() const { return safety_.king(); }
    Bitboard kept_pawn_targets() const { return safety_.pawn_targets(); }
    VONDREL_INLINE Bitboard kept_targets(Square from) {
        look_at(from);
        return targets_.legal | targets_.to_test;
    }
    VONDREL_INLINE void push_back(const Move& move) {
        look_at(move.from_square);
        const Bitboard to = BOARD_SQUARES[move.to_square];
        if ((targets_.legal & to) || ((targets_.to_test & to) && safety_.passes_test(move)))
            out_.push_back(move);
    }

private:
    VONDREL_INLINE void look_at(Square from) {
        if (from != source_) {
            source_ = from;
            targets_ = safety_.targets_from(from);
        }
    }

    KingSafety& safety_;
    MoveBuffer& out_;
    Square source_ = 64;
    KingSafety::Targets targets_{};
};

// Out of check and with no en-passant capture, a move other than the king's goes wrong only when it takes
// a pinned piece off the line of its pin.
class PinSink {
public:
    PinSink(const KingSafety& safety, MoveBuffer& out)
        : safety_(safety), pinned_(safety.pinned()), out_(out) {}
    VONDREL_INLINE Bitboard kept_targets(Square from) const {
        return (pinned_ & BOARD_SQUARES[from]) ? safety_.pin_line(from) : ~Bitboard{0};
    }
    VONDREL_INLINE void push_back(const Move& move) {
        if (!(pinned_ & BOARD_SQUARES[move.from_square]) ||
            (safety_.pin_line(move.from_square) & BOARD_SQUARES[move.to_square]))
            out_.push_back(move);
    }

private:
    const KingSafety& safety_;
    const Bitboard pinned_;
    MoveBuffer& out_;
};

// Castling as the rights text gives it, each square's attack read from the position's one map. A
// selection of "KQkq" holds each of the mover's letters at most once, the kingside's first, so its moves
// are its wings' in that order, each tested at once. The squares between king and rook come first: while a
// side still has its rights, they are what most often stops it.
template <class Out>
void generate_safe_castling_moves(Board& board, Out& out, KingSafety& safety) {
    if (!board.castling_rights.is_selection()) {
        generate_castling_moves(
            board, out, [&](const Board&, Square square) { return safety.castling_square_attacked(square); });
        return;
    }
    const Bitboard occupied = board.color_bitboards[WHITE] | board.color_bitboards[BLACK];
    const auto castle = [&](const Wing& wing) {
        if (board.castling_rights.contains(wing.letter) && !(occupied & wing.must_be_empty) &&
            king_and_rook_in_place(board, wing) && !safety.any_castling_square_attacked(safe_squares(wing)))
            out.push_back(make_move(wing.king_from, wing.king_to));
    };
    const auto& wings = WINGS[board.own_color()];
    castle(wings[KINGSIDE]);
    castle(wings[QUEENSIDE]);
}

// The pin filter's path in a function of its own. Written out beside the other two paths, its generators
// grew generate_legal_moves past GCC's limit on the growth of one function, and which generator GCC then
// left as a call (Black's pawn moves) shifted with code elsewhere; here they are inlined into this one.
VONDREL_NOINLINE void generate_pin_filtered_moves(const Board& board, const KingSafety& safety,
                                                  MoveBuffer& legal, LegalSink& king_sink) {
    PinSink pins(safety, legal);
    generate_pseudo_legal_moves(board, pins, king_sink);
}

// Castling first, then the six lists; the king's moves always get their own test, the others only as
// much as the position needs.
void generate_legal_moves(Board& board, KingSafety& safety, MoveBuffer& legal) {
    generate_safe_castling_moves(board, legal, safety);
    LegalSink sink(safety, legal);
    if (safety.in_check() || safety.en_passant_capture_possible())
        generate_pseudo_legal_moves(board, sink);
    else if (safety.pinned())
        generate_pin_filtered_moves(board, safety, legal, sink);
    else
        generate_pseudo_legal_moves(board, legal, sink);
}

// The game-end tests' room of this thread. Each call reads only the pointer, which needs no guard; the
// owner, whose destructor frees the room when the thread ends, is touched once, when the room is made.
constinit thread_local LegalMoves::Storage* game_end_room = nullptr;
struct GameEndRoomOwner {
    bool armed = false;
    ~GameEndRoomOwner() { delete std::exchange(game_end_room, nullptr); }
};
thread_local GameEndRoomOwner game_end_room_owner;

VONDREL_COLD LegalMoves::Storage* make_game_end_room() {
    auto room = std::make_unique<LegalMoves::Storage>();  // bad_alloc leaves nothing made
    game_end_room_owner.armed = true;                     // registers the owner's destructor on this thread
    game_end_room = room.get();
    return room.release();
}

// Stops at the first piece type that has a legal move, the cheapest types first. Castling is never
// needed: a wing that may castle lets the king step onto the empty, unattacked square next to it.
bool has_no_legal_move(Board& board, KingSafety& safety) {
    // A sink of its own type that only counted would be a second copy of every generator, and that copy
    // cost the list's filter its inlining (2% more instructions in perft). The room is the thread's: this
    // call runs no Python code and calls nothing that comes back here, so no other call can share it,
    // and a thread with a small stack keeps 24 KiB off it. It lies on the heap: 24 KiB of thread-local
    // data would not fit the small static room that the C library keeps for the thread-locals of a
    // library loaded later, and then every thread-local read of the module (the Move cache's, for each
    // Move made and freed) would take the C library's slower dynamic road.
    LegalMoves::Storage* room = game_end_room;
    if (room == nullptr) [[unlikely]]
        room = make_game_end_room();
    MoveBuffer legal(room->moves);
    LegalSink sink(safety, legal);
    generate_knight_moves(board, sink);
    if (legal.size() != 0) return false;
    generate_pawn_moves(board, sink);
    if (legal.size() != 0) return false;
    generate_king_moves(board, sink);
    if (legal.size() != 0) return false;
    generate_slider_moves<BISHOP_RAYS>(board, B, sink);
    generate_slider_moves<ROOK_RAYS>(board, R, sink);
    generate_slider_moves<QUEEN_RAYS>(board, Q, sink);
    return legal.size() == 0;
}

// Whether the filter can take a consistent board: each letter of the rights text can give a castling
// move, and a text long enough to overflow the buffer is no real position; and when the side to move can
// take the other king, that side is left without one after the capture and generating its replies fails,
// which the plain path reports.
bool filter_fits(const Board& board) {
    if (board.castling_rights.size() > MoveBuffer::CAPACITY - MAX_CANDIDATES) return false;
    const Square their_king = king_of(board, ~board.own_color());
    return !Attacks(board).attacked(board.own_color(), their_king);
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
    // A double push of the side not to move passed over the target, which is empty, and its pawn stands
    // beyond.
    const unsigned target = *board.en_passant;
    if (target >= 64 || SQUARE_RANK_INDICES[target] != (board.turn ? 6 : 3) || (all & BOARD_SQUARES[target]))
        return false;
    return (pieces[P] & board.opponent() & BOARD_SQUARES[board.turn ? target - 8 : target + 8]) != 0;
}

// Each entry point below answers only for a consistent board and declines every other, which then takes
// the plain path.

std::optional<bool> is_check(const Board& board) {
    if (!is_consistent(board)) return std::nullopt;
    const Square king = king_of(board, board.own_color());
    return Attacks(board).attacked(~board.own_color(), king);
}

std::optional<MoveList> castling_moves(Board& board) {
    if (!is_consistent(board)) return std::nullopt;
    MoveList moves;
    KingSafety safety(board);
    generate_safe_castling_moves(board, moves, safety);
    return moves;
}

// The legal list also needs a rights text that fits the buffer and a side to move that cannot take the
// other king (filter_fits).
bool legal_moves(Board& board, LegalMoves& out) {
    if (!is_consistent(board) || !filter_fits(board)) return false;
    KingSafety safety(board);
    MoveBuffer legal(out.fixed_storage());
    generate_legal_moves(board, safety, legal);
    out.set_fixed_size(legal.size());
    return true;
}

// Out of check there is no mate and in check no stalemate, whatever the legal list would hold, so the
// check answer alone decides these on every consistent board; the list is looked at only when it has to be.
std::optional<bool> is_checkmate(Board& board) {
    if (!is_consistent(board)) return std::nullopt;
    KingSafety safety(board);
    if (!safety.in_check()) return false;
    if (!filter_fits(board)) return std::nullopt;
    return has_no_legal_move(board, safety);
}

std::optional<bool> is_stalemate(Board& board) {
    if (!is_consistent(board)) return std::nullopt;
    KingSafety safety(board);
    if (safety.in_check()) return false;
    if (!filter_fits(board)) return std::nullopt;
    return has_no_legal_move(board, safety);
}

std::optional<bool> is_game_over(Board& board) {
    if (!is_consistent(board) || !filter_fits(board)) return std::nullopt;
    KingSafety safety(board);
    return has_no_legal_move(board, safety);
}

#define VONDREL_NAME_OF(build) #build
#define VONDREL_NAME(build) VONDREL_NAME_OF(build)

const Filter FILTER{
    .name = VONDREL_NAME(VONDREL_FAST_BUILD),
    .is_consistent = is_consistent,
    .is_check = is_check,
    .castling_moves = castling_moves,
    .legal_moves = legal_moves,
    .is_checkmate = is_checkmate,
    .is_stalemate = is_stalemate,
    .is_game_over = is_game_over,
};

}  // namespace vondrel::fast::VONDREL_FAST_BUILD
