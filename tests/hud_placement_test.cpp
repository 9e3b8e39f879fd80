// Where the HUD stage puts each face's card and label, and what the frame's
// texts and crops keep clear of: card sides and sizes, no text over another in
// group shots, face crops inside the picture, cards that keep their side and
// slide when faces cross. CPU only, with the real font tables.
#include "effect/hud_builder.h"
#include "hud_stage_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace hudtest;  // with spyglass's HudInput, HudOutput, HudText, Rect

TEST(HudStage, CardSizeSideAndTagOutsideTheCard) {
  struct Case { float cx, cy, w, h; float S; bool right; } cases[] = {
      {0.5f, 0.5f, 0.169f, 0.3f, 307.8f, true},      // S = 0.95 x 324
      {0.6f, 0.3f, 0.03f, 0.05f, 120.0f, true},      // raised to 120; the small box's label is small too
      {0.9f, 0.5f, 0.1f, 0.2f, 0.95f * 216, false},  // does not fit on the right
      {0.1f, 0.5f, 0.1f, 0.2f, 0.95f * 216, true},   // does not fit on the left
      {0.3f, 0.5f, 0.1f, 0.2f, 0.95f * 216, false},  // left of 0.42 and fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cx = " + std::to_string(c.cx));
    Frame f(1920, 1080, {track(1, c.cx, c.cy, c.w, c.h)});
    f.in.params.layoutIndex = 3;
    const HudOutput& out = f.run();
    ASSERT_EQ(out.cardRects.size(), 1u);
    const Rect& r = out.cardRects[0];
    EXPECT_NEAR(r.right - r.left, c.S, 0.5f);  // snapped to whole pixels
    EXPECT_FLOAT_EQ(r.right - r.left, std::round(r.right - r.left));
    EXPECT_NEAR(r.top - r.bottom, 1.62f * (r.right - r.left), 0.02f);
    EXPECT_EQ(r.left > c.cx * 1920, c.right);
    // The tag and its label lie outside the card.
    const HudText* tag = findText(out, "ID 062");
    ASSERT_NE(tag, nullptr);
    EXPECT_FALSE(overlaps(tag->rect, r));
  }
}

// A group of faces in a row: every card stays in the frame, and off every
// face, every other card and the layout's pieces.
TEST(HudStage, CardsKeepOffFacesCardsAndTheLayout) {
  for (int layout : {0, 1}) {
    SCOPED_TRACE("layout " + std::to_string(layout));
    Frame f(1920, 1080,
            {track(1, 0.2f, 0.62f, 0.06f, 0.16f), track(2, 0.38f, 0.6f, 0.06f, 0.16f),
             track(3, 0.56f, 0.64f, 0.06f, 0.16f), track(4, 0.74f, 0.6f, 0.06f, 0.16f)});
    f.in.params.layoutIndex = layout;
    const HudOutput& out = f.run();
    ASSERT_EQ(out.cardRects.size(), 4u);
    const Rect frame = {0.03f * 1920, 0.06f * 1080, 0.97f * 1920, 0.93f * 1080};
    for (size_t i = 0; i < out.cardRects.size(); ++i) {
      const Rect& card = out.cardRects[i];
      EXPECT_TRUE(inside(card, frame)) << "card " << i;
      for (const fx::FaceTrack& t : f.tracks) {
        const Rect face = {(t.cx - t.w * 0.54f) * 1920, (t.cy - t.h * 0.56f) * 1080, (t.cx + t.w * 0.54f) * 1920,
                           (t.cy + t.h * 0.56f) * 1080};
        EXPECT_FALSE(overlaps(card, face)) << "card " << i << " face " << t.id;
      }
      for (size_t j = 0; j < i; ++j) EXPECT_FALSE(overlaps(card, out.cardRects[j])) << i << " over " << j;
      for (const Rect& piece : out.reserved) EXPECT_FALSE(overlaps(card, piece)) << "card " << i;
    }
  }
}

// A 3 x 3 crowd of small faces, landscape and portrait, as it moves a little:
// no label, tag or card lies over any face's box, a label is about as wide
// as its box (its size follows the face's, never under 6 pixels), and no card
// is further than two card widths from its face.
TEST(HudStage, CrowdsKeepLabelsTagsAndCardsOffEveryFace) {
  const float sizes[][2] = {{1920, 1080}, {1080, 1920}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(static_cast<int>(size[0])) + "x" + std::to_string(static_cast<int>(size[1])));
    Frame f(size[0], size[1]);
    const float fh = 0.055f, fw = fh * size[1] / size[0] * 0.8f;
    int cards = 0, labels = 0;
    for (int n = 0; n < 60; ++n) {
      f.in.effectTime = 5.0f + static_cast<float>(n) / 30.0f;
      const float sway = 0.004f * std::sin(static_cast<float>(n) * 0.3f);
      f.tracks.clear();
      for (int i = 0; i < 9; ++i) {
        const float cx = 0.25f + 0.25f * static_cast<float>(i % 3) + sway,
                    cy = 0.25f + 0.25f * static_cast<float>(i / 3);
        f.tracks.push_back(track(i + 1, cx, cy, fw, fh));
      }
      const HudOutput& out = f.run();
      for (size_t i = 0; i < out.faces.size(); ++i) {
        for (const spyglass::HudFaceShown& other : out.faces) {
          if (out.faces[i].card) {
            EXPECT_FALSE(overlaps(out.faces[i].cardRect, other.box))
                << "card of #" << out.faces[i].id << " over #" << other.id;
          }
        }
        if (out.faces[i].card) {
          ++cards;
          EXPECT_LE(spyglass::cardDistance(out.faces[i].cardRect, out.faces[i].box), spyglass::kMaxCardDistance);
        }
      }
      for (const HudText& t : out.texts) {
        const std::u32string_view text = out.textOf(t);
        const bool label = text.substr(0, 1) == U"#", tag = text.substr(0, 3) == U"ID ";
        if (!label && !tag) continue;
        const Rect plate = spyglass::plateAround(t.rect, t.size);
        for (const spyglass::HudFaceShown& face : out.faces) {
          EXPECT_FALSE(overlaps(plate, face.box)) << std::string(text.begin(), text.end()) << " over #" << face.id;
        }
        if (!label) continue;
        ++labels;
        EXPECT_GE(t.size, 6.0f);
        EXPECT_LE(t.rect.right - t.rect.left, std::max(1.1f * fw * size[0] * 1.08f, 7.0f * 6.0f));
      }
    }
    EXPECT_GE(labels, 9 * 60 * 8 / 10) << "most labels find room";
    EXPECT_GE(cards, 60 * 3) << "some cards find room";
  }
}

// A card whose room is taken waits, once it lost it, half a second before it
// shows again (no blinking as a crowd moves), then opens where it is: whole,
// with its face's portrait, as its face was revealed before (never a blank
// card). A card with no room at its size is tried smaller, and keeps that size.
TEST(HudStage, CardsWaitForRoomAndShrinkToFit) {
  Frame f(1280, 720, {track(1, 0.3f, 0.5f, 0.08f, 0.16f)});
  f.in.params.layoutIndex = 3;
  const auto cardOf = [](const HudOutput& out) {
    for (const spyglass::HudFaceShown& face : out.faces) {
      if (face.card) return face.cardRect;
    }
    return Rect{0, 0, -1, -1};
  };
  ASSERT_GT(cardOf(f.run()).right, 0.0f);
  // A face close to the camera behind it takes all its room for one frame, then goes.
  const std::vector<fx::FaceTrack> alone = f.tracks;
  f.tracks = {track(1, 0.3f, 0.5f, 0.08f, 0.16f), track(2, 0.5f, 0.5f, 0.95f, 0.9f)};
  f.in.effectTime += 0.02;
  EXPECT_LT(cardOf(f.run()).right, 0.0f) << "no room: it waits";
  f.tracks = alone;
  for (int n = 1; n <= 20; ++n) {  // 0.4 s
    f.in.effectTime += 0.02;
    EXPECT_LT(cardOf(f.run()).right, 0.0f) << "back within half a second, at frame " << n;
  }
  bool back = false;
  for (int n = 0; n < 30 && !back; ++n) {
    f.in.effectTime += 0.02;
    const HudOutput& out = f.run();
    const Rect card = cardOf(out);
    if (card.right < 0) continue;
    EXPECT_NEAR(card.top - card.bottom, 1.62f * (card.right - card.left), 1.0f) << "whole";
    for (const spyglass::HudFaceShown& face : out.faces) EXPECT_TRUE(!face.card || face.portrait) << "with its portrait";
    back = true;
  }
  EXPECT_TRUE(back);

  // The demo target in a square Big Clock: the full card has no room beside it; a smaller one has.
  Frame square(1080, 1080, {}, 3.0f);
  square.demo();
  square.in.params.layoutIndex = 1;
  const Rect card = cardOf(square.run());
  ASSERT_GT(card.right, 0.0f);
  EXPECT_LT(card.right - card.left, 0.9f * 330.0f);
  EXPECT_GE(card.right - card.left, spyglass::kMinCardWidth);
}

// A card keeps its side while a smaller card still fits there: a face that
// moves a little toward the edge beside its card shrinks the card rather
// than sending it round the face (a calm shot never changes sides).
TEST(HudStage, ACardKeepsItsSideWhileASmallerOneFitsThere) {
  Frame f(1280, 720, {track(1, 0.3f, 0.5f, 0.1f, 0.3f)});
  f.in.params.layoutIndex = 3;
  const auto cardOf = [](const HudOutput& out) -> const spyglass::HudFaceShown* {
    for (const spyglass::HudFaceShown& face : out.faces) {
      if (face.card) return &face;
    }
    return nullptr;
  };
  const spyglass::HudFaceShown* first = cardOf(f.run());
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->cardSide, spyglass::CardSide::Left);
  const float fullWidth = first->cardRect.right - first->cardRect.left;
  // Nearer the left edge: the full card no longer fits left of the face, a smaller one does.
  for (int n = 0; n < 30; ++n) {
    f.tracks[0].cx = 0.3f - 0.06f * static_cast<float>(std::min(n, 10)) / 10.0f;
    f.in.effectTime += 0.04;
    const spyglass::HudFaceShown* card = cardOf(f.run());
    ASSERT_NE(card, nullptr) << "frame " << n;
    EXPECT_EQ(card->cardSide, spyglass::CardSide::Left) << "frame " << n;
  }
  const spyglass::HudFaceShown* last = cardOf(f.run());
  ASSERT_NE(last, nullptr);
  EXPECT_LT(last->cardRect.right - last->cardRect.left, 0.9f * fullWidth);
  EXPECT_TRUE(last->portrait);
}

// A face back with its number was revealed before: its card fades in whole
// with its portrait, where a new face's card unrolls and plays "Loading".
TEST(HudStage, AFaceBackWithItsNumberShowsItsCardWhole) {
  for (bool returned : {false, true}) {
    Frame f(1280, 720, {track(1, 0.3f, 0.5f, 0.1f, 0.3f, 0.0f)});
    f.tracks[0].returned = returned;
    f.in.params.layoutIndex = 3;
    bool shown = false, loading = false;
    for (int n = 0; n < 12; ++n) {
      f.tracks[0].age += 0.04;
      f.in.effectTime += 0.04;
      const HudOutput& out = f.run();
      for (const spyglass::HudFaceShown& face : out.faces) {
        if (!face.card) continue;
        shown = true;
        if (returned) {
          EXPECT_TRUE(face.portrait) << "frame " << n;
          EXPECT_NEAR(face.cardRect.top - face.cardRect.bottom, 1.62f * (face.cardRect.right - face.cardRect.left), 1.0f);
        }
      }
      for (const spyglass::HudText& t : out.texts) loading = loading || out.textOf(t).substr(0, 7) == U"Loading";
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(loading, !returned);
  }
}

// A crowd beyond "Max Faces": the faces found but not tracked are kept
// clear of every card, label and connector, as the tracked ones are.
TEST(HudStage, FacesFoundButNotTrackedStayClear) {
  Frame f(1920, 1080, {track(1, 0.3f, 0.5f, 0.06f, 0.12f), track(2, 0.7f, 0.5f, 0.06f, 0.12f)});
  f.in.params.layoutIndex = 3;
  // A ring of untracked faces round each tracked one, where cards would go.
  std::vector<Rect> found;
  for (float cx : {0.3f, 0.7f}) {
    for (int k = 0; k < 8; ++k) {
      const float a = static_cast<float>(k) * 0.785f;
      const float x = (cx + 0.11f * std::cos(a)) * 1920, y = (0.5f + 0.2f * std::sin(a)) * 1080;
      found.push_back({x - 60, y - 70, x + 60, y + 70});
    }
  }
  f.in.foundFaces = found.data();
  f.in.foundCount = static_cast<int>(found.size());
  const HudOutput& out = f.run();
  int cards = 0;
  for (size_t i = 0; i < out.faces.size(); ++i) {
    const spyglass::HudFaceShown& face = out.faces[i];
    const spyglass::FacePlan& plan = out.plans[i];
    for (const Rect& other : found) {
      if (plan.label) {
        EXPECT_FALSE(spyglass::meets(spyglass::plateAround(plan.labelRect, plan.labelSize), other));
      }
      if (!face.card) continue;
      EXPECT_FALSE(spyglass::meets(face.cardRect, other)) << "card of " << face.id;
      const Rect bar = spyglass::connectorOf(f.in, face.cardSide, face.cardRect,
                                             spyglass::faceBoxOf(f.in, f.tracks[i]));
      const Rect leader = {std::min(bar.left, bar.right), std::min(bar.bottom, bar.top), std::max(bar.left, bar.right),
                           std::max(bar.bottom, bar.top)};
      EXPECT_FALSE(spyglass::meets(leader, other)) << "connector of " << face.id;
    }
    cards += face.card;
  }
  // Without the ring, both cards show: the ring is what keeps them away.
  Frame free(1920, 1080, f.tracks);
  free.in.params.layoutIndex = 3;
  int freeCards = 0;
  for (const spyglass::HudFaceShown& face : free.run().faces) freeCards += face.card;
  EXPECT_EQ(freeCards, 2);
  std::printf("cards with the ring of faces: %d of 2\n", cards);

  // A tracked face's own detection (a little larger than its box, and
  // behind it) takes nothing from its card: the same place as without it.
  Frame own(1920, 1080, f.tracks);
  own.in.params.layoutIndex = 3;
  std::vector<Rect> itself;
  for (const fx::FaceTrack& t : f.tracks) {
    const Rect b = spyglass::faceBoxOf(own.in, t);
    itself.push_back({b.left - 12, b.bottom - 12, b.right + 12, b.top + 12});
  }
  own.in.foundFaces = itself.data();
  own.in.foundCount = static_cast<int>(itself.size());
  const HudOutput& withOwn = own.run();
  ASSERT_EQ(withOwn.faces.size(), free.out.faces.size());
  for (size_t i = 0; i < withOwn.faces.size(); ++i) {
    EXPECT_TRUE(withOwn.faces[i].card);
    EXPECT_FLOAT_EQ(withOwn.faces[i].cardRect.left, free.out.faces[i].cardRect.left);
    EXPECT_FLOAT_EQ(withOwn.faces[i].cardRect.top, free.out.faces[i].cardRect.top);
  }
}

// The smallest cards, at every output size: the barcode keeps clear of the
// percentage, and cards of one size show the code prefix alike whatever
// their numbers (a "1" is narrower than a "0").
TEST(HudStage, SmallCardsKeepTheirBarcodeAndPrefixInOrder) {
  const float sizes[][3] = {{1920, 1080, 1}, {1280, 720, 1}, {640, 360, 1}, {1080, 1920, 1}, {1920, 1080, 0.5f},
                            {640, 360, 0.5f}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(static_cast<int>(size[0])) + "x" + std::to_string(static_cast<int>(size[1])) +
                 " card size " + std::to_string(size[2]));
    // Tracks 1, 3 and 9 have the codes 062, 136 and 358.
    Frame f(size[0], size[1], {track(1, 0.2f, 0.5f, 0.02f, 0.03f), track(3, 0.5f, 0.5f, 0.02f, 0.03f),
                               track(9, 0.8f, 0.5f, 0.02f, 0.03f)});
    f.in.params.layoutIndex = 3;
    f.in.params.cardSize = size[2];
    const HudOutput& out = f.run();
    const std::vector<Quad> bars = withMode(quadsOf(out), hud::kModeBarcode);
    ASSERT_GE(bars.size(), 2u);  // at 640x360 two cards of three find room
    std::vector<std::u32string> prefixes;
    for (const HudText& t : out.texts) {
      const std::u32string_view text = out.textOf(t);
      if (text.substr(0, 4) == U"CODE") prefixes.emplace_back(text);
      if (text.empty() || text.back() != U'%' || text.front() == U'#') continue;
      const bool barBeside = std::any_of(bars.begin(), bars.end(), [&](const Quad& q) {
        return q.y0 < t.rect.top && t.rect.bottom < q.y1 && q.x1 > t.rect.left - 60 && q.x0 < t.rect.left;
      });
      EXPECT_TRUE(barBeside);
      for (const Quad& q : bars) {
        if (q.y0 < t.rect.top && t.rect.bottom < q.y1 && q.x0 < t.rect.left) {
          EXPECT_LE(q.x1, t.rect.left - 2.0f) << "the barcode touches " << std::string(text.begin(), text.end());
        }
      }
    }
    if (size[2] == 1) {
      ASSERT_EQ(prefixes.size(), bars.size());
    }
    for (const std::u32string& p : prefixes) EXPECT_EQ(p, prefixes[0]);
    EXPECT_TRUE(prefixes.empty() || prefixes.size() == bars.size()) << "on every card or on none";
  }
}

// More cards than room: a card with no place clear of the other cards and of
// every text is left out (its face keeps its box); faces that overlap are
// drawn layer over layer, in separate draw ranges.
TEST(HudStage, CardsWithoutRoomWaitAndOverlappingFacesStack) {
  // Eight tall faces side by side, the fourth and fifth overlapping: at
  // most five cards fit across, and fewer beside the faces.
  std::vector<fx::FaceTrack> tracks;
  for (int i = 0; i < 8; ++i) {
    const float x = i == 4 ? 0.46f : 0.1f + 0.1f * static_cast<float>(i);
    tracks.push_back(track(i + 1, x, 0.5f, 0.08f, 0.5f));
  }
  Frame f(1280, 720, tracks);
  f.in.params.layoutIndex = 0;
  const HudOutput& out = f.run();
  ASSERT_EQ(out.layers.size(), 10u);  // screen, eight faces, top
  ASSERT_EQ(withMode(quadsOf(out), hud::kModeCrosshair).size(), 8u);
  EXPECT_GE(out.cardRects.size(), 1u);
  EXPECT_LT(out.cardRects.size(), 8u);
  for (size_t i = 0; i < out.cardRects.size(); ++i) {
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(overlaps(out.cardRects[i], out.cardRects[j])) << i << " over " << j;
  }
  std::vector<spyglass::HudDrawRange> ranges;
  spyglass::drawRangesOf(out, ranges);
  // Overlapping layers never share a range; the ranges cover every vertex once, in order.
  EXPECT_GE(ranges.size(), 3u);
  int ui = 0, orb = 0, stm = 0;
  for (const spyglass::HudDrawRange& r : ranges) {
    EXPECT_EQ(r.uiBegin, ui);
    EXPECT_EQ(r.orbitronBegin, orb);
    EXPECT_EQ(r.shareTechBegin, stm);
    ui += r.uiCount;
    orb += r.orbitronCount;
    stm += r.shareTechCount;
  }
  EXPECT_EQ(ui, out.ui.vertexCount());
  EXPECT_EQ(orb, out.orbitron.vertexCount());
  EXPECT_EQ(stm, out.shareTech.vertexCount());
}

// A face at the picture's edge or corner, half outside: the card portrait and
// the strip cell sample only inside the picture (sampling past it repeats the
// edge pixels as streaks), and still show the part of the face in the picture.
// A face larger than the picture leaves the uncovered part of the portrait dark.
TEST(HudStage, FacePicturesStayInsideThePicture) {
  const float maxU = 0.75f, maxV = 0.5f;  // the picture's part of a larger texture
  const float places[][2] = {{0, 0.5f}, {1, 0.5f}, {0.5f, 0}, {0.5f, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& p : places) {
    SCOPED_TRACE("face at " + std::to_string(p[0]) + ", " + std::to_string(p[1]));
    Frame f(1920, 1080, {track(1, p[0], p[1], 0.1f, 0.2f)});
    f.in.maxU = maxU;
    f.in.maxV = maxV;
    const std::vector<Quad> pictures = withMode(quadsOf(f.run()), hud::kModePicture);
    ASSERT_EQ(pictures.size(), 2u);  // the card's portrait and the strip's cell
    ASSERT_TRUE(f.out.faces[0].card);
    for (const Quad& q : pictures) {
      EXPECT_GE(std::min(q.s0, q.s1), -1e-6f);
      EXPECT_LE(std::max(q.s0, q.s1), maxU + 1e-6f);
      EXPECT_GE(std::min(q.t0, q.t1), -1e-6f);
      EXPECT_LE(std::max(q.t0, q.t1), maxV + 1e-6f);
      // The face's part inside the picture is in the crop.
      const float fx0 = std::max(p[0] - 0.05f, 0.0f) * maxU, fx1 = std::min(p[0] + 0.05f, 1.0f) * maxU;
      const float fy0 = std::max(p[1] - 0.1f, 0.0f) * maxV, fy1 = std::min(p[1] + 0.1f, 1.0f) * maxV;
      EXPECT_LE(q.s0, fx0 + 1e-6f);
      EXPECT_GE(q.s1, fx1 - 1e-6f);
      EXPECT_LE(q.t0, fy0 + 1e-6f);
      EXPECT_GE(q.t1, fy1 - 1e-6f);
    }
    EXPECT_TRUE(withMode(quadsOf(f.out), hud::kModeFilled).size() > 0);
  }
  // A face taller than the picture's crop can hold: the portrait shows the
  // whole picture's height on its middle part, dark above and below.
  Frame big(1920, 1080, {track(1, 0.5f, 0.5f, 0.5f, 0.95f)});
  const HudOutput& out = big.run();
  ASSERT_EQ(out.faces.size(), 1u);
  const Rect portrait = out.faces[0].portraitRect;
  const std::vector<Quad> q = quadsOf(out);
  const std::vector<Quad> pictures = withMode(q, hud::kModePicture);
  ASSERT_EQ(pictures.size(), 2u);
  const Quad& card = pictures[1];  // the card's layer comes after the strip's
  EXPECT_FLOAT_EQ(card.t0, 0.0f);
  EXPECT_FLOAT_EQ(card.t1, 1.0f);
  EXPECT_GT(card.y0, portrait.bottom + 1);
  EXPECT_LT(card.y1, portrait.top - 1);
  bool dark = false;
  for (const Quad& d : withMode(q, hud::kModeFilled)) {
    dark = dark || (d.layer == card.layer && d.r < 0.1f && std::fabs(d.x0 - portrait.left) < 1e-3f &&
                    std::fabs(d.y0 - portrait.bottom) < 1e-3f && std::fabs(d.y1 - portrait.top) < 1e-3f);
  }
  EXPECT_TRUE(dark);
}

// Group shots: faces in rows and in the corners. 1, 4 or 16 faces, each w x h
// of the picture; the last ones of a bigger group reach the corners.
std::vector<fx::FaceTrack> groupShot(int count) {
  if (count == 1) return {track(1, 0.5f, 0.55f, 0.1f, 0.2f)};
  if (count == 4) {
    return {track(1, 0.3f, 0.6f, 0.08f, 0.16f), track(2, 0.55f, 0.58f, 0.08f, 0.16f),
            track(3, 0.06f, 0.92f, 0.08f, 0.16f), track(4, 0.94f, 0.08f, 0.08f, 0.16f)};
  }
  std::vector<fx::FaceTrack> tracks;
  for (int i = 0; i < count; ++i) {
    const float col = static_cast<float>(i % 4), row = static_cast<float>(i / 4);
    tracks.push_back(track(i + 1, 0.06f + 0.293f * col, 0.08f + 0.28f * row, 0.06f, 0.1f));
  }
  return tracks;
}

std::string textName(const HudOutput& out, const HudText& t) {
  const std::u32string_view v = out.textOf(t);
  return std::string(v.begin(), v.end()) + " (layer " + std::to_string(t.layer) + ")";
}

// In any shot no two texts of the HUD overlap, and no card covers a text
// other than its own; a face's box may pass over the layout.
TEST(HudStage, TextsNeverCollide) {
  const float sizes[][2] = {{1920, 1080}, {1280, 720}, {1080, 1920}, {1080, 1080}};
  for (const auto& size : sizes) {
    for (int layout : {0, 1}) {
      for (int count : {1, 4, 16}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(size[0])) + "x" + std::to_string(static_cast<int>(size[1])) +
                     " layout " + std::to_string(layout) + ", " + std::to_string(count) + " faces");
        Frame f(size[0], size[1], groupShot(count));
        f.in.params.layoutIndex = layout;
        const HudOutput& out = f.run();
        for (size_t i = 0; i < out.texts.size(); ++i) {
          for (size_t j = 0; j < i; ++j) {
            EXPECT_FALSE(overlaps(out.texts[i].rect, out.texts[j].rect))
                << textName(out, out.texts[i]) << " over " << textName(out, out.texts[j]);
          }
        }
        // The strip's cells stay in the frame and off the layout's texts.
        for (const Quad& q : quadsOf(out)) {
          if (q.layer != 0 || (q.mode != hud::kModePicture && q.mode != hud::kModeGlitch)) continue;
          EXPECT_LE(q.x1, f.in.hudRect.right);
          for (const HudText& t : out.texts) EXPECT_FALSE(t.layer == 0 && overlaps({q.x0, q.y0, q.x1, q.y1}, t.rect));
        }
        for (size_t k = 0; k < out.faces.size(); ++k) {
          const spyglass::HudFaceShown& face = out.faces[k];
          if (!face.card) continue;
          const int layer = static_cast<int>(k) + 1;  // the camera screen's layer, then one per face
          for (const HudText& t : out.texts) {
            if (t.layer == layer) continue;
            EXPECT_FALSE(overlaps(face.cardRect, t.rect)) << "the card of #" << face.id << " over " << textName(out, t);
          }
        }
      }
    }
  }
}

// Two faces walk past each other: in every frame no card lies over a face or
// another face's texts; each card changes side at most once; it goes with
// its face, and its top-left corner moves at most a tenth of its width from
// one frame to the next besides, or, where the way is not clear, it closes
// and unrolls again at its new place (once, not frame after frame).
TEST(HudStage, CardsKeepTheirSideAndSlideWhenFacesCross) {
  struct Case { const char* name; float y0, y1; } cases[] = {{"level", 0.5f, 0.5f}, {"one higher", 0.45f, 0.58f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f(1920, 1080);
    std::map<int, spyglass::CardSide> side;
    std::map<int, int> changes;
    std::map<int, Rect> last, lastBox;
    std::map<int, int> reopened;
    std::map<int, bool> wasUnrolling;
    int crossings = 0;  // frames in which a card lay over a face or a text not its own
    const int frames = 120;
    for (int n = 0; n < frames; ++n) {
      const float k = static_cast<float>(n) / (frames - 1);
      f.in.effectTime = 5.0f + static_cast<float>(n) / 30.0f;
      f.tracks = {track(1, 0.25f + 0.5f * k, c.y0, 0.08f, 0.16f, f.in.effectTime),
                  track(2, 0.75f - 0.5f * k, c.y1, 0.08f, 0.16f, f.in.effectTime)};
      const HudOutput& out = f.run();
      std::map<int, Rect> now, nowBox;
      for (size_t i = 0; i < out.faces.size(); ++i) {
        const spyglass::HudFaceShown& face = out.faces[i];
        if (!face.card) continue;
        const Rect& r = face.cardRect;
        bool crossed = false;
        for (const spyglass::HudFaceShown& other : out.faces) crossed = crossed || overlaps(r, other.box);
        for (const HudText& t : out.texts)
          crossed = crossed || (t.layer != static_cast<int>(i) + 1 && overlaps(r, t.rect));
        crossings += crossed;
        now[face.id] = r;
        nowBox[face.id] = face.box;
        if (side.count(face.id) && side[face.id] != face.cardSide) ++changes[face.id];
        side[face.id] = face.cardSide;
        const bool unrolling = r.top - r.bottom < 0.9f * 1.62f * (r.right - r.left);
        if (last.count(face.id)) {
          const Rect& was = last[face.id];
          const Rect& box = lastBox[face.id];
          const float fx = (face.box.left + face.box.right - box.left - box.right) / 2;
          const float fy = (face.box.top + face.box.bottom - box.top - box.bottom) / 2;
          const float step = std::hypot(r.left - was.left - fx, r.top - was.top - fy);
          EXPECT_TRUE(step <= 0.1f * (r.right - r.left) + 0.01f || unrolling)
              << "card of #" << face.id << " at frame " << n << " moved " << step;
        }
        if (unrolling && !wasUnrolling[face.id] && last.count(face.id)) ++reopened[face.id];
        wasUnrolling[face.id] = unrolling;
      }
      last = now;
      lastBox = nowBox;
    }
    EXPECT_EQ(crossings, 0);
    EXPECT_EQ(side.size(), 2u);
    for (const auto& [id, count] : changes) EXPECT_LE(count, 1) << "card of #" << id;
    for (const auto& [id, count] : reopened) EXPECT_LE(count, 2) << "card of #" << id << " opened again";
  }
}

}  // namespace
