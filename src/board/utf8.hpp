// UTF-8 in and out: texts cross into the core as UTF-8, and FEN fields are read by code point.
#pragma once

#include <string>
#include <string_view>

namespace vondrel {

// Appends code point c in UTF-8.
void append_utf8(std::string& text, char32_t c);

// Calls visit(code point) for each character of a UTF-8 text (the binding layer passes only valid UTF-8).
template <class Visit>
void for_each_code_point(std::string_view text, Visit&& visit) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7FU >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        visit(point);
        i += length;
    }
}

// The code points of a UTF-8 text.
std::u32string code_points(std::string_view text);

}  // namespace vondrel
