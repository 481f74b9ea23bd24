// vondrel-perft: counts the leaf positions of the legal-move tree on the core, in one thread, and prints
// the rate. The last ply is counted by the length of the legal list, as engines count perft.
//
//   vondrel-perft FEN DEPTH [--divide]   nodes, seconds and nodes per second; --divide first prints each
//                                        root move in UCI text with its own count
//   vondrel-perft --sizes                the sizes of the core's records, in bytes
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board.hpp"
#include "error.hpp"
#include "legal.hpp"

namespace {

using vondrel::Board;

// One list per ply, reused from node to node, as a search would keep them.
std::uint64_t perft(Board& board, int depth, vondrel::LegalMoves* lists) {
    vondrel::LegalMoves& moves = lists[depth];
    vondrel::legal_moves(board, moves);
    if (depth <= 1) return moves.size();
    std::uint64_t nodes = 0;
    for (const vondrel::Move& move : moves) {
        vondrel::apply_move(board, move);
        nodes += perft(board, depth - 1, lists);
        vondrel::pop(board);
    }
    return nodes;
}

std::uint64_t perft(Board& board, int depth) {
    const auto lists =
        std::make_unique<vondrel::LegalMoves[]>(static_cast<std::size_t>(std::max(depth, 0)) + 1);
    return perft(board, depth, lists.get());
}

// Depth 0 counts the position itself, as perft is usually defined.
std::uint64_t count_nodes(Board& board, int depth, bool divide) {
    if (depth == 0) return 1;
    if (!divide) return perft(board, depth);
    std::uint64_t nodes = 0;
    for (const vondrel::Move& move : vondrel::legal_moves(board)) {
        vondrel::apply_move(board, move);
        const std::uint64_t below = depth == 1 ? 1 : perft(board, depth - 1);
        vondrel::pop(board);
        std::printf("%s: %llu\n", vondrel::uci(move).c_str(), static_cast<unsigned long long>(below));
        nodes += below;
    }
    std::printf("\n");
    return nodes;
}

void print_sizes() {
    std::printf("sizeof(Move) = %zu\n", sizeof(vondrel::Move));
    std::printf("sizeof(BoardState) = %zu\n", sizeof(vondrel::BoardState));
    std::printf("sizeof(Board) = %zu\n", sizeof(vondrel::Board));
    std::printf("sizeof(std::optional<std::string>) = %zu\n", sizeof(std::optional<std::string>));
}

int usage() {
    std::fprintf(stderr,
                 "usage: vondrel-perft FEN DEPTH [--divide]\n"
                 "       vondrel-perft --sizes\n");
    return 2;
}

// A depth is a small non-negative decimal number; anything else is a usage error, not depth 0.
bool parse_depth(const char* text, int& depth) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 64) return false;
    depth = static_cast<int>(value);
    return true;
}

int run(const std::string& fen, int depth, bool divide) {
    Board board = vondrel::new_board(fen);
    // The attack tables are built once per process on first use; stockfish builds its own before it
    // reads a command, so neither side's timing includes that.
    vondrel::legal_moves(board);
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t nodes = count_nodes(board, depth, divide);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double seconds = elapsed.count();
    std::printf("nodes %llu\n", static_cast<unsigned long long>(nodes));
    std::printf("seconds %.6f\n", seconds);
    std::printf("nps %.0f\n", seconds > 0 ? static_cast<double>(nodes) / seconds : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--sizes") {
        print_sizes();
        return 0;
    }
    if (argc != 3 && argc != 4) return usage();
    bool divide = false;
    if (argc == 4) {
        if (std::string_view(argv[3]) != "--divide") return usage();
        divide = true;
    }
    int depth = 0;
    if (!parse_depth(argv[2], depth)) return usage();
    try {
        return run(argv[1], depth, divide);
    } catch (const vondrel::BoardError& error) {
        std::fprintf(stderr, "vondrel-perft: %s (%s:%u)\n", error.what(), error.where().file_name(),
                     static_cast<unsigned>(error.where().line()));
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vondrel-perft: %s\n", error.what());
        return 1;
    }
}
