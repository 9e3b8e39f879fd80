// The HUD stage's test fixture: a frame of any size with tracks and default
// parameters, run on the CPU with the real font tables, and readers of what
// it gives (quads with their shapes and layers, texts).
#pragma once

#include "effect/hud_stage.h"
#include "hud/font_asset.h"
#include "hud/hud_vertex.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace hudtest {

using spyglass::HudInput;
using spyglass::HudOutput;
using spyglass::HudText;
using spyglass::Rect;

struct Quad {
  float x0, y0, x1, y1;
  int mode;
  float param;
  float r, g, b, opacity;
  float s0, t0, s1, t1;
  int layer;
};

// The fonts' tables, marked loaded (drawText only adds quads).
struct Fonts {
  hud::MsdfFont orbitron = hud::fontTables(hud::orbitronBoldAsset());
  hud::MsdfFont shareTech = hud::fontTables(hud::shareTechMonoAsset());
  Fonts() { orbitron.atlasTexture = shareTech.atlasTexture = 1; }
  spyglass::HudFonts get() const { return {&orbitron, &shareTech}; }
};

inline std::vector<Quad> quadsOf(const HudOutput& out) {
  std::vector<Quad> quads;
  for (size_t i = 0; i + 5 < out.ui.vertices.size(); i += 6) {
    const hud::HudVertex& a = out.ui.vertices[i];
    const hud::HudVertex& c = out.ui.vertices[i + 2];
    int layer = 0;
    for (size_t l = 0; l < out.layers.size(); ++l) {
      if (static_cast<int>(i) >= out.layers[l].uiBegin && static_cast<int>(i) < out.layers[l].uiEnd) layer = static_cast<int>(l);
    }
    Quad q = {a.posUV[0], a.posUV[1], c.posUV[0], c.posUV[1], static_cast<int>(a.a[0] + 0.5f), a.a[3], a.b[0],
              a.b[1], a.b[2], a.b[3], a.posUV[2], a.posUV[3], c.posUV[2], c.posUV[3], layer};
    if (hud::hasHalo(q.mode)) {
      // The quad reaches past the shape by the rim's margin, and hollow shapes
      // come as four bands: local coordinates are the distance from the shape's corner.
      q.x0 = a.posUV[0] - a.posUV[2];
      q.y0 = a.posUV[1] - a.posUV[3];
      q.x1 = q.x0 + a.a[1];
      q.y1 = q.y0 + a.a[2];
      const Quad* last = quads.empty() ? nullptr : &quads.back();
      auto same = [](float u, float v) { return std::fabs(u - v) < 1e-3f; };
      if (last && last->mode == q.mode && same(last->x0, q.x0) && same(last->y0, q.y0) && same(last->x1, q.x1) &&
          same(last->y1, q.y1)) {
        continue;  // another band of the same shape
      }
    }
    quads.push_back(q);
  }
  return quads;
}

inline std::vector<Quad> withMode(const std::vector<Quad>& quads, int mode) {
  std::vector<Quad> out;
  for (const Quad& q : quads) {
    if (q.mode == mode) out.push_back(q);
  }
  return out;
}

inline std::u32string toU32(const std::string& s) { return std::u32string(s.begin(), s.end()); }

inline const HudText* findText(const HudOutput& out, const std::string& prefix) {
  const std::u32string p = toU32(prefix);
  for (const HudText& t : out.texts) {
    if (out.textOf(t).substr(0, p.size()) == p) return &t;
  }
  return nullptr;
}

inline bool overlaps(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

inline bool inside(const Rect& r, const Rect& frame) {
  return r.left >= frame.left - 0.01f && r.right <= frame.right + 0.01f && r.bottom >= frame.bottom - 0.01f &&
         r.top <= frame.top + 0.01f;
}

inline fx::FaceTrack track(int id, float cx, float cy, float w, float h, float age = 5.0f, float confidence = 0.9f) {
  fx::FaceTrack t;
  t.id = id;
  t.cx = cx;
  t.cy = cy;
  t.w = w;
  t.h = h;
  t.age = age;
  t.alpha = 1;
  t.confidence = confidence;
  t.confirmed = true;
  return t;
}

// A frame of W x H at effect time `time` with these tracks and default parameters.
struct Frame {
  HudInput in;
  std::vector<fx::FaceTrack> tracks;
  HudOutput out;
  Fonts fonts;

  Frame(float w, float h, std::vector<fx::FaceTrack> list = {}, float time = 5.0f) : tracks(std::move(list)) {
    in.width = w;
    in.height = h;
    in.unit = spyglass::hudUnitFor(w, h);
    in.hudRect = spyglass::hudRectFor(w, h);
    in.accent = {0.55f, 1.0f, 0.6f};
    in.boxColor = {0.95f, 0.08f, 0.08f};
    in.effectTime = time;
    in.wallClock.tm_year = 126;
    in.wallClock.tm_mon = 0;
    in.wallClock.tm_mday = 2;
    in.wallClock.tm_hour = 9;
    in.wallClock.tm_min = 5;
    in.wallClock.tm_sec = 3;
    in.params.cameraName = "CAMERA 127";
    in.params.statusText = "SYSTEM ONLINE";
    in.params.codePrefix = "CODE NO.";
    in.params.infoLines = "SUBJECT ACQUIRED|FACE MATCH|ACCESS LEVEL 3";
    in.params.sparkle = false;
  }
  // The demo target alone, as the frame pipeline adds it.
  void demo() {
    tracks = {spyglass::syntheticTarget(in.effectTime, in.width / in.height)};
    in.syntheticActive = true;
  }
  HudOutput& run() {
    std::sort(tracks.begin(), tracks.end(), [](const fx::FaceTrack& a, const fx::FaceTrack& b) { return a.id < b.id; });
    in.tracks = tracks.data();
    in.trackCount = static_cast<int>(tracks.size());
    in.visibleCount = 0;
    if (!in.syntheticActive) {
      for (const fx::FaceTrack& t : tracks) in.visibleCount += t.alpha > 0.01f;
    }
    spyglass::assembleHud(in, fonts.get(), out);
    return out;
  }
};

}  // namespace hudtest
