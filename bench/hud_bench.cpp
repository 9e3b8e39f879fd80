// CPU time of the HUD stage per frame: assembleHud and the draw ranges for a
// 1920x1080 output with 16 faces (cards revealed, info lines typed) and with
// five faces and the demo target alone, the draw calls its ranges take, the
// pixels under its UI quads (as drawn, and with every shape as one quad), and
// the heap allocations a steady frame makes (operator new counted here).
//
//   build/bench/hud_bench [frames]
#include "effect/hud_stage.h"
#include "hud/font_asset.h"
#include "hud/ui_programs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<long> gAllocations{0};

struct Figures {
  double median = 0, p95 = 0;
  double allocationsPerFrame = 0;
  int quads = 0, glyphs = 0, ranges = 0, drawCalls = 0;
  double fill = 0, wholeFill = 0;  ///< thousands of pixels under UI quads: as drawn, and as whole shapes
};

// Pixels under the UI quads, in thousands.
double uiFill(const hud::QuadList& ui) {
  double area = 0;
  for (size_t i = 0; i + 6 <= ui.vertices.size(); i += 6) {
    float x0 = ui.vertices[i].posUV[0], x1 = x0, y0 = ui.vertices[i].posUV[1], y1 = y0;
    for (size_t k = i + 1; k < i + 6; ++k) {
      x0 = std::min(x0, ui.vertices[k].posUV[0]);
      x1 = std::max(x1, ui.vertices[k].posUV[0]);
      y0 = std::min(y0, ui.vertices[k].posUV[1]);
      y1 = std::max(y1, ui.vertices[k].posUV[1]);
    }
    area += static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0);
  }
  return area / 1000.0;
}

Figures run(int layout, int faces, int frames, bool cyrillic) {
  hud::MsdfFont orbitron = hud::fontTables(hud::orbitronBoldAsset());
  hud::MsdfFont shareTech = hud::fontTables(hud::shareTechMonoAsset());
  orbitron.atlasTexture = shareTech.atlasTexture = 1;  // tables only: nothing is drawn here
  std::vector<fx::FaceTrack> tracks;
  for (int i = 0; i < faces; ++i) {
    fx::FaceTrack t;
    t.id = i + 1;
    t.cx = 0.1f + 0.8f * static_cast<float>(i % 8) / 7.0f;
    t.cy = i < 8 ? 0.7f : 0.3f;
    t.w = 0.05f;
    t.h = 0.1f;
    t.age = 3.0f + 0.1f * static_cast<float>(i);
    t.alpha = 1;
    t.confidence = 0.9f;
    tracks.push_back(t);
  }
  spyglass::HudInput in;
  in.width = 1920;
  in.height = 1080;
  in.unit = spyglass::hudUnitFor(in.width, in.height);
  in.hudRect = spyglass::hudRectFor(in.width, in.height);
  in.params.layoutIndex = layout;
  // The typed texts in Latin, or in Cyrillic (every letter found beyond ASCII).
  in.params.cameraName = cyrillic ? "КАМЕРА 127" : "CAMERA 127";
  in.params.statusText = cyrillic ? "СИСТЕМА ОНЛАЙН" : "SYSTEM ONLINE";
  in.params.codePrefix = cyrillic ? "КОД" : "CODE NO.";
  in.params.infoLines = cyrillic ? "ОБЪЕКТ НАЙДЕН|ЛИЦО СОВПАДАЕТ|ДОСТУП 3" : "SUBJECT ACQUIRED|FACE MATCH|ACCESS LEVEL 3";
  if (faces == 0) {
    tracks.push_back(spyglass::syntheticTarget(3.0f, in.width / in.height));
    in.syntheticActive = true;
  }
  in.tracks = tracks.data();
  in.trackCount = static_cast<int>(tracks.size());
  in.visibleCount = faces;
  spyglass::HudOutput out;
  std::vector<spyglass::HudDrawRange> ranges;
  std::vector<double> times;
  long allocations = 0;
  for (int f = 0; f < frames + 10; ++f) {
    in.effectTime = 3.0f + 0.0167f * static_cast<float>(f);
    const long before = gAllocations.load();
    const auto t0 = std::chrono::steady_clock::now();
    spyglass::assembleHud(in, {&orbitron, &shareTech}, out);
    spyglass::drawRangesOf(out, ranges);
    const auto t1 = std::chrono::steady_clock::now();
    if (f < 10) continue;  // warm-up: containers grow to their size
    allocations += gAllocations.load() - before;
    times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(times.begin(), times.end());
  Figures r;
  r.median = times[times.size() / 2];
  r.p95 = times[times.size() * 95 / 100];
  r.allocationsPerFrame = static_cast<double>(allocations) / frames;
  r.quads = out.ui.vertexCount() / 6;
  r.glyphs = (out.orbitron.vertexCount() + out.shareTech.vertexCount()) / 6;
  r.ranges = static_cast<int>(ranges.size());
  r.fill = uiFill(out.ui);
  in.wholeShapes = true;  // the same frame with every shape as one quad
  spyglass::assembleHud(in, {&orbitron, &shareTech}, out);
  r.wholeFill = uiFill(out.ui);
  in.wholeShapes = false;
  spyglass::assembleHud(in, {&orbitron, &shareTech}, out);
  // One draw per run of quads of one shape, one per font.
  for (const spyglass::HudDrawRange& d : ranges) {
    for (int v = d.uiBegin; v < d.uiBegin + d.uiCount; v += 6) {
      r.drawCalls += v == d.uiBegin || hud::modeOf(out.ui.vertices[static_cast<size_t>(v)]) !=
                                           hud::modeOf(out.ui.vertices[static_cast<size_t>(v - 6)]);
    }
    r.drawCalls += (d.orbitronCount > 0) + (d.shareTechCount > 0);
  }
  return r;
}

}  // namespace

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
  std::printf("HUD stage on the CPU, 1920x1080, %d frames (median and p95 of assembleHud + draw ranges)\n", frames);
  std::printf("%-28s %10s %10s %8s %8s %8s %8s %12s %9s %9s\n", "", "median us", "p95 us", "quads", "glyphs", "ranges",
              "draws", "allocs/frame", "fill kpx", "whole kpx");
  const struct { const char* name; int layout, faces; bool cyrillic; } cases[] = {
      {"Classic Frame, 16 faces", 0, 16, false}, {"Big Clock, 16 faces", 1, 16, false}, {"Off, 16 faces", 3, 16, false},
      {"Classic Frame, 5 faces", 0, 5, false},   {"Classic Frame, demo target", 0, 0, false},
      {"Cyrillic texts, 16 faces", 0, 16, true}};
  for (const auto& c : cases) {
    const Figures f = run(c.layout, c.faces, frames, c.cyrillic);
    std::printf("%-28s %10.1f %10.1f %8d %8d %8d %8d %12.2f %9.0f %9.0f\n", c.name, f.median, f.p95, f.quads, f.glyphs,
                f.ranges, f.drawCalls, f.allocationsPerFrame, f.fill, f.wholeFill);
  }
  return 0;
}
