// Decimal numbers written the same way whatever the process's locale: a host
// (or a library) that sets a comma-decimal locale must not turn 12.5 into
// "12,5" in the JSON and CSV that other programs read. printf's "%.Nf"
// follows LC_NUMERIC; these never do.
#pragma once

#include <string>

namespace base {

/// Longest text formatFixed writes, terminator included.
constexpr int kFixedTextBytes = 32;

/// Writes `value` with `decimals` (0 to 9) digits after a '.' into `out`
/// (kFixedTextBytes at least), terminated; returns the length. Rounds to
/// the nearest, ties to even; no "-0". NaN is written as 0; values are held to
/// ±9e18 / 10^decimals (infinities included).
int formatFixed(double value, int decimals, char* out);

/// Appends formatFixed's text to `s`.
void appendFixed(std::string& s, double value, int decimals);

}  // namespace base
