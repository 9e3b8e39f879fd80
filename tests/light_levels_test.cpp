// The light levels in front of the detector: what each channel is stretched
// to, how a stream follows a change of light, and faces found again under
// coloured light.
#include "fx/tracker/detector_adapter.h"
#include "fx/tracker/light_levels.h"
#include "headless/image_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A picture whose channel c runs evenly from low[c] to high[c] across it,
// with a few specks of black and white that the range must ignore.
std::vector<std::uint8_t> ramps(const int low[3], const int high[3], int width = 200, int height = 100) {
  std::vector<std::uint8_t> p(static_cast<size_t>(width) * height * 4, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* q = &p[(static_cast<size_t>(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(low[c] + (high[c] - low[c]) * x / (width - 1));
    }
  }
  for (int i = 0; i < 4; ++i) {
    std::uint8_t* speck = &p[(static_cast<size_t>(i * 20) * width + static_cast<size_t>(i * 8)) * 4];
    speck[0] = speck[1] = speck[2] = i % 2 ? 255 : 0;
  }
  return p;
}

TEST(LightLevels, EachChannelsRobustRangeIsStretchedWithTheGainCapped) {
  struct Case {
    const char* what;
    int low[3], high[3];
    int wantLow[3], wantHigh[3];  // what the ends of each range become
  } cases[] = {
      {"full range: as it was", {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}},
      {"cyan light: red squeezed high, all narrow", {153, 60, 60}, {255, 160, 200}, {0, 0, 0}, {255, 255, 255}},
      {"dim: a fifth of the range, gain 4 at most", {0, 0, 0}, {51, 51, 51}, {0, 0, 0}, {204, 204, 204}},
      {"flat: no stretch beyond the cap", {120, 120, 120}, {124, 124, 124}, {119, 119, 119}, {135, 135, 135}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> p = ramps(c.low, c.high);
    fx::LightLevels levels;
    levels.measure(p.data(), 200, 100, 0.0);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(levels.table(ch)[c.low[ch]], c.wantLow[ch], 6) << c.what << ", channel " << ch;
      EXPECT_NEAR(levels.table(ch)[c.high[ch]], c.wantHigh[ch], 6) << c.what << ", channel " << ch;
      for (int v = 1; v < 256; ++v) {
        ASSERT_GE(levels.table(ch)[v], levels.table(ch)[v - 1]) << c.what;  // never turns levels over
        ASSERT_LE(levels.table(ch)[v] - levels.table(ch)[v - 1], 5) << c.what;  // 255 / 64, rounded
      }
    }
  }
}

TEST(LightLevels, AStreamFollowsAChangeOfLightSmoothlyAndDoesNotPump) {
  const int white[3] = {0, 0, 0}, full[3] = {255, 255, 255}, redLow[3] = {150, 0, 0};
  const std::vector<std::uint8_t> plain = ramps(white, full), red = ramps(redLow, full);
  fx::LightLevels levels;
  levels.measure(plain.data(), 200, 100, 0.0);
  EXPECT_NEAR(levels.low(0), 0.0f, 2.0f);
  // The light turns red: 15 pictures a second; the red range's low end
  // follows with its time constant, step by step, never past the new value.
  float previous = levels.low(0);
  for (int i = 1; i <= 15; ++i) {
    levels.measure(red.data(), 200, 100, 1.0 / 15);
    EXPECT_GT(levels.low(0), previous);
    EXPECT_LE(levels.low(0), 150.5f);
    previous = levels.low(0);
    if (i == 7) {
      EXPECT_NEAR(levels.low(0), 150.0f * (1.0f - std::exp(-7.0f / 15.0f / 0.5f)), 3.0f);
    }
  }
  // Light that flickers picture by picture moves the range a little, not back and forth by all of it.
  for (int i = 0; i < 30; ++i) levels.measure(i % 2 ? red.data() : plain.data(), 200, 100, 1.0 / 15);
  const float a = levels.low(0);
  levels.measure(plain.data(), 200, 100, 1.0 / 15);
  EXPECT_LT(std::fabs(levels.low(0) - a), 20.0f);
  // Forgotten: the next picture's range at once.
  levels.reset();
  levels.measure(plain.data(), 200, 100, 1.0 / 15);
  EXPECT_NEAR(levels.low(0), 0.0f, 2.0f);
}

// The close two-person photo under green and magenta light, at "Accurate":
// without the levels the detector finds no face, with them every face of the
// plain photo.
TEST(LightLevels, FacesUnderColouredLightAreFoundAgain) {
  headless::Image photo;
  ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample2.jpg", photo));
  const headless::Image plain = headless::resizeArea(photo, 640, 640 * photo.height / photo.width);
  std::vector<std::uint8_t> bgr, result(fx::kDetectResultBytes);
  const auto count = [&](const headless::Image& picture, const fx::LightLevels* levels) {
    std::vector<fx::FaceDetection> found;
    float ms = 0;
    fx::detectFaces(picture.rgba.data(), picture.width, picture.height, bgr, result.data(), found, ms, nullptr,
                    nullptr, fx::DetectionPrep{levels});
    int n = 0;
    for (const fx::FaceDetection& d : found) n += d.confidence >= 0.55f;
    return n;
  };
  const int faces = count(plain, nullptr);
  ASSERT_GE(faces, 1);
  const int lights[][3] = {{0, 255, 0}, {255, 0, 255}};
  for (const auto& light : lights) {
    headless::Image tinted = plain;
    for (size_t i = 0; i < tinted.rgba.size(); i += 4) {
      for (int c = 0; c < 3; ++c) {
        tinted.rgba[i + c] = static_cast<std::uint8_t>(std::lround(0.4 * tinted.rgba[i + c] + 0.6 * light[c]));
      }
    }
    fx::LightLevels levels;
    levels.measure(tinted.rgba.data(), tinted.width, tinted.height, 0.0);
    EXPECT_LT(count(tinted, nullptr), faces);
    EXPECT_EQ(count(tinted, &levels), faces) << "light " << light[0] << ", " << light[1] << ", " << light[2];
  }
}

}  // namespace
