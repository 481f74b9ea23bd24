// The one exception of the core and the checked table lookup that raises it.
#pragma once

#include <cstddef>
#include <exception>
#include <source_location>
#include <string>

namespace vondrel {

// Every failure inside the core: a message and the place in the source that raised it.
class BoardError : public std::exception {
public:
    BoardError(std::string message, std::source_location where)
        : message_(std::move(message)), where_(where) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    const std::source_location& where() const noexcept { return where_; }

private:
    std::string message_;
    std::source_location where_;
};

[[noreturn]] void fail(std::string message, std::source_location where = std::source_location::current());

// "index out of range: NAME[INDEX]"
[[noreturn]] void fail_index(const char* table, unsigned long long index,
                             std::source_location where = std::source_location::current());

// table[index] after checking index against the table's size; the table's name goes into the message.
template <class Table>
constexpr auto at(const Table& table, unsigned long long index, const char* name,
                  std::source_location where = std::source_location::current()) -> decltype(table[0]) {
    if (index >= std::size(table)) fail_index(name, index, where);
    return table[static_cast<std::size_t>(index)];
}

}  // namespace vondrel
