// How the detector does where VJs point cameras, on the sample photos made
// into harder pictures in code, each detected before (the picture as it is)
// and now (the plugin's path: the light levels, fx::LightLevels, the
// mirrored border and, for a crowd-sized picture, the large-face pass) in
// one run: coloured light, dimmed, murky and motion-blurred photos; faces
// scaled to 8 to 48 pixels high in a 640-wide picture; each face half out at
// each edge; crowds (each photo tiled) at "Accurate" and "Crowd", with their
// times. The faces found on the plain photos (checked by eye once) are the
// truth; plain, dark and noisy pictures without faces, and the photos with
// their faces greyed, count false boxes only.
//
//   build/bench/detect_conditions [--size N] [--border PIXELS]
//
// Per condition: recall (truth faces found at "Min Confidence" 0.55, a box
// overlapping the face's by IoU 0.4 or more; at an edge, both clipped to the
// picture, 0.3) and false boxes (boxes at 0.55 on no face), before / now.
// --border tries another width of the border.
#include "fx/tracker/capture_size.h"
#include "fx/tracker/detector_adapter.h"
#include "fx/tracker/light_levels.h"
#include "headless/image_io.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kMinConfidence = 0.55f;

struct Condition {
  const char* name;
  std::function<void(headless::Image&)> make;  ///< changes the detection picture in place
};

void perPixel(headless::Image& image, const std::function<void(std::uint8_t*)>& f) {
  for (size_t i = 0; i < image.rgba.size(); i += 4) f(&image.rgba[i]);
}

// ImageMagick's -fill COLOUR -colorize 60%: each channel 40 % itself, 60 % the colour.
std::function<void(headless::Image&)> colourLight(int r, int g, int b) {
  return [r, g, b](headless::Image& image) {
    perPixel(image, [r, g, b](std::uint8_t* p) {
      const int c[3] = {r, g, b};
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::lround(0.4 * p[k] + 0.6 * c[k]));
    });
  };
}

void dim(headless::Image& image) {
  perPixel(image, [](std::uint8_t* p) {
    for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::lround(0.2 * p[k]));
  });
}

// ImageMagick's -brightness-contrast -40x-50: half the contrast about mid
// grey, then 40 % of the range darker.
void murky(headless::Image& image) {
  perPixel(image, [](std::uint8_t* p) {
    for (int k = 0; k < 3; ++k) {
      const double v = (p[k] - 127.5) * 0.5 + 127.5 - 0.4 * 127.5;
      p[k] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    }
  });
}

// A horizontal motion blur: the mean of 9 pixels of the row.
void motionBlur(headless::Image& image) {
  const headless::Image source = image;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (int d = -4; d <= 4; ++d) sum += source.pixel(std::clamp(x + d, 0, image.width - 1), y)[k];
        image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + k] = static_cast<std::uint8_t>(sum / 9);
      }
    }
  }
}

int gBorder = fx::kEdgeBorder;

// Before: the picture as it is; now (with `levels`): the plugin's path.
// `milliseconds`, when given, gets the detection's time.
std::vector<fx::FaceDetection> detect(const headless::Image& picture, const fx::LightLevels* levels,
                                      double* milliseconds = nullptr) {
  static std::vector<std::uint8_t> bgr, result(fx::kDetectResultBytes);
  std::vector<fx::FaceDetection> found, kept;
  float ms = 0;
  const fx::DetectionPrep prep =
      levels ? fx::DetectionPrep{levels, gBorder, fx::largeFaceShrinkOf(picture.width, picture.height)}
             : fx::DetectionPrep{};
  const auto t0 = std::chrono::steady_clock::now();
  fx::detectFaces(picture.rgba.data(), picture.width, picture.height, bgr, result.data(), found, ms, nullptr, nullptr,
                  prep);
  if (milliseconds) {
    *milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  for (const fx::FaceDetection& d : found) {
    if (d.confidence >= kMinConfidence) kept.push_back(d);
  }
  return kept;
}

float iou(const fx::FaceDetection& a, const fx::FaceDetection& b) {
  const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (w <= 0 || h <= 0) return 0;
  const float inter = w * h;
  return inter / ((a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - inter);
}

struct Score {
  int found = 0, truth = 0, falseBoxes = 0;
  void add(const std::vector<fx::FaceDetection>& truthFaces, const std::vector<fx::FaceDetection>& boxes) {
    truth += static_cast<int>(truthFaces.size());
    for (const fx::FaceDetection& t : truthFaces) {
      found += std::any_of(boxes.begin(), boxes.end(), [&](const fx::FaceDetection& b) { return iou(t, b) >= 0.4f; });
    }
    for (const fx::FaceDetection& b : boxes) {
      falseBoxes += std::none_of(truthFaces.begin(), truthFaces.end(),
                                 [&](const fx::FaceDetection& t) { return iou(t, b) >= 0.4f; });
    }
  }
};

// Pastes `picture` scaled by `scale` with its top-left corner at (x, y) of a
// mid-grey canvas of w x h.
headless::Image placed(const headless::Image& picture, float scale, int x, int y, int w, int h) {
  const headless::Image scaled =
      scale == 1.0f ? picture
                    : headless::resizeArea(picture, std::max(1, static_cast<int>(std::lround(picture.width * scale))),
                                           std::max(1, static_cast<int>(std::lround(picture.height * scale))));
  headless::Image canvas = headless::solidImage(w, h, 128, 128, 128);
  for (int row = 0; row < scaled.height; ++row) {
    const int cy = y + row;
    if (cy < 0 || cy >= h) continue;
    for (int col = 0; col < scaled.width; ++col) {
      const int cx = x + col;
      if (cx < 0 || cx >= w) continue;
      std::copy_n(scaled.pixel(col, row), 4, &canvas.rgba[(static_cast<size_t>(cy) * w + cx) * 4]);
    }
  }
  return canvas;
}

// A truth box moved with its picture: scaled by `scale`, its picture's
// top-left corner at (x, y) of a w x h canvas.
fx::FaceDetection moved(const fx::FaceDetection& d, const headless::Image& picture, float scale, int x, int y, int w,
                        int h) {
  const auto mx = [&](float v) { return (v * picture.width * scale + x) / w; };
  const auto my = [&](float v) { return 1.0f - ((1.0f - v) * picture.height * scale + y) / h; };
  fx::FaceDetection m = d;
  m.x0 = mx(d.x0);
  m.x1 = mx(d.x1);
  m.y0 = my(d.y0);
  m.y1 = my(d.y1);
  return m;
}

// Each photo scaled so that its faces are about `height` pixels high, on a
// 640x360 grey canvas; the faces within a third of that height count.
void faceSizes(const std::vector<headless::Image>& pictures, const std::vector<std::vector<fx::FaceDetection>>& truth) {
  std::printf("  %-16s %16s %14s\n", "face height", "recall", "false boxes");
  for (int height : {8, 12, 16, 24, 32, 48}) {
    Score before, after;
    for (size_t i = 0; i < pictures.size(); ++i) {
      const headless::Image& picture = pictures[i];
      std::vector<float> heights;
      for (const fx::FaceDetection& d : truth[i]) heights.push_back((d.y1 - d.y0) * picture.height);
      if (heights.empty()) continue;
      std::sort(heights.begin(), heights.end());
      const float scale = static_cast<float>(height) / heights[heights.size() / 2];
      const int w = 640, h = 360;
      const int x = (w - static_cast<int>(picture.width * scale)) / 2, y = (h - static_cast<int>(picture.height * scale)) / 2;
      const headless::Image canvas = placed(picture, scale, x, y, w, h);
      std::vector<fx::FaceDetection> faces;
      for (const fx::FaceDetection& d : truth[i]) {
        const fx::FaceDetection m = moved(d, picture, scale, x, y, w, h);
        const float px = (m.y1 - m.y0) * h;
        if (m.x0 >= 0 && m.x1 <= 1 && m.y0 >= 0 && m.y1 <= 1 && std::fabs(px - height) <= height / 3.0f) {
          faces.push_back(m);
        }
      }
      fx::LightLevels levels;
      levels.measure(canvas.rgba.data(), w, h, 0.0);
      before.add(faces, detect(canvas, nullptr));
      after.add(faces, detect(canvas, &levels));
    }
    std::printf("  %-16s %7d / %-2d of %-2d %6d / %d\n", (std::to_string(height) + " px").c_str(), before.found,
                after.found, before.truth, before.falseBoxes, after.falseBoxes);
  }
}

// Each truth face of each photo with its centre on each edge of the picture
// (half of it out), the rest of the photo moved with it, on grey.
void halfOut(const std::vector<headless::Image>& pictures, const std::vector<std::vector<fx::FaceDetection>>& truth) {
  static const char* const edges[] = {"left", "right", "top", "bottom"};
  std::printf("  %-16s %16s\n", "half out", "recall");
  for (int edge = 0; edge < 4; ++edge) {
    int found[2] = {0, 0}, total = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
      const headless::Image& picture = pictures[i];
      const int w = picture.width, h = picture.height;
      for (const fx::FaceDetection& d : truth[i]) {
        // The face's centre in the picture's pixels, origin top-left.
        const float cx = (d.x0 + d.x1) / 2 * w, cy = (1 - (d.y0 + d.y1) / 2) * h;
        const int x = edge == 0 ? -static_cast<int>(cx) : edge == 1 ? w - static_cast<int>(cx) : 0;
        const int y = edge == 2 ? -static_cast<int>(cy) : edge == 3 ? h - static_cast<int>(cy) : 0;
        const headless::Image canvas = placed(picture, 1.0f, x, y, w, h);
        const fx::FaceDetection want = fx::clippedToPicture(moved(d, picture, 1.0f, x, y, w, h));
        fx::LightLevels levels;
        levels.measure(canvas.rgba.data(), w, h, 0.0);
        for (int pass = 0; pass < 2; ++pass) {
          const std::vector<fx::FaceDetection> boxes = detect(canvas, pass ? &levels : nullptr);
          found[pass] += std::any_of(boxes.begin(), boxes.end(),
                                     [&](const fx::FaceDetection& b) { return iou(fx::clippedToPicture(b), want) >= 0.3f; });
        }
        ++total;
      }
    }
    std::printf("  %-16s %7d / %-2d of %-2d\n", edges[edge], found[0], found[1], total);
  }
}

// The photos with their faces filled with grey: false boxes only.
void greyedFaces(const std::vector<headless::Image>& pictures, const std::vector<std::vector<fx::FaceDetection>>& truth) {
  int before = 0, after = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    headless::Image picture = pictures[i];
    for (const fx::FaceDetection& d : truth[i]) {
      const int x0 = static_cast<int>(d.x0 * picture.width) - 2, x1 = static_cast<int>(d.x1 * picture.width) + 2;
      const int y0 = static_cast<int>((1 - d.y1) * picture.height) - 2, y1 = static_cast<int>((1 - d.y0) * picture.height) + 2;
      for (int y = std::max(0, y0); y < std::min(picture.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(picture.width, x1); ++x) {
          std::uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
          p[0] = p[1] = p[2] = 128;
        }
      }
    }
    fx::LightLevels levels;
    levels.measure(picture.rgba.data(), picture.width, picture.height, 0.0);
    before += static_cast<int>(detect(picture, nullptr).size());
    after += static_cast<int>(detect(picture, &levels).size());
  }
  std::printf("  %-16s %9d / %d\n", "faces greyed", before, after);
}

// A crowd: each photo tiled n x n, n such that its faces are about 14
// pixels high in a 640-wide picture, scaled from the full-size photo to the
// "Accurate" and "Crowd" pictures as the capture would. The faces 12 to 16
// pixels high (in the 640-wide picture) found before (the picture as it is,
// at "Accurate") and now at "Accurate" and "Crowd"; the time of each, the
// median of three, in the same run.
void crowd(const std::vector<headless::Image>& photos, const std::vector<std::vector<fx::FaceDetection>>& truth) {
  std::printf("  %-16s %9s %21s %19s %7s\n", "crowd", "faces", "found before/Acc/Crowd", "ms Accurate/Crowd",
              "ratio");
  int allFaces = 0, allFound[3] = {0, 0, 0};
  double allMs[2] = {0, 0};
  for (size_t i = 0; i < photos.size(); ++i) {
    const headless::Image& photo = photos[i];
    const float height640 = 640.0f * static_cast<float>(photo.height) / static_cast<float>(photo.width);
    std::vector<float> heights;
    for (const fx::FaceDetection& d : truth[i]) heights.push_back((d.y1 - d.y0) * height640);
    if (heights.empty()) continue;
    std::sort(heights.begin(), heights.end());
    const int n = std::max(2, static_cast<int>(std::lround(heights[heights.size() / 2] / 14.0f)));
    std::vector<fx::FaceDetection> faces;
    for (int ty = 0; ty < n; ++ty) {
      for (int tx = 0; tx < n; ++tx) {
        for (const fx::FaceDetection& d : truth[i]) {
          const float px = (d.y1 - d.y0) * height640 / static_cast<float>(n);
          if (px < 12.0f || px > 16.0f) continue;
          fx::FaceDetection m = d;
          m.x0 = (d.x0 + static_cast<float>(tx)) / static_cast<float>(n);
          m.x1 = (d.x1 + static_cast<float>(tx)) / static_cast<float>(n);
          m.y0 = (d.y0 + static_cast<float>(ty)) / static_cast<float>(n);
          m.y1 = (d.y1 + static_cast<float>(ty)) / static_cast<float>(n);
          faces.push_back(m);
        }
      }
    }
    int found[3] = {0, 0, 0};
    double ms[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const fx::PictureSize ps = fx::detectionPictureSize(fx::kDetectionSizes[k ? 3 : 2].size, photo.width, photo.height);
      const headless::Image tile = headless::resizeArea(photo, ps.width / n, ps.height / n);
      headless::Image picture = headless::solidImage(tile.width * n, tile.height * n, 0, 0, 0);
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
          std::copy_n(tile.pixel(x % tile.width, y % tile.height), 4,
                      &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4]);
        }
      }
      fx::LightLevels levels;
      levels.measure(picture.rgba.data(), picture.width, picture.height, 0.0);
      std::vector<double> times;
      std::vector<fx::FaceDetection> boxes;
      for (int r = 0; r < 3; ++r) {
        double t = 0;
        boxes = detect(picture, &levels, &t);
        times.push_back(t);
      }
      std::sort(times.begin(), times.end());
      ms[k] = times[1];
      Score now;
      now.add(faces, boxes);
      found[k + 1] = now.found;
      if (k == 0) {
        Score before;
        before.add(faces, detect(picture, nullptr));
        found[0] = before.found;
      }
    }
    std::printf("  %-16s %9zu %9d / %d / %-5d %9.1f / %-7.1f %6.2f\n",
                ("photo " + std::to_string(i + 1) + " " + std::to_string(n) + "x" + std::to_string(n)).c_str(),
                faces.size(), found[0], found[1], found[2], ms[0], ms[1], ms[1] / ms[0]);
    allFaces += static_cast<int>(faces.size());
    for (int k = 0; k < 3; ++k) allFound[k] += found[k];
    allMs[0] += ms[0];
    allMs[1] += ms[1];
  }
  std::printf("  %-16s %9d %9d / %d / %-5d %9.1f / %-7.1f %6.2f\n", "all", allFaces, allFound[0], allFound[1],
              allFound[2], allMs[0], allMs[1], allMs[1] / allMs[0]);
}

}  // namespace

int main(int argc, char** argv) {
  int size = 640;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      size = std::atoi(argv[++i]);
    } else if (a == "--border" && i + 1 < argc) {
      gBorder = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "detect_conditions: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  std::vector<headless::Image> photos, pictures;
  std::vector<std::vector<fx::FaceDetection>> truth;
  for (int n = 1; n <= 6; ++n) {
    headless::Image photo;
    const std::string path = std::string(SPYGLASS_SAMPLES_DIR) + "/sample" + std::to_string(n) + ".jpg";
    if (!headless::loadImage(path, photo)) {
      std::fprintf(stderr, "detect_conditions: cannot read %s\n", path.c_str());
      return 1;
    }
    const fx::PictureSize ps = fx::detectionPictureSize(size, photo.width, photo.height);
    pictures.push_back(headless::resizeArea(photo, ps.width, ps.height));
    photos.push_back(photo);
    truth.push_back(detect(pictures.back(), nullptr));
  }
  const Condition conditions[] = {
      {"plain", [](headless::Image&) {}},
      {"red light", colourLight(255, 0, 0)},
      {"blue light", colourLight(0, 0, 255)},
      {"green light", colourLight(0, 255, 0)},
      {"cyan light", colourLight(0, 255, 255)},
      {"magenta light", colourLight(255, 0, 255)},
      {"orange light", colourLight(255, 165, 0)},
      {"brightness 20 %", dim},
      {"murky", murky},
      {"motion blur", motionBlur},
  };
  std::printf("detect_conditions: the six sample photos at %d, \"Min Confidence\" %.2f; recall and false boxes, "
              "before / now\n",
              size, static_cast<double>(kMinConfidence));
  std::printf("  %-16s %16s %14s\n", "condition", "recall", "false boxes");
  Score allBefore, allAfter;
  for (const Condition& c : conditions) {
    Score before, after;
    for (size_t i = 0; i < pictures.size(); ++i) {
      headless::Image picture = pictures[i];
      c.make(picture);
      fx::LightLevels levels;
      levels.measure(picture.rgba.data(), picture.width, picture.height, 0.0);
      before.add(truth[i], detect(picture, nullptr));
      after.add(truth[i], detect(picture, &levels));
    }
    std::printf("  %-16s %7d / %-2d of %-2d %6d / %d\n", c.name, before.found, after.found, before.truth,
                before.falseBoxes, after.falseBoxes);
    allBefore.found += before.found;
    allBefore.truth += before.truth;
    allBefore.falseBoxes += before.falseBoxes;
    allAfter.found += after.found;
    allAfter.falseBoxes += after.falseBoxes;
  }
  std::printf("  %-16s %7d / %-2d of %-2d %6d / %d\n", "all", allBefore.found, allAfter.found, allBefore.truth,
              allBefore.falseBoxes, allAfter.falseBoxes);

  faceSizes(pictures, truth);
  halfOut(pictures, truth);
  crowd(photos, truth);

  greyedFaces(pictures, truth);
  // Pictures without faces: false boxes only.
  std::mt19937 random(5);
  const fx::PictureSize ps = fx::detectionPictureSize(size, 1280, 720);
  struct Empty {
    const char* name;
    int level, noise;
  } empties[] = {{"mid grey", 128, 0}, {"black", 0, 0}, {"dark noise", 20, 12}, {"grey noise", 128, 40}};
  std::printf("  %-16s %16s\n", "no face", "false boxes");
  for (const Empty& e : empties) {
    headless::Image picture = headless::solidImage(ps.width, ps.height, 0, 0, 0);
    std::uniform_int_distribution<int> noise(-e.noise, e.noise);
    perPixel(picture, [&](std::uint8_t* p) {
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::clamp(e.level + noise(random), 0, 255));
    });
    fx::LightLevels levels;
    levels.measure(picture.rgba.data(), picture.width, picture.height, 0.0);
    std::printf("  %-16s %9zu / %zu\n", e.name, detect(picture, nullptr).size(), detect(picture, &levels).size());
  }
  return 0;
}
