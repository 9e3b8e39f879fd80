// The picture the detector is given and what comes back: the mirrored
// border and the shrunk copy, boxes cut by the picture's edge, faces half
// out of the picture found at each edge, and "Crowd" (small faces in a
// tiled crowd, large ones through its second pass).
#include "fx/tracker/capture_size.h"
#include "fx/tracker/detector_adapter.h"
#include "fx/tracker/detector_picture.h"
#include "fx/tracker/light_levels.h"
#include "headless/image_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

headless::Image samplePhoto(int n) {
  headless::Image photo;
  EXPECT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample" + std::to_string(n) + ".jpg", photo));
  return photo;
}

// The plugin's detection of one picture (its own light levels, the border,
// the large-face pass of a crowd-sized picture); the boxes at "Min
// Confidence" 0.55 or more.
std::vector<fx::FaceDetection> detect(const headless::Image& picture, int border = fx::kEdgeBorder) {
  static std::vector<std::uint8_t> bgr, result(fx::kDetectResultBytes);
  fx::LightLevels levels;
  levels.measure(picture.rgba.data(), picture.width, picture.height, 0.0);
  std::vector<fx::FaceDetection> found, kept;
  float ms = 0;
  fx::detectFaces(picture.rgba.data(), picture.width, picture.height, bgr, result.data(), found, ms, nullptr, nullptr,
                  fx::DetectionPrep{&levels, border, fx::largeFaceShrinkOf(picture.width, picture.height)});
  for (const fx::FaceDetection& d : found) {
    if (d.confidence >= 0.55f) kept.push_back(d);
  }
  return kept;
}

float iou(const fx::FaceDetection& a, const fx::FaceDetection& b) {
  const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (w <= 0 || h <= 0) return 0;
  return w * h / ((a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - w * h);
}

bool finds(const std::vector<fx::FaceDetection>& boxes, const fx::FaceDetection& face, float atLeast) {
  const fx::FaceDetection want = fx::clippedToPicture(face);
  return std::any_of(boxes.begin(), boxes.end(),
                     [&](const fx::FaceDetection& b) { return iou(fx::clippedToPicture(b), want) >= atLeast; });
}

// RGBA pixels of red levels `red` (green one more, blue two more), rows packed.
std::vector<std::uint8_t> rgbaOf(const std::vector<int>& red) {
  std::vector<std::uint8_t> p;
  for (const int v : red) {
    p.insert(p.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2),
                       255});
  }
  return p;
}

}  // namespace

// A 3x2 picture with a border of 2 is mirrored about its edge pixels, BGR;
// shrunk by 2 each pixel is its block's mean.
TEST(DetectorPicture, BorderMirrorsTheEdgesAndShrinkAveragesBlocks) {
  const std::vector<std::uint8_t> small = rgbaOf({10, 20, 30, 40, 50, 60});
  std::vector<std::uint8_t> bgr;
  const fx::DetectorPicture p = fx::makeDetectorPicture(small.data(), 3, 2, 1, 2, nullptr, bgr);
  ASSERT_EQ(p.width, 7);
  ASSERT_EQ(p.height, 6);
  EXPECT_EQ(p.border, 2);
  const int rows[6][7] = {{30, 20, 10, 20, 30, 20, 10}, {60, 50, 40, 50, 60, 50, 40}, {30, 20, 10, 20, 30, 20, 10},
                          {60, 50, 40, 50, 60, 50, 40}, {30, 20, 10, 20, 30, 20, 10}, {60, 50, 40, 50, 60, 50, 40}};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 7; ++x) {
      const std::uint8_t* q = &bgr[(static_cast<size_t>(y) * 7 + x) * 3];
      EXPECT_EQ(q[2], rows[y][x]) << x << ", " << y;  // red
      EXPECT_EQ(q[0], rows[y][x] + 2) << x << ", " << y;  // blue
    }
  }

  const std::vector<std::uint8_t> four = rgbaOf({0, 10, 100, 110, 20, 30, 120, 131});
  const fx::DetectorPicture s = fx::makeDetectorPicture(four.data(), 4, 2, 2, 0, nullptr, bgr);
  ASSERT_EQ(s.width, 2);
  ASSERT_EQ(s.height, 1);
  EXPECT_EQ(s.shrink, 2);
  EXPECT_EQ(bgr[2], 15);   // (0 + 10 + 20 + 30) / 4
  EXPECT_EQ(bgr[5], 115);  // (100 + 110 + 120 + 131) / 4, rounded
  // Nothing to shrink to, or no picture: an empty picture.
  EXPECT_EQ(fx::makeDetectorPicture(four.data(), 4, 2, 3, 32, nullptr, bgr).width, 0);
  EXPECT_EQ(fx::makeDetectorPicture(nullptr, 4, 2, 1, 32, nullptr, bgr).width, 0);
}

// Records of a detector run with a border of 20 around a 100x100 picture.
TEST(DetectorPicture, BoxesCutByTheEdgeAreKeptRaisedOrDropped) {
  struct Case {
    const char* what;
    std::int16_t x, y, size;  // in the bordered picture
    bool kept;
    float confidence;         // from a raw 0.50
  } cases[] = {
      {"inside", 40, 40, 20, true, 0.50f},
      {"half out at the left", 10, 40, 20, true, 0.50f / 0.6f},
      {"half out at the bottom", 40, 110, 20, true, 0.50f / 0.6f},
      {"half out at the top", 40, 10, 20, true, 0.50f / 0.6f},
      {"a fifth out at the top: kept, not raised", 40, 16, 20, true, 0.50f},
      {"a fifth out at the left: raised", 16, 40, 20, true, 0.50f / 0.84f},
      {"a fifth in at the right", 116, 40, 20, false, 0},
      {"wholly in the border: a mirror image", 0, 40, 18, false, 0},
      {"cut at a corner: kept, not raised", 15, 15, 20, true, 0.50f},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buffer(fx::kDetectResultBytes, 0);
    const std::int32_t one = 1;
    std::memcpy(buffer.data(), &one, sizeof one);
    const std::int16_t record[16] = {50, c.x, c.y, c.size, c.size};
    std::memcpy(buffer.data() + 4, record, sizeof record);
    std::vector<fx::FaceDetection> out;
    fx::convertDetections(buffer.data(), 100, 100, out, 20);
    ASSERT_EQ(out.size(), c.kept ? 1u : 0u) << c.what;
    if (!c.kept) continue;
    EXPECT_NEAR(out[0].confidence, c.confidence, 1e-4f) << c.what;
    EXPECT_NEAR(out[0].x0, (c.x - 20) / 100.0f, 1e-5f) << c.what;
    EXPECT_NEAR(out[0].y1, 1.0f - (c.y - 20) / 100.0f, 1e-5f) << c.what;
  }
}

// A face with its centre on each edge of the picture (half of it out) is
// found with the border, its box reaching past the edge; without it, never.
TEST(DetectorPicture, AFaceHalfOutAtEachEdgeIsFound) {
  const headless::Image photo = samplePhoto(6);
  const fx::PictureSize ps = fx::detectionPictureSize(480, photo.width, photo.height);
  const headless::Image picture = headless::resizeArea(photo, ps.width, ps.height);
  const std::vector<fx::FaceDetection> faces = detect(picture, 0);
  ASSERT_FALSE(faces.empty());
  const fx::FaceDetection face = faces[0];
  const int w = picture.width, h = picture.height;
  const int cx = static_cast<int>((face.x0 + face.x1) / 2 * w), cy = static_cast<int>((1 - (face.y0 + face.y1) / 2) * h);
  const struct Edge { const char* name; int dx, dy; } edges[] = {
      {"left", -cx, 0}, {"right", w - cx, 0}, {"top", 0, -cy}, {"bottom", 0, h - cy}};
  for (const Edge& e : edges) {
    headless::Image moved = headless::solidImage(w, h, 128, 128, 128);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int sx = x - e.dx, sy = y - e.dy;
        if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
        std::memcpy(&moved.rgba[(static_cast<size_t>(y) * w + x) * 4], picture.pixel(sx, sy), 4);
      }
    }
    fx::FaceDetection want = face;
    want.x0 += static_cast<float>(e.dx) / w;
    want.x1 += static_cast<float>(e.dx) / w;
    want.y0 -= static_cast<float>(e.dy) / h;
    want.y1 -= static_cast<float>(e.dy) / h;
    EXPECT_FALSE(finds(detect(moved, 0), want, 0.3f)) << e.name;
    const std::vector<fx::FaceDetection> found = detect(moved);
    EXPECT_TRUE(finds(found, want, 0.3f)) << e.name;
    const bool pastTheEdge = std::any_of(found.begin(), found.end(), [](const fx::FaceDetection& d) {
      return d.x0 < 0 || d.x1 > 1 || d.y0 < 0 || d.y1 > 1;
    });
    EXPECT_TRUE(pastTheEdge) << e.name;
  }
}

// A 5x5 tile of a group photo (two of its three faces 13 to 14 pixels high
// in a 640-wide picture): "Crowd" finds at least 90 % of those, "Accurate"
// far fewer; and
// the photo itself at "Crowd" keeps the large faces "Accurate" finds.
TEST(DetectorPicture, CrowdFindsSmallFacesAndKeepsLargeOnes) {
  const headless::Image photo = samplePhoto(1);
  const fx::PictureSize accurate = fx::detectionPictureSize(fx::detectionSizeOf(2), photo.width, photo.height);
  const std::vector<fx::FaceDetection> faces = detect(headless::resizeArea(photo, accurate.width, accurate.height));
  ASSERT_EQ(faces.size(), 3u);
  const int n = 5;
  int found[2] = {0, 0}, small = 0;
  for (int k = 0; k < 2; ++k) {
    const fx::PictureSize ps = fx::detectionPictureSize(fx::detectionSizeOf(k ? 3 : 2), photo.width, photo.height);
    const headless::Image tile = headless::resizeArea(photo, ps.width / n, ps.height / n);
    headless::Image crowd = headless::solidImage(tile.width * n, tile.height * n, 0, 0, 0);
    for (int y = 0; y < crowd.height; ++y) {
      for (int x = 0; x < crowd.width; ++x) {
        std::memcpy(&crowd.rgba[(static_cast<size_t>(y) * crowd.width + x) * 4],
                    tile.pixel(x % tile.width, y % tile.height), 4);
      }
    }
    const std::vector<fx::FaceDetection> boxes = detect(crowd);
    for (int ty = 0; ty < n; ++ty) {
      for (int tx = 0; tx < n; ++tx) {
        for (fx::FaceDetection f : faces) {
          const float pixels = (f.y1 - f.y0) * static_cast<float>(accurate.height) / n;
          if (pixels < 12 || pixels > 16) continue;
          small += k == 0;
          f.x0 = (f.x0 + tx) / n;
          f.x1 = (f.x1 + tx) / n;
          f.y0 = (f.y0 + ty) / n;
          f.y1 = (f.y1 + ty) / n;
          found[k] += finds(boxes, f, 0.4f);
        }
      }
    }
  }
  ASSERT_EQ(small, 50);  // two faces of each tile are 12 to 16 pixels high
  EXPECT_GE(found[1], 45) << "of 50 at Crowd";
  EXPECT_LE(found[0], 40) << "of 50 at Accurate";

  const fx::PictureSize crowdSize = fx::detectionPictureSize(fx::detectionSizeOf(3), photo.width, photo.height);
  const std::vector<fx::FaceDetection> large = detect(headless::resizeArea(photo, crowdSize.width, crowdSize.height));
  for (const fx::FaceDetection& f : faces) EXPECT_TRUE(finds(large, f, 0.4f));
  EXPECT_EQ(large.size(), faces.size());
}

// A close-up: the best face of a group photo filling 50 to 95 % of a 16:9
// frame's height (black beside the photo where it ends) is found at every
// "Detection Size", with no other box on it.
TEST(DetectorPicture, ACloseUpIsFoundAtEverySizeAndNoPartOfIt) {
  const headless::Image photo = samplePhoto(3);
  const std::vector<fx::FaceDetection> faces = detect(headless::resizeArea(photo, 640, 640 * photo.height / photo.width));
  ASSERT_FALSE(faces.empty());
  const fx::FaceDetection& f = faces[0];
  const float fx0 = f.x0 * photo.width, fw = (f.x1 - f.x0) * photo.width;
  const float fy0 = (1 - f.y1) * photo.height, fh = (f.y1 - f.y0) * photo.height;
  for (const float share : {0.5f, 0.7f, 0.95f}) {
    // The frame: 1280x720 with the face `share` of its height, in the middle.
    const float scale = share * 720 / fh;
    headless::Image frame = headless::solidImage(1280, 720, 0, 0, 0);
    for (int y = 0; y < 720; ++y) {
      for (int x = 0; x < 1280; ++x) {
        const int sx = static_cast<int>((x - 640) / scale + fx0 + fw / 2);
        const int sy = static_cast<int>((y - 360) / scale + fy0 + fh / 2);
        if (sx < 0 || sy < 0 || sx >= photo.width || sy >= photo.height) continue;
        std::memcpy(&frame.rgba[(static_cast<size_t>(y) * 1280 + x) * 4], photo.pixel(sx, sy), 4);
      }
    }
    fx::FaceDetection want;
    want.x0 = 0.5f - fw * scale / 2 / 1280;
    want.x1 = 0.5f + fw * scale / 2 / 1280;
    want.y0 = 0.5f - share / 2;
    want.y1 = 0.5f + share / 2;
    for (int size = 0; size < fx::kDetectionSizeCount; ++size) {
      const fx::PictureSize ps = fx::detectionPictureSize(fx::detectionSizeOf(size), 1280, 720);
      const std::vector<fx::FaceDetection> boxes = detect(headless::resizeArea(frame, ps.width, ps.height));
      EXPECT_TRUE(finds(boxes, want, 0.5f)) << fx::kDetectionSizes[size].name << " at " << share;
      // The photo's other faces may show beside it; nothing lies on it but its box.
      const auto on = std::count_if(boxes.begin(), boxes.end(), [&](const fx::FaceDetection& b) {
        const float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
        return cx > want.x0 && cx < want.x1 && cy > want.y0 && cy < want.y1;
      });
      EXPECT_EQ(on, 1) << fx::kDetectionSizes[size].name << " at " << share;
    }
  }
}

namespace {

// Scores and boxes (x, y, width, height in pixels of a 200x200 picture) as
// a detector reports them.
struct Reported {
  int score, x, y, w, h;
};
std::vector<Reported> gReported;
int* reportFaces(unsigned char* result, unsigned char*, int, int, int) {
  const std::int32_t n = static_cast<std::int32_t>(gReported.size());
  std::memcpy(result, &n, sizeof n);
  for (size_t i = 0; i < gReported.size(); ++i) {
    const Reported& f = gReported[i];
    const std::int16_t r[16] = {static_cast<std::int16_t>(f.score), static_cast<std::int16_t>(f.x),
                                static_cast<std::int16_t>(f.y), static_cast<std::int16_t>(f.w),
                                static_cast<std::int16_t>(f.h)};
    std::memcpy(result + 4 + i * sizeof r, r, sizeof r);
  }
  return reinterpret_cast<int*>(result);
}

}  // namespace

// A box mostly inside a box at least six times its area that scores as
// well goes (an eye, the teeth); one that scores better, or lies half
// outside, or is not that much smaller, stays.
TEST(DetectorPicture, PartsOfAFaceAreDropped) {
  struct Case {
    const char* what;
    Reported small;
    bool kept;
  } cases[] = {
      {"an eye inside the face", {70, 80, 70, 30, 30}, false},
      {"the teeth, wide and low", {60, 90, 120, 40, 20}, false},
      {"inside but scoring better", {95, 80, 70, 30, 30}, true},
      {"half outside", {70, 135, 70, 30, 30}, true},
      {"inside but not much smaller (a face in front of a larger one)", {70, 70, 70, 45, 45}, true},
      {"elsewhere", {70, 5, 5, 30, 30}, true},
  };
  std::vector<std::uint8_t> pixels(200 * 200 * 4, 128), bgr, result(fx::kDetectResultBytes);
  for (const Case& c : cases) {
    gReported = {{90, 50, 50, 100, 100}, c.small};
    std::vector<fx::FaceDetection> found;
    float ms = 0;
    fx::detectFaces(pixels.data(), 200, 200, bgr, result.data(), found, ms, nullptr, reportFaces);
    EXPECT_EQ(found.size(), c.kept ? 2u : 1u) << c.what;
  }
}
