// Appearances from detection pictures: one face seen in two pictures (moved,
// scaled, in other light) looks alike; two people do not.
#include "fx/tracker/appearance.h"
#include "fx/tracker/detector_adapter.h"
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

TEST(Appearance, OneFaceInTwoPicturesIsAlikeAndTwoPeopleAreNot) {
  float sameWorst = 1.0f, otherBest = 0.0f;
  int twins = 0;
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
    }
    all.insert(all.end(), faces.begin(), faces.end());
  }
  for (size_t a = 0; a < all.size(); ++a) {
    for (size_t b = a + 1; b < all.size(); ++b) {
      otherBest = std::max(otherBest, fx::likeness(all[a].look, all[b].look));
    }
  }
  std::printf("faces %zu (%d seen twice): one face at worst %.3f, two people at best %.3f\n", all.size(), twins,
              sameWorst, otherBest);
  EXPECT_GE(twins, 15);
  EXPECT_GT(sameWorst, fx::kSameFaceLikeness);
  EXPECT_LT(otherBest, fx::kSameFaceLikeness);
}

}  // namespace
