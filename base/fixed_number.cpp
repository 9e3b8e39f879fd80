/*
 * Writes a double as decimal text with a fixed number of decimals, independent of the locale.
 * formatFixed() rounds to a scaled integer and builds the digits by hand; appendFixed() runs it on
 * a local buffer and appends the result.
 */
#include "base/fixed_number.h"

#include <cmath>

namespace base {

// Returns the length without the terminator. `out` needs up to 22 bytes: sign, 19 digits, point
// and terminator.
int formatFixed(double value, int decimals, char* out) {
  if (decimals < 0) decimals = 0;
  if (decimals > 9) decimals = 9;
  unsigned long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // nearbyint in the default rounding mode: ties to even.
  double scaled = std::isnan(value) ? 0.0 : std::nearbyint(value * static_cast<double>(scale));
  // Stays below the range limit of a 64-bit integer, since converting a larger double would be
  // undefined; infinities end up here too.
  const double most = 9e18;
  if (scaled > most) scaled = most;
  if (scaled < -most) scaled = -most;
  // Tested after rounding, so -0.04 with one decimal gives "0.0" without a minus sign.
  const bool negative = scaled < 0;
  unsigned long long magnitude = static_cast<unsigned long long>(negative ? -scaled : scaled);

  // Digits from the last: the decimals, the point, the whole part.
  char digits[kFixedTextBytes];
  int n = 0;
  for (int i = 0; i < decimals; ++i) {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  if (decimals > 0) digits[n++] = '.';
  // Runs at least once, so 0.05 with two decimals gets its leading zero.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);

  int length = 0;
  if (negative) out[length++] = '-';
  while (n > 0) out[length++] = digits[--n];
  out[length] = '\0';
  return length;
}

void appendFixed(std::string& s, double value, int decimals) {
  char text[kFixedTextBytes];
  s.append(text, static_cast<size_t>(formatFixed(value, decimals, text)));
}

}  // namespace base
