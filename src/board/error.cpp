#include "error.hpp"

namespace vondrel {

void fail(std::string message, std::source_location where) { throw BoardError(std::move(message), where); }

void fail_index(const char* table, unsigned long long index, std::source_location where) {
    fail("index out of range: " + std::string(table) + "[" + std::to_string(index) + "]", where);
}

}  // namespace vondrel
