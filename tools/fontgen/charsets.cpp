#include "charsets.h"

#include <algorithm>

namespace fontgen {

std::vector<int> charset(const std::string& name) {
  // Latin-1 and Vietnamese, with the typographic signs the HUD texts use.
  static const int ranges[][2] = {
      {0x20, 0x7E},     {0xA1, 0xA1},     {0xA3, 0xA3},     {0xA5, 0xA5},     {0xA7, 0xA7},   {0xA9, 0xA9},
      {0xAB, 0xAB},     {0xAE, 0xAE},     {0xB0, 0xB0},     {0xB6, 0xB7},     {0xBB, 0xBB},   {0xBF, 0xFF},
      {0x102, 0x103},   {0x110, 0x111},   {0x128, 0x129},   {0x168, 0x169},   {0x1A0, 0x1A1}, {0x1AF, 0x1B0},
      {0x1EA0, 0x1EF9}, {0x2013, 0x2014}, {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2022, 0x2022}, {0x2026, 0x2026},
      {0x20AC, 0x20AC}, {0x2122, 0x2122}, {0x2665, 0x2665},
  };
  // Signs OrbitronBold does without.
  static const int orbitronOmits[] = {0x5E, 0xA5, 0xA7, 0xA9, 0xAB, 0xAE, 0xB7, 0xBB,
                                      0xD0, 0xD8, 0xDE, 0xF0, 0xF8, 0xFE, 0x2122, 0x2665};
  std::vector<int> out;
  if (name != "ShareTechMono" && name != "OrbitronBold") return out;
  for (const auto& r : ranges) {
    for (int c = r[0]; c <= r[1]; ++c) out.push_back(c);
  }
  if (name == "OrbitronBold") {
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](int c) { return std::find(std::begin(orbitronOmits), std::end(orbitronOmits), c) !=
                                                std::end(orbitronOmits); }),
              out.end());
  }
  return out;
}

std::vector<int> coveredExtras() {
  // Latin Extended-A whole, of -B the letters of living languages (schwa,
  // pinyin, Romanian, Vietnamese, Croatian digraphs); Greek; Cyrillic without
  // the historic letters (U+0460 to U+0489).
  static const int ranges[][2] = {{0x100, 0x17F}, {0x18F, 0x18F}, {0x192, 0x192}, {0x1A0, 0x1B0},
                                  {0x1C4, 0x1DC}, {0x218, 0x21B}, {0x259, 0x259}, {0x370, 0x3FF},
                                  {0x400, 0x45F}, {0x48A, 0x4FF}};
  std::vector<int> out;
  for (const auto& r : ranges) {
    for (int c = r[0]; c <= r[1]; ++c) out.push_back(c);
  }
  return out;
}

}  // namespace fontgen
