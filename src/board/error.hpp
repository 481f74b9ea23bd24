// The one exception of the core and the checked table lookup that raises it.
#pragma once

#include <cstddef>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

#include "compiler.hpp"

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

// A source file's path from its last "src" folder on, with "/" between folders, so that a diagnostic shows
// no build machine's directories and reads the same on Windows; a path without such a folder gives its
// file name alone.
std::string source_path(std::string_view path);

[[noreturn]] void fail(std::string message, std::source_location where = std::source_location::current());

// "WHAT (index out of range: TABLE[INDEX])": what is wrong in the user's terms, then the lookup that
// found it.
[[noreturn]] void fail_index(const std::string& what, const char* table, unsigned long long index,
                             std::source_location where = std::source_location::current());

// at()'s failure, out of line, so that building its text leaves no code or register in the lookup's
// callers, the move loops among them.
template <class What>
[[noreturn]] VONDREL_COLD void fail_lookup(const What& what, const char* table, unsigned long long index,
                                           std::source_location where) {
    if constexpr (std::is_invocable_v<const What&>)
        fail_index(std::string(what()), table, index, where);
    else
        fail_index(std::string(what), table, index, where);
}

// table[index] after checking index against the table's size. On failure `what` names the fault: a text,
// or a callable that builds one, so that nothing is built while the index is good.
template <class Table, class What>
constexpr auto at(const Table& table, unsigned long long index, const char* name, const What& what,
                  std::source_location where = std::source_location::current()) -> decltype(table[0]) {
    if (index >= std::size(table)) [[unlikely]]
        fail_lookup(what, name, index, where);
    return table[static_cast<std::size_t>(index)];
}

}  // namespace vondrel
