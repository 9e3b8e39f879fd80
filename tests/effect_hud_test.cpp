// The HUD stage on the CPU: what a frame's inputs give as quads, texts and
// layers: the demo target, labels, the card's timeline, the layouts, draw
// ranges, the scan sweep, the face strip and the sparkles. The fonts are the
// real tables; no GL is involved.
#include "effect/hud_builder.h"
#include "hud_stage_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace hudtest;  // with spyglass's HudInput, HudOutput, HudText, Rect

TEST(HudHelpers, CodesPercentagesInfoLinesAndUnits) {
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
  // The unit comes from the smaller side: 1 at 1080 lines, the same for a
  // portrait 1080 x 1920; below 720 lines the unit of 720 while the layout
  // fits (540 units on the short side, 700 across).
  struct U { float w, h, unit; } units[] = {{1920, 1080, 1},   {1280, 720, 720.0f / 1080}, {1080, 1920, 1},
                                            {1080, 1080, 1},   {640, 360, 720.0f / 1080},  {3840, 2160, 2},
                                            {360, 640, 360.0f / 700}, {320, 180, 180.0f / 540}, {0, 0, 0}};
  for (const U& u : units) EXPECT_FLOAT_EQ(spyglass::hudUnitFor(u.w, u.h), u.unit) << u.w << "x" << u.h;
}

// A box colour of about its look's hue is made lighter (or darker) until it
// stands out 3 : 1 from the look's middle tones, its hue kept; one of another
// hue, or one that already stands out, stays as chosen.
TEST(HudHelpers, BoxColoursStandOutFromTheirLook) {
  const spyglass::Rgb red = {1, 0, 0}, blue = {0.1f, 0.3f, 1.0f}, white = {1, 1, 1};
  for (int look = 0; look < spyglass::kCameraLookCount; ++look) {
    spyglass::Rgb middle;
    if (!spyglass::middleToneOf(spyglass::cameraLookOf(look), middle)) continue;
    for (const spyglass::Rgb& chosen : {red, blue, white}) {
      const spyglass::Rgb c = spyglass::readableOn(chosen, middle, 3.0f);
      const float dr = chosen.r - middle.r, dg = chosen.g - middle.g, db = chosen.b - middle.b;
      const bool sameHue = std::sqrt(dr * dr + dg * dg + db * db) < spyglass::kSameHue;
      if (sameHue) {
        EXPECT_GE(spyglass::contrastOf(c, middle), 3.0f) << "look " << look;
      }
      if (!sameHue || spyglass::contrastOf(chosen, middle) >= 3.0f) {
        EXPECT_FLOAT_EQ(c.r, chosen.r);
        EXPECT_FLOAT_EQ(c.g, chosen.g);
        EXPECT_FLOAT_EQ(c.b, chosen.b);
      }
    }
  }
  // Red on "Red Alert" stays red: lighter, its red the strongest channel.
  spyglass::Rgb alert;
  ASSERT_TRUE(spyglass::middleToneOf(spyglass::cameraLookOf(3), alert));
  const spyglass::Rgb c = spyglass::readableOn(red, alert, 3.0f);
  EXPECT_GT(c.g, 0.0f);
  EXPECT_GT(c.r, c.g + 0.4f);
}

TEST(HudStage, DemoTargetBoxAndLabelAt1080p) {
  Frame f(1920, 1080, {}, 0.5f);
  f.demo();
  const HudOutput& out = f.run();
  const fx::FaceTrack& s = f.tracks[0];
  EXPECT_NEAR(s.w * 1920, 293.76f, 0.05f);
  EXPECT_NEAR(s.h * 1080, 367.2f, 0.05f);
  const std::vector<Quad> boxes = withMode(quadsOf(out), hud::kModeCrosshair);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].x1 - boxes[0].x0, 293.76f * 1.08f, 0.1f);
  EXPECT_NEAR(boxes[0].y1 - boxes[0].y0, 367.2f * 1.12f, 0.1f);
  EXPECT_NEAR((boxes[0].y0 + boxes[0].y1) / 2, 604.8f, 0.05f);
  EXPECT_FLOAT_EQ(boxes[0].param, 2.0f);  // max(2u, 1)
  EXPECT_EQ(boxes[0].layer, 1);           // over the camera screen
  const HudText* label = findText(out, "#52");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(out.textOf(*label), U"#52  97%");
  EXPECT_NEAR(label->x, boxes[0].x0, 1e-3f);
  EXPECT_NEAR(label->y, boxes[0].y1 + 6, 1e-3f);
  EXPECT_FLOAT_EQ(label->size, 15.0f);
  EXPECT_EQ(out.cardRects.size(), 1u);
  // "Rescan" does not replay the demo target.
  EXPECT_FLOAT_EQ(spyglass::effectiveAge(s, 10.0f, 9.0f, true), s.age);
  EXPECT_NEAR(spyglass::effectiveAge(s, 10.0f, 9.9f, false), std::min(s.age, 0.1), 1e-5f);
}

TEST(HudStage, LabelStaysInThePicture) {
  struct Case { float cy; bool above; } cases[] = {{0.5f, true}, {0.9f, false}};
  for (const Case& c : cases) {
    Frame f(1920, 1080, {track(1, 0.5f, c.cy, 0.1f, 0.18f)});
    const HudOutput& out = f.run();
    const HudText* label = findText(out, "#01");
    ASSERT_NE(label, nullptr);
    const float top = std::min((c.cy + 0.18f * 0.56f) * 1080, 1080.0f);  // the box ends at the picture's edge
    const float bottom = (c.cy - 0.18f * 0.56f) * 1080;
    // Never over its own face: where there is no room above, below the box.
    EXPECT_NEAR(label->y, c.above ? top + 6 : bottom - 21, 0.01f) << c.cy;
    EXPECT_LE(label->rect.top, 1080.0f);
  }
}

TEST(HudStage, CardTimelineAtTheDefaultRevealTime) {
  struct Step { float t; bool body, header, loading, glitch, crop, flash, code, barcode; int lineChars[3]; } steps[] = {
      {0.04f, false, false, false, false, false, false, false, false, {0, 0, 0}},  // nothing yet
      {0.20f, true, false, false, false, false, false, false, false, {0, 0, 0}},   // opening
      {1.00f, true, true, true, true, false, false, false, false, {0, 0, 0}},      // loading
      {1.60f, true, true, true, true, false, true, false, false, {0, 0, 0}},       // flash at its peak
      {1.70f, true, true, true, true, true, true, false, false, {0, 0, 0}},        // the face dissolving in
      {1.85f, true, true, false, true, true, false, true, false, {0, 0, 0}},       // the code in, the face nearly
      {2.50f, true, true, false, false, true, false, true, false, {16, 6, 0}},     // typing
      {3.40f, true, true, false, false, true, false, true, true, {16, 10, 14}},    // typed, the barcode in
  };
  const std::string lines[3] = {"SUBJECT ACQUIRED", "FACE MATCH", "ACCESS LEVEL 3"};
  for (const Step& s : steps) {
    SCOPED_TRACE("t = " + std::to_string(s.t));
    Frame f(1920, 1080, {track(1, 0.6f, 0.55f, 0.15f, 0.3f, s.t, 0.97f)});
    f.in.params.layoutIndex = 2;  // "Minimal": only the face pieces
    const HudOutput& out = f.run();
    const std::vector<Quad> quads = quadsOf(out);
    bool body = false, header = false, flash = false;
    for (const Quad& q : withMode(quads, hud::kModeFilled)) {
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
    EXPECT_EQ(findText(out, "Loading") != nullptr, s.loading);
    EXPECT_EQ(findText(out, "CODE NO.") != nullptr, s.code);
    if (s.code) {
      EXPECT_NE(findText(out, "062"), nullptr);
    }
    EXPECT_EQ(findText(out, "97%") != nullptr, s.barcode);
    for (int k = 0; k < 3; ++k) {
      if (s.lineChars[k] == 0) continue;
      const HudText* r = findText(out, lines[k].substr(0, static_cast<size_t>(s.lineChars[k])));
      ASSERT_NE(r, nullptr) << "line " << k;
      EXPECT_EQ(out.textOf(*r), toU32(lines[k].substr(0, static_cast<size_t>(s.lineChars[k])))) << "line " << k;
    }
    EXPECT_EQ(findText(out, "ID 062") != nullptr, s.body);  // the tag's label
    if (s.crop) {
      // The crop samples the input around the face, scaled by the input's extent.
      const std::vector<Quad> crops = withMode(quads, hud::kModePicture);
      ASSERT_EQ(crops.size(), 1u);
      EXPECT_NEAR((crops[0].t0 + crops[0].t1) / 2, 0.55f + 0.05f * 0.3f, 1e-5f);
      EXPECT_NEAR(crops[0].t1 - crops[0].t0, 1.35f * 0.3f, 1e-5f);
    }
  }
}

// The reveal follows "Reveal Time": at 0.3 the face dissolves in, the lines
// type on and the barcode comes within about a third of a second after it.
TEST(HudStage, TheRevealFollowsRevealTime) {
  const auto at = [](float t, float reveal) {
    Frame f(1920, 1080, {track(1, 0.6f, 0.55f, 0.15f, 0.3f, t, 0.97f)});
    f.in.params.layoutIndex = 2;
    f.in.params.revealTime = reveal;
    f.run();
    return f;
  };
  Frame early = at(0.33f, 0.3f);
  EXPECT_FALSE(withMode(quadsOf(early.out), hud::kModeGlitch).empty()) << "still dissolving";
  EXPECT_EQ(findText(early.out, "ACCESS"), nullptr);
  Frame done = at(0.7f, 0.3f);
  const HudText* last = findText(done.out, "ACCESS");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(done.out.textOf(*last), U"ACCESS LEVEL 3");
  EXPECT_FALSE(withMode(quadsOf(done.out), hud::kModeBarcode).empty());
  EXPECT_TRUE(withMode(quadsOf(done.out), hud::kModeGlitch).empty());
  // At 3.2, twice the default, the face takes twice as long to come through.
  Frame slow = at(3.2f + 0.3f, 3.2f);
  EXPECT_FALSE(withMode(quadsOf(slow.out), hud::kModeGlitch).empty());
  EXPECT_EQ(findText(slow.out, "SUBJECT"), nullptr);
}

TEST(HudStage, LayersThatDoNotMeetShareOneRange) {
  // Two small faces far apart with cards off: boxes and labels only.
  Frame f(1920, 1080, {track(1, 0.2f, 0.5f, 0.05f, 0.1f), track(2, 0.8f, 0.5f, 0.05f, 0.1f)});
  f.in.params.layoutIndex = 3;
  f.in.params.idCard = false;
  std::vector<spyglass::HudDrawRange> ranges;
  spyglass::drawRangesOf(f.run(), ranges);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].uiCount, 2 * (12 + 2) * 6);  // two crosshair boxes of twelve pieces, two label plates and their rims

  // The camera screen is hollow: a face and its card inside the frame, clear
  // of the layout's pieces, share its draw.
  Frame g(1920, 1080, {track(1, 0.5f, 0.5f, 0.08f, 0.2f)});
  spyglass::drawRangesOf(g.run(), ranges);
  EXPECT_EQ(ranges.size(), 1u);
  // A box over "SYSTEM ONLINE" must be drawn after it: two ranges.
  g.tracks = {track(1, 0.9f, 0.9f, 0.08f, 0.2f)};
  spyglass::drawRangesOf(g.run(), ranges);
  EXPECT_EQ(ranges.size(), 2u);
}

// Every output size keeps the layout's texts apart, inside the output, and
// the demo target's card inside the frame.
TEST(HudStage, LayoutsFitEveryOutputShape) {
  const float sizes[][2] = {{1920, 1080}, {1280, 720}, {1080, 1920}, {1080, 1080}, {640, 360}};
  for (const auto& size : sizes) {
    for (int layout : {0, 1}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(size[0])) + "x" + std::to_string(static_cast<int>(size[1])) +
                   " layout " + std::to_string(layout));
      Frame f(size[0], size[1], {}, 3.0f);
      f.demo();
      f.in.params.layoutIndex = layout;
      const HudOutput& out = f.run();
      std::vector<const HudText*> layoutTexts;
      for (const HudText& t : out.texts) {
        if (t.layer == 0) layoutTexts.push_back(&t);
      }
      // At 640x360 the layout's letters would be under 6 pixels: left out.
      if (size[1] >= 720) {
        ASSERT_GE(layoutTexts.size(), 5u);
      }
      for (const HudText& t : out.texts) EXPECT_GE(t.size, 6.0f);
      const Rect screen = {0, 0, size[0], size[1]};
      for (size_t i = 0; i < layoutTexts.size(); ++i) {
        EXPECT_TRUE(inside(layoutTexts[i]->rect, screen)) << std::string(out.textOf(*layoutTexts[i]).begin(), out.textOf(*layoutTexts[i]).end());
        for (size_t j = 0; j < i; ++j) {
          const auto a = out.textOf(*layoutTexts[i]), b = out.textOf(*layoutTexts[j]);
          EXPECT_FALSE(overlaps(layoutTexts[i]->rect, layoutTexts[j]->rect))
              << std::string(a.begin(), a.end()) << " / " << std::string(b.begin(), b.end());
        }
      }
      ASSERT_EQ(out.cardRects.size(), 1u);
      EXPECT_TRUE(inside(out.cardRects[0], {0.03f * size[0], 0.06f * size[1], 0.97f * size[0], 0.93f * size[1]}));
    }
  }
}

TEST(HudStage, ClassicFrameAndBigClockPlacements) {
  Frame f(1920, 1080, {}, 0.02f);
  f.demo();
  HudOutput* out = &f.run();
  const float eps = 0.01f;
  auto expectText = [&](const std::string& prefix, float x, float y, float size, int align) {
    const HudText* r = findText(*out, prefix);
    ASSERT_NE(r, nullptr) << prefix;
    EXPECT_NEAR(r->x, x, eps) << prefix;
    EXPECT_NEAR(r->y, y, eps) << prefix;
    EXPECT_NEAR(r->size, size, eps) << prefix;
    EXPECT_EQ(r->align, align) << prefix;
  };
  expectText("CAMERA 127", 179.2f, 992, 16, 0);
  expectText("SYSTEM ONLINE", 1824.8f, 992, 16, 2);
  expectText("2026.01.02  09:05:03", 95.2f, 968, 12, 0);
  expectText("CH 04   00 TARGETS   ISO 3200", 1824.8f, 968, 12, 2);  // the demo target counts no target
  expectText("REC", 115.2f, 992, 16, 0);
  expectText("LOCK X 0.50", 1824.8f, 74, 12, 2);
  expectText("ZOOM 2.4X   EXP +0.7   FOCUS AUTO", 95.2f, 74, 12, 0);
  std::vector<Quad> q = quadsOf(*out);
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
  // First face-strip cell (the glitch cell: the face is not revealed yet),
  // 16 pixels higher than the read-out's line so that its caption clears it.
  const std::vector<Quad> cells = withMode(q, hud::kModeGlitch);
  ASSERT_FALSE(cells.empty());
  EXPECT_NEAR(cells[0].x0, 107.2f, eps);
  EXPECT_NEAR(cells[0].y0, 114, eps);
  EXPECT_NEAR(cells[0].x1, 195.2f, eps);
  EXPECT_NEAR(cells[0].y1, 202, eps);
  const HudText* caption = findText(*out, "959");
  const HudText* lens = findText(*out, "ZOOM");
  ASSERT_TRUE(caption && lens);
  EXPECT_FALSE(overlaps(caption->rect, lens->rect));

  f.in.params.layoutIndex = 1;
  out = &f.run();
  expectText("CAMERA 127", 93.2f, 978, 22, 0);
  expectText("SYSTEM ONLINE", 1826.8f, 918, 13, 2);
  expectText("09:05:03", 1826.8f, 944, 56, 2);
  q = quadsOf(*out);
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
}

TEST(HudStage, BootMessagesLockReadoutAndEmptyTexts) {
  auto bootAt = [](const HudOutput& out, int i) {
    int seen = 0;
    for (const HudText& t : out.texts) {
      if (out.textOf(t)[0] == U'>' && seen++ == i) return std::u32string(out.textOf(t));
    }
    return std::u32string();
  };
  struct B { float T; int index; const char32_t* text; } boots[] = {
      {0.0f, 0, U"> INIT SENSOR ARRAY"}, {0.0f, 5, U"> MATCHING DATABASE"}, {0.7f, 0, U"> SCAN SECTOR 07"},
      {4.7f, 0, U"> NIGHT MODE ON"},     {4.7f, 1, U"> INIT SENSOR ARRAY"}, {4.7f, 5, U"> UPLINK SECURE"}};
  for (const B& b : boots) {
    Frame f(1920, 1080, {}, b.T);
    f.in.params.layoutIndex = 1;
    EXPECT_EQ(bootAt(f.run(), b.index), b.text) << b.T;
  }
  Frame f(1920, 1080);
  f.in.params.cameraName = "";
  EXPECT_NE(findText(f.run(), "LOCK ---"), nullptr);
  const int titleVertices = f.out.orbitron.vertexCount();
  f.in.params.cameraName = "CAM";
  f.run();
  EXPECT_EQ(f.out.orbitron.vertexCount(), titleVertices + 3 * 6);  // only the name's three glyphs are new
  f.tracks = {track(3, 0.5f, 0.5f, 0.1f, 0.2f)};
  EXPECT_NE(findText(f.run(), "LOCK X 0.500  Y 0.500"), nullptr);
  EXPECT_NE(findText(f.out, "CH 04   01 TARGETS"), nullptr);
}

TEST(HudStage, ScanSweepMixAndTinyOutputs) {
  Frame f(1920, 1080, {}, 0.1f);  // fmod(T, 1) < 0.7: the text shows
  std::vector<Quad> sweep = withMode(quadsOf(f.run()), hud::kModeSweep);
  ASSERT_EQ(sweep.size(), 1u);
  EXPECT_NEAR(sweep[0].opacity, 0.55f, 1e-6f);
  EXPECT_NEAR(sweep[0].y1 - sweep[0].y0, 60, 1e-3f);
  const HudText* searching = findText(f.out, "SEARCHING...");
  ASSERT_NE(searching, nullptr);
  EXPECT_FLOAT_EQ(searching->x, 960);
  EXPECT_FLOAT_EQ(searching->y, 540);
  EXPECT_FLOAT_EQ(searching->alpha, 0.95f);
  f.in.effectTime = 0.8f;  // blinks off
  EXPECT_EQ(findText(f.run(), "SEARCHING..."), nullptr);
  f.in.effectTime = 1.02f;
  f.in.params.layoutIndex = 3;  // "Off": neither bar nor text
  EXPECT_TRUE(withMode(quadsOf(f.run()), hud::kModeSweep).empty());
  EXPECT_EQ(findText(f.out, "SEARCHING..."), nullptr);
  // "Mix" 0: nothing is visible, so nothing is added.
  f.in.params.layoutIndex = 0;
  f.in.params.mix = 0;
  f.demo();
  f.run();
  EXPECT_EQ(f.out.ui.vertexCount(), 0);
  EXPECT_EQ(f.out.orbitron.vertexCount() + f.out.shareTech.vertexCount(), 0);
  EXPECT_EQ(f.out.cardRects.size(), 1u);  // the card still claims its place

  // Four lines: the sweep bar, the REC dot, the rules and the meter are too
  // small; the frame stays; letters under 6 pixels are left out.
  Frame tiny(160, 4, {}, 0.1f);
  const std::vector<Quad> q = quadsOf(tiny.run());
  EXPECT_TRUE(withMode(q, hud::kModeSweep).empty());
  EXPECT_TRUE(tiny.out.texts.empty());
  EXPECT_EQ(withMode(q, hud::kModeFrame).size(), 1u);
  EXPECT_TRUE(withMode(q, hud::kModeBlinkDot).empty());
  EXPECT_TRUE(withMode(q, hud::kModeDashed).empty());
  EXPECT_TRUE(withMode(q, hud::kModeMeter).empty());
}

TEST(HudStage, FaceStripShowsTenCellsAndOffStyleKeepsTheCard) {
  std::vector<fx::FaceTrack> tracks;
  for (int i = 0; i < 12; ++i) tracks.push_back(track(i + 1, 0.05f + 0.08f * static_cast<float>(i), 0.7f, 0.03f, 0.05f));
  tracks[4].alpha = 0.005f;  // fading out: no cell, no gap
  Frame f(1920, 1080, tracks);
  const std::vector<Quad> q = quadsOf(f.run());
  int cells = 0;
  for (const Quad& quad : q) cells += quad.mode == hud::kModeOutline && std::fabs(quad.x1 - quad.x0 - 88) < 1e-3f;
  EXPECT_EQ(cells, 10);
  EXPECT_EQ(f.out.cardRects.size(), 11u);
  // "Box Style" "Off" with "ID Card" on: no box, no label and no connector
  // to join them, but the cards with their tags.
  f.in.params.boxStyle = 4;
  f.run();
  EXPECT_TRUE(withMode(quadsOf(f.out), hud::kModeCrosshair).empty());
  EXPECT_EQ(findText(f.out, "#01"), nullptr);
  EXPECT_NE(findText(f.out, "ID 062"), nullptr);
}

// A connector is a bar 6u thick between a face's box and its card; with
// "Box Style" "Off" there is no box to join it to.
TEST(HudStage, ConnectorsJoinBoxesAndOnlyBoxes) {
  for (int style : {0, 1, 2, 3, 4}) {
    Frame f(1920, 1080, {track(1, 0.3f, 0.5f, 0.08f, 0.2f)}, 2.0f);
    f.in.params.boxStyle = style;
    const std::vector<Quad> q = quadsOf(f.run());
    ASSERT_EQ(f.out.faces.size(), 1u);
    const Rect box = f.out.faces[0].box, card = f.out.faces[0].cardRect;
    int connectors = 0;
    for (const Quad& quad : withMode(q, hud::kModeFilled)) {
      const bool bar = std::fabs(quad.y1 - quad.y0 - 6) < 1e-3f || std::fabs(quad.x1 - quad.x0 - 6) < 1e-3f;
      const bool between = quad.x0 >= std::min(box.right, card.right) - 1 && quad.x1 <= std::max(box.left, card.left) + 1;
      connectors += bar && between;
    }
    EXPECT_EQ(connectors, style == 4 ? 0 : 1) << "Box Style " << style;
  }
}

// The sparkles twinkle over the camera screen but under every face's box and card.
TEST(HudStage, SparklesLieUnderTheFaces) {
  Frame f(1920, 1080, {track(1, 0.3f, 0.4f, 0.08f, 0.2f), track(2, 0.7f, 0.3f, 0.08f, 0.2f)}, 0.8f);
  f.in.params.sparkle = true;
  const std::vector<Quad> q = quadsOf(f.run());
  const std::vector<Quad> sparkles = withMode(q, hud::kModeSparkle);
  ASSERT_FALSE(sparkles.empty());
  int firstFaceLayer = 1 << 20;
  for (const Quad& quad : q) {
    if (quad.mode == hud::kModeCrosshair) firstFaceLayer = std::min(firstFaceLayer, quad.layer);  // a face's layer
  }
  for (const Quad& s : sparkles) {
    EXPECT_GT(s.layer, 0);  // over the camera screen
    EXPECT_LT(s.layer, firstFaceLayer);
  }
}

// A face whose score jitters from detection to detection (0.81 to 0.87, as
// on a slow pan) and whose box breathes by 1 %: its label's percentage changes
// at most once a second and its card keeps its width; a real change (the
// score falling to 0.60) shows within a second.
TEST(HudStage, ReadoutsChangeOnARealChangeOnly) {
  Frame f(1920, 1080, {track(1, 0.4f, 0.5f, 0.08f, 0.2f)}, 10.0f);
  std::string lastLabel;
  double lastChange = -10;
  float width = 0;
  int changes = 0;
  for (int n = 0; n < 600; ++n) {  // 10 s at 60 frames a second
    f.in.effectTime = 10.0 + n / 60.0;
    f.tracks[0].confidence = 0.81f + 0.06f * static_cast<float>((n * 7919) % 13) / 12.0f;
    f.tracks[0].h = 0.2f * (1.0f + 0.01f * static_cast<float>((n * 31) % 5 - 2) / 2.0f);
    f.run();
    const HudText* label = findText(f.out, "#01");
    ASSERT_NE(label, nullptr);
    const std::u32string text = std::u32string(f.out.textOf(*label));
    const std::string now(text.begin(), text.end());
    if (!lastLabel.empty() && now != lastLabel) {
      EXPECT_GE(f.in.effectTime - lastChange, 1.0 - 1e-6) << lastLabel << " to " << now;
      lastChange = f.in.effectTime;
      ++changes;
    }
    if (lastLabel.empty()) lastChange = f.in.effectTime;
    lastLabel = now;
    const float w = f.out.faces[0].cardRect.right - f.out.faces[0].cardRect.left;
    if (n > 30) {
      EXPECT_FLOAT_EQ(w, width) << "frame " << n;
    }
    width = w;
  }
  EXPECT_LE(changes, 10);
  // The score drops for good: the label follows within a second, in steps
  // of 5 points or more, and reads 6x % within two and a half.
  const double drop = f.in.effectTime;
  const std::string before = lastLabel;
  double firstStep = -1;
  for (int n = 1; n <= 150; ++n) {
    f.in.effectTime = drop + n / 60.0;
    f.tracks[0].confidence = 0.60f;
    f.run();
    const std::u32string text = std::u32string(f.out.textOf(*findText(f.out, "#01")));
    if (firstStep < 0 && std::string(text.begin(), text.end()) != before) firstStep = f.in.effectTime - drop;
  }
  EXPECT_GE(firstStep, 0.0);
  EXPECT_LE(firstStep, 1.0);
  EXPECT_NE(findText(f.out, "#01  6"), nullptr) << "within two and a half seconds";
}

}  // namespace
