// The perft table tests/data/perft.epd, read once: the positions whose node counts the perft test checks
// and that the random and allocation tests start from, found by the name of their `id` field.
// VONDREL_TEST_DATA_DIR overrides the folder it is read from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vondrel::positions {

struct PerftPosition {
    int line = 0;
    std::string name;  // the id field
    std::string fen;
    std::map<int, std::uint64_t> nodes;  // depth -> published count
};

inline std::string data_directory() {
    if (const char* directory = std::getenv("VONDREL_TEST_DATA_DIR")) return directory;
#ifdef VONDREL_TEST_DATA_DIR
    return VONDREL_TEST_DATA_DIR;
#else
    return "tests/data";  // ctest runs the suite from the source tree
#endif
}

inline std::string perft_table_path() { return data_directory() + "/perft.epd"; }

inline std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A line is `FEN ;D1 20 ;D2 400 ... ;id "name"`; blank lines and lines starting with # are skipped. An EPD
// position of four fields gets the clocks 0 1.
inline std::vector<PerftPosition> read_perft_table() {
    std::vector<PerftPosition> table;
    std::ifstream file(perft_table_path());
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (trimmed(line).empty() || trimmed(line)[0] == '#') continue;
        std::istringstream parts(line);
        std::string part;
        PerftPosition position;
        position.line = number;
        std::getline(parts, part, ';');
        position.fen = trimmed(part);
        std::istringstream field_count(position.fen);
        int fields = 0;
        for (std::string field; field_count >> field;) ++fields;
        if (fields == 4) position.fen += " 0 1";
        while (std::getline(parts, part, ';')) {
            const std::string item = trimmed(part);
            if (item.rfind("id ", 0) == 0) {
                position.name = trimmed(item.substr(3));
                if (position.name.size() >= 2 && position.name.front() == '"' && position.name.back() == '"')
                    position.name = position.name.substr(1, position.name.size() - 2);
                continue;
            }
            std::istringstream entry(item);
            char d = 0;
            int depth = 0;
            std::uint64_t count = 0;
            if (entry >> d >> depth >> count && (d == 'D' || d == 'd')) position.nodes[depth] = count;
        }
        table.push_back(position);
    }
    return table;
}

inline const std::vector<PerftPosition>& perft_table() {
    static const std::vector<PerftPosition> table = read_perft_table();
    return table;
}

// The FEN of the table's position of that name. A name the table lacks ends the run with a line that
// says so: the tests that start from it would test nothing.
inline const char* fen(std::string_view name) {
    for (const PerftPosition& position : perft_table())
        if (position.name == name) return position.fen.c_str();
    std::fprintf(stderr, "%s has no position with the id \"%.*s\"\n", perft_table_path().c_str(),
                 static_cast<int>(name.size()), name.data());
    std::abort();
}

}  // namespace vondrel::positions
