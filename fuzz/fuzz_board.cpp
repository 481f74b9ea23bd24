// libFuzzer target on the chess core. The input is a FEN text, a newline, then a program of operations
// on the Board set up from it: every generator and attack query, apply_move with arbitrary squares and
// promotion letters, pop, set_board, raw bitboard edits, snapshots and restore. After each operation the
// target checks what must hold on any board, however odd:
//   - move_stack and state_stack have the same length;
//   - apply_move followed by pop gives back every field, whether the move succeeded or failed;
//   - a query leaves the Board as it found it, also when it fails;
//   - the fast legal filter, check test and castling test give the plain ones' answers and failures;
//   - nothing but BoardError is ever thrown.
// A broken rule aborts with a description of the Board, so libFuzzer keeps the input as a crash.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "board.hpp"
#include "describe.hpp"
#include "error.hpp"
#include "plain.hpp"
#include "utf8.hpp"

namespace vondrel {
namespace {

// ---- Reading the input ---------------------------------------------------------------------------------

// Hands out the input's bytes; past the end every read gives zeros, so any input is a whole program.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }

    std::uint32_t u32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | byte();
        return value;
    }

    std::uint64_t u64() { return std::uint64_t{u32()} << 32 | u32(); }

    // A code point of the Python range that has a UTF-8 form (no surrogate), from three bytes.
    char32_t wide_code_point(std::uint8_t first) {
        char32_t point = (char32_t{first & 0x7Fu} << 16 | char32_t{byte()} << 8 | byte()) % 0x110000;
        if (point >= 0xD800 && point <= 0xDFFF) point += 0x800;
        return point;
    }

    // The FEN text: the bytes up to the first newline. ASCII passes as it is; a byte above 0x7F and the
    // two after it become one code point, so the text is always valid UTF-8, as the binding layer's is.
    std::string fen() {
        std::string text;
        while (!empty()) {
            const std::uint8_t b = byte();
            if (b == '\n') break;
            if (b < 0x80)
                text += static_cast<char>(b);
            else
                append_utf8(text, wide_code_point(b));
        }
        return text;
    }

    // Mostly squares of the board, sometimes just past it, sometimes anything a u32 holds.
    std::uint32_t square() {
        const std::uint8_t b = byte();
        if (b < 0xE0) return b % 64;
        if (b < 0xF8) return 64 + byte();
        return u32();
    }

    // A piece, castling or promotion letter: ASCII from one byte, any other code point from three, and
    // 0xFF for "no promotion".
    char32_t letter() {
        const std::uint8_t b = byte();
        if (b < 0x80) return b;
        if (b == 0xFF) return NO_PROMOTION;
        return wide_code_point(b);
    }

    Bitboard bitboard() {
        const std::uint8_t b = byte();
        switch (b % 4) {
            case 0: return BOARD_SQUARES[byte() % 64];
            case 1: return BOARD_SQUARES[byte() % 64] | BOARD_SQUARES[byte() % 64];
            case 2: return u64();
            default: return b & 4 ? ~Bitboard{0} : Bitboard{0};
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// ---- Describing and comparing --------------------------------------------------------------------------

[[noreturn]] void broken(const std::string& rule, const Board& board) {
    std::fprintf(stderr, "\nBROKEN: %s\n%s\n", rule.c_str(), describe(board).c_str());
    std::abort();
}

bool same_position(const Board& a, const Board& b) { return snapshot(a) == snapshot(b); }

// ---- Running operations --------------------------------------------------------------------------------

// Runs one call into the core. A BoardError becomes the outcome; anything else thrown is a fault.
template <class Call>
Outcome run(const char* name, Board& board, Call&& call) {
    try {
        return outcome_of(call);
    } catch (const std::exception& error) {
        broken(std::string(name) + " threw something other than BoardError: " + error.what(), board);
    } catch (...) {
        broken(std::string(name) + " threw something other than BoardError", board);
    }
}

class Session {
public:
    explicit Session(Input& input) : input_(input), board_(start(input.fen())) {}

    // The paths are compared on every state the Board passes through; a query leaves the state as it
    // was (query() checks that), so only the other operations make a new one.
    void play() {
        check_paths_agree();
        for (int step = 0; step < MAX_STEPS && !input_.empty(); ++step) {
            const std::uint8_t code = input_.byte();
            operation(code);
            if (board_.move_stack.size() != board_.state_stack.size())
                broken("move_stack and state_stack differ in length", board_);
            if (!is_query(code)) check_paths_agree();
        }
    }

private:
    // Enough for deep games while one input stays quick to run.
    static constexpr int MAX_STEPS = 160;
    // The longest history kept: beyond it the target only pops, so that a single input cannot grow the
    // lists without bound.
    static constexpr std::size_t MAX_HISTORY = 400;

    Input& input_;
    Board board_;
    std::array<std::optional<BoardState>, 4> snapshots_;

    // A FEN text the core refuses makes no Board, as a failed constructor makes no object; the run goes
    // on from the starting position.
    static Board start(const std::string& fen) {
        Board none;
        const Outcome made = run("new_board", none, [&] {
            none = new_board(fen);
            return Outcome{};
        });
        return failed(made) ? new_board(std::string(DEFAULT_FEN)) : none;
    }

    static constexpr int OPERATIONS = 24;
    static bool is_query(std::uint8_t code) { return code % OPERATIONS <= 13; }

    void operation(std::uint8_t code) {
        switch (code % OPERATIONS) {
            case 0: query("pawn_moves", [&] { return Outcome(pawn_moves(board_)); }); break;
            case 1: query("knight_moves", [&] { return Outcome(knight_moves(board_)); }); break;
            case 2: query("king_moves", [&] { return Outcome(king_moves(board_)); }); break;
            case 3: query("bishop_moves", [&] { return Outcome(bishop_moves(board_)); }); break;
            case 4: query("rook_moves", [&] { return Outcome(rook_moves(board_)); }); break;
            case 5: query("queen_moves", [&] { return Outcome(queen_moves(board_)); }); break;
            case 6: query("pseudo_legal_moves", [&] { return Outcome(pseudo_legal_moves(board_)); }); break;
            case 7: {
                const std::uint8_t square = input_.byte();
                query("is_attacked", [&] { return Outcome(is_attacked(board_, square)); });
                break;
            }
            case 8: query("is_checkmate", [&] { return Outcome(is_checkmate(board_)); }); break;
            case 9: query("is_stalemate", [&] { return Outcome(is_stalemate(board_)); }); break;
            case 10: query("is_game_over", [&] { return Outcome(is_game_over(board_)); }); break;
            case 11: query("board_text", [&] { return Outcome(checked_text()); }); break;
            case 12: {
                const char32_t letter = input_.letter();
                query("get_pieces", [&] { return Outcome(get_pieces(board_, letter)); });
                break;
            }
            case 13: {
                const Bitboard from = input_.bitboard(), to = input_.bitboard();
                query("reset_half_move_clock",
                      [&] { return Outcome(reset_half_move_clock(board_, from, to)); });
                query("check_castling_rights", [&] { return Outcome(check_castling_rights(board_)); });
                break;
            }
            case 14:
            case 15: {
                const std::uint32_t from = input_.square(), to = input_.square();
                try_move(make_move(from, to, input_.letter()));
                break;
            }
            case 16: play_generated(true); break;
            case 17: play_generated(false); break;
            case 18: take_back(); break;
            case 19: reset(); break;
            case 20: edit_pieces(); break;
            case 21: {
                const char32_t id = input_.letter();
                change("remove_castling_rights", [&] { remove_castling_rights(board_, id); });
                break;
            }
            case 22: snapshots(); break;
            default: board_.turn = !board_.turn; break;  // the turn attribute's setter
        }
    }

    // A query may change the Board while it runs but must leave it as it found it, even when it fails.
    template <class Call>
    Outcome query(const char* name, Call&& call) {
        const Board before = board_;
        Outcome outcome = run(name, board_, call);
        if (board_ != before) broken(std::string(name) + " changed the board", board_);
        return outcome;
    }

    // An operation that changes the Board: a failure must come before any change.
    template <class Change>
    void change(const char* name, Change&& update) {
        const Board before = board_;
        const Outcome outcome = run(name, board_, [&] {
            update();
            return Outcome{};
        });
        if (failed(outcome) && board_ != before) broken(std::string(name) + " failed after a change", board_);
        if (board_.fen != before.fen || board_.move_stack != before.move_stack)
            broken(std::string(name) + " touched the FEN text or the history", board_);
    }

    std::string checked_text() {
        std::string text = board_text(board_);
        if (text.size() != 127) broken("the diagram is not 127 characters long", board_);
        return text;
    }

    // The fast paths answer from bitboards on consistent boards; on every board they must say what the
    // plain rules say, failures included.
    void check_paths_agree() {
        compare(
            "legal_moves", [&] { return Outcome(legal_moves(board_)); },
            [&] { return Outcome(plain::legal_moves(board_)); });
        compare(
            "is_check", [&] { return Outcome(is_check(board_)); },
            [&] { return Outcome(plain::is_check(board_)); });
        compare(
            "castling_moves", [&] { return Outcome(castling_moves(board_)); },
            [&] { return Outcome(plain::castling_moves(board_)); });
    }

    template <class Fast, class Plain>
    void compare(const char* name, Fast&& fast, Plain&& plain) {
        const Outcome expected = query(name, plain);
        const Outcome got = query(name, fast);
        if (got != expected)
            broken(std::string(name) + ": fast path gives " + describe(got) + ", plain rules give " +
                       describe(expected),
                   board_);
    }

    // apply_move records the move before it can fail, so pop takes back a failed move as well as a
    // played one. Played again, the move must end the same way; a failed move is kept on the Board when
    // the input says so, as Python code sees such a Board too.
    void try_move(const Move& move) {
        if (board_.move_stack.size() >= MAX_HISTORY) return take_back();
        const Board before = board_;
        const Outcome first = run("apply_move", board_, [&] {
            apply_move(board_, move);
            return Outcome{};
        });
        check_recorded(before, move);
        const Board after = board_;
        take_back();
        if (board_ != before) broken("apply_move " + uci(move) + " then pop differs from before", board_);

        const bool keep_failed = input_.byte() & 1;
        if (failed(first) && !keep_failed) return;
        const Outcome again = run("apply_move", board_, [&] {
            apply_move(board_, move);
            return Outcome{};
        });
        if (first != again || board_ != after)
            broken("apply_move " + uci(move) + " gave another result the second time", board_);
    }

    void check_recorded(const Board& before, const Move& move) {
        if (board_.move_stack.size() != before.move_stack.size() + 1 ||
            board_.state_stack.size() != before.state_stack.size() + 1)
            broken("apply_move did not add one entry to each history list", board_);
        if (board_.move_stack.back() != move) broken("apply_move recorded another move", board_);
        if (board_.state_stack.back() != snapshot(before))
            broken("apply_move's snapshot is not the position before the move", board_);
    }

    // One of the legal or pseudo-legal moves, picked by the input, so that games go deep.
    void play_generated(bool legal) {
        const Outcome moves = query(legal ? "legal_moves" : "pseudo_legal_moves", [&] {
            return Outcome(legal ? legal_moves(board_) : pseudo_legal_moves(board_));
        });
        const std::uint8_t pick = input_.byte();
        const auto* list = std::get_if<MoveList>(&moves);
        if (list == nullptr || list->empty()) return;
        try_move((*list)[pick % list->size()]);
    }

    // pop hands back the last move and puts back its snapshot; on an empty history it fails and
    // changes nothing.
    void take_back() {
        const Board before = board_;
        const Outcome popped = run("pop", board_, [&] { return Outcome(pop(board_)); });
        if (before.move_stack.empty()) {
            if (!failed(popped) || board_ != before)
                broken("pop on an empty history did not just fail", board_);
            return;
        }
        if (failed(popped))
            broken("pop failed on a history of " + std::to_string(before.move_stack.size()), board_);
        if (std::get<Move>(popped) != before.move_stack.back()) broken("pop returned another move", board_);
        if (snapshot(board_) != before.state_stack.back())
            broken("pop did not restore the last snapshot", board_);
        if (board_.move_stack.size() + 1 != before.move_stack.size() || board_.fen != before.fen)
            broken("pop changed more than the last history entry", board_);
    }

    // set_board puts back the FEN position as a new Board would have it, and keeps the history.
    void reset() {
        const Board before = board_;
        const Outcome outcome = run("set_board", board_, [&] {
            set_board(board_);
            return Outcome{};
        });
        if (failed(outcome)) broken("set_board failed on the FEN text it was made from", board_);
        if (!same_position(board_, new_board(board_.fen)))
            broken("set_board differs from a new Board", board_);
        if (board_.move_stack != before.move_stack || board_.state_stack.size() != before.state_stack.size())
            broken("set_board touched the history", board_);
    }

    void edit_pieces() {
        const std::uint8_t how = input_.byte();
        const char32_t letter = input_.letter();
        const Bitboard bitboard = input_.bitboard();
        if (how & 1)
            change("set_pieces_xor", [&] { set_pieces_xor(board_, letter, bitboard); });
        else
            change("set_pieces_or", [&] { set_pieces_or(board_, letter, bitboard); });
    }

    // Keeps a snapshot of the position in one of a few slots, or restores one kept earlier (possibly
    // from another position of the same run).
    void snapshots() {
        const std::uint8_t how = input_.byte();
        auto& slot = snapshots_[how % snapshots_.size()];
        if (how & 0x80 || !slot) {
            slot = snapshot(board_);
            return;
        }
        const Board before = board_;
        const BoardState state = *slot;
        change("restore", [&] { restore(board_, state); });
        if (snapshot(board_) != state) broken("restore did not give the snapshot's position", board_);
        if (board_.state_stack.size() != before.state_stack.size())
            broken("restore touched the history", board_);
    }
};

}  // namespace
}  // namespace vondrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vondrel::Input input(data, size);
    vondrel::Session session(input);
    session.play();
    return 0;
}
