/*
 * Builds strings on the header's encoder and decoder; appending goes through a four-byte stack
 * buffer.
 */
#include "utf8.hpp"

namespace vondrel {

void append_utf8(std::string& text, char32_t c) {
    char bytes[4];
    text.append(bytes, write_utf8(bytes, c));
}

std::u32string code_points(std::string_view text) {
    std::u32string points;
    for_each_code_point(text, [&](char32_t point) { points += point; });
    return points;
}

}  // namespace vondrel
