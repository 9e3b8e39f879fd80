// How the detector does where VJs point cameras: the sample photos under
// coloured light, dimmed, murky and motion-blurred, made in code, each
// detected at the plugin's "Accurate" size without and with the light levels
// (fx::LightLevels) in one run. The faces found on the plain photo (checked
// by eye once) are the truth; plain, dark and noisy pictures without faces
// count false boxes only.
//
//   build/bench/light_conditions [--size N]
//
// Per condition: recall (truth faces found at "Min Confidence" 0.55, a box
// overlapping the face's by IoU 0.4 or more) and false boxes (boxes at 0.55
// on no face), without / with the levels.
#include "fx/tracker/capture_size.h"
#include "fx/tracker/detector_adapter.h"
#include "fx/tracker/light_levels.h"
#include "headless/image_io.h"

#include <algorithm>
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

std::vector<fx::FaceDetection> detect(const headless::Image& picture, const fx::LightLevels* levels) {
  static std::vector<std::uint8_t> bgr, result(fx::kDetectResultBytes);
  std::vector<fx::FaceDetection> found, kept;
  float ms = 0;
  fx::detectFaces(picture.rgba.data(), picture.width, picture.height, bgr, result.data(), found, ms, nullptr, nullptr,
                  levels);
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

}  // namespace

int main(int argc, char** argv) {
  int size = 640;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      size = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "light_conditions: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  std::vector<headless::Image> pictures;
  std::vector<std::vector<fx::FaceDetection>> truth;
  for (int n = 1; n <= 6; ++n) {
    headless::Image photo;
    const std::string path = std::string(SPYGLASS_SAMPLES_DIR) + "/sample" + std::to_string(n) + ".jpg";
    if (!headless::loadImage(path, photo)) {
      std::fprintf(stderr, "light_conditions: cannot read %s\n", path.c_str());
      return 1;
    }
    const fx::PictureSize ps = fx::detectionPictureSize(size, photo.width, photo.height);
    pictures.push_back(headless::resizeArea(photo, ps.width, ps.height));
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
  std::printf("light_conditions: the six sample photos at %d, \"Min Confidence\" %.2f; recall and false boxes, "
              "without / with the light levels\n",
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
