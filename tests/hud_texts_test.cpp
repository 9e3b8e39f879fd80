// The HUD stage's texts on the CPU: every text drawn on small outputs, the
// camera screen fading over faces line by line, long texts kept in their
// places and texts kept apart. The fonts are the real tables; no GL is involved.
#include "effect/hud_builder.h"
#include "hud_stage_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace hudtest;  // with spyglass's HudInput, HudOutput, HudText, Rect

// A small output keeps the HUD legible: 640 x 360 draws every text that
// 1280 x 720 draws (the same face, digits aside: the layout's, the label, the
// card's tag, code, prefix, info lines and percentage); where a tag's text is
// too small to draw (320 x 180), its plate goes too.
TEST(HudStage, SmallOutputsDrawEveryTextAndNoEmptyPlate) {
  const std::vector<fx::FaceTrack> faces = {track(1, 0.6f, 0.55f, 0.06f, 0.13f)};
  const auto textsOf = [&](float w, float h) {
    Frame f(w, h, faces);
    f.run();
    std::multiset<std::string> texts;
    for (const HudText& t : f.out.texts) {
      const std::u32string s(f.out.textOf(t));
      std::string plain;
      for (char32_t c : s) plain += c >= U'0' && c <= U'9' ? '9' : static_cast<char>(c);
      texts.insert(plain);
    }
    return texts;
  };
  const std::multiset<std::string> large = textsOf(1280, 720), small = textsOf(640, 360);
  EXPECT_GE(large.size(), 15u);
  for (const std::string& t : large) EXPECT_GE(small.count(t), large.count(t)) << t;

  Frame tiny(320, 180, faces);
  tiny.run();
  int tags = 0;
  for (const Quad& q : withMode(quadsOf(tiny.out), hud::kModeFilled)) {
    tags += std::fabs(q.x1 - q.x0 - 54 * tiny.in.unit) < 1e-3f && std::fabs(q.y1 - q.y0 - 18 * tiny.in.unit) < 1e-3f;
  }
  EXPECT_EQ(tags, 0);
  EXPECT_EQ(findText(tiny.out, "ID "), nullptr);
}

// The camera screen's pieces fade where they lie over a face's box (here
// the face strip and the read-out in the lower left); the frame and the
// pieces elsewhere keep their opacity.
TEST(HudStage, ScreenPiecesFadeOverFaces) {
  const auto run = [](bool withFace, std::vector<Quad>& quads, float& readout) {
    std::vector<fx::FaceTrack> faces = {track(1, 0.7f, 0.5f, 0.08f, 0.18f)};
    if (withFace) faces.push_back(track(2, 0.12f, 0.12f, 0.12f, 0.22f));
    Frame f(1920, 1080, faces);
    f.run();
    quads = quadsOf(f.out);
    const HudText* zoom = findText(f.out, "ZOOM");
    readout = zoom ? f.out.shareTech.vertices[static_cast<size_t>(zoom->vertexBegin)].b[3] : -1;
    return f.out.faces.back().box;
  };
  std::vector<Quad> before, after;
  float readoutBefore = 0, readoutAfter = 0;
  run(false, before, readoutBefore);
  const Rect box = run(true, after, readoutAfter);
  ASSERT_GT(readoutBefore, 0.5f);
  EXPECT_NEAR(readoutAfter, 0.2f * readoutBefore, 1e-3f);  // the read-out lies under the face
  int faded = 0, kept = 0;
  for (const Quad& a : after) {
    if (a.layer != 0) continue;
    for (const Quad& b : before) {
      if (b.layer != 0 || b.mode != a.mode || b.x0 != a.x0 || b.y0 != a.y0 || b.x1 != a.x1) continue;
      const bool over = a.x0 < box.right && box.left < a.x1 && a.y0 < box.top && box.bottom < a.y1;
      if (over && a.mode != hud::kModeFrame) {
        EXPECT_NEAR(a.opacity, 0.2f * b.opacity, 1e-3f) << "mode " << a.mode;
        ++faded;
      } else {
        EXPECT_FLOAT_EQ(a.opacity, b.opacity) << "mode " << a.mode;
        ++kept;
      }
      break;
    }
  }
  EXPECT_GE(faded, 2);  // strip cells
  EXPECT_GE(kept, 5);
}

// A line of the camera screen fades as one: a face under "CAMERA 127"
// fades "REC" beside it as much.
TEST(HudStage, OneLineFadesAsOne) {
  Frame plain(1920, 1080, {});
  plain.run();
  const HudText* name = findText(plain.out, "CAMERA 127");
  ASSERT_NE(name, nullptr);
  const Rect r = name->rect;
  // A face box over the name's end, clear of "REC".
  Frame f(1920, 1080, {track(1, (r.right - 20) / 1920, (r.bottom + r.top) / 2 / 1080, 0.03f, 0.06f)});
  f.run();
  const HudText* rec = findText(f.out, "REC");
  const HudText* camera = findText(f.out, "CAMERA 127");
  ASSERT_NE(rec, nullptr);
  ASSERT_NE(camera, nullptr);
  ASSERT_FALSE(spyglass::meets(rec->rect, f.out.faces[0].box));
  ASSERT_TRUE(spyglass::meets(camera->rect, f.out.faces[0].box));
  const auto alphaOf = [&](const HudText* t) {
    const hud::QuadList& list = t->font == spyglass::HudFont::Orbitron ? f.out.orbitron : f.out.shareTech;
    return list.vertices[static_cast<size_t>(t->vertexBegin)].b[3];
  };
  EXPECT_LT(alphaOf(camera), 0.5f);
  EXPECT_FLOAT_EQ(alphaOf(rec), alphaOf(camera));
}

// Long texts fit their places: the camera's name and the status keep off
// each other and inside the frame (Classic Frame and Big Clock, where the
// name ends before the clock); a long code prefix shows, cut, before the
// number; long info lines stay inside their card.
TEST(HudStage, LongTextsFitTheirPlaces) {
  const auto inside = [](const Rect& a, const Rect& b) {
    return a.left >= b.left - 0.5f && a.right <= b.right + 0.5f && a.bottom >= b.bottom - 0.5f && a.top <= b.top + 0.5f;
  };
  for (int layout : {0, 1}) {
    SCOPED_TRACE("layout " + std::to_string(layout));
    Frame f(1920, 1080, {track(1, 0.45f, 0.45f, 0.1f, 0.25f)}, 9.0f);
    f.in.params.layoutIndex = layout;
    f.in.params.cameraName = "CAMERA 127 NORTH ENTRANCE LOBBY LEVEL TWO WEST WING";
    f.in.params.statusText = "SYSTEM ONLINE AND RECORDING EVERY SUBJECT IN VIEW";
    f.in.params.codePrefix = "IDENTIFICATION CODE NUMBER";
    f.in.params.infoLines = "SUBJECT ACQUIRED AT THE NORTH ENTRANCE|FACE MATCH|ACCESS LEVEL 3 OF 9 GRANTED";
    f.run();
    const HudText* name = findText(f.out, "CAMERA 127");
    const HudText* status = findText(f.out, "SYSTEM ONLINE");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(overlaps(name->rect, status->rect));
    EXPECT_TRUE(inside(name->rect, f.in.hudRect));
    EXPECT_TRUE(inside(status->rect, f.in.hudRect));
    if (layout == 1) {
      for (const HudText& t : f.out.texts) {
        if (t.size > 50) {
          EXPECT_FALSE(overlaps(name->rect, t.rect)) << "the name under the clock";
        }
      }
    }
    const Rect card = f.out.faces[0].cardRect;
    const HudText* prefix = findText(f.out, "IDENTIFICATION");
    ASSERT_NE(prefix, nullptr) << "a long prefix shows, cut";
    EXPECT_TRUE(inside(prefix->rect, card));
    const HudText* code = findText(f.out, "062");
    for (const HudText& t : f.out.texts) {
      if (&t != prefix && t.layer == prefix->layer && f.out.textOf(t) == f.out.textOf(*code)) {
        EXPECT_LT(prefix->rect.right, t.rect.left);
      }
    }
    for (const char* line : {"SUBJECT ACQUIRED", "FACE MATCH", "ACCESS LEVEL"}) {
      const HudText* t = findText(f.out, line);
      ASSERT_NE(t, nullptr) << line;
      EXPECT_TRUE(inside(t->rect, card)) << line;
    }
  }
}

// Texts keep apart: the camera's name and the status 2 em apart however
// long; a card's info lines at one size, the third ending with "..." when
// there are more; labels and tags 4 px from each other and off the frame line.
TEST(HudStage, TextsKeepApart) {
  // Long names of wide letters, of many lengths: each cut close to where it must end.
  for (int n = 20; n < 60; ++n) {
    Frame row(1920, 1080, {}, 9.0f);
    const std::string name = "CAMERA 127 " + std::string(static_cast<size_t>(n), 'W');
    const std::string status = "SYSTEM ONLINE " + std::string(static_cast<size_t>(n), 'W');
    row.in.params.cameraName = name;
    row.in.params.statusText = status;
    row.run();
    const HudText* a = findText(row.out, "CAMERA 127");
    const HudText* b = findText(row.out, "SYSTEM ONLINE");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(b->rect.left - a->rect.right, 2 * 16.0f) << "2 em between them, at " << n << " letters";
  }
  Frame f(1920, 1080, {track(1, 0.45f, 0.45f, 0.1f, 0.25f)}, 9.0f);
  f.in.params.infoLines = "SUBJECT ACQUIRED AT THE NORTH ENTRANCE|FACE MATCH|ACCESS LEVEL 3|FOURTH|FIFTH";
  f.run();
  const HudText* lines[3] = {findText(f.out, "SUBJECT ACQUIRED"), findText(f.out, "FACE MATCH"),
                             findText(f.out, "ACCESS LEVEL")};
  for (const HudText* t : lines) {
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->size, lines[0]->size) << "one size per card";
  }
  const std::u32string_view third = f.out.textOf(*lines[2]);
  EXPECT_EQ(third.substr(third.size() - 3), U"...") << "there is more";
  EXPECT_EQ(findText(f.out, "FOURTH"), nullptr);

  // Cards of two sizes cut a long code prefix the same way.
  Frame two(1920, 1080, {track(1, 0.25f, 0.5f, 0.08f, 0.16f), track(2, 0.7f, 0.5f, 0.16f, 0.3f)}, 9.0f);
  two.in.params.codePrefix = "IDENTIFICATION NUMBER OF SUBJECT";
  two.run();
  std::vector<std::u32string> prefixes;
  for (const HudText& t : two.out.texts) {
    if (two.out.textOf(t).substr(0, 5) == U"IDENT") prefixes.emplace_back(two.out.textOf(t));
  }
  ASSERT_EQ(prefixes.size(), 2u);
  EXPECT_EQ(prefixes[0], prefixes[1]);
  EXPECT_NE(two.out.faces[0].cardRect.right - two.out.faces[0].cardRect.left,
            two.out.faces[1].cardRect.right - two.out.faces[1].cardRect.left);

  // A crowd: labels and tags.
  std::vector<fx::FaceTrack> crowd;
  for (int i = 0; i < 16; ++i) {
    crowd.push_back(track(i + 1, 0.08f + 0.12f * static_cast<float>(i % 8), 0.22f + 0.6f * static_cast<float>(i / 8),
                          0.04f, 0.08f));
  }
  Frame many(1920, 1080, crowd);
  many.run();
  std::vector<const HudText*> tags;
  for (const HudText& t : many.out.texts) {
    const std::u32string_view s = many.out.textOf(t);
    if (s.substr(0, 1) == U"#" || s.substr(0, 3) == U"ID ") tags.push_back(&t);
  }
  ASSERT_GE(tags.size(), 16u);
  const Rect frame = many.in.hudRect;
  for (size_t i = 0; i < tags.size(); ++i) {
    const Rect a = spyglass::plateAround(tags[i]->rect, tags[i]->size);
    for (size_t j = 0; j < i; ++j) {
      const Rect b = spyglass::plateAround(tags[j]->rect, tags[j]->size);
      const Rect near = {b.left - 4, b.bottom - 4, b.right + 4, b.top + 4};
      EXPECT_FALSE(spyglass::meets(a, near)) << "4 px apart";
    }
    for (const float y : {frame.bottom, frame.top}) EXPECT_FALSE(a.bottom < y + 2 && a.top > y - 2) << "off the line";
  }
}

}  // namespace
