// Characters the HUD fonts cannot draw: said once each on the standard error
// stream, so that a user who typed them learns why a box shows instead.
// Any thread, without a lock.
#pragma once

namespace hud {

/// Reports that `font` has no glyph for `codepoint`: one line the first time
/// a code point is met, for the first kMaxReported of them; later ones end
/// with a last line saying so. Nothing is written twice.
void reportMissingGlyph(const char* font, int codepoint);

constexpr int kMaxReported = 16;

/// Forgets what was reported (tests); returns how many lines were written so far.
int resetMissingGlyphReports();

}  // namespace hud
