// The Unicode Uppercase and Lowercase properties, which pick each side's letters out of a rights text.
#pragma once

namespace vondrel {

bool is_uppercase(char32_t c);
bool is_lowercase(char32_t c);

}  // namespace vondrel
