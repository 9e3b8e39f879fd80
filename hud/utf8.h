// UTF-8 to UTF-32 for parameter texts and formatted strings: malformed bytes
// are skipped, a truncated sequence at the end is cut, the byte order mark is
// dropped, and combining marks are composed with the letter before them.
#pragma once

#include <string>

namespace hud {

/// Decodes `text` (not necessarily terminated: `length` bytes).
std::u32string decodeUtf8(const char* text, std::size_t length);
inline std::u32string decodeUtf8(const std::string& text) { return decodeUtf8(text.data(), text.size()); }

/// Decodes into `out` (cleared first), reusing its storage.
void decodeUtf8(const char* text, std::size_t length, std::u32string& out);

/// The precomposed character of (base, combining mark), or 0 when there is none.
char32_t composeMark(char32_t base, char32_t mark);

/// Number of entries of the composition table.
int composeTableSize();

}  // namespace hud
