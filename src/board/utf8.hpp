// UTF-8 in and out: texts cross into the core as UTF-8, and FEN fields are read by code point.
#pragma once

#include <string>
#include <string_view>

namespace vondrel {

// Appends code point c in UTF-8.
void append_utf8(std::string& text, char32_t c);

// The code points of a UTF-8 text (the binding layer only passes valid UTF-8).
std::u32string code_points(std::string_view text);

}  // namespace vondrel
