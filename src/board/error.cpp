/*
 * Cuts source paths down to a short form with forward slashes, and throws every failure as a
 * BoardError through fail, which fail_index calls too.
 */
#include "error.hpp"

namespace vondrel {

std::string source_path(std::string_view path) {
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    std::size_t last_component = 0;
    std::size_t last_src = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0 && !separator(path[i - 1])) continue;
        last_component = i;
        // Only a whole directory name counts, not "srcs/", and a later one replaces an earlier:
        // "/src/app/src/a.cpp" gives "src/a.cpp", "/tmp/a.cpp" just "a.cpp".
        if (path.substr(i).starts_with("src") && i + 3 < path.size() && separator(path[i + 3])) last_src = i;
    }
    std::string result(path.substr(last_src != std::string_view::npos ? last_src : last_component));
    for (char& c : result)
        if (c == '\\') c = '/';
    return result;
}

void fail(std::string message, std::source_location where) { throw BoardError(std::move(message), where); }

void fail_index(const std::string& what, const char* table, unsigned long long index,
                std::source_location where) {
    // Passing where on keeps the location fail_index was given.
    fail(what + " (index out of range: " + table + "[" + std::to_string(index) + "])", where);
}

}  // namespace vondrel
