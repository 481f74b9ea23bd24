// The Unicode Uppercase and Lowercase properties, which pick each side's letters out of a rights text.
#pragma once

namespace vondrel {

bool is_uppercase_beyond_ascii(char32_t c);
bool is_lowercase_beyond_ascii(char32_t c);

// Rights texts are almost always ASCII, which needs no table.
inline bool is_uppercase(char32_t c) {
    return c < 0x80 ? c >= U'A' && c <= U'Z' : is_uppercase_beyond_ascii(c);
}
inline bool is_lowercase(char32_t c) {
    return c < 0x80 ? c >= U'a' && c <= U'z' : is_lowercase_beyond_ascii(c);
}

}  // namespace vondrel
