// A face's portrait, for its card and the face strip: its slot of the
// portrait store, or a crop of the input picture. The crop window never
// reaches past the picture: texture sampling there would repeat the edge
// pixels as streaks.
#include "effect/hud_builder.h"

#include <algorithm>

namespace spyglass {

namespace {

const Rgb kDark = {0.03f, 0.03f, 0.03f};

// One axis: the window [c - half, c + half] of the picture's [0, 1], and the
// part [a0, a1] of the screen span it shows on. A window that fits is shifted
// inside (the face stays in it: it is smaller than the window); a larger one
// is cut to the picture and shows on the matching part of the span.
struct Span {
  float s0, s1;  ///< picture coordinates, within [0, 1]
  float a0, a1;  ///< screen coordinates
  bool cut;
};

Span fitAxis(float c, float half, float a0, float a1) {
  const float size = 2 * half;
  if (!(size > 0)) return {0, 0, a0, a0, true};
  if (size <= 1) {
    const float s0 = std::clamp(c - half, 0.0f, 1.0f - size);
    return {s0, s0 + size, a0, a1, false};
  }
  const float w0 = c - half, s0 = std::max(w0, 0.0f), s1 = std::min(c + half, 1.0f);
  const float k = (a1 - a0) / size;
  return {s0, s1, a0 + (s0 - w0) * k, a0 + (s1 - w0) * k, true};
}

}  // namespace

void drawFacePicture(HudBuilder& builder, const Rect& area, const fx::FaceTrack& track, const Rect& part,
                     float opacity) {
  const HudInput& in = builder.in;
  if (in.portraits) {
    for (int i = 0; i < in.portraitCount; ++i) {
      const PortraitSlot& p = in.portraits[i];
      if (p.id != track.id) continue;
      const float du = p.u1 - p.u0, dv = p.v1 - p.v0;
      builder.picture(area.left, area.bottom, area.right, area.top, p.u0 + part.left * du, p.v0 + part.bottom * dv,
                      p.u0 + part.right * du, p.v0 + part.top * dv, opacity);
      return;
    }
    builder.quad(area.left, area.bottom, area.right, area.top, hud::kModeFilled, 0, kDark, opacity);
    return;
  }
  const PictureWindow w = portraitWindow(track, in.height > 0 ? in.width / in.height : 1.0f);
  const float cx = w.cx + (part.left + part.right - 1) * w.halfW, halfW = (part.right - part.left) * w.halfW;
  const float cy = w.cy + (part.bottom + part.top - 1) * w.halfH, halfH = (part.top - part.bottom) * w.halfH;
  const Span x = fitAxis(cx, halfW, area.left, area.right);
  const Span y = fitAxis(cy, halfH, area.bottom, area.top);
  if (x.cut || y.cut) builder.quad(area.left, area.bottom, area.right, area.top, hud::kModeFilled, 0, kDark, opacity);
  const float t0 = (in.inputTopLeft ? 1 - y.s0 : y.s0) * in.maxV, t1 = (in.inputTopLeft ? 1 - y.s1 : y.s1) * in.maxV;
  builder.picture(x.a0, y.a0, x.a1, y.a1, x.s0 * in.maxU, t0, x.s1 * in.maxU, t1, opacity);
}

}  // namespace spyglass
