#include "error.hpp"

namespace vondrel {

void fail(std::string message, std::source_location where) { throw BoardError(std::move(message), where); }

void fail_index(const std::string& what, const char* table, unsigned long long index,
                std::source_location where) {
    fail(what + " (index out of range: " + table + "[" + std::to_string(index) + "])", where);
}

}  // namespace vondrel
