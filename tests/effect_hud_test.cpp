// The HUD a frame adds to the three batches, checked on the CPU side: the
// synthetic target, boxes and labels, ID-card placement and timeline, the two
// layouts, the face strip, the scan sweep. The effect object runs on real GL
// with FXQOR_FIXED_DT = 0.02, so every frame advances the effect's clock by 0.02 s.
#include "effect/spyglass.h"
#include "gl/gl_api.h"
#include "gl_test_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "hud/hud_vertex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using spyglass::Spyglass;
using spyglass::TextRecord;

struct Quad {
  float x0, y0, x1, y1;
  int mode;
  float param;
  float r, g, b, opacity;
  float s0, t0, s1, t1;
};

std::vector<Quad> quadsOf(const hud::HudBatch& batch) {
  std::vector<Quad> out;
  for (size_t i = 0; i + 5 < batch.vertices.size(); i += 6) {
    const hud::HudVertex& a = batch.vertices[i];
    const hud::HudVertex& c = batch.vertices[i + 2];
    out.push_back({a.posUV[0], a.posUV[1], c.posUV[0], c.posUV[1], static_cast<int>(a.a[0] + 0.5f), a.a[3], a.b[0],
                   a.b[1], a.b[2], a.b[3], a.posUV[2], a.posUV[3], c.posUV[2], c.posUV[3]});
  }
  return out;
}

std::vector<Quad> withMode(const std::vector<Quad>& quads, int mode) {
  std::vector<Quad> out;
  for (const Quad& q : quads) {
    if (q.mode == mode) out.push_back(q);
  }
  return out;
}

const TextRecord* findText(const Spyglass& fx, const std::u32string& prefix) {
  for (const TextRecord& r : fx.textRecords()) {
    if (r.text.compare(0, prefix.size(), prefix) == 0) return &r;
  }
  return nullptr;
}

std::time_t fixedClock() { return 9 * 3600 + 5 * 60 + 3; }  // 1970-01-01 09:05:03 UTC

struct Faces {
  std::vector<fx::FaceDetection> list;
  static void detect(void* user, const std::uint8_t*, int, int, std::vector<fx::FaceDetection>& out, float& ms) {
    out = static_cast<Faces*>(user)->list;
    ms = 1.0f;
  }
};

fx::FaceDetection box(float cx, float cy, float w, float h, float confidence = 0.9f) {
  fx::FaceDetection d;
  d.x0 = cx - w / 2;
  d.x1 = cx + w / 2;
  d.y0 = cy - h / 2;
  d.y1 = cy + h / 2;
  d.confidence = confidence;
  return d;
}

class EffectHud : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    setenv("FXQOR_FIXED_DT", "0.02", 1);
    setenv("FXQOR_FACE_SYNC", "1", 1);
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (fx) fx->DeInitGL();
    delete fx;
    input.release();
    output.release();
  }
  // A grey input of the output's size and an instance with these settings.
  void start(int w, int h, Faces* faces = nullptr) {
    ASSERT_TRUE(input.create(headless::solidImage(w, h, 70, 70, 70)));
    ASSERT_TRUE(output.create(w, h));
    fx = new Spyglass();
    if (faces) fx->tracker().setDetectFunction(&Faces::detect, faces);
    fx->setWallClock(&fixedClock);
    fx->recordTexts(true);
    ASSERT_EQ(fx->InitGL({0, 0, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)}), ffgl::kSuccess);
  }
  void set(int index, float value) { fx->SetFloatParameter(static_cast<std::uint32_t>(index), value); }
  void frames(int n) {
    ffgl::FFGLTextureStruct tex = input.record();
    ffgl::FFGLTextureStruct* inputs[1] = {&tex};
    ffgl::ProcessOpenGLStruct frame = {1, inputs, output.framebuffer()};
    for (int i = 0; i < n; ++i) ASSERT_EQ(fx->ProcessOpenGL(&frame), ffgl::kSuccess);
  }
  std::vector<Quad> ui() const { return quadsOf(fx->uiBatch()); }

  Spyglass* fx = nullptr;
  headless::InputTexture input;
  headless::OutputSurface output;
};

TEST(HudHelpers, CodesPercentagesAndInfoLines) {
  EXPECT_EQ(spyglass::faceCode(1), 62);
  EXPECT_EQ(spyglass::faceCode(52), 959);
  EXPECT_EQ(spyglass::faceCode(1000), 395);
  struct P { float c; int label, card; } ps[] = {{0.45f, 45, 50}, {0.995f, 99, 99}, {0.5f, 50, 50}, {0.87f, 87, 87},
                                                 {1.0f, 99, 99},  {0.2f, 20, 50},   {0.554f, 55, 55}};
  for (const auto& p : ps) {
    EXPECT_EQ(spyglass::labelPercent(p.c), p.label) << p.c;
    EXPECT_EQ(spyglass::cardPercent(p.c), p.card) << p.c;
  }
  std::vector<std::u32string> lines;
  struct S { std::u32string in; std::vector<std::u32string> out; } cases[] = {
      {U"A|B|C", {U"A", U"B", U"C"}},    {U"A||B", {U"A", U"", U"B"}}, {U"ONE", {U"ONE"}},
      {U"", {U""}},                      {U"X\nY|", {U"X", U"Y", U""}}, {U"1|2|3|4", {U"1", U"2", U"3", U"4"}}};
  for (const auto& c : cases) {
    spyglass::splitInfoLines(c.in, lines);
    EXPECT_EQ(lines, c.out);
  }
}

TEST_F(EffectHud, SyntheticTargetAt1080p) {
  start(1920, 1080);
  set(fx->params().whenNoFace, 2);
  frames(25);  // t = 0.5 s: past the lock-on zoom
  ASSERT_TRUE(fx->syntheticActive());
  EXPECT_EQ(fx->visibleCount(), 0);
  ASSERT_EQ(fx->frameTracks().size(), 1u);
  const fx::FaceTrack& s = fx->frameTracks()[0];
  EXPECT_EQ(s.id, 52);
  EXPECT_NEAR(s.w * 1920, 293.76f, 0.05f);
  EXPECT_NEAR(s.h * 1080, 367.2f, 0.05f);
  EXPECT_NEAR(s.cy * 1080, 604.8f, 0.01f);
  EXPECT_NEAR(std::fabs(s.cx * 1920 - 960), 96 * std::fabs(std::sin(0.5f * fx->effectTime())), 0.05f);
  // The crosshair box with the overlay's margins, and the label above it.
  const std::vector<Quad> boxes = withMode(ui(), hud::kModeCrosshair);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].x1 - boxes[0].x0, 293.76f * 1.08f, 0.1f);
  EXPECT_NEAR(boxes[0].y1 - boxes[0].y0, 367.2f * 1.12f, 0.1f);
  EXPECT_NEAR((boxes[0].y0 + boxes[0].y1) / 2, 604.8f, 0.05f);
  EXPECT_FLOAT_EQ(boxes[0].param, 2.0f);  // max(2u, 1)
  EXPECT_NEAR(boxes[0].r, 0.95f, 1e-6f);
  const TextRecord* label = findText(*fx, U"#52");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, U"#52  97%");
  EXPECT_NEAR(label->x, boxes[0].x0, 1e-3f);
  EXPECT_NEAR(label->y, boxes[0].y1 + 6, 1e-3f);
  EXPECT_FLOAT_EQ(label->size, 15.0f);
  // "Rescan" does not touch the synthetic target.
  set(fx->params().rescan, 1);
  frames(1);
  EXPECT_NEAR(fx->effectiveAge(fx->frameTracks()[0]), fx->frameTracks()[0].age, 1e-6f);
  EXPECT_EQ(fx->cardRects().size(), 1u);
}

TEST_F(EffectHud, CardTimelineAtTheDefaultRevealTime) {
  start(960, 540);
  set(fx->params().whenNoFace, 2);
  set(fx->params().hudLayout, 2);  // "Minimal": only the face pieces
  set(fx->params().sparkle, 0);
  struct Step { int frames; bool body, header, loading, glitch, crop, flash, code, barcode; int lineChars[3]; } steps[] = {
      {2, false, false, false, false, false, false, false, false, {0, 0, 0}},   // t = 0.04: nothing yet
      {8, true, false, false, false, false, false, false, false, {0, 0, 0}},    // t = 0.20: opening
      {40, true, true, true, true, false, false, false, false, {0, 0, 0}},      // t = 1.00: loading
      {30, true, true, true, true, false, true, false, false, {0, 0, 0}},       // t = 1.60: flash at its peak
      {5, true, true, false, true, true, true, true, true, {2, 0, 0}},          // t = 1.70: revealing
      {40, true, true, false, false, true, false, true, true, {16, 10, 5}},     // t = 2.50: typed
  };
  for (const Step& s : steps) {
    frames(s.frames);
    const float t = fx->effectTime();
    SCOPED_TRACE("t = " + std::to_string(t));
    const std::vector<Quad> quads = ui();
    const std::vector<Quad> filled = withMode(quads, hud::kModeFilled);
    bool body = false, header = false, flash = false;
    for (const Quad& q : filled) {
      body = body || (std::fabs(q.r - 0.9f) < 1e-6f && std::fabs(q.b - 0.88f) < 1e-6f);
      header = header || (std::fabs(q.r - 0.03f) < 1e-6f && std::fabs(q.opacity - 1.0f) < 1e-6f);
      flash = flash || (q.r == 1 && q.g == 1 && q.b == 1 && q.opacity > 0.0f && q.opacity < 0.95f);
    }
    EXPECT_EQ(body, s.body);
    EXPECT_EQ(header, s.header);
    EXPECT_EQ(flash, s.flash);
    EXPECT_EQ(!withMode(quads, hud::kModeGlitch).empty(), s.glitch);
    EXPECT_EQ(!withMode(quads, hud::kModePicture).empty(), s.crop);
    EXPECT_EQ(!withMode(quads, hud::kModeBarcode).empty(), s.barcode);
    EXPECT_EQ(findText(*fx, U"Loading") != nullptr, s.loading);
    EXPECT_EQ(findText(*fx, U"CODE NO.") != nullptr, s.code);
    if (s.code) {
      EXPECT_NE(findText(*fx, U"959"), nullptr);
      EXPECT_NE(findText(*fx, U"97%"), nullptr);
    }
    const std::u32string lines[3] = {U"SUBJECT ACQUIRED", U"FACE MATCH", U"ACCESS LEVEL 3"};
    for (int k = 0; k < 3; ++k) {
      const std::u32string typed = lines[k].substr(0, static_cast<size_t>(s.lineChars[k]));
      const TextRecord* r = s.lineChars[k] ? findText(*fx, typed) : nullptr;
      if (s.lineChars[k] == 0) continue;
      ASSERT_NE(r, nullptr) << "line " << k;
      EXPECT_EQ(r->text, typed) << "line " << k;
    }
    if (s.body) {
      EXPECT_NE(findText(*fx, U"ID 959"), nullptr);  // the tag's label
    }
  }
  // The crop samples the input around the face, scaled by the input's extent.
  const std::vector<Quad> crops = withMode(ui(), hud::kModePicture);
  ASSERT_EQ(crops.size(), 1u);
  const fx::FaceTrack& s = fx->frameTracks()[0];
  EXPECT_NEAR((crops[0].t0 + crops[0].t1) / 2, s.cy + 0.05f * s.h, 1e-5f);
  EXPECT_NEAR(crops[0].t1 - crops[0].t0, 1.35f * s.h, 1e-5f);
}

TEST_F(EffectHud, CardSizeAndSide) {
  Faces faces;
  start(1920, 1080, &faces);
  set(fx->params().hudLayout, 3);
  struct Case { float cx, cy, w, h; float S; bool right; } cases[] = {
      {0.5f, 0.5f, 0.169f, 0.3f, 307.8f, true},   // S = 0.95 x 324
      {0.6f, 0.3f, 0.03f, 0.05f, 120.0f, true},   // raised to 120
      {0.9f, 0.5f, 0.1f, 0.2f, 0.95f * 216, false},  // does not fit on the right
      {0.1f, 0.5f, 0.1f, 0.2f, 0.95f * 216, true},   // would start left of 0.03 W
      {0.3f, 0.5f, 0.1f, 0.2f, 0.95f * 216, false},  // left of 0.42 and fits
  };
  // Each case adds a new face (the newest, highest id, has the last card); the
  // earlier faces fade out meanwhile and may push it down, but not aside.
  for (const Case& c : cases) {
    faces.list = {box(c.cx, c.cy, c.w, c.h)};
    frames(6);  // born, confirmed at the second detection, visible
    ASSERT_FALSE(fx->cardRects().empty()) << c.cx;
    const spyglass::Rect& r = fx->cardRects().back();
    EXPECT_NEAR(r.right - r.left, c.S, 0.01f) << c.cx;
    EXPECT_NEAR(r.top - r.bottom, 1.62f * c.S, 0.02f) << c.cx;
    const float cx = c.cx * 1920;
    EXPECT_EQ(r.left > cx, c.right) << c.cx;
    faces.list.clear();
    frames(3);
  }
}

TEST_F(EffectHud, SecondCardIsPushedBelowTheFirstButNotOffTheBottom) {
  Faces faces;
  start(1920, 1080, &faces);
  set(fx->params().hudLayout, 3);
  // Two faces side by side on the right half: both cards want the same place.
  faces.list = {box(0.45f, 0.6f, 0.05f, 0.1f), box(0.46f, 0.6f, 0.05f, 0.1f)};
  frames(6);
  ASSERT_EQ(fx->cardRects().size(), 2u);
  const spyglass::Rect& first = fx->cardRects()[0];
  const spyglass::Rect& second = fx->cardRects()[1];
  EXPECT_NEAR(second.top, first.bottom - 12, 0.01f);
  // Very tall cards cannot both fit: the second stops at 0.06 H.
  set(fx->params().cardSize, 2);
  frames(1);
  ASSERT_EQ(fx->cardRects().size(), 2u);
  EXPECT_NEAR(fx->cardRects()[1].bottom, 0.06f * 1080, 0.01f);
}

TEST_F(EffectHud, ClassicFrameAndBigClockPlacements) {
  start(1920, 1080);
  set(fx->params().whenNoFace, 2);
  frames(1);
  const float eps = 0.01f;
  auto expectText = [&](const std::u32string& prefix, float x, float y, float size, int align) {
    const TextRecord* r = findText(*fx, prefix);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->x, x, eps);
    EXPECT_NEAR(r->y, y, eps);
    EXPECT_NEAR(r->size, size, eps);
    EXPECT_EQ(r->align, align);
  };
  expectText(U"CAMERA 127", 179.2f, 992, 16, 0);
  expectText(U"SYSTEM ONLINE", 1824.8f, 992, 16, 2);
  expectText(U"1970.01.01  09:05:03", 95.2f, 968, 12, 0);
  expectText(U"CH 04   00 TARGETS   ISO 3200", 1824.8f, 968, 12, 2);  // the synthetic target counts no target
  expectText(U"REC", 115.2f, 992, 16, 0);
  expectText(U"LOCK X 0.50", 1824.8f, 74, 12, 2);
  expectText(U"ZOOM 2.4X   EXP +0.7   FOCUS AUTO", 95.2f, 74, 12, 0);
  std::vector<Quad> q = ui();
  const std::vector<Quad> rule = withMode(q, hud::kModeDashed);
  ASSERT_EQ(rule.size(), 1u);
  EXPECT_NEAR(rule[0].x0, 95.2f, eps);
  EXPECT_NEAR(rule[0].y0, 956, eps);
  EXPECT_NEAR(rule[0].x1, 325.2f, eps);
  EXPECT_NEAR(rule[0].y1, 958, eps);
  ASSERT_EQ(withMode(q, hud::kModeFrame).size(), 1u);
  ASSERT_EQ(withMode(q, hud::kModeMeter).size(), 1u);
  const std::vector<Quad> dot = withMode(q, hud::kModeBlinkDot);
  ASSERT_EQ(dot.size(), 1u);
  EXPECT_NEAR(dot[0].x0, 95.2f, eps);
  // First face-strip cell: the glitch cell (the face is not revealed at t = 0.02).
  const std::vector<Quad> cells = withMode(q, hud::kModeGlitch);
  ASSERT_FALSE(cells.empty());
  EXPECT_NEAR(cells[0].x0, 107.2f, eps);
  EXPECT_NEAR(cells[0].y0, 98, eps);
  EXPECT_NEAR(cells[0].x1, 195.2f, eps);
  EXPECT_NEAR(cells[0].y1, 186, eps);

  set(fx->params().hudLayout, 1);
  frames(1);
  expectText(U"CAMERA 127", 93.2f, 978, 22, 0);
  expectText(U"SYSTEM ONLINE", 1826.8f, 918, 13, 2);
  expectText(U"09:05:03", 1826.8f, 944, 56, 2);
  q = ui();
  const std::vector<Quad> rule2 = withMode(q, hud::kModeDashed);
  ASSERT_EQ(rule2.size(), 1u);
  EXPECT_NEAR(rule2[0].x0, 93.2f, eps);
  EXPECT_NEAR(rule2[0].y0, 964, eps);
  EXPECT_NEAR(rule2[0].x1, 393.2f, eps);
  const std::vector<Quad> cells2 = withMode(q, hud::kModeGlitch);
  ASSERT_FALSE(cells2.empty());
  EXPECT_NEAR(cells2[0].x0, 93.2f, eps);
  EXPECT_NEAR(cells2[0].y0, 80, eps);
  EXPECT_NEAR(cells2[0].y1, 168, eps);
  ASSERT_EQ(withMode(q, hud::kModeOutline).size(), 2u);  // the frame and the strip cell's outline
}

TEST_F(EffectHud, BootMessagesLockReadoutAndEmptyTexts) {
  start(480, 270);
  set(fx->params().hudLayout, 1);
  set(fx->params().whenNoFace, 1);  // "Nothing"
  auto bootAt = [&](int i) {
    const std::vector<TextRecord>& r = fx->textRecords();
    int seen = 0;
    for (const TextRecord& t : r) {
      if (!t.text.empty() && t.text[0] == U'>' && seen++ == i) return t.text;
    }
    return std::u32string();
  };
  frames(1);  // T = 0.02
  EXPECT_EQ(bootAt(0), U"> INIT SENSOR ARRAY");
  EXPECT_EQ(bootAt(5), U"> MATCHING DATABASE");
  frames(34);  // T = 0.70
  EXPECT_EQ(bootAt(0), U"> SCAN SECTOR 07");
  frames(200);  // T = 4.70, k = 7
  EXPECT_EQ(bootAt(0), U"> NIGHT MODE ON");
  EXPECT_EQ(bootAt(1), U"> INIT SENSOR ARRAY");
  EXPECT_EQ(bootAt(5), U"> UPLINK SECURE");

  set(fx->params().hudLayout, 0);
  fx->SetTextParameter(static_cast<std::uint32_t>(fx->params().cameraName), "");
  frames(1);
  EXPECT_NE(findText(*fx, U"LOCK ---"), nullptr);
  const size_t texts = fx->titleTextBatch().vertices.size();
  fx->SetTextParameter(static_cast<std::uint32_t>(fx->params().cameraName), "CAM");
  frames(1);
  EXPECT_EQ(fx->titleTextBatch().vertices.size(), texts + 3 * 6);  // only the name's three glyphs are new
}

TEST_F(EffectHud, ScanSweepMixAndTinyOutputs) {
  start(1920, 1080);
  set(fx->params().sparkle, 0);
  frames(5);  // T = 0.1: fmod(T, 1) < 0.7, so the text shows
  std::vector<Quad> sweep = withMode(ui(), hud::kModeSweep);
  ASSERT_EQ(sweep.size(), 1u);
  EXPECT_NEAR(sweep[0].opacity, 0.55f, 1e-6f);
  EXPECT_NEAR(sweep[0].y1 - sweep[0].y0, 60, 1e-3f);
  const TextRecord* searching = findText(*fx, U"SEARCHING...");
  ASSERT_NE(searching, nullptr);
  EXPECT_FLOAT_EQ(searching->x, 960);
  EXPECT_FLOAT_EQ(searching->y, 540);
  EXPECT_FLOAT_EQ(searching->alpha, 0.9f);
  frames(35);  // T = 0.8: the text blinks off
  EXPECT_EQ(findText(*fx, U"SEARCHING..."), nullptr);
  set(fx->params().hudLayout, 3);  // "Off": neither bar nor text
  frames(11);  // T = 1.02
  EXPECT_TRUE(withMode(ui(), hud::kModeSweep).empty());
  EXPECT_EQ(findText(*fx, U"SEARCHING..."), nullptr);
  // "Mix" 0: everything added is transparent.
  set(fx->params().hudLayout, 0);
  set(fx->params().mix, 0);
  frames(1);
  for (const Quad& q : ui()) EXPECT_EQ(q.opacity, 0.0f) << q.mode;
  for (const hud::HudVertex& v : fx->titleTextBatch().vertices) EXPECT_EQ(v.b[3], 0.0f);
}

TEST_F(EffectHud, NinePixelTallOutputSkipsTheBarButBlinksTheText) {
  start(160, 9);
  set(fx->params().sparkle, 0);
  frames(5);
  EXPECT_TRUE(withMode(ui(), hud::kModeSweep).empty());
  EXPECT_NE(findText(*fx, U"SEARCHING..."), nullptr);
  // The Classic Frame keeps its frame and texts but skips the REC dot, rules and meter.
  const std::vector<Quad> q = ui();
  EXPECT_EQ(withMode(q, hud::kModeFrame).size(), 1u);
  EXPECT_TRUE(withMode(q, hud::kModeBlinkDot).empty());
  EXPECT_TRUE(withMode(q, hud::kModeDashed).empty());
  EXPECT_TRUE(withMode(q, hud::kModeMeter).empty());
  EXPECT_NE(findText(*fx, U"CAMERA 127"), nullptr);
}

TEST_F(EffectHud, FaceStripShowsTenCellsAndOffStyleKeepsTheCard) {
  Faces faces;
  start(1920, 1080, &faces);
  set(fx->params().maxFaces, 16);
  for (int i = 0; i < 12; ++i) faces.list.push_back(box(0.05f + 0.08f * static_cast<float>(i), 0.7f, 0.03f, 0.05f));
  frames(30);
  int visible = 0;
  for (const fx::FaceTrack& t : fx->frameTracks()) visible += t.alpha >= 0.01f;
  ASSERT_EQ(visible, 12);
  int cells = 0;
  for (const Quad& q : ui()) cells += q.mode == hud::kModeOutline && std::fabs(q.x1 - q.x0 - 88) < 1e-3f;
  EXPECT_EQ(cells, 10);
  // "Box Style" "Off" with "ID Card" on: no box, no label, but cards with connector and tag.
  set(fx->params().boxStyle, 4);
  frames(1);
  const std::vector<Quad> q = ui();
  EXPECT_TRUE(withMode(q, hud::kModeCrosshair).empty());
  EXPECT_EQ(findText(*fx, U"#01"), nullptr);
  EXPECT_EQ(fx->cardRects().size(), 12u);
  EXPECT_NE(findText(*fx, U"ID 062"), nullptr);
}

}  // namespace
