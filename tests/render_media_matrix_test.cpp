// spyglass-render on the clips people bring, made here with FFmpeg's own
// command-line tool: the widths whose rows FFmpeg's vector code pads (360,
// 1000, 1002, 1080, 1081), portrait phone clips with and without a rotation
// tag, 10-bit, 4:2:2 and 4:4:4, ProRes, VP9 with alpha, MJPEG, variable
// frame rate, interlaced, MPEG-TS from a start and joined end to end, files
// cut short, sound that starts late, is shorter than the picture or is FLAC,
// stills of every kind (progressive JPEG too), and a sequence with a gap. Each render goes through
// the pass-through plugin and is checked for its exit code, its frames, its
// size and its pictures against FFmpeg's own decoding. With
// SPYGLASS_VALGRIND=1 (CI) the FFmpeg cases also run under valgrind.
#include "headless/image_io.h"
#include "media_maker.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tooltest::Result;
using tooltest::runTool;

std::string ffmpegPath() {
  for (const char* p : {"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg"}) {
    if (tooltest::exists(p)) return p;
  }
  return "";
}

// Makes `name` in `dir` with ffmpeg `args` (inputs from lavfi); false with its words.
bool make(const std::string& dir, const std::string& name, const std::string& args, std::string& said) {
  const Result r = runTool(ffmpegPath(), "-nostdin -loglevel error -y " + args + " '" + dir + "/" + name + "'");
  said = r.out;
  return r.code == 0;
}

// The render, under valgrind when SPYGLASS_VALGRIND=1: FFmpeg is not built
// with the sanitizers, so only valgrind sees what it does with our buffers.
// An error there exits 99.
Result render(const std::string& args) {
  const char* vg = std::getenv("SPYGLASS_VALGRIND");
  const std::string tool = vg && vg[0] == '1' ? std::string("valgrind -q --error-exitcode=99 --suppressions=") +
                                                    SPYGLASS_VALGRIND_SUPPRESSIONS + " " + SPYGLASS_RENDER_PATH
                                              : std::string(SPYGLASS_RENDER_PATH);
  return runTool(tool, args + " -y --plugin " + SPYGLASS_PASSTHROUGH_PATH);
}

// Frames of `path` as FFmpeg decodes them (turned upright, colours by the
// stream's own matrix and range), at `width` x `height`, as PNGs in `dir`.
std::vector<headless::Image> ffmpegFrames(const std::string& path, const std::string& dir, int width, int height,
                                         int frames) {
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  const Result r = runTool(ffmpegPath(), "-nostdin -loglevel error -y -i '" + path + "' -vf scale=" +
                                             std::to_string(width) + ":" + std::to_string(height) +
                                             ":flags=area:in_color_matrix=auto:in_range=auto,format=rgba -frames:v " +
                                             std::to_string(frames) + " '" + dir + "/r_%03d.png'");
  std::vector<headless::Image> out;
  for (int k = 1; k <= frames && r.code == 0; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "/r_%03d.png", k);
    headless::Image image;
    if (!headless::loadImage(dir + name, image)) break;
    out.push_back(std::move(image));
  }
  return out;
}

// The largest difference of the mean colour of 8 x 6 cells: near 0 for the
// same picture, tens of levels for another frame or a picture turned wrong.
double cellDifference(const headless::Image& a, const headless::Image& b) {
  const headless::Image x = headless::resizeArea(a, 8, 6), y = headless::resizeArea(b, 8, 6);
  double worst = 0;
  for (size_t i = 0; i < x.rgba.size(); ++i) {
    if (i % 4 != 3) worst = std::max(worst, std::fabs(double(x.rgba[i]) - double(y.rgba[i])));
  }
  return worst;
}

int countPngs(const std::string& dir) {
  const Result r = runTool("sh", "-c \"ls '" + dir + "' | grep -c '^o_.*\\.png$'\"");
  return std::atoi(r.out.c_str());
}

class MediaMatrix : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ffmpegPath().empty()) GTEST_SKIP() << "no ffmpeg command (Debian's ffmpeg package) to make the clips";
    dir = tooltest::tempDir("matrix-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  std::string dir;
};

// Pictures: each clip rendered to a PNG sequence, frame for frame against
// FFmpeg's decoding; its size upright and made even.
TEST_F(MediaMatrix, EveryFamilyOfVideoRendersFrameForFrame) {
  struct Case {
    const char* name;
    const char* args;  // after the input; null: made with FFmpeg's libraries, turned
    int width, height; // as it stands upright
    int frames;
  } cases[] = {
      {"w360.mp4", "-c:v libx264 -pix_fmt yuv420p", 360, 288, 6},
      {"w1000.mp4", "-c:v libx264 -pix_fmt yuv420p", 1000, 562, 6},
      {"w1002.mkv", "-c:v libx264 -pix_fmt yuv422p", 1002, 564, 6},
      {"w1081.mkv", "-c:v libx264 -pix_fmt yuv444p", 1081, 607, 6},
      {"portrait.mp4", "-c:v libx264 -pix_fmt yuv420p", 1080, 1920, 4},
      {"tagged.mov", nullptr, 1080, 1920, 4},  // a phone's: stored 1920 x 1080 with a turn of 90 degrees
      {"ten.mkv", "-c:v libx264 -pix_fmt yuv420p10le", 640, 360, 6},
      {"prores.mov", "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le", 640, 360, 6},
      {"vp9alpha.webm", "-c:v libvpx-vp9 -pix_fmt yuva420p -deadline realtime", 360, 288, 6},
      {"mjpeg.avi", "-c:v mjpeg -pix_fmt yuvj422p -q:v 2", 360, 288, 6},
      {"mpeg2.ts", "-c:v mpeg2video -q:v 2", 720, 576, 6},
      {"interlaced.mkv", "-c:v libx264 -pix_fmt yuv420p -flags +ildct+ilme -x264opts tff=1", 720, 576, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string said;
    const std::string source = "-f lavfi -i testsrc2=size=" + std::to_string(c.width) + "x" +
                               std::to_string(c.height) + ":rate=25:duration=" + std::to_string(c.frames / 25.0) +
                               " -colorspace bt709 -color_primaries bt709 -color_trc bt709 ";
    if (c.args) {
      ASSERT_TRUE(make(dir, c.name, source + c.args, said)) << said;
    } else {
      // This FFmpeg's command line writes no display matrix: made with its libraries.
      mediatest::ClipRecipe recipe;
      recipe.width = c.height;
      recipe.height = c.width;
      recipe.frames = c.frames;
      recipe.rateNum = 25;
      recipe.rateDen = 1;
      recipe.rotation = 90;
      recipe.halves = true;
      ASSERT_TRUE(mediatest::makeClip(dir + "/" + c.name, recipe));
    }
    const std::string in = dir + "/" + c.name, out = dir + "/" + c.name + ".frames";
    std::system(("mkdir -p '" + out + "'").c_str());
    const Result r = render("'" + in + "' '" + out + "/o_%03d.png'");
    ASSERT_EQ(r.code, 0) << r.out;
    headless::Image first;
    ASSERT_TRUE(headless::loadImage(out + "/o_000.png", first));
    EXPECT_EQ(first.width, c.width & ~1);
    EXPECT_EQ(first.height, c.height & ~1);
    // As many frames as FFmpeg decodes (a clip made by the libraries ends
    // one early: its last frame has no length), each the same picture.
    const std::vector<headless::Image> reference =
        ffmpegFrames(in, out + "/ref", first.width, first.height, c.frames + 2);
    ASSERT_GE(static_cast<int>(reference.size()), c.frames - 1);
    const int frames = static_cast<int>(reference.size());
    EXPECT_EQ(countPngs(out), frames) << r.out;
    for (int k = 0; k < frames; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "/o_%03d.png", k);
      headless::Image ours;
      ASSERT_TRUE(headless::loadImage(out + name, ours));
      EXPECT_LT(cellDifference(ours, reference[static_cast<size_t>(k)]), 8.0) << "frame " << k;
    }
  }
}

// Timing: variable frame rate, a transport stream from a start inside a
// group of pictures, two streams joined, a file cut short, parts shorter
// than a frame, a sequence with a gap.
TEST_F(MediaMatrix, TimingOfStreamsThatAreNotSimple) {
  std::string said;
  const std::string bars = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 ";
  // Every third frame kept: 25 frames a second in time, 8.3 in frames.
  ASSERT_TRUE(make(dir, "vfr.mkv", bars + "-vf select='not(mod(n\\,3))' -vsync vfr -c:v libx264", said)) << said;
  Result r = render("'" + dir + "/vfr.mkv' '" + dir + "/vfr.mp4' --fps 25");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find(" 100 frames"), std::string::npos) << r.out;

  // MPEG-TS and M2TS with key frames every 2 s: --start 1.3 shows frame 32
  // (1.28 s), not the key frame at 2 s.
  ASSERT_TRUE(make(dir, "gop.ts", bars + "-c:v libx264 -g 50 -pix_fmt yuv420p", said)) << said;
  ASSERT_TRUE(make(dir, "gop.m2ts", "-i '" + dir + "/gop.ts' -c copy -f mpegts -mpegts_m2ts_mode 1", said)) << said;
  const std::vector<headless::Image> all = ffmpegFrames(dir + "/gop.ts", dir + "/tsref", 320, 240, 60);
  ASSERT_EQ(all.size(), 60u);
  for (const char* name : {"gop.ts", "gop.m2ts"}) {
    SCOPED_TRACE(name);
    const std::string frames = dir + "/" + name + ".frames";
    std::system(("mkdir -p '" + frames + "'").c_str());
    r = render("'" + dir + "/" + name + "' '" + frames + "/o_%03d.png' --start 1.3 --duration 0.2");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(countPngs(frames), 5);
    headless::Image first;
    ASSERT_TRUE(headless::loadImage(frames + "/o_000.png", first));
    EXPECT_LT(cellDifference(first, all[32]), 8.0);
    EXPECT_GT(cellDifference(first, all[50]), 8.0) << "the key frame after the start";
  }

  // Two transport streams joined end to end: every frame of both.
  r = runTool("sh", "-c \"cat '" + dir + "/gop.ts' '" + dir + "/gop.ts' > '" + dir + "/joined.ts'\"");
  r = render("'" + dir + "/joined.ts' '" + dir + "/joined.mp4'");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find(" 200 frames"), std::string::npos) << r.out;

  // Cut at 60 %: the frames that came are kept beside OUTPUT, exit 1.
  ASSERT_TRUE(make(dir, "whole.mkv", bars + "-c:v libx264", said)) << said;
  r = runTool("sh", "-c \"head -c $(( $(stat -c %s '" + dir + "/whole.mkv') * 6 / 10 )) '" + dir +
                        "/whole.mkv' > '" + dir + "/cut.mkv'\"");
  r = render("'" + dir + "/cut.mkv' '" + dir + "/cut.mp4'");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("cut short"), std::string::npos) << r.out;
  EXPECT_FALSE(tooltest::exists(dir + "/cut.mp4"));
  EXPECT_TRUE(tooltest::exists(dir + "/cut.partial.mp4"));

  // An MP4 cut before its index is said to be unreadable; nothing is written.
  ASSERT_TRUE(make(dir, "whole.mp4", bars + "-c:v libx264", said)) << said;
  r = runTool("sh", "-c \"head -c $(( $(stat -c %s '" + dir + "/whole.mp4') * 6 / 10 )) '" + dir +
                        "/whole.mp4' > '" + dir + "/cut.mp4'\"");
  r = render("'" + dir + "/cut.mp4' '" + dir + "/cutmp4.mkv'");
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_FALSE(tooltest::exists(dir + "/cutmp4.mkv"));

  // Parts shorter than a frame are refused, not taken for the whole clip.
  for (const char* part : {"--duration 0.01", "--start 2 --to 2.01"}) {
    r = render("'" + dir + "/whole.mkv' '" + dir + "/short.mp4' " + part);
    EXPECT_EQ(r.code, 2) << part << ": " << r.out;
    EXPECT_NE(r.out.find("shorter than one frame"), std::string::npos) << r.out;
  }

  // A sequence with frame 11 of 30 missing.
  ASSERT_TRUE(make(dir, "s_%03d.png", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 30", said)) << said;
  std::remove((dir + "/s_011.png").c_str());
  r = render("'" + dir + "/s_%03d.png' '" + dir + "/gap.mp4'");
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("s_011.png is missing"), std::string::npos) << r.out;
}

// Sound: a late start kept when it is re-encoded (MP4's AAC, MXF's PCM),
// MXF padded to the picture's end, FLAC re-encoded where MP4 takes no copy.
TEST_F(MediaMatrix, SoundKeepsItsTimeAndLength) {
  std::string said;
  const std::string bars = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 ";
  ASSERT_TRUE(make(dir, "late.mov",
                   bars + "-f lavfi -i sine=frequency=1000:duration=1.5 -filter_complex '[1]adelay=1000|1000[a]' "
                          "-map 0 -map '[a]' -c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le",
                   said))
      << said;
  // MKV copies the sound as it is: its length too.
  for (const char* out : {"late.mp4", "late.mxf", "late.mkv"}) {
    SCOPED_TRACE(out);
    const Result r = render("'" + dir + "/late.mov' '" + dir + "/" + out + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    const mediatest::SoundInfo sound = mediatest::readSound(dir + "/" + out);
    ASSERT_TRUE(sound.present);
    EXPECT_NEAR(sound.onset, 1.0, 0.04);
    const bool copied = std::string(out) == "late.mkv";
    EXPECT_NEAR(sound.length, copied ? 2.5 : 3.0, 0.05) << "encoded sound runs to the picture's end";
  }
  // MXF keeps only the frames its sound covers: every frame, reported and held.
  const Result mxf = runTool("ffprobe", "-v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
                                        "-of csv=p=0 '" + dir + "/late.mxf'");
  EXPECT_EQ(std::atoi(mxf.out.c_str()), 75) << mxf.out;
  ASSERT_TRUE(make(dir, "flac.mkv",
                   bars + "-f lavfi -i sine=frequency=1000:duration=3 -c:v libx264 -pix_fmt yuv420p -c:a flac", said))
      << said;
  for (const char* out : {"flac.mp4", "flac.mov"}) {
    const Result r = render("'" + dir + "/flac.mkv' '" + dir + "/" + out + "'");
    EXPECT_EQ(r.code, 0) << out << ": " << r.out;
    const mediatest::SoundInfo sound = mediatest::readSound(dir + "/" + out);
    EXPECT_EQ(sound.codec, "aac") << out;
  }
}

// Stills of every kind as input, and a still made from inputs whose length is
// not known (a raw H.264 stream, a sequence, a WebP, which FFmpeg reads): the
// last frame when they end before the effect settles.
TEST_F(MediaMatrix, StillsOfEveryKind) {
  std::string said;
  for (const char* name : {"p.png", "p.jpg", "p.bmp", "p.tga"}) {
    ASSERT_TRUE(make(dir, name, "-f lavfi -i testsrc2=size=96x64 -frames:v 1", said)) << said;
  }
  // A progressive JPEG, as the web serves them (jpegtran, Debian's libjpeg-turbo-progs).
  const Result progressive =
      runTool("jpegtran", "-progressive -outfile '" + dir + "/progressive.jpg' '" + dir + "/p.jpg'");
  ASSERT_EQ(progressive.code, 0) << progressive.out;
  // A BMP stored top-down (a negative height, as some tools write it), red.
  {
    const int w = 64, h = 48;
    std::string bmp = "BM";
    auto put = [&bmp](std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(54 + w * h * 3, 4), put(0, 4), put(54, 4);
    put(40, 4), put(w, 4), put(static_cast<std::uint32_t>(-h), 4), put(1, 2), put(24, 2);
    put(0, 4), put(w * h * 3, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    for (int i = 0; i < w * h; ++i) bmp += std::string("\0\0\xFF", 3);
    std::ofstream(dir + "/topdown.bmp", std::ios::binary) << bmp;
  }
  for (const char* name : {"p.png", "p.jpg", "p.bmp", "p.tga", "progressive.jpg", "topdown.bmp"}) {
    const Result r = render("'" + dir + "/" + name + "' '" + dir + "/" + name + ".mp4' --duration 0.2");
    EXPECT_EQ(r.code, 0) << name << ": " << r.out;
  }
  ASSERT_TRUE(make(dir, "raw.h264", "-f lavfi -i testsrc2=size=96x64:rate=25:duration=1 -c:v libx264", said)) << said;
  ASSERT_TRUE(make(dir, "q_%03d.png", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 10", said)) << said;
  ASSERT_TRUE(make(dir, "p.webp", "-f lavfi -i testsrc2=size=96x64 -frames:v 1 -c:v libwebp", said)) << said;
  for (const std::string& in : {dir + "/raw.h264", dir + "/q_%03d.png", dir + "/p.webp"}) {
    const Result r = render("'" + in + "' '" + dir + "/still.png'");
    EXPECT_EQ(r.code, 0) << in << ": " << r.out;
    EXPECT_NE(r.out.find("the still is its last frame"), std::string::npos) << r.out;
    headless::Image still;
    EXPECT_TRUE(headless::loadImage(dir + "/still.png", still));
  }
}

}  // namespace
