// spyglass-render: parameter parsing of every kind, the command-line
// contract, renders of a still and of a video, determinism, failed renders
// leaving nothing behind, and a second plugin through the same host.
#include "headless/image_io.h"
#include "headless/plugin_library.h"
#include "param_assign.h"
#include "video_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Result {
  int code;
  std::string out;  // stdout and stderr together
};

Result run(const std::string& args) {
  const std::string command = std::string(SPYGLASS_RENDER_PATH) + " " + args + " 2>&1";
  Result r{-1, ""};
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string tempDir(const std::string& name) {
  const std::string dir = std::string(SPYGLASS_ARTIFACTS_DIR) + "/render-" + name;
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  return dir;
}

const std::string kPhoto = std::string(SPYGLASS_SAMPLES_DIR) + "/sample1.jpg";

class ParamAssign : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plugin.load(SPYGLASS_PLUGIN_PATH)) << plugin.error();
    ASSERT_TRUE(plugin.initialise());
    table = plugin.listParams();
    ASSERT_EQ(table.size(), 26u);
  }
  headless::PluginLibrary plugin;
  std::vector<headless::ParamListing> table;
};

TEST_F(ParamAssign, EveryKindOfParameter) {
  struct Good { const char* setting; std::uint32_t index; float value; const char* text; } good[] = {
      {"Camera Look=Thermal", 0, 1, nullptr},          {"camera look=hacker pixel", 0, 6, nullptr},
      {"Camera Look=3", 0, 3, nullptr},                {"Scanlines=0.8", 4, 0.8f, nullptr},
      {"Max Faces=12", 23, 12, nullptr},               {"ID Card=off", 12, 0, nullptr},
      {"Sparkle=ON", 18, 1, nullptr},                  {"Face Strip=true", 17, 1, nullptr},
      {"Info Lines=NAME|RANK|CLEARANCE", 16, 0, "NAME|RANK|CLEARANCE"},
      {"Camera Name=", 2, 0, ""},                      {"Status Text= A=B ", 3, 0, " A=B "},
  };
  for (const auto& g : good) {
    std::vector<render::Assignment> out;
    std::string error;
    ASSERT_TRUE(render::parseSetting(table, g.setting, out, error)) << g.setting << ": " << error;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].index, g.index) << g.setting;
    if (g.text) {
      EXPECT_TRUE(out[0].isText);
      EXPECT_EQ(out[0].text, g.text);
    } else {
      EXPECT_FLOAT_EQ(out[0].value, g.value) << g.setting;
    }
  }
  std::vector<render::Assignment> colour;
  std::string error;
  ASSERT_TRUE(render::parseSetting(table, "Box Color=0.2,0.9,1", colour, error)) << error;
  ASSERT_EQ(colour.size(), 3u);
  EXPECT_EQ(colour[1].index, 10u);
  EXPECT_FLOAT_EQ(colour[1].value, 0.9f);

  struct Bad { const char* setting; const char* says; } bad[] = {
      {"Camera Look=Thermall", "\"Night Vision\", \"Thermal\""},
      {"Camera Look=9", "the choices are"},
      {"Scanlines=2", "from 0 to 1"},
      {"Max Faces=ten", "from 1 to 16"},
      {"ID Card=maybe", "on or off"},
      {"Box Color=0.2,0.9", "R,G,B"},
      {"Box Color=1,2,3", "R,G,B"},
      {"Box Color_green=0.5", "unknown parameter"},
      {"Rescan=1", "--trigger"},
      {"Wobble=1", "\"Camera Look\""},
      {"Mix", "NAME=VALUE"},
  };
  for (const auto& b : bad) {
    std::vector<render::Assignment> out;
    std::string message;
    EXPECT_FALSE(render::parseSetting(table, b.setting, out, message)) << b.setting;
    EXPECT_NE(message.find(b.says), std::string::npos) << b.setting << ": " << message;
  }
  render::Trigger trigger;
  ASSERT_TRUE(render::parseTrigger(table, "Rescan@120", trigger, error)) << error;
  EXPECT_EQ(trigger.index, 19u);
  EXPECT_EQ(trigger.frame, 120);
  EXPECT_FALSE(render::parseTrigger(table, "Mix@3", trigger, error));
  EXPECT_NE(error.find("\"Rescan\""), std::string::npos);
  EXPECT_FALSE(render::parseTrigger(table, "Rescan@-1", trigger, error));
  EXPECT_FALSE(render::parseTrigger(table, "Rescan", trigger, error));
}

TEST(RenderCli, ArgumentErrorsStopBeforeRendering) {
  const std::string dir = tempDir("errors");
  const std::string out = dir + "/never.mp4";
  struct Case { std::string args; const char* says; } cases[] = {
      {"", "need INPUT and OUTPUT"},
      {kPhoto, "need INPUT and OUTPUT"},
      {kPhoto + " " + out + " --wobble", "unknown option --wobble"},
      {kPhoto + " " + out + " --size 1280", "WIDTHxHEIGHT"},
      {kPhoto + " " + out + " --fps 0", "--fps"},
      {kPhoto + " " + out + " --motion spin", "none, pan, zoom"},
      {kPhoto + " " + out + " --set \"Camera Look=Thermall\"", "the choices are"},
      {kPhoto + " " + out + " --set \"Nope=1\"", "unknown parameter"},
      {kPhoto + " " + out + " --trigger \"Mix@1\"", "not an event"},
      {dir + "/missing.png " + out, "cannot read"},
      {kPhoto + " " + out + " --plugin " + dir + "/none.so", "none.so"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
  EXPECT_FALSE(exists(out));
  EXPECT_FALSE(exists(out + ".partial"));
}

TEST(RenderCli, ListPrintsTheParameterTable) {
  const Result r = run("--list");
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* name : {"Camera Look", "Box Color_blue", "Info Lines", "When No Face", "Mix"}) {
    EXPECT_NE(r.out.find(name), std::string::npos) << name;
  }
  EXPECT_NE(r.out.find("26 parameters"), std::string::npos);
  EXPECT_NE(r.out.find("Demo Target"), std::string::npos);
}

TEST(RenderCli, StillWithMotionBecomesAClipOfTheRightLength) {
  const std::string dir = tempDir("still");
  const Result r = run(kPhoto + " " + dir + "/clip.mp4 --size 320x180 --fps 10 --duration 1.5 --motion zoom" +
                    " --set \"Camera Look=Blue Ops\" --trigger Rescan@5 --bpm 128 --contact-sheet " + dir + "/sheet.png");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("15 frames 320x180 at 10 fps"), std::string::npos) << r.out;
  media::VideoReader reader;
  ASSERT_TRUE(reader.open(dir + "/clip.mp4")) << reader.error();
  EXPECT_EQ(reader.width(), 320);
  EXPECT_EQ(reader.height(), 180);
  headless::Image frame;
  int frames = 0;
  while (reader.read(frame)) ++frames;
  EXPECT_EQ(frames, 15);
  EXPECT_FALSE(exists(dir + "/clip.mp4.partial"));
  headless::Image sheet;
  ASSERT_TRUE(headless::loadImage(dir + "/sheet.png", sheet));
  EXPECT_EQ(sheet.width, 4 * (320 + 4) + 4);
}

TEST(RenderCli, TheSameCommandRendersTheSamePixels) {
  const std::string a = tempDir("same-a"), b = tempDir("same-b");
  // The Classic Frame shows the wall clock; "Minimal" leaves it out, everything else follows the frame clock.
  const std::string options = " --size 256x144 --fps 12 --duration 1 --motion pan --set \"HUD Layout=Minimal\"";
  ASSERT_EQ(run(kPhoto + " " + a + "/f_%03d.png" + options).code, 0);
  ASSERT_EQ(run(kPhoto + " " + b + "/f_%03d.png" + options).code, 0);
  int compared = 0;
  for (int i = 0; i < 12; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f_%03d.png", i);
    headless::Image x, y;
    ASSERT_TRUE(headless::loadImage(a + name, x)) << name;
    ASSERT_TRUE(headless::loadImage(b + name, y)) << name;
    EXPECT_EQ(x.rgba, y.rgba) << name;
    ++compared;
  }
  EXPECT_EQ(compared, 12);
  EXPECT_FALSE(exists(a + "/f_012.png"));
}

TEST(RenderCli, AFailedRenderLeavesNoHalfFile) {
  const std::string dir = tempDir("failed");
  // A sequence whose third picture is broken: the render stops there.
  headless::Image grey = headless::solidImage(64, 48, 90, 90, 90);
  ASSERT_TRUE(headless::savePng(dir + "/in_000.png", grey));
  ASSERT_TRUE(headless::savePng(dir + "/in_001.png", grey));
  std::ofstream(dir + "/in_002.png") << "not a picture";
  ASSERT_TRUE(headless::savePng(dir + "/in_003.png", grey));
  Result r = run(dir + "/in_%03d.png " + dir + "/out.mp4");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("in_002.png"), std::string::npos) << r.out;
  EXPECT_FALSE(exists(dir + "/out.mp4"));
  EXPECT_FALSE(exists(dir + "/out.mp4.partial"));
  r = run(dir + "/in_%03d.png " + dir + "/o_%03d.png");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_FALSE(exists(dir + "/o_000.png"));
}

TEST(RenderCli, AVideoThroughASecondPlugin) {
  const std::string dir = tempDir("video");
  // A small video made here: moving colour bars.
  media::VideoWriter writer;
  ASSERT_TRUE(writer.open(dir + "/in.mp4", dir + "/in.mp4", 96, 64, 8)) << writer.error();
  for (int f = 0; f < 8; ++f) {
    headless::Image frame = headless::testPattern(96, 64);
    std::rotate(frame.rgba.begin(), frame.rgba.begin() + f * 4 * 8, frame.rgba.end());
    ASSERT_TRUE(writer.write(frame));
  }
  ASSERT_TRUE(writer.close());
  const Result r = run(dir + "/in.mp4 " + dir + "/out_%02d.png --plugin " + SPYGLASS_PASSTHROUGH_PATH);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("8 frames 96x64 at 8 fps"), std::string::npos) << r.out;
  // The pass-through plugin gives back exactly what the host decoded.
  media::VideoReader reader;
  ASSERT_TRUE(reader.open(dir + "/in.mp4"));
  headless::Image decoded;
  for (int f = 0; f < 8; ++f) {
    ASSERT_TRUE(reader.read(decoded));
    char name[32];
    std::snprintf(name, sizeof name, "/out_%02d.png", f);
    headless::Image rendered;
    ASSERT_TRUE(headless::loadImage(dir + name, rendered)) << name;
    EXPECT_EQ(rendered.rgba, decoded.rgba) << name;
  }
}

}  // namespace
