// The HUD stage: the frame's layers in order, the HUD unit and frame, and the
// draw ranges that keep the layers' stacking with few draw calls.
#include "effect/hud_builder.h"
#include "hud/utf8.h"

#include <algorithm>
#include <cmath>

namespace spyglass {

void HudOutput::clear() {
  ui.clear();
  orbitron.clear();
  shareTech.clear();
  layers.clear();
  footprints.clear();
  cardRects.clear();
  reserved.clear();
  frameLine = {0, 0, -1, -1};
  texts.clear();
  textChars.clear();
  faces.clear();
  plans.clear();
}

float hudUnitFor(float width, float height) {
  // 1 at 1080 lines of a landscape output. From the smaller side, the widest
  // rows of the layouts (about 700 units) fit portrait and square outputs too.
  const float shortSide = std::max(0.0f, std::min(width, height));
  const float unit = shortSide / 1080.0f;
  // Below 720 lines the HUD stays as at 720, so that its texts keep the size
  // they are legible at, as long as the layout still fits: 540 units on the
  // short side, 700 across.
  const float fits = std::min(shortSide / 540.0f, std::max(0.0f, width) / 700.0f);
  return std::max(unit, std::min(kMinHudUnit, fits));
}

Rect hudRectFor(float width, float height) {
  return {0.035f * width, 0.05f * height, 0.965f * width, 0.95f * height};
}

float effectiveAge(const fx::FaceTrack& track, double effectTime, double rescanTime, bool syntheticActive) {
  // "Rescan" replays a face's lock-on and card; the synthetic target keeps its own cycle.
  if (rescanTime >= 0.0 && !syntheticActive) return static_cast<float>(std::min(track.age, effectTime - rescanTime));
  return static_cast<float>(track.age);
}

float shaderTime(double effectTime) {
  const double t = std::fmod(effectTime, kShaderTimePeriod);
  return static_cast<float>(t < 0.0 ? t + kShaderTimePeriod : t);
}

namespace {

// What is left of a piece of the camera screen over a face that shows fully.
constexpr float kOverFaceOpacity = 0.2f;

// The opacity factor of a piece of the camera screen covering `r`: the faces'
// boxes it meets fade it, each as far as it shows.
float overFaces(const HudOutput& out, const Rect& r) {
  float k = 1.0f;
  for (const HudFaceShown& f : out.faces) {
    if (meets(r, f.box)) k = std::min(k, 1.0f - (1.0f - kOverFaceOpacity) * std::min(f.opacity, 1.0f));
  }
  return k;
}

void scaleOpacity(hud::QuadList& list, int begin, int end, float k) {
  for (int i = begin; i < end; ++i) list.vertices[static_cast<size_t>(i)].b[3] *= k;
}

// Whether two pieces of the camera screen lie on one line: rows that share
// most of the taller one's height (pieces of about one height), with a gap
// between them of at most twice that height ("REC" and "CAMERA 127", a text
// and its plate).
bool onOneLine(const Rect& a, const Rect& b) {
  const float ha = a.top - a.bottom, hb = b.top - b.bottom;
  const float shared = std::min(a.top, b.top) - std::max(a.bottom, b.bottom);
  if (!(shared >= 0.6f * std::max(ha, hb))) return false;
  const float gap = std::max(a.left, b.left) - std::min(a.right, b.right);
  return gap <= 2.0f * std::max(ha, hb);
}

// The camera screen's pieces (the face strip, the meter, the read-outs, the
// Big Clock's digits, their plates) fade where they lie over a face's box,
// each line as one (its faintest piece's fade); the frame's lines along the
// edges stay.
void fadeScreenOverFaces(HudOutput& out) {
  if (out.layers.empty() || out.faces.empty()) return;
  const HudLayer& screen = out.layers.front();
  using Piece = HudOutput::FadePiece;
  std::vector<Piece>& pieces = out.fadeScratch;
  pieces.clear();
  for (int i = screen.uiBegin; i + 6 <= screen.uiEnd; i += 6) {
    const hud::HudVertex* v = &out.ui.vertices[static_cast<size_t>(i)];
    const int mode = static_cast<int>(v[0].a[0] + 0.5f);
    if (mode == hud::kModeFrame) continue;
    // The whole shape, also for one band of a hollow one (its local
    // coordinates say where the shape starts); a picture's are texture
    // coordinates: its quad.
    Rect r = {v[0].posUV[0] - v[0].posUV[2], v[0].posUV[1] - v[0].posUV[3], 0, 0};
    r.right = r.left + v[0].a[1];
    r.top = r.bottom + v[0].a[2];
    if (mode == hud::kModePicture) {
      r = {v[0].posUV[0], v[0].posUV[1], v[0].posUV[0], v[0].posUV[1]};
      for (int k = 1; k < 6; ++k) {
        r = {std::min(r.left, v[k].posUV[0]), std::min(r.bottom, v[k].posUV[1]), std::max(r.right, v[k].posUV[0]),
             std::max(r.top, v[k].posUV[1])};
      }
    }
    pieces.push_back({r, overFaces(out, r), static_cast<int>(pieces.size()), i, -1});
  }
  for (size_t t = 0; t < out.texts.size(); ++t) {
    if (out.texts[t].layer != 0) continue;
    pieces.push_back({out.texts[t].rect, overFaces(out, out.texts[t].rect), static_cast<int>(pieces.size()), -1,
                      static_cast<int>(t)});
  }
  bool anyFade = false;
  for (const Piece& p : pieces) anyFade = anyFade || p.k < 1.0f;
  if (!anyFade) return;
  // Lines: pieces joined by onOneLine, each group named by its lowest piece.
  const auto root = [&pieces](int i) {
    while (pieces[static_cast<size_t>(i)].group != i) i = pieces[static_cast<size_t>(i)].group;
    return i;
  };
  for (size_t a = 0; a < pieces.size(); ++a) {
    for (size_t b = a + 1; b < pieces.size(); ++b) {
      if (!onOneLine(pieces[a].rect, pieces[b].rect)) continue;
      const int ra = root(static_cast<int>(a)), rb = root(static_cast<int>(b));
      if (ra != rb) pieces[static_cast<size_t>(std::max(ra, rb))].group = std::min(ra, rb);
    }
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    Piece& g = pieces[static_cast<size_t>(root(static_cast<int>(i)))];
    g.k = std::min(g.k, pieces[i].k);
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    const float k = pieces[static_cast<size_t>(root(static_cast<int>(i)))].k;
    if (!(k < 1.0f)) continue;
    const Piece& p = pieces[i];
    if (p.quad >= 0) {
      scaleOpacity(out.ui, p.quad, p.quad + 6, k);
    } else {
      const HudText& t = out.texts[static_cast<size_t>(p.text)];
      scaleOpacity(t.font == HudFont::Orbitron ? out.orbitron : out.shareTech, t.vertexBegin, t.vertexEnd, k);
    }
  }
}

}  // namespace

void assembleHud(const HudInput& in, const HudFonts& fonts, HudOutput& out) {
  out.clear();
  HudBuilder builder(in, fonts, out);
  // The camera screen: frame, texts, read-outs and the face strip.
  builder.beginLayer();
  if (const auto draw = in.params.layout().draw) draw(builder);
  // The cards' info lines are the same for every face: split once.
  if (in.params.idCard) {
    hud::decodeUtf8(in.params.infoLines.data(), in.params.infoLines.size(), out.infoScratch);
    splitInfoLines(out.infoScratch, out.infoLines);
  }
  // The sparkles: over the camera screen, under every face's box and card.
  if (in.params.sparkle) {
    builder.beginLayer();
    drawSparkles(builder);
  }
  // One layer per face, in id order: a later face's box lies over an earlier face.
  planFaces(builder);
  size_t i = 0;
  for (int k = 0; k < in.trackCount; ++k) {
    const fx::FaceTrack& track = in.tracks[k];
    if (track.alpha < 0.01f) continue;
    builder.beginLayer();
    drawFace(builder, track, effectiveAge(track, in.effectTime, in.rescanTime, in.syntheticActive), out.plans[i++]);
  }
  fadeScreenOverFaces(out);
  // On top: the scan sweep.
  builder.beginLayer();
  if (in.visibleCount == 0 && !in.syntheticActive && in.params.whenNoFace == 0 && in.params.layout().scanSweep) {
    drawScanSweep(builder);
  }
}

namespace {

bool layersMeet(const HudOutput& out, const HudLayer& a, const HudLayer& b) {
  if (!meets(a.bounds, b.bounds)) return false;  // most pairs of faces: far apart
  for (int i = a.footprintBegin; i < a.footprintEnd; ++i) {
    for (int j = b.footprintBegin; j < b.footprintEnd; ++j) {
      if (meets(out.footprints[static_cast<size_t>(i)], out.footprints[static_cast<size_t>(j)])) return true;
    }
  }
  return false;
}

}  // namespace

void drawRangesOf(const HudOutput& out, std::vector<HudDrawRange>& ranges) {
  ranges.clear();
  size_t groupStart = 0;  // first layer of the open range
  auto close = [&](size_t endLayer) {
    // Layers are consecutive in every list: a range runs from its first layer's begin to its last's end.
    const HudLayer& f = out.layers[groupStart];
    const HudLayer& l = out.layers[endLayer - 1];
    const HudDrawRange r = {f.uiBegin,        l.uiEnd - f.uiBegin,        f.orbitronBegin,
                            l.orbitronEnd - f.orbitronBegin, f.shareTechBegin, l.shareTechEnd - f.shareTechBegin};
    if (r.uiCount > 0 || r.orbitronCount > 0 || r.shareTechCount > 0) ranges.push_back(r);
  };
  for (size_t i = 1; i < out.layers.size(); ++i) {
    bool meet = false;
    for (size_t j = groupStart; j < i && !meet; ++j) meet = layersMeet(out, out.layers[i], out.layers[j]);
    if (meet) {
      close(i);
      groupStart = i;
    }
  }
  if (!out.layers.empty()) close(out.layers.size());
}

}  // namespace spyglass
