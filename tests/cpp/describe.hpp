// What a Board holds and what a call into the core gave, as text for the messages of the GoogleTest suite
// (GoogleTest prints a Board through PrintTo) and of the fuzz target.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>

#include "board.hpp"
#include "error.hpp"

namespace vondrel {

inline std::string describe(const Move& move) {
    std::string text = uci(move);
    // A square past the board has no UCI text of its own: its number says which it is.
    if (move.from_square >= 64 || move.to_square >= 64)
        text += "(" + std::to_string(move.from_square) + ">" + std::to_string(move.to_square) + ")";
    return text;
}

// Every field a snapshot restores.
inline std::string describe(const BoardState& state) {
    std::string text = "rights " + state.castling_rights.value_or("<absent>") + ", pieces";
    for (const Bitboard bitboard : state.pieces) text += " " + std::to_string(bitboard);
    text += ", colours " + std::to_string(state.color_bitboards[WHITE]) + " " +
            std::to_string(state.color_bitboards[BLACK]);
    text +=
        ", clocks " + std::to_string(state.half_move_clock) + " " + std::to_string(state.full_move_number);
    text += ", en passant " + (state.en_passant ? std::to_string(*state.en_passant) : std::string("-"));
    text += state.turn ? ", w" : ", b";
    return text;
}

// Every field, the history by its moves.
inline std::string describe(const Board& board) {
    std::string text =
        "fen \"" + std::string(board.fen.view()) + "\", " + describe(board.position()) + ", moves";
    for (const Move& move : board.move_stack) text += " " + describe(move);
    return text + ", " + std::to_string(board.state_stack.size()) + " snapshots";
}

inline void PrintTo(const Board& board, std::ostream* out) { *out << describe(board); }

// What a call into the core gave: nothing, a move list, an answer, a bitboard, a move, a text, or the
// message of the BoardError it threw.
struct Failure {
    std::string message;
    friend bool operator==(const Failure&, const Failure&) = default;
};
using Outcome = std::variant<std::monostate, MoveList, bool, Bitboard, Move, std::string, Failure>;

inline bool failed(const Outcome& outcome) { return std::holds_alternative<Failure>(outcome); }

// Runs one call into the core; a BoardError becomes the outcome, anything else thrown goes on.
template <class Call>
Outcome outcome_of(Call&& call) {
    try {
        return Outcome(call());
    } catch (const BoardError& error) {
        return Failure{error.message()};
    }
}

inline std::string describe(const Outcome& outcome) {
    if (const auto* list = std::get_if<MoveList>(&outcome)) {
        std::string text = "moves:";
        for (const Move& move : *list) text += " " + describe(move);
        return text;
    }
    if (const auto* failure = std::get_if<Failure>(&outcome)) return "failure: " + failure->message;
    if (const auto* answer = std::get_if<bool>(&outcome)) return *answer ? "true" : "false";
    if (const auto* bits = std::get_if<Bitboard>(&outcome)) return std::to_string(*bits);
    if (const auto* move = std::get_if<Move>(&outcome)) return "move " + describe(*move);
    if (const auto* text = std::get_if<std::string>(&outcome)) return "text " + *text;
    return "nothing";
}

}  // namespace vondrel
