// Squares, bitboards, piece and colour indices and the constant tables every part of the core shares.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "compiler.hpp"

namespace vondrel {

// A square is 8 * (rank - 1) + file index: a1 = 0, h1 = 7, a8 = 56, h8 = 63.
using Square = std::uint32_t;
// Bit n stands for square n.
using Bitboard = std::uint64_t;

// Index order of Board::pieces.
enum PieceIndex : unsigned { P = 0, R = 1, N = 2, B = 3, Q = 4, K = 5 };
inline constexpr unsigned PIECE_TYPES = 6;
// The type index that stands for no piece.
inline constexpr unsigned NO_PIECE = PIECE_TYPES;

// Index order of Board::color_bitboards; ~color is the other side.
enum Color : unsigned { WHITE = 0, BLACK = 1 };
constexpr Color operator~(Color color) { return Color(color ^ 1U); }

inline constexpr std::array<char32_t, 6> WHITE_PIECES{U'P', U'R', U'N', U'B', U'Q', U'K'};
inline constexpr std::array<char32_t, 6> BLACK_PIECES{U'p', U'r', U'n', U'b', U'q', U'k'};
inline constexpr std::array<char32_t, 8> BOARD_FILES{U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h'};

inline constexpr std::array<Bitboard, 64> BOARD_SQUARES = [] {
    std::array<Bitboard, 64> table{};
    for (Square square = 0; square < 64; ++square) table[square] = Bitboard{1} << square;
    return table;
}();

inline constexpr std::array<std::uint8_t, 64> SQUARE_RANK_INDICES = [] {
    std::array<std::uint8_t, 64> table{};
    for (Square square = 0; square < 64; ++square) table[square] = static_cast<std::uint8_t>(square / 8 + 1);
    return table;
}();

inline constexpr std::array<std::uint8_t, 64> SQUARE_FILE_INDICES = [] {
    std::array<std::uint8_t, 64> table{};
    for (Square square = 0; square < 64; ++square) table[square] = static_cast<std::uint8_t>(square % 8);
    return table;
}();

inline constexpr Bitboard FILE_A = 0x0101010101010101ULL;
inline constexpr Bitboard FILE_H = 0x8080808080808080ULL;
inline constexpr Bitboard RANK_1 = 0x00000000000000FFULL;
inline constexpr Bitboard RANK_4 = 0x00000000FF000000ULL;
inline constexpr Bitboard RANK_5 = 0x000000FF00000000ULL;
inline constexpr Bitboard RANK_8 = 0xFF00000000000000ULL;

// The larger of the rank and file differences of two squares of the board.
constexpr int square_distance(Square a, Square b) {
    const int ranks = SQUARE_RANK_INDICES[a] - SQUARE_RANK_INDICES[b];
    const int files = SQUARE_FILE_INDICES[a] - SQUARE_FILE_INDICES[b];
    return std::max(ranks < 0 ? -ranks : ranks, files < 0 ? -files : files);
}

}  // namespace vondrel
