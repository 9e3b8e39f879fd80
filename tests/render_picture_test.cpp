// spyglass-render's pictures on made media, through the pass-through plugin:
// a phone clip's rotation and a photo's EXIF orientation turned upright, the
// stream's own colour matrix and range (and the output's tags), --fit, and
// the camera move over a still.
#include "frame_source.h"
#include "fx/tracker/detector_adapter.h"
#include "headless/image_io.h"
#include "media_maker.h"
#include "tool_runner.h"
#include "video_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace {

using tooltest::Result;
using tooltest::exists;
using tooltest::tempDir;

Result run(const std::string& args) {
  return tooltest::runTool(SPYGLASS_RENDER_PATH, args + " --plugin " + SPYGLASS_PASSTHROUGH_PATH);
}

int luma(const headless::Image& image, int x, int y) { return image.pixel(x, y)[1]; }

TEST(RenderPicture, RotatedClipAndExifPhotoStandUpright) {
  const std::string dir = tempDir("upright");
  // Stored 64 x 48 with its light half on top; the phone says: turn 90 degrees clockwise.
  mediatest::ClipRecipe recipe;
  recipe.halves = true;
  recipe.red = recipe.green = recipe.blue = 230;
  recipe.frames = 3;
  recipe.sampleRate = 0;
  recipe.rotation = 90;
  ASSERT_TRUE(mediatest::makeClip(dir + "/phone.mov", recipe));
  Result r = run(dir + "/phone.mov " + dir + "/phone.png");
  ASSERT_EQ(r.code, 0) << r.out;
  headless::Image still;
  ASSERT_TRUE(headless::loadImage(dir + "/phone.png", still));
  EXPECT_EQ(still.width, 48);
  EXPECT_EQ(still.height, 64);
  EXPECT_GT(luma(still, 40, 32), 200) << "the top turned to the right";
  EXPECT_LT(luma(still, 8, 32), 20);

  // A photo stored the same way, with EXIF orientation 6 (turn 90 clockwise).
  headless::Image photo = headless::solidImage(64, 48, 0, 0, 0);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 64; ++x) std::fill_n(&photo.rgba[(static_cast<size_t>(y) * 64 + x) * 4], 3, 230);
  }
  ASSERT_TRUE(headless::saveJpeg(dir + "/photo.jpg", photo, 95));
  ASSERT_TRUE(mediatest::addExifOrientation(dir + "/photo.jpg", 6));
  headless::Image loaded;
  ASSERT_TRUE(headless::loadImage(dir + "/photo.jpg", loaded));
  ASSERT_EQ(loaded.width, 48);
  EXPECT_GT(luma(loaded, 40, 32), 200);
  EXPECT_LT(luma(loaded, 8, 32), 20);
  // Every orientation: where the stored top-left corner (marked) ends up.
  const struct { int orientation, x, y; } corners[] = {{1, 0, 0}, {2, 63, 0}, {3, 63, 47}, {4, 0, 47},
                                                        {5, 0, 0},  {6, 47, 0}, {7, 47, 63}, {8, 0, 63}};
  for (const auto& c : corners) {
    headless::Image marked = headless::solidImage(64, 48, 0, 0, 0);
    marked.rgba[0] = 255;
    headless::applyOrientation(marked, c.orientation);
    EXPECT_EQ(marked.pixel(c.x, c.y)[0], 255) << "orientation " << c.orientation;
  }
}

TEST(RenderPicture, ColourByTheStreamsOwnMatrixAndRange) {
  const std::string dir = tempDir("colour");
  mediatest::ClipRecipe recipe;  // BT.709 limited-range red 198, 27, 28
  recipe.colour = true;
  recipe.frames = 3;
  recipe.sampleRate = 0;
  ASSERT_TRUE(mediatest::makeClip(dir + "/red.mkv", recipe));
  ASSERT_EQ(run(dir + "/red.mkv " + dir + "/red.png").code, 0);
  headless::Image still;
  ASSERT_TRUE(headless::loadImage(dir + "/red.png", still));
  const std::uint8_t* p = still.pixel(32, 24);
  EXPECT_NEAR(p[0], 198, 2);
  EXPECT_NEAR(p[1], 27, 2);
  EXPECT_NEAR(p[2], 28, 2);
  // Through a video and back: tagged, and the same red.
  // H.264 and ProRes alike: tagged BT.709 (primaries, transfer, matrix,
  // limited range), and the same red read back.
  for (const char* name : {"red.mp4", "red.mov"}) {
    SCOPED_TRACE(name);
    const std::string codec = std::string(name) == "red.mov" ? " --codec prores" : "";
    const Result r = run(dir + "/red.mkv " + dir + "/" + name + codec);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(mediatest::colourTags(dir + "/" + name), "bt709 bt709 bt709 tv");
    ASSERT_EQ(run(dir + "/" + name + " " + dir + "/again.png -y").code, 0);
    ASSERT_TRUE(headless::loadImage(dir + "/again.png", still));
    p = still.pixel(32, 24);
    EXPECT_NEAR(p[0], 198, 3);
    EXPECT_NEAR(p[1], 27, 3);
    EXPECT_NEAR(p[2], 28, 3);
  }
}

TEST(RenderPicture, FitFillAndStretch) {
  const std::string dir = tempDir("fit");
  mediatest::ClipRecipe recipe;  // 64 x 48, light top half
  recipe.halves = true;
  recipe.red = recipe.green = recipe.blue = 230;
  recipe.frames = 2;
  recipe.sampleRate = 0;
  ASSERT_TRUE(mediatest::makeClip(dir + "/wide.mkv", recipe));
  headless::Image out;
  // fit (the default): 64 x 48 in 64 x 64 leaves black bars of 8 rows above and below.
  ASSERT_EQ(run(dir + "/wide.mkv " + dir + "/fit.png --size 64x64").code, 0);
  ASSERT_TRUE(headless::loadImage(dir + "/fit.png", out));
  EXPECT_LT(luma(out, 32, 3), 5);
  EXPECT_GT(luma(out, 32, 12), 200);
  EXPECT_LT(luma(out, 32, 60), 5);
  // fill: the middle 48 x 48, no bars; the light half reaches the top.
  ASSERT_EQ(run(dir + "/wide.mkv " + dir + "/fill.png --size 64x64 --fit fill").code, 0);
  ASSERT_TRUE(headless::loadImage(dir + "/fill.png", out));
  EXPECT_GT(luma(out, 32, 3), 200);
  EXPECT_LT(luma(out, 32, 60), 25);
  // stretch: the light half takes the top 32 rows.
  ASSERT_EQ(run(dir + "/wide.mkv " + dir + "/stretch.png --size 64x64 --fit=stretch").code, 0);
  ASSERT_TRUE(headless::loadImage(dir + "/stretch.png", out));
  EXPECT_GT(luma(out, 32, 28), 200);
  EXPECT_LT(luma(out, 32, 36), 25);
}

}  // namespace

namespace {

// The container's index before the data: the file plays while it downloads.
bool fastStart(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string head(4096, '\0');
  head.resize(std::fread(&head[0], 1, head.size(), f));
  std::fclose(f);
  const size_t moov = head.find("moov"), mdat = head.find("mdat");
  return moov != std::string::npos && (mdat == std::string::npos || moov < mdat);
}

long fileSize(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

// The faces the detector finds in `picture`, as rectangles of its pixels
// (origin top-left): x0, y0, x1, y1.
std::vector<std::array<double, 4>> facesIn(const headless::Image& picture) {
  const double scale = 640.0 / std::max(picture.width, picture.height);
  const headless::Image small = headless::resizeArea(picture, std::max(16, static_cast<int>(picture.width * scale)),
                                                     std::max(16, static_cast<int>(picture.height * scale)));
  std::vector<std::uint8_t> bgr, result(fx::kDetectResultBytes);
  std::vector<fx::FaceDetection> found;
  float ms = 0;
  fx::detectFaces(small.rgba.data(), small.width, small.height, bgr, result.data(), found, ms);
  std::vector<std::array<double, 4>> faces;
  for (const fx::FaceDetection& d : found) {
    if (d.confidence < 0.55f) continue;
    faces.push_back({d.x0 * picture.width, (1 - d.y1) * picture.height, d.x1 * picture.width,
                     (1 - d.y0) * picture.height});
  }
  return faces;
}

// The default camera move over a still keeps the people in the shot: a wide
// group photo whose heads touch its top quarter and a portrait photo, each in
// a 16:9 output, keep every face the detector finds inside every frame of a
// 5 s pan; the move never cuts more than 4 % of the framing.
TEST(RenderPicture, ThePanKeepsEveryFaceInTheShot) {
  headless::Image group, single;
  ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample2.jpg", group));
  ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample1.jpg", single));
  struct Case { const char* what; headless::Image picture; } cases[] = {
      {"group, heads at the top", render::cropScale(group, 0, 0.11 * group.height, group.width, group.width * 9.0 / 16,
                                                    group.width, group.width * 9 / 16)},
      {"portrait", render::cropScale(single, 0.12 * single.width, 0, 0.28 * single.width, single.height,
                                     static_cast<int>(0.28 * single.width), single.height)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto faces = facesIn(c.picture);
    ASSERT_FALSE(faces.empty());
    if (std::string(c.what) == "group, heads at the top") {
      for (const auto& f : faces) EXPECT_LT(f[1], 0.25 * c.picture.height) << "the fixture's heads are lower";
    }
    const long frames = 150;
    const render::StillWindow whole =
        render::stillWindow(c.picture.width, c.picture.height, 1280, 720, render::Motion::None, render::Fit::Fit, 0, 1);
    for (long n = 0; n < frames; ++n) {
      const render::StillWindow v = render::stillWindow(c.picture.width, c.picture.height, 1280, 720,
                                                        render::Motion::Pan, render::Fit::Fit, n, frames);
      EXPECT_GE(v.w, 0.96 * whole.w - 1e-6) << n;
      for (const auto& f : faces) {
        EXPECT_TRUE(f[0] >= v.x0 && f[1] >= v.y0 && f[2] <= v.x0 + v.w && f[3] <= v.y0 + v.h)
            << "frame " << n << " cuts the face at " << f[0] << ", " << f[1];
      }
    }
  }
}

TEST(RenderFormats, ContainersCodecsAndAlpha) {
  const std::string dir = tempDir("formats");
  mediatest::ClipRecipe recipe;  // grey ramp with a tone
  ASSERT_TRUE(mediatest::makeClip(dir + "/tone.mkv", recipe));
  // Every container, with its sound.
  for (const char* name : {"out.mp4", "out.mov", "out.ts", "out.mxf"}) {
    SCOPED_TRACE(name);
    const Result r = run(dir + "/tone.mkv " + dir + "/" + name);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(media::VideoReader().open(dir + "/" + name));
    EXPECT_TRUE(mediatest::readSound(dir + "/" + name).present);
  }
  EXPECT_TRUE(fastStart(dir + "/out.mp4"));
  EXPECT_TRUE(fastStart(dir + "/out.mov"));
  // Quality: a lower CRF makes a larger file.
  ASSERT_EQ(run(dir + "/tone.mkv " + dir + "/fine.mp4 --no-audio --crf 5 --preset ultrafast").code, 0);
  ASSERT_EQ(run(dir + "/tone.mkv " + dir + "/coarse.mp4 --no-audio --crf=45").code, 0);
  EXPECT_GT(fileSize(dir + "/fine.mp4"), 2 * fileSize(dir + "/coarse.mp4"));
  EXPECT_EQ(run(dir + "/tone.mkv " + dir + "/p.mp4 --codec prores").code, 1);

  // MXF takes AAC and 44.1 kHz sound as 16-bit PCM at 48 kHz; a rate MPEG-2
  // cannot store is refused before anything is rendered.
  mediatest::ClipRecipe cd = recipe;
  cd.sampleRate = 44100;
  ASSERT_TRUE(mediatest::makeClip(dir + "/cd.mkv", cd));
  for (const char* input : {"out.mp4", "cd.mkv"}) {  // AAC sound, 44.1 kHz PCM
    SCOPED_TRACE(input);
    const std::string output = dir + "/from-" + std::string(input) + ".mxf";
    const Result r = run(dir + "/" + input + " " + output);
    ASSERT_EQ(r.code, 0) << r.out;
    const mediatest::SoundInfo sound = mediatest::readSound(output);
    EXPECT_EQ(sound.codec, "pcm_s16le");
    EXPECT_EQ(sound.sampleRate, 48000);
    EXPECT_NEAR(sound.onset, 0.75, 0.025);
  }
  mediatest::ClipRecipe odd = recipe;
  odd.rateNum = 33;
  odd.rateDen = 1;
  ASSERT_TRUE(mediatest::makeClip(dir + "/odd.mkv", odd));
  Result r = run(dir + "/odd.mkv " + dir + "/odd.mxf");
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("29.97"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--fps"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(".partial"), std::string::npos) << "names a temporary file: " << r.out;
  EXPECT_FALSE(exists(dir + "/odd.mxf"));
  ASSERT_EQ(run(dir + "/odd.mkv " + dir + "/odd.mxf --fps 25").code, 0);

  // Names outside the list are refused before anything is rendered.
  for (const char* name : {"x.avi", "x.gif", "x.webm", "x.bmp", "x_%03d.jpg"}) {
    r = run(dir + "/tone.mkv " + dir + "/" + name);
    EXPECT_EQ(r.code, 2) << name << ": " << r.out;
    EXPECT_NE(r.out.find(".mp4, .mov, .mkv, .ts or .mxf"), std::string::npos) << r.out;
  }
  EXPECT_TRUE(tooltest::noHiddenFiles(dir));

  // The plugin's alpha: kept by ProRes 4444 and by PNG sequences.
  headless::Image half = headless::solidImage(64, 48, 200, 100, 50, 255);
  for (size_t i = 3; i < half.rgba.size() / 2; i += 4) half.rgba[i] = 0;  // top half transparent
  ASSERT_TRUE(headless::savePng(dir + "/alpha.png", half));
  ASSERT_EQ(run(dir + "/alpha.png " + dir + "/alpha.mov --codec prores --duration 0.2 --motion none").code, 0);
  media::VideoReader reader;
  ASSERT_TRUE(reader.open(dir + "/alpha.mov"));
  headless::Image frame;
  ASSERT_TRUE(reader.read(frame));
  EXPECT_LT(frame.pixel(32, 8)[3], 3);
  EXPECT_GT(frame.pixel(32, 40)[3], 252);
  ASSERT_EQ(run(dir + "/alpha.png " + dir + "/a_%02d.png --duration 0.1 --motion none").code, 0);
  ASSERT_TRUE(headless::loadImage(dir + "/a_00.png", frame));
  EXPECT_EQ(frame.pixel(32, 8)[3], 0);
  EXPECT_EQ(frame.pixel(32, 40)[3], 255);
}

}  // namespace
