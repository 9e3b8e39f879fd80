// spyglass-render's timing on made clips, through the pass-through plugin:
// rational rates kept, rate conversion by timestamp at the same speed, a part
// of a clip, one still from a video, and a file cut short.
#include "headless/image_io.h"
#include "media_maker.h"
#include "tool_runner.h"
#include "video_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using tooltest::Result;
using tooltest::tempDir;

Result run(const std::string& args) {
  return tooltest::runTool(SPYGLASS_RENDER_PATH, args + " --plugin " + SPYGLASS_PASSTHROUGH_PATH);
}

// Frame k of a made clip is grey 16 + 4k: which frame a picture shows.
constexpr int kFrames = 45;
int frameShown(const headless::Image& image) {
  const std::uint8_t* p = image.pixel(image.width / 2, image.height / 2);
  return static_cast<int>(std::lround((p[1] - 16) / 4.0));
}

// A clip of kFrames grey frames at 30000/1001 (29.97) frames a second.
std::string makeClip(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  media::VideoWriter writer;
  EXPECT_TRUE(writer.open(path, path, 64, 48, media::Rational{30000, 1001})) << writer.error();
  std::uint32_t seed = 1;
  for (int k = 0; k < kFrames; ++k) {
    const auto v = static_cast<std::uint8_t>(16 + 4 * k);
    headless::Image frame = headless::solidImage(64, 48, v, v, v);
    // Noise in the top rows, so that every frame takes its share of the file.
    for (size_t i = 0; i < 64 * 12 * 4; ++i) {
      seed = seed * 1664525u + 1013904223u;
      if (i % 4 != 3) frame.rgba[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    EXPECT_TRUE(writer.write(frame));
  }
  EXPECT_TRUE(writer.close());
  return path;
}

struct Decoded {
  media::Rational rate;
  std::vector<int> shown;               // which input frame each output frame shows
  std::vector<std::int64_t> ticks;      // its timestamp
  media::Rational timeBase;
};

Decoded decode(const std::string& path) {
  Decoded d;
  media::VideoReader reader;
  EXPECT_TRUE(reader.open(path)) << reader.error();
  d.rate = reader.frameRate();
  d.timeBase = reader.timeBase();
  headless::Image frame;
  std::int64_t t = 0;
  while (reader.read(frame, &t)) {
    d.shown.push_back(frameShown(frame));
    d.ticks.push_back(t);
  }
  return d;
}

TEST(RenderTiming, RatesPartsAndStills) {
  const std::string dir = tempDir("timing");
  const std::string clip = makeClip(dir, "ntsc.mp4");

  // The clip's own rate, exactly: every frame once, at k x 1001/30000 s.
  ASSERT_EQ(run(clip + " " + dir + "/same.mp4").code, 0);
  Decoded d = decode(dir + "/same.mp4");
  EXPECT_EQ(d.rate.num, 30000);
  EXPECT_EQ(d.rate.den, 1001);
  ASSERT_EQ(d.shown.size(), static_cast<size_t>(kFrames));
  for (int k = 0; k < kFrames; ++k) {
    EXPECT_EQ(d.shown[static_cast<size_t>(k)], k);
    const double seconds = static_cast<double>(d.ticks[static_cast<size_t>(k)]) * d.timeBase.value();
    EXPECT_NEAR(seconds, k * 1001.0 / 30000.0, 1e-6) << k;
  }

  // Other rates keep the speed: frames repeated or dropped by their time.
  struct Case {
    const char* options;
    int frames;
    int firstShown;
    int step2;  // input frames per two output frames
  } cases[] = {
      {"--fps 59.94", 2 * kFrames, 0, 1},
      {"--fps 30000/2002", (kFrames + 1) / 2, 0, 4},
      {"--start 1 --duration 0.5", 15, 29, 2},   // frame 29 is on screen at 1.0 s (30 comes at 1.001 s)
      {"--start 0.5 --to 1.0", 15, 14, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const Result r = run(clip + " " + dir + "/part.mp4 -y " + c.options);
    ASSERT_EQ(r.code, 0) << r.out;
    d = decode(dir + "/part.mp4");
    ASSERT_EQ(d.shown.size(), static_cast<size_t>(c.frames));
    for (size_t k = 0; k + 2 < d.shown.size(); k += 2) {
      EXPECT_EQ(d.shown[k + 2] - d.shown[k], c.step2) << k;
    }
    EXPECT_EQ(d.shown[0], c.firstShown);
  }

  // One still from a video: the output frame nearest --start (frame 15 is at 0.5005 s).
  ASSERT_EQ(run(clip + " " + dir + "/still.png --start 0.5").code, 0);
  headless::Image still;
  ASSERT_TRUE(headless::loadImage(dir + "/still.png", still));
  EXPECT_EQ(frameShown(still), 15);
  for (const char* late : {"/late.png", "/late.mp4"}) {
    const Result r = run(clip + " " + dir + late + " --start 99");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("ends before --start 99 s"), std::string::npos) << r.out;
  }
  EXPECT_TRUE(tooltest::noHiddenFiles(dir));
}

TEST(RenderTiming, AClipCutShortEndsWithAnError) {
  const std::string dir = tempDir("cut");
  // Matroska states the length at the front: the first half of the file still says 1.5 s.
  const std::string clip = makeClip(dir, "whole.mkv");
  const auto size = std::filesystem::file_size(clip);
  std::filesystem::copy_file(clip, dir + "/cut.mkv");
  std::filesystem::resize_file(dir + "/cut.mkv", size / 2);
  const Result r = run(dir + "/cut.mkv " + dir + "/out.mp4");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("cut short"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("out.partial.mp4"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.mp4")) << "a fragment under the finished render's name";
  const Decoded d = decode(dir + "/out.partial.mp4");  // what came is kept, beside
  EXPECT_GT(d.shown.size(), 5u);
  EXPECT_LT(d.shown.size(), static_cast<size_t>(kFrames));
  // FFmpeg's own line about it: only with -v, and in the tool's name.
  for (const char* flags : {"", "-q"}) {
    const Result quiet = run(dir + "/cut.mkv " + dir + "/q.mp4 -y " + flags);
    EXPECT_EQ(quiet.out.find("ended prematurely"), std::string::npos) << flags << ": " << quiet.out;
    EXPECT_EQ(quiet.out.find(" @ 0x"), std::string::npos) << flags << ": " << quiet.out;
  }
  const Result verbose = run(dir + "/cut.mkv " + dir + "/v.mp4 -v");
  EXPECT_NE(verbose.out.find("spyglass-render: ffmpeg [matroska,webm] File ended prematurely"), std::string::npos)
      << verbose.out;
}

// The sound comes along: copied into a container that takes 16-bit PCM,
// encoded to AAC for MP4, in step with the frames, trimmed with them.
TEST(RenderTiming, SoundFollowsThePicture) {
  const std::string dir = tempDir("sound");
  mediatest::ClipRecipe recipe;  // 45 frames at 29.97 (1.5 s), a tone from 0.75 s
  ASSERT_TRUE(mediatest::makeClip(dir + "/tone.mkv", recipe));
  const mediatest::SoundInfo in = mediatest::readSound(dir + "/tone.mkv");
  ASSERT_TRUE(in.present);
  ASSERT_NEAR(in.onset, 0.75, 0.001);
  const double length = 45 * 1001.0 / 30000.0;
  struct Case {
    const char* output;
    const char* options;
    const char* codec;
    double onset, length, tolerance;
  } cases[] = {
      {"copy.mkv", "", "pcm_s16le", 0.75, length, 0.001},
      {"aac.mp4", "", "aac", 0.75, length, 0.025},
      // The first picture shown is frame 14 (0.467 s), the latest at or before 0.5 s: the sound starts there.
      {"part.mp4", "--start 0.5 --duration 0.6", "aac", 0.75 - 14 * 1001.0 / 30000, 0.6, 0.025},
      {"part.mkv", "--start 0.5 --to 1.1", "pcm_s16le", 0.75 - 14 * 1001.0 / 30000, 0.6, 0.025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const Result r = run(dir + "/tone.mkv " + dir + "/" + c.output + " " + c.options);
    ASSERT_EQ(r.code, 0) << r.out;
    const mediatest::SoundInfo out = mediatest::readSound(dir + "/" + c.output);
    ASSERT_TRUE(out.present);
    EXPECT_EQ(out.codec, c.codec);
    EXPECT_NEAR(out.onset, c.onset, c.tolerance);
    EXPECT_NEAR(out.length, c.length, 0.04);
  }
  ASSERT_EQ(run(dir + "/tone.mkv " + dir + "/quiet.mp4 --no-audio").code, 0);

  // A part of a clip: the sound starts where the first picture shown was
  // taken (up to a frame before --start), so a flash and its beep stay
  // together: within 2 ms copied as PCM, within an AAC frame encoded.
  mediatest::ClipRecipe flash;
  flash.frames = 90;  // 3.003 s at 29.97
  flash.flashFrame = 60;
  flash.toneAt = 60 * 1001.0 / 30000.0;
  ASSERT_TRUE(mediatest::makeClip(dir + "/flash.mkv", flash));
  struct Part {
    const char* output;
    double tolerance;
  } parts[] = {{"flash.mkv", 0.002}, {"flash.mp4", 1024.0 / 48000.0}};
  for (const Part& p : parts) {
    SCOPED_TRACE(p.output);
    const std::string out = dir + "/part-" + p.output;
    ASSERT_EQ(run(dir + "/flash.mkv " + out + " --start 1 --to 3").code, 0);
    media::VideoReader reader;
    ASSERT_TRUE(reader.open(out)) << reader.error();
    headless::Image frame;
    std::int64_t ticks = 0;
    double flashAt = -1;
    while (reader.read(frame, &ticks)) {
      if (frame.pixel(32, 24)[1] > 200) flashAt = static_cast<double>(ticks) * reader.timeBase().value();
    }
    ASSERT_GE(flashAt, 0.0) << "no flash";
    const mediatest::SoundInfo sound = mediatest::readSound(out);
    EXPECT_NEAR(sound.onset, flashAt, p.tolerance) << "picture and sound apart";
  }
  EXPECT_FALSE(mediatest::readSound(dir + "/quiet.mp4").present);
}

}  // namespace
