// Texts a host hands over by pointer, copied without trusting the pointer. A
// host that sets every parameter from a table of floats sends a float's bits
// (or a small integer) where a text parameter wants a pointer; reading such a
// "text" would fault inside the host's process. The copy asks the system
// whether each page is readable before it touches it.
#pragma once

#include <cstddef>
#include <string>

namespace ffgl {

/// The longest text a parameter keeps, in bytes; a longer one is cut.
constexpr size_t kMaxHostTextBytes = 4096;

/// Copies the NUL-terminated text at `text` into `out`, at most `limit`
/// bytes (an unterminated text is cut there). Null gives an empty text.
/// False, with `out` untouched, when any byte up to the end of the text (or
/// the limit) lies in memory this process cannot read. Any thread.
bool copyHostText(const char* text, size_t limit, std::string& out);

}  // namespace ffgl
