// Appearances from detection pictures: one face seen in two pictures (moved,
// scaled, in other light) looks alike; two people do not. And what the
// tracker does with them: numbers back for faces that return, quick fades
// for boxes whose face has gone.
#include "fx/tracker/appearance.h"
#include "fx/tracker/detector_adapter.h"
#include "fx/tracker/track_update.h"
#include "headless/image_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Face {
  int photo = 0;
  fx::FaceDetection box;
  fx::Appearance look;
};

// The faces of a picture as the tracker sees them: found at 640 columns, each
// read from the picture's thumbnail.
std::vector<Face> facesOf(const headless::Image& picture, int photo) {
  const headless::Image small =
      headless::resizeArea(picture, 640, std::max(1, 640 * picture.height / picture.width));
  std::vector<std::uint8_t> bgr, buffer(fx::kDetectResultBytes);
  std::vector<fx::FaceDetection> found;
  float ms = 0;
  fx::detectFaces(small.rgba.data(), small.width, small.height, bgr, buffer.data(), found, ms);
  fx::Thumbnail thumb;
  fx::makeThumbnail(small.rgba.data(), small.width, small.height, thumb);
  std::vector<Face> faces;
  for (const fx::FaceDetection& d : found) {
    if (d.confidence < 0.6f) continue;
    Face f;
    f.photo = photo;
    f.box = d;
    fx::appearanceAt(thumb, (d.x0 + d.x1) / 2, (d.y0 + d.y1) / 2, d.x1 - d.x0, d.y1 - d.y0, f.look);
    fx::identityAt(thumb, d.landmarks, d.x1 - d.x0, f.look);
    faces.push_back(f);
  }
  return faces;
}

// A part of a photo: from (x, y), `w` x `h` pixels, then scaled by `scale`
// and its colours multiplied by `light`.
headless::Image view(const headless::Image& photo, int x, int y, int w, int h, float scale, const float light[3]) {
  headless::Image cut;
  cut.width = w;
  cut.height = h;
  cut.rgba.resize(static_cast<size_t>(w) * h * 4);
  for (int r = 0; r < h; ++r) std::memcpy(&cut.rgba[static_cast<size_t>(r) * w * 4], photo.pixel(x, y + r), static_cast<size_t>(w) * 4);
  for (size_t i = 0; i < cut.rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    cut.rgba[i] = static_cast<std::uint8_t>(std::min(255.0f, cut.rgba[i] * light[i % 4]));
  }
  return headless::resizeArea(cut, std::max(1, static_cast<int>(w * scale)), std::max(1, static_cast<int>(h * scale)));
}

// The look and the identity: one face in two pictures is alike and never
// taken for two people; two people are never taken for one, and nearly
// always told apart.
TEST(Appearance, OneFaceInTwoPicturesIsAlikeAndTwoPeopleAreNot) {
  float sameWorst = 1.0f, otherBest = 0.0f;
  int twins = 0, identified = 0, toldApart = 0, pairs = 0;
  std::vector<Face> all;
  for (int photo = 1; photo <= 6; ++photo) {
    headless::Image p;
    ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample" + std::to_string(photo) + ".jpg", p));
    const std::vector<Face> faces = facesOf(p, photo);
    ASSERT_FALSE(faces.empty()) << photo;
    // The same photo moved by a tenth, at 0.8 of the scale, in warmer light.
    const int dx = p.width / 10, dy = p.height / 12;
    const float warm[3] = {1.08f, 1.0f, 0.9f};
    const headless::Image moved = view(p, dx, dy, p.width - dx, p.height - dy, 0.8f, warm);
    const std::vector<Face> again = facesOf(moved, photo);
    for (const Face& f : faces) {
      // Where the face lies in the moved picture, as fractions of it.
      const float W = static_cast<float>(p.width), H = static_cast<float>(p.height);
      const float mx = (((f.box.x0 + f.box.x1) / 2) * W - dx) / (W - dx);
      const float my = (((f.box.y0 + f.box.y1) / 2) * H) / (H - dy);
      const Face* twin = nullptr;
      for (const Face& g : again) {
        const float gx = (g.box.x0 + g.box.x1) / 2, gy = (g.box.y0 + g.box.y1) / 2;
        if (std::fabs(gx - mx) < 0.3f * (g.box.x1 - g.box.x0) && std::fabs(gy - my) < 0.3f * (g.box.y1 - g.box.y0)) twin = &g;
      }
      if (!twin) continue;
      sameWorst = std::min(sameWorst, fx::likeness(f.look, twin->look));
      ++twins;
      EXPECT_FALSE(fx::otherPeople(f.look, twin->look)) << "photo " << photo;
      identified += f.look.identified && twin->look.identified;
    }
    all.insert(all.end(), faces.begin(), faces.end());
  }
  for (size_t a = 0; a < all.size(); ++a) {
    for (size_t b = a + 1; b < all.size(); ++b) {
      otherBest = std::max(otherBest, fx::likeness(all[a].look, all[b].look));
      EXPECT_FALSE(fx::samePerson(all[a].look, all[b].look));
      toldApart += fx::otherPeople(all[a].look, all[b].look);
      ++pairs;
    }
  }
  std::printf("faces %zu (%d seen twice): one face at worst %.3f, two people at best %.3f\n", all.size(), twins,
              sameWorst, otherBest);
  EXPECT_GE(twins, 15);
  EXPECT_GE(identified, 15);
  EXPECT_GE(toldApart, pairs * 95 / 100) << "pairs of two people told apart by their identities";
  EXPECT_GT(sameWorst, fx::kSameFaceLikeness);
  EXPECT_LT(otherBest, fx::kSameFaceLikeness);
}

// Two people's faces cut from a sample photo, pasted on grey 640x360
// detection pictures where a scene wants them, with their true boxes as the
// detections.
class TrackLook : public ::testing::Test {
 protected:
  static constexpr int kW = 640, kH = 360;
  static constexpr float kDt = 1.0f / 60.0f;

  struct Cut {
    headless::Image image;  ///< the face's box, 72 px high
    float landmarks[10];    ///< the detector's five points, as fractions of the box (y up)
  };

  void SetUp() override {
    headless::Image photo;
    ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample1.jpg", photo));
    std::vector<Face> faces = facesOf(photo, 1);
    ASSERT_GE(faces.size(), 2u);
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.box.confidence > b.box.confidence; });
    for (int i = 0; i < 2; ++i) {
      const fx::FaceDetection& d = faces[static_cast<size_t>(i)].box;
      const int x0 = static_cast<int>(d.x0 * photo.width), x1 = static_cast<int>(d.x1 * photo.width);
      const int y0 = static_cast<int>((1 - d.y1) * photo.height), y1 = static_cast<int>((1 - d.y0) * photo.height);
      const float one[3] = {1, 1, 1};
      headless::Image box = view(photo, x0, y0, x1 - x0, y1 - y0, 1.0f, one);
      cuts[i].image = headless::resizeArea(box, 72 * box.width / box.height, 72);
      for (int p = 0; p < 5; ++p) {
        cuts[i].landmarks[2 * p] = (d.landmarks[2 * p] - d.x0) / (d.x1 - d.x0);
        cuts[i].landmarks[2 * p + 1] = (d.landmarks[2 * p + 1] - d.y0) / (d.y1 - d.y0);
      }
    }
  }

  // One detection round: the faces `who` (0 or 1) at centres `at` (pixels
  // from the top-left) are in the picture; `found` says which the detector reports.
  void round(const std::vector<int>& who, const std::vector<std::pair<int, int>>& at, const std::vector<bool>& found) {
    headless::Image canvas = headless::solidImage(kW, kH, 128, 128, 128);
    std::vector<fx::FaceDetection> dets;
    for (size_t i = 0; i < who.size(); ++i) {
      const headless::Image& img = cuts[who[i]].image;
      const int left = at[i].first - img.width / 2, top = at[i].second - img.height / 2;
      // A face past the picture's side edge is cut there; its box reaches past it, as the detector's does.
      const int from = std::max(0, -left), to = std::min(img.width, kW - left);
      for (int y = 0; y < img.height && to > from; ++y) {
        std::memcpy(&canvas.rgba[(static_cast<size_t>(top + y) * kW + static_cast<size_t>(left + from)) * 4],
                    img.pixel(from, y), static_cast<size_t>(to - from) * 4);
      }
      if (!found[i]) continue;
      fx::FaceDetection d;
      d.x0 = static_cast<float>(left) / kW;
      d.x1 = static_cast<float>(left + img.width) / kW;
      d.y1 = 1.0f - static_cast<float>(top) / kH;
      d.y0 = 1.0f - static_cast<float>(top + img.height) / kH;
      d.confidence = 0.9f;
      for (int p = 0; p < 5; ++p) {
        d.landmarks[2 * p] = d.x0 + cuts[who[i]].landmarks[2 * p] * (d.x1 - d.x0);
        d.landmarks[2 * p + 1] = d.y0 + cuts[who[i]].landmarks[2 * p + 1] * (d.y1 - d.y0);
      }
      dets.push_back(d);
    }
    fx::makeThumbnail(canvas.rgba.data(), kW, kH, thumb);
    fx::updateTracks(state, kDt, settings, true, dets.data(), static_cast<int>(dets.size()), 16.0f / 9.0f, 0.0f, &thumb);
    for (int i = 0; i < 3; ++i) fx::updateTracks(state, kDt, settings, false, nullptr, 0, 16.0f / 9.0f);
  }

  // Rounds for `seconds` (15 a second, as at 60 fps with a capture every fourth frame).
  void rounds(float seconds, const std::vector<int>& who, const std::vector<std::pair<int, int>>& at,
              const std::vector<bool>& found) {
    for (int n = 0; n < static_cast<int>(seconds * 15); ++n) round(who, at, found);
  }

  // The number of the one shown track (alpha above 0.5), 0 when none, -1 when several.
  int shownNumber() const {
    int id = 0;
    for (const fx::FaceTrack& t : state.tracks) {
      if (t.alpha > 0.5f) id = id == 0 ? t.id : -1;
    }
    return id;
  }

  Cut cuts[2];
  fx::Thumbnail thumb;
  fx::TrackState state;
  fx::TrackerSettings settings;
};

TEST_F(TrackLook, AFaceBackWithinFiveSecondsGetsItsNumberAndAnotherPersonDoesNot) {
  const std::pair<int, int> left{160, 180}, right{480, 180};
  rounds(1.0f, {0}, {left}, {true});
  EXPECT_EQ(shownNumber(), 1);
  rounds(2.0f, {}, {}, {});  // A leaves
  EXPECT_EQ(shownNumber(), 0);
  rounds(1.0f, {1}, {right}, {true});  // B comes in where A was not
  EXPECT_EQ(shownNumber(), 2);
  rounds(1.0f, {}, {}, {});
  rounds(1.0f, {0}, {right}, {true});  // A is back, where B was, 4 s after it left
  EXPECT_EQ(shownNumber(), 1);
  rounds(0.5f, {}, {}, {});
  rounds(1.0f, {1}, {left}, {true});  // B is back where A first was
  EXPECT_EQ(shownNumber(), 2);
  // Gone longer than 5 s: a new number.
  rounds(5.5f, {}, {}, {});
  rounds(1.0f, {0}, {left}, {true});
  EXPECT_EQ(shownNumber(), 3);
}

TEST_F(TrackLook, AMissedFaceKeepsItsBoxAndAGoneFaceFadesAtOnce) {
  const std::pair<int, int> left{160, 180};
  rounds(1.0f, {0}, {left}, {true});
  ASSERT_EQ(shownNumber(), 1);
  // The detector misses the face for 0.3 s; the picture still shows it: the box holds.
  rounds(0.3f, {0}, {left}, {false});
  ASSERT_EQ(state.tracks.size(), 1u);
  EXPECT_FLOAT_EQ(state.tracks[0].alpha, 1.0f);
  rounds(0.5f, {0}, {left}, {true});
  // The face goes (a cut to an empty shot): the box is gone within 0.2 s.
  rounds(0.2f, {}, {}, {});
  ASSERT_EQ(state.tracks.size(), 1u);
  EXPECT_FLOAT_EQ(state.tracks[0].alpha, 0.0f);
  // The other person at the same place is not taken for the first.
  rounds(0.5f, {1}, {left}, {true});
  EXPECT_EQ(shownNumber(), 2);
}

// A cut from one person to another at the same place, and back: the second
// gets a number of its own at once (the first one's box does not stay over
// it), the first gets its own back.
TEST_F(TrackLook, ACutToAnotherPersonInTheSamePlaceGivesANewNumberAndTheCutBackTheFirst) {
  const std::pair<int, int> left{160, 180};
  rounds(1.0f, {0}, {left}, {true});
  ASSERT_EQ(shownNumber(), 1);
  for (int cut = 0; cut < 3; ++cut) {
    rounds(0.4f, {1}, {left}, {true});
    EXPECT_EQ(shownNumber(), 2) << "cut " << cut;
    rounds(0.4f, {0}, {left}, {true});
    EXPECT_EQ(shownNumber(), 1) << "cut back " << cut;
  }
}

// A face back through the picture's edge, a fifth of its box still out (too
// little of it in the picture to compare its look), is known by the cells of
// its identity inside the picture: its number and its box at its first
// detection. Someone else coming in the same way does not take that number.
TEST_F(TrackLook, AFaceBackThroughTheEdgeIsKnownBeforeItIsWhollyIn) {
  rounds(1.0f, {0}, {{320, 180}}, {true});
  ASSERT_EQ(shownNumber(), 1);
  rounds(1.0f, {}, {}, {});  // A leaves
  const int wb = cuts[1].image.width;
  round({1}, {{kW - 3 * wb / 10, 180}}, {true});  // B comes in at the right
  for (const fx::FaceTrack& t : state.tracks) EXPECT_TRUE(t.sinceSeen > 0.1f || t.id != 1) << "B is not taken for A";
  rounds(1.0f, {1}, {{kW - 3 * wb / 10, 180}}, {true});
  EXPECT_EQ(shownNumber(), 2);
  rounds(2.0f, {}, {}, {});  // B leaves
  const int w = cuts[0].image.width;
  round({0}, {{3 * w / 10, 180}}, {true});  // A is back at the left, 4 s after it left
  bool back = false;
  for (const fx::FaceTrack& t : state.tracks) back = back || (t.id == 1 && t.alpha > 0.0f);
  EXPECT_TRUE(back) << "its number and its box at its first detection";
  rounds(1.0f, {0}, {{3 * w / 10, 180}}, {true});
  EXPECT_EQ(shownNumber(), 1);
}

}  // namespace
