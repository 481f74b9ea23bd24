// The Board and BoardState records and every operation of the core, grouped by the file that holds it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bitboard.hpp"
#include "castling_rights.hpp"
#include "error.hpp"
#include "fen_text.hpp"
#include "move.hpp"

namespace vondrel {

using MoveList = std::vector<Move>;

// Everything a move changes, saved just before the move so that pop() can put it back. A Board is this
// record with its history around it, so a snapshot is a copy of the Board's base and a new field of the
// position goes here alone.
struct BoardState {
    CastlingRights castling_rights;
    std::array<Bitboard, 6> pieces{};           // by PieceIndex, both colours together
    std::array<Bitboard, 2> color_bitboards{};  // WHITE, BLACK
    std::uint64_t half_move_clock = 0;
    std::uint64_t full_move_number = 0;
    std::optional<std::uint8_t> en_passant;
    bool turn = true;  // true: White to move

    friend bool operator==(const BoardState&, const BoardState&) = default;
};

// Two Boards are equal when every field is, the history move by move and snapshot by snapshot.
struct Board : BoardState {
    FenText fen;
    MoveList move_stack;
    std::vector<BoardState> state_stack;  // one snapshot per entry of move_stack

    Color own_color() const { return turn ? WHITE : BLACK; }
    Bitboard own() const { return color_bitboards[own_color()]; }
    Bitboard opponent() const { return color_bitboards[~own_color()]; }

    BoardState& position() { return *this; }
    const BoardState& position() const { return *this; }

    friend bool operator==(const Board&, const Board&) = default;
};

// fen.cpp
// A new record parsed from fen; throws BoardError. Its text is copied into text_storage when one is given
// (FenText::room_for(fen) bytes that outlive the record), else into an allocation of its own.
Board new_board(std::string_view fen, char* text_storage = nullptr);
void set_board(Board& board);                     // back to the position of board.fen; the history stays
BoardState parse_position(std::string_view fen);  // the position a FEN text gives a new Board

// text.cpp
inline constexpr std::size_t BOARD_TEXT_SIZE = 127;     // eight lines of 15 characters and seven newlines
void write_board_text(const Board& board, char* text);  // writes the diagram's BOARD_TEXT_SIZE ASCII bytes
std::string board_text(const Board& board);             // the same as a string

// pieces.cpp
Bitboard get_pieces(const Board& board, char32_t piece_type);
void set_pieces_or(Board& board, char32_t piece_type, Bitboard bitboard);
void set_pieces_xor(Board& board, char32_t piece_type, Bitboard bitboard);

// movegen.cpp
MoveList pawn_moves(const Board& board);
MoveList knight_moves(const Board& board);
MoveList king_moves(const Board& board);
MoveList bishop_moves(const Board& board);
MoveList rook_moves(const Board& board);
MoveList queen_moves(const Board& board);
MoveList pseudo_legal_moves(const Board& board);

// legal.cpp: each of these chooses between the fast path and the plain one (legal.hpp: the legal list
// into a buffer of the caller's, and the choice with a given build of the fast filter)
bool is_attacked(Board& board, std::uint8_t square);  // by the side not to move
bool is_check(Board& board);
MoveList castling_moves(Board& board);
MoveList legal_moves(Board& board);
bool is_checkmate(Board& board);
bool is_stalemate(Board& board);
bool is_game_over(Board& board);

// apply.cpp
void apply_move(Board& board, const Move& move);
bool check_castling_rights(const Board& board);
void remove_castling_rights(Board& board, char32_t id);
bool reset_half_move_clock(const Board& board, Bitboard from_mask, Bitboard to_mask);

// history.cpp, and pop below: inline, so that a search that plays and takes back moves pays no call for
// the undo. A move is taken back by copying its snapshot back, never by reversing it.
BoardState snapshot(const Board& board);
void push_snapshot(Board& board);  // appends snapshot(board) to state_stack, built in place
void restore(Board& board, BoardState state);

// The snapshot is restored where it stands in the history, its castling text moved rather than copied,
// and only then dropped.
inline Move pop(Board& board) {
    if (board.move_stack.empty()) fail("pop from an empty move history");
    const Move move = board.move_stack.back();
    board.move_stack.pop_back();
    board.position() = std::move(board.state_stack.back());
    board.state_stack.pop_back();
    return move;
}

}  // namespace vondrel
