// Spyglass: lock-on boxes, labels and ID cards of the faces, the face strip,
// and the sparkle pass.
#include "effect/spyglass.h"
#include "hud/draw_text.h"
#include "hud/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace spyglass {

namespace {

const Rgb kWhite = {1, 1, 1};
const Rgb kInk = {0.08f, 0.08f, 0.08f};
const Rgb kPaper = {0.9f, 0.91f, 0.88f};
const Rgb kShade = {0.03f, 0.03f, 0.03f};

float smooth01(float x) {
  const float t = std::clamp(x, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// The 32-bit float hash of the sparkle pass.
float sparkleHash(float v) {
  const float s = std::sin(v * 127.1f + 311.7f) * 43758.5453f;
  return s - std::floor(s);
}

}  // namespace

int faceCode(int id) {
  long long v = (static_cast<long long>(id) * 37 + 15) % 990;
  if (v < 0) v += 990;
  return static_cast<int>(v) + 10;
}

int labelPercent(float confidence) {
  if (confidence >= 0.99f) return 99;
  return static_cast<int>(std::lround(confidence * 100.0f));
}

int cardPercent(float confidence) {
  if (confidence <= 0.5f) return 50;
  return labelPercent(confidence);
}

void splitInfoLines(const std::u32string& text, std::vector<std::u32string>& lines) {
  // Reuses the strings of earlier frames: only the first frame with longer lines allocates.
  size_t n = 0;
  auto next = [&]() -> std::u32string& {
    if (n == lines.size()) lines.emplace_back();
    std::u32string& s = lines[n++];
    s.clear();
    return s;
  };
  std::u32string* current = &next();
  for (char32_t c : text) {
    if (c == U'|' || c == U'\n') {
      current = &next();
    } else {
      current->push_back(c);
    }
  }
  lines.resize(n);
}

void Spyglass::drawFaceOverlays() {
  for (const fx::FaceTrack& t : frameTracks_) {
    if (t.alpha >= 0.01f) drawFace(t);
  }
}

void Spyglass::drawFace(const fx::FaceTrack& track) {
  const FrameValues& f = frame_;
  const float u = f.hudUnit, W = f.width, H = f.height;
  const float t = effectiveAge(track);
  const float cx = track.cx * W, cy = track.cy * H;
  float bw = track.w * W * 1.08f, bh = track.h * H * 1.12f;
  const float q = 4 * t;
  if (q < 1) {
    const float k = q > 0 ? 1.25f - 0.25f * q * q * (3 - 2 * q) : 1.25f;
    bw *= k;
    bh *= k;
  }
  const float lw = std::max(2 * u, 1.0f);
  const int style = optionIndex(paramValue(params_.boxStyle));
  const float opacity = f.mix * track.alpha;
  if (style >= 0 && style <= 3) {
    if (style == 2) {
      const float D = std::max(bw, bh) * 1.05f;
      if (D > 0.5f) quad(cx - D / 2, cy - D / 2, cx + D / 2, cy + D / 2, hud::kModeCircleLock, lw, f.boxColor, opacity);
    } else if (bw > 0.5f && bh > 0.5f) {
      const int mode = style == 0 ? hud::kModeCrosshair : (style == 1 ? hud::kModeBrackets : hud::kModeOutline);
      quad(cx - bw / 2, cy - bh / 2, cx + bw / 2, cy + bh / 2, mode, lw, f.boxColor, opacity);
    }
    char label[32];
    std::snprintf(label, sizeof label, "#%02d  %d%%", track.id % 100, labelPercent(track.confidence));
    text(HudFont::ShareTech, label, cx - bw / 2, cy + bh / 2 + 6 * u, 15 * u, hud::kAlignLeft, f.boxColor, track.alpha,
         0.06f);
  }
  if (paramValue(params_.idCard) > 0.5f) drawIdCard(track, t, track.alpha, cx, cy, bw, bh);
}

void Spyglass::drawIdCard(const fx::FaceTrack& track, float t, float a, float cx, float cy, float bw, float bh) {
  const FrameValues& f = frame_;
  const float u = f.hudUnit, W = f.width, H = f.height, mix = f.mix;
  // ---- placement ----
  float S = std::min(0.95f * H * track.h, 330 * u);
  S = std::max(S, 120 * u) * paramValue(params_.cardSize);
  const float CH = 1.62f * S;
  const float hw = bw / 2, gap = 26 * u;
  float x0;
  if (track.cx >= 0.42f) {
    x0 = cx + hw + gap;
    if (x0 + S > 0.97f * W) x0 = cx - hw - gap - S;
  } else {
    x0 = cx - hw - gap - S;
    if (x0 < 0.03f * W) x0 = cx + hw + gap;
  }
  const float x1 = x0 + S;
  const float top = std::min(cy + bh / 2, 0.93f * H);
  float y0 = std::max(top - CH, 0.06f * H);
  for (const Rect& r : cardRects_) {
    if (x0 < r.right && r.left < x1 && y0 < r.top && r.bottom < y0 + CH) y0 = std::max(r.bottom - CH - 12 * u, 0.06f * H);
  }
  const float y1 = y0 + CH;
  cardRects_.push_back({x0, y0, x1, y1});

  // ---- timeline ----
  const float q = (t - 0.05f) * 4;
  if (q <= 0) return;
  float app = 1;
  if (q < 1) {
    app = q * q * (3 - 2 * q);
    if (app <= 0) return;
  }
  const float R = paramValue(params_.revealTime);
  const float rv = t - R <= 0 ? 0.0f : ((t - R) / 0.12f >= 1 ? 1.0f : smooth01((t - R) / 0.12f));
  const float fl = std::max(0.0f, 1 - std::fabs(t - R) / 0.12f);
  const float chars = t > R ? 28 * (t - R) : 0.0f;

  // ---- drawing ----
  const float yL = cy + 0.15f * bh;
  const bool right = x0 > cx;
  const float linkStart = right ? cx + hw : x1;
  const float L = (right ? x0 - (cx + hw) : (cx - hw) - x1) * app;
  if (L > 0.5f && 6 * u > 0.5f && a > 0.001f) quad(linkStart, yL - 3 * u, linkStart + L, yL + 3 * u, hud::kModeFilled, 0, f.boxColor, a * mix);
  const float tagX = right ? cx + hw : cx - hw - 54 * u;
  if (54 * u > 0.5f && 18 * u > 0.5f && app * a > 0.001f) {
    quad(tagX, yL + 6 * u, tagX + 54 * u, yL + 24 * u, hud::kModeFilled, 0, f.boxColor, app * a * mix);
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "ID %03d", faceCode(track.id));
  text(HudFont::ShareTech, buffer, tagX + 27 * u, yL + 10 * u, 10 * u, hud::kAlignCenter, kWhite, app * a, 0.06f);

  const float hv = CH * app;
  if (S + 6 * u > 0.5f && hv + 6 * u > 0.5f && 0.6f * a > 0.001f) {
    quad(x0 - 3 * u, y1 - hv - 3 * u, x0 - 3 * u + S + 6 * u, y1 + 3 * u, hud::kModeFilled, 0, kShade, 0.6f * a * mix);
  }
  if (S > 0.5f && hv > 0.5f && a > 0.001f) quad(x0, y1 - hv, x1, y1, hud::kModeFilled, 0, kPaper, a * mix);
  if (app < 0.98f) return;

  if (0.2f * S > 0.5f && a > 0.001f) quad(x0, y1 - 0.2f * S, x1, y1, hud::kModeFilled, 0, kShade, a * mix);
  const float yH = y1 - 0.144f * S;
  if (rv < 0.5f) {
    const int dots = static_cast<int>(std::floor(3 * t)) % 4;
    std::snprintf(buffer, sizeof buffer, "Loading%.*s", dots, "...");
    text(HudFont::ShareTech, buffer, x0 + 10 * u, yH, 0.072f * S, hud::kAlignLeft, kWhite, a, 0.06f);
  } else {
    text(HudFont::Orbitron, paramText(params_.codePrefix).c_str(), x0 + 10 * u, yH, 0.06f * S, hud::kAlignLeft,
         kWhite, a, 0.06f);
    std::snprintf(buffer, sizeof buffer, "%03d", faceCode(track.id));
    text(HudFont::Orbitron, buffer, x1 - 10 * u, yH - 0.04f * 0.2f * S, 0.1f * S, hud::kAlignRight, kWhite, a, 0.06f);
  }

  const float px0 = x0 + 6 * u, py0 = y0 + 0.5f * S, px1 = x1 - 6 * u, py1 = y0 + 1.42f * S;
  if (S - 12 * u > 0.5f && 0.92f * S > 0.5f) {
    if (rv < 1 && a > 0.001f) quad(px0, py0, px1, py1, hud::kModeGlitch, static_cast<float>(track.id), kWhite, a * mix);
    if (rv * a > 0.001f) {
      const float K = 1.35f * track.h / 2;
      const float J = K / (W / H) / 0.92f;
      const float ccy = track.cy + 0.05f * track.h;
      const float am[4] = {static_cast<float>(hud::kModePicture), S - 12 * u, 0.92f * S, 0};
      const float bm[4] = {1, 1, 1, rv * a * mix};
      uiBatch_.addQuad(px0, py0, px1, py1, (track.cx - J) * inputMaxUV_[0], (ccy - K) * inputMaxUV_[1],
                       (track.cx + J) * inputMaxUV_[0], (ccy + K) * inputMaxUV_[1], am, bm);
    }
    if (fl > 0 && fl * a * 0.9f > 0.001f) quad(px0, py0, px1, py1, hud::kModeFilled, 0, kWhite, fl * a * 0.9f * mix);
  }

  hud::decodeUtf8(paramText(params_.infoLines).data(), paramText(params_.infoLines).size(), infoScratch_);
  splitInfoLines(infoScratch_, infoLines_);
  const float lh = 0.1f * S;
  for (size_t k = 0; k < infoLines_.size() && k < 3; ++k) {
    const float m = chars - 10.0f * static_cast<float>(k);
    if (m <= 0) continue;
    const size_t c = static_cast<size_t>(std::min(m, static_cast<float>(infoLines_[k].size())));
    if (c == 0) continue;
    textScratch32_.assign(infoLines_[k], 0, c);
    text(HudFont::ShareTech, textScratch32_, x0 + 8 * u, y0 + 0.5f * S - 1.05f * lh - static_cast<float>(k) * lh,
         0.52f * lh, hud::kAlignLeft, kInk, a, 0.06f);
  }
  if (rv > 0.5f) {
    if (0.62f * S > 0.5f && lh > 0.5f && a > 0.001f) {
      quad(x0 + 8 * u, y0 + 6 * u, x0 + 8 * u + 0.62f * S, y0 + 6 * u + lh, hud::kModeBarcode,
           static_cast<float>(7 * track.id + 3), kInk, a * mix);
    }
    std::snprintf(buffer, sizeof buffer, "%d%%", cardPercent(track.confidence));
    text(HudFont::Orbitron, buffer, x1 - 8 * u, y0 + 9 * u, 0.065f * S, hud::kAlignRight, kInk, a, 0.06f);
  }
  const float lw = std::max(1.5f * u, 1.0f);
  if (S > 0.5f && CH > 0.5f && 0.8f * a > 0.001f) quad(x0, y0, x1, y1, hud::kModeOutline, lw, f.accent, 0.8f * a * mix);
}

void Spyglass::drawFaceStrip(float x, float y) {
  const FrameValues& f = frame_;
  const float u = f.hudUnit, W = f.width, H = f.height, s = 88 * u;
  const float R = paramValue(params_.revealTime);
  int i = 0;
  for (const fx::FaceTrack& track : frameTracks_) {
    if (track.alpha < 0.01f || i >= 10) continue;
    const float cellX = x + static_cast<float>(i) * (10 * u + s);
    const float g = (track.age - 0.6f * R) / 0.1f;
    const float G = g <= 0 ? 0.0f : (g >= 1 ? 1.0f : g * g * (3 - 2 * g));
    if (s > 0.5f) {
      if (G < 1) quad(cellX, y, cellX + s, y + s, hud::kModeGlitch, static_cast<float>(track.id), f.accent, track.alpha * f.mix);
      if (G > 0 && G * track.alpha > 0.001f) {
        const float K = 1.25f * track.h / 2;
        const float J = K / (W / H);
        const float am[4] = {static_cast<float>(hud::kModePicture), s, s, 0};
        const float bm[4] = {1, 1, 1, G * track.alpha * f.mix};
        uiBatch_.addQuad(cellX, y, cellX + s, y + s, (track.cx - J) * inputMaxUV_[0], (track.cy - K) * inputMaxUV_[1],
                         (track.cx + J) * inputMaxUV_[0], (track.cy + K) * inputMaxUV_[1], am, bm);
      }
      if (track.alpha > 0.001f) {
        quad(cellX, y, cellX + s, y + s, hud::kModeOutline, std::max(1.5f * u, 1.0f), f.accent, track.alpha * f.mix);
      }
    }
    char caption[16];
    std::snprintf(caption, sizeof caption, "%03d", faceCode(track.id));
    text(HudFont::ShareTech, caption, cellX + s / 2, y - 16 * u, 11 * u, hud::kAlignCenter, f.accent, 0.85f * track.alpha,
         0.06f);
    ++i;
  }
}

void Spyglass::drawSparkles() {
  const FrameValues& f = frame_;
  const float u = f.hudUnit, T = effectTime_;
  const Rect& hr = f.hudRect;
  for (int i = 0; i < 2; ++i) {
    const float O = T / 3.2f + 0.5f * static_cast<float>(i);
    const float P = std::floor(O);
    const float ph = O - P;
    const float r = (26 + 18 * sparkleHash(9.0f * static_cast<float>(i) + P)) * u * std::sin(3.14159f * ph);
    if (r <= 1) continue;
    const float x = hr.left + (hr.right - hr.left) * (0.15f + 0.7f * sparkleHash(3.1f * P + static_cast<float>(i))) - r;
    const float y = hr.bottom + (hr.top - hr.bottom) * (0.06f + 0.25f * sparkleHash(5.7f * P + 2.0f * static_cast<float>(i))) - r;
    quad(x, y, x + 2 * r, y + 2 * r, hud::kModeSparkle, 1, kWhite, 0.9f * f.mix);
  }
}

}  // namespace spyglass
