// Spyglass: the two drawing calls every HUD piece uses, and the wall clock.
#include "effect/spyglass.h"
#include "hud/draw_text.h"
#include "hud/utf8.h"

#include <cstring>

namespace spyglass {

void Spyglass::quad(float x0, float y0, float x1, float y1, int mode, float param, const Rgb& colour,
                    float opacity) {
  const float w = x1 - x0, h = y1 - y0;
  const float a[4] = {static_cast<float>(mode), w, h, param};
  const float b[4] = {colour.r, colour.g, colour.b, opacity};
  uiBatch_.addQuad(x0, y0, x1, y1, 0, 0, w, h, a, b);
}

void Spyglass::text(HudFont font, const char* utf8, float x, float y, float size, int align, const Rgb& colour,
                    float alpha, float tracking) {
  // strlen needs a non-null, zero-terminated string. The decoded text stays in a member that the
  // next UTF-8 call overwrites.
  hud::decodeUtf8(utf8, std::strlen(utf8), textScratch32_);
  text(font, textScratch32_, x, y, size, align, colour, alpha, tracking);
}

void Spyglass::text(HudFont font, const std::u32string& s, float x, float y, float size, int align,
                    const Rgb& colour, float alpha, float tracking) {
  const float rgb[3] = {colour.r, colour.g, colour.b};
  hud::HudBatch& batch = font == HudFont::Orbitron ? orbitronBatch_ : shareTechBatch_;
  const hud::MsdfFont& f = font == HudFont::Orbitron ? orbitron_ : shareTech_;
  // Keeps the text as requested, with alpha before the mix that drawText receives.
  if (recordTexts_) textRecords_.push_back({font, s, x, y, size, align, colour, alpha, tracking});
  hud::drawText(batch, f, s, x, y, size, align, rgb, alpha, tracking, frame_.mix, textScratch_);
}

std::tm Spyglass::localTime() const {
  const std::time_t now = wallClock_ ? wallClock_() : std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

}  // namespace spyglass
