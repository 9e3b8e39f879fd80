// spyglass-render: parameter parsing of every kind, the command-line
// contract, refusals about files, replacing outputs, renders of a still and of
// a video, determinism, failed renders leaving nothing behind, and a second
// plugin through the same host.
#include "headless/image_io.h"
#include "headless/plugin_library.h"
#include "base/fixed_number.h"
#include "effect/track_export.h"
#include "param_assign.h"
#include "contact_sheet.h"
#include "progress.h"
#include "render_output.h"
#include "render_options.h"
#include "track_export_file.h"
#include "trigger_schedule.h"
#include "tool_runner.h"
#include "video_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tooltest::exists;
using tooltest::Result;
using tooltest::runTool;
using tooltest::tempDir;

Result run(const std::string& args) { return runTool(SPYGLASS_RENDER_PATH, args); }

const std::string kPhoto = std::string(SPYGLASS_SAMPLES_DIR) + "/sample1.jpg";

class ParamAssign : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plugin.load(SPYGLASS_PLUGIN_PATH)) << plugin.error();
    ASSERT_TRUE(plugin.initialise());
    table = plugin.listParams();
    ASSERT_EQ(table.size(), 27u);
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

// The command-line contract, parsed in process: what runs, what prints help,
// what is refused and with which words.
TEST(RenderOptions, ArgumentContract) {
  struct Case {
    std::vector<std::string> args;
    bool runs;
    int exitCode;
    const char* says;  // in stdout or stderr
  } cases[] = {
      {{"in.png", "out.mp4"}, true, 0, ""},
      {{"in.png", "out.mp4", "--size=640x360", "--fps=25", "-y", "-q"}, true, 0, ""},
      {{"--list"}, true, 0, ""},
      {{"--help"}, false, 0, "--overwrite"},
      {{"--version"}, false, 0, "spyglass-render 1."},
      {{}, false, 2, "need INPUT and OUTPUT"},
      {{"in.png"}, false, 2, "need INPUT and OUTPUT"},
      {{"--list", "in.png"}, false, 2, "--list takes no INPUT"},
      {{"in.png", "out.mp4", "--wobble"}, false, 2, "unknown option --wobble\n"},
      {{"in.png", "--sise", "320x180", "out.mp4"}, false, 2, "unknown option --sise; did you mean --size?\n"},
      {{"in.png", "out.mp4", "--colck=2026"}, false, 2, "unknown option --colck; did you mean --clock?"},
      {{"in.png", "out.mp4", "-qy"}, true, 0, ""},
      {{"in.png", "out.mp4", "--crf", "99"}, false, 2, "--crf 99: must be 0 to 51\n"},
      {{"in.png", "out.mp4", "--bpm=0"}, false, 2, "--bpm 0: must be 1 to 999\n"},
      {{"in.png", "out.mp4", "--size", "1280"}, false, 2, "WIDTHxHEIGHT"},
      {{"in.png", "out.mp4", "--size", "9000x100"}, false, 2, "8192x8192"},
      {{"in.png", "out.mp4", "--fps", "0"}, false, 2, "--fps"},
      {{"in.png", "out.mp4", "--motion", "spin"}, false, 2, "--motion"},
      {{"in.png", "out.mp4", "--duration", "-1"}, false, 2, "--duration"},
      {{"in.png", "out.mp4", "--bpm"}, false, 2, "--bpm"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"spyglass-render"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    render::RenderOptions o;
    int code = -1;
    const bool runs = render::parseRenderOptions(static_cast<int>(argv.size()), argv.data(), o, out, err, code);
    const std::string said = out.str() + err.str();
    SCOPED_TRACE(said);
    EXPECT_EQ(runs, c.runs) << c.args.size();
    if (!c.runs) {
      EXPECT_EQ(code, c.exitCode);
    }
    EXPECT_NE(said.find(c.says), std::string::npos) << c.says;
  }
  render::RenderOptions o;
  const char* argv[] = {"spyglass-render", "a.png", "b.mp4", "--size=640x360", "--set", "Mix=0.5", "--set=Glow=0",
                        "--motion=zoom", "-y"};
  std::ostringstream out, err;
  int code = -1;
  ASSERT_TRUE(render::parseRenderOptions(9, argv, o, out, err, code)) << err.str();
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 360);
  EXPECT_EQ(o.sets, (std::vector<std::string>{"Mix=0.5", "Glow=0"}));
  EXPECT_EQ(o.motion, render::Motion::Zoom);
  EXPECT_TRUE(o.overwrite);
}

TEST(RenderProgress, KnownAndUnknownLengths) {
  EXPECT_EQ(render::Progress(100, true, false).text(25, 5.0),
            "[#######-----------------------] 25/100 frames  5.0 fps  0:15 left");
  EXPECT_EQ(render::Progress(100, false, false).text(25, 5.0), "25/100 frames (25%)  5.0 fps  0:15 left");
  // Unknown length: no bar, the elapsed time.
  EXPECT_EQ(render::Progress(0, true, false).text(35, 70.0), "35 frames  0.5 fps  1:10 elapsed");
}

// Of a render of unknown length the sheet keeps a bounded, evenly spaced few.
TEST(RenderContactSheet, UnknownLengthKeepsFewFramesEvenlySpaced) {
  render::ContactSheet sheet(2, 1, 8, 0);
  for (long f = 0; f < 1000; ++f) {
    const auto v = static_cast<std::uint8_t>(f * 255 / 999);
    sheet.offer(f, headless::solidImage(16, 9, v, v, v));
  }
  const headless::Image built = sheet.build();
  // Two cells: the first frame (black) and one in the last quarter (light).
  EXPECT_EQ(built.pixel(4 + 4, 4 + 2)[0], 0);
  EXPECT_GT(built.pixel(4 + 8 + 4 + 4, 4 + 2)[0], 190);
}

TEST(RenderTriggers, PressOnTheFrameReleaseOnTheNext) {
  render::TriggerSchedule schedule({{3, 2}, {3, 3}, {5, 2}, {9, 0}}, 8);  // 9 is no parameter: ignored
  std::vector<std::vector<std::pair<std::uint32_t, float>>> seen;
  std::vector<std::pair<std::uint32_t, float>> changes;
  for (long f = 0; f < 6; ++f) {
    schedule.changesAt(f, changes);
    seen.push_back(changes);
  }
  using C = std::vector<std::pair<std::uint32_t, float>>;
  EXPECT_EQ(seen[0], C{});
  EXPECT_EQ(seen[2], (C{{3, 1.0f}, {5, 1.0f}}));
  EXPECT_EQ(seen[3], (C{{5, 0.0f}}));  // 3 is held by its second trigger
  EXPECT_EQ(seen[4], (C{{3, 0.0f}}));
  EXPECT_EQ(seen[5], C{});
}

TEST(RenderCli, ErrorsAboutTheFilesStopBeforeRendering) {
  const std::string dir = tempDir("errors");
  const std::string out = dir + "/never.mp4";
  std::system(("mkdir -p '" + dir + "/folder.png'").c_str());
  std::ofstream(dir + "/text.png") << "not a picture";
  struct Case { std::string args; const char* says; } cases[] = {
      {kPhoto + " " + out + " --set \"Camera Look=Thermall\"", "the choices are"},
      {kPhoto + " " + out + " --set \"Nope=1\"", "unknown parameter"},
      {kPhoto + " " + out + " --trigger \"Mix@1\"", "not an event"},
      {dir + "/missing.png " + out, "cannot read"},
      {dir + "/folder.png " + out, "is a folder"},
      {dir + "/text.png " + out, "is not a picture"},
      {dir + "/none_%03d.png " + out, "no picture of the sequence"},
      {kPhoto + " " + out + " --plugin " + dir + "/none.so", "none.so"},
      {kPhoto + " " + kPhoto, "OUTPUT is the INPUT"},
      {kPhoto + " " + dir + "/none/out.mp4", "does not exist"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
  EXPECT_FALSE(exists(out));
  EXPECT_EQ(std::system(("test -z \"$(ls -A '" + dir + "' | grep -v -e folder.png -e text.png)\"").c_str()), 0)
      << "something was left in " << dir;
}

// An existing output is kept unless -y is given; names are names, never
// formats; a new PNG sequence replaces the whole old one.
TEST(RenderCli, OutputsAreReplacedOnlyWhenAsked) {
  const std::string dir = tempDir("replace");
  const std::string small = " --size 64x36 --fps 10 --duration 0.5 --plugin " + std::string(SPYGLASS_PASSTHROUGH_PATH);
  std::ofstream(dir + "/keep.mp4") << "precious";
  Result r = run(kPhoto + " " + dir + "/keep.mp4" + small);
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("-y (--overwrite)"), std::string::npos) << r.out;
  std::ifstream kept(dir + "/keep.mp4");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "precious");
  r = run(kPhoto + " " + dir + "/keep.mp4 -y" + small);
  ASSERT_EQ(r.code, 0) << r.out;
  media::VideoReader reader;
  EXPECT_TRUE(reader.open(dir + "/keep.mp4")) << reader.error();

  // A percent sign that makes no frame number: one still, named as given.
  r = run(kPhoto + " '" + dir + "/out_%s.png'" + small);
  ASSERT_EQ(r.code, 0) << r.out;
  headless::Image still;
  EXPECT_TRUE(headless::loadImage(dir + "/out_%s.png", still));
  EXPECT_EQ(still.width, 64);
  r = run(kPhoto + " '" + dir + "/100%.mp4'" + small);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(media::VideoReader().open(dir + "/100%.mp4"));

  // Ten frames, then five over them: the old tail goes.
  ASSERT_EQ(run(kPhoto + " " + dir + "/f_%02d.png --size 64x36 --fps 10 --duration 1").code, 0);
  EXPECT_TRUE(exists(dir + "/f_09.png"));
  r = run(kPhoto + " " + dir + "/f_%02d.png -y" + small);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(exists(dir + "/f_04.png"));
  EXPECT_FALSE(exists(dir + "/f_05.png"));
  EXPECT_FALSE(exists(dir + "/f_09.png"));
  EXPECT_TRUE(tooltest::noHiddenFiles(dir)) << "temporary files left";
}

// A signal stops the render after its frame: what was rendered is kept,
// playable, beside OUTPUT (NAME.partial.EXT, a sequence's frames in
// STEM.partial/), with the tracks of every frame kept; an OUTPUT that existed
// is left as it was, -y or not; no temporary file is left.
TEST(RenderCli, ASignalKeepsWhatWasRenderedBesideTheOutput) {
  for (int signal : {SIGINT, SIGHUP}) {
    const std::string dir = tempDir("signal-" + std::to_string(signal));
    const bool video = signal == SIGINT;
    const std::string out = dir + (video ? "/long.mp4" : "/f_%04d.png");
    const std::string tracks = dir + "/long.json";
    // The complete render the user had: small, so that the wait below sees only new frames.
    const std::string old = video ? dir + "/long.mp4" : dir + "/f_0000.png";
    const headless::Image marker = headless::solidImage(2, 2, 200, 10, 10);
    if (video) {
      std::ofstream(old) << "precious";
    } else {
      ASSERT_TRUE(headless::savePng(old, marker));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::freopen("/dev/null", "w", stderr);
      execl(SPYGLASS_RENDER_PATH, SPYGLASS_RENDER_PATH, kPhoto.c_str(), out.c_str(), "-y", "--size", "64x36", "--fps",
            "10", "--duration", "3600", "--plugin", SPYGLASS_PASSTHROUGH_PATH, "--export-tracks", tracks.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait until frames are being written, then stop it.
    const std::string probe = "test -n \"$(find '" + dir + "' -mindepth 1 -size +1k | head -1)\"";
    for (int i = 0; i < 300 && std::system(probe.c_str()) != 0; ++i) usleep(20000);
    usleep(300000);
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    if (video) {
      std::ifstream kept(old);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "precious");
      media::VideoReader reader;
      ASSERT_TRUE(reader.open(dir + "/long.partial.mp4")) << reader.error();
      headless::Image frame;
      int frames = 0;
      while (reader.read(frame)) ++frames;
      EXPECT_GT(frames, 0);
      const std::string check = "python3 -c \"import json, sys; d = json.load(open('" + dir +
                                "/long.partial.json')); sys.exit(len(d['frames']) != " + std::to_string(frames) + ")\"";
      EXPECT_EQ(std::system(check.c_str()), 0) << "the tracks of the " << frames << " frames kept";
    } else {
      headless::Image kept, first;
      ASSERT_TRUE(headless::loadImage(old, kept));
      EXPECT_EQ(kept.rgba, marker.rgba) << "the old frame was replaced";
      EXPECT_TRUE(headless::loadImage(dir + "/f.partial/f_0000.png", first));
      EXPECT_EQ(first.width, 64);
    }
    EXPECT_TRUE(tooltest::noHiddenFiles(dir)) << "temporary files left";
  }
  EXPECT_EQ(render::partialPath("clip.mov"), "clip.partial.mov");
  EXPECT_EQ(render::partialPath("out/%05d.png"), "out/frames.partial");
}

TEST(RenderCli, ListPrintsTheParameterTable) {
  const Result r = run("--list");
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* name : {"Camera Look", "Box Color_blue", "Info Lines", "When No Face", "Mix"}) {
    EXPECT_NE(r.out.find(name), std::string::npos) << name;
  }
  EXPECT_NE(r.out.find("27 parameters"), std::string::npos);
  EXPECT_NE(r.out.find("Demo Target"), std::string::npos);
  // Each row's range: an option's is its choices', a text has none.
  const auto rowOf = [&](const std::string& name) {
    const size_t at = r.out.find(name);
    return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
  };
  EXPECT_NE(rowOf("Camera Look").find("[0, 7]"), std::string::npos) << rowOf("Camera Look");
  EXPECT_NE(rowOf("Detection Size").find("[0, 3]"), std::string::npos) << rowOf("Detection Size");
  EXPECT_NE(rowOf("Max Faces").find("[1, 16]"), std::string::npos) << rowOf("Max Faces");
  EXPECT_EQ(rowOf("Camera Name").find('['), std::string::npos) << rowOf("Camera Name");
  // The install texts' table of the parameters names every one of them.
  std::ifstream file(std::string(SPYGLASS_TEST_DATA) + "/../../packaging/parameters.txt");
  const std::string table((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(table.empty());
  headless::PluginLibrary plugin;
  ASSERT_TRUE(plugin.load(SPYGLASS_PLUGIN_PATH)) << plugin.error();
  ASSERT_TRUE(plugin.initialise());
  for (const headless::ParamListing& p : plugin.listParams()) {
    if (p.type == 3 || p.type == 4) continue;  // a colour's green and blue
    EXPECT_NE(table.find(p.name), std::string::npos) << p.name << " is missing from packaging/parameters.txt";
  }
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
  EXPECT_TRUE(tooltest::noHiddenFiles(dir)) << "temporary files left";
  headless::Image sheet;
  ASSERT_TRUE(headless::loadImage(dir + "/sheet.png", sheet));
  EXPECT_EQ(sheet.width, 4 * (320 + 4) + 4);
}

// What the render does other than asked is said, and the render goes on: an
// odd --size made even, a trigger on a frame it never reaches, a still of a
// clip too short for the effect to settle. --quiet keeps them back.
TEST(RenderCli, RendersThatDifferFromTheAskingSaySo) {
  const std::string dir = tempDir("warnings");
  ASSERT_EQ(run(kPhoto + " " + dir + "/short.mp4 --size 160x90 --fps 10 --duration 1 --motion none").code, 0);
  struct Case { std::string args, said; } cases[] = {
      {kPhoto + " " + dir + "/odd.mp4 --size 161x91 --fps 10 --duration 0.5", "--size 161x91 is made even: 160x90"},
      {kPhoto + " " + dir + "/late.mp4 --size 160x90 --fps 10 --duration 0.5 --trigger Rescan@30",
       "--trigger Rescan@30 is past the render's end (5 frames, the last is 4)"},
      {dir + "/short.mp4 " + dir + "/still.png", "the clip is 1.00 s long, shorter than the"},
  };
  for (const Case& c : cases) {
    Result r = run(c.args + " -y");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("warning: " + c.said), std::string::npos) << r.out;
    r = run(c.args + " -y -q");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
  }
}

// A still shows the effect settled: boxes on the faces and their cards
// revealed (the face crops in their own colours over the night-vision
// green); with --start 0 it is the first frame, still searching.
TEST(RenderCli, AStillShowsTheEffectSettled) {
  const std::string dir = tempDir("settled");
  ASSERT_EQ(run(kPhoto + " " + dir + "/settled.png --size 640x360").code, 0);
  ASSERT_EQ(run(kPhoto + " " + dir + "/first.png --size 640x360 --start 0").code, 0);
  struct Counts { int red = 0, warm = 0; };
  auto count = [](const std::string& path) {
    headless::Image image;
    EXPECT_TRUE(headless::loadImage(path, image)) << path;
    Counts c;
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
      const int r = image.rgba[i], g = image.rgba[i + 1], b = image.rgba[i + 2];
      c.red += r > 180 && g < 70 && b < 70;              // "Box Color" lines and labels
      c.warm += r > 90 && g > 50 && r > g + 30 && b > 30;  // skin: only the revealed crops are not green
    }
    return c;
  };
  const Counts settled = count(dir + "/settled.png"), first = count(dir + "/first.png");
  EXPECT_GT(settled.red, 250) << "no boxes";
  EXPECT_GT(settled.warm, 1500) << "no revealed cards";
  EXPECT_LT(first.red, 50);
  EXPECT_LT(first.warm, 50);
}

// --export-tracks: what the plugin drew, frame by frame, in output pixels
// (origin top-left). On a clip made of a photo, the last frame's boxes lie on
// the faces the detector finds in the photo, each card shows its face's id
// with the photo area inside it, and the HUD's texts are listed; the CSV
// holds the same boxes; another plugin gives the frames without tracks.
TEST(RenderCli, ExportedTracksLieOnTheFaces) {
  const std::string dir = tempDir("tracks");
  const std::string pass = std::string(" --plugin ") + SPYGLASS_PASSTHROUGH_PATH;
  ASSERT_EQ(run(kPhoto + " " + dir + "/clip.mp4 --size 960x640 --fps 10 --duration 3 --motion none" + pass).code, 0);
  Result r = run(dir + "/clip.mp4 " + dir + "/out.mp4 --export-tracks " + dir + "/tracks.json");
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_EQ(run(dir + "/clip.mp4 " + dir + "/out2.mp4 --export-tracks " + dir + "/tracks.csv").code, 0);
  ASSERT_EQ(runTool(SPYGLASS_DETECT_PATH, "--json " + kPhoto + " > " + dir + "/faces.json").code, 0);
  const std::string check =
      "cd '" + dir + "' && python3 -c \"\n"
      "import csv, json\n"
      "d = json.load(open('tracks.json'))\n"
      "assert d['width'] == 960 and d['height'] == 640 and d['fps'] == '10' and len(d['frames']) == 30, d['fps']\n"
      "last = d['frames'][-1]\n"
      "assert last['index'] == 29 and abs(last['time'] - 2.9) < 1e-6\n"
      "faces = [f['box'] for f in json.load(open('faces.json'))['pictures'][0]['faces'] if not f['weak']]\n"
      "assert len(faces) == 3 and len(last['tracks']) == 3, last['tracks']\n"
      "for x, y, w, h in faces:\n"
      "    x, y, w, h = x / 2, y / 2, w / 2, h / 2\n"
      "    hit = [t for t in last['tracks'] if abs(t['box'][0] + t['box'][2] / 2 - x - w / 2) < 0.15 * w\n"
      "           and abs(t['box'][1] + t['box'][3] / 2 - y - h / 2) < 0.15 * h and 0.8 < t['box'][2] / w < 1.4]\n"
      "    assert len(hit) == 1 and hit[0]['opacity'] == 1, (x, y, w, h, last['tracks'])\n"
      "ids = sorted(t['id'] for t in last['tracks'])\n"
      "assert sorted(c['id'] for c in last['cards']) == ids\n"
      "for c in last['cards']:\n"
      "    (cx, cy, cw, ch), (px, py, pw, ph) = c['rect'], c['portrait']\n"
      "    assert cx <= px and cy <= py and px + pw <= cx + cw and py + ph <= cy + ch, c\n"
      "assert any(t['text'] == 'CAMERA 127' for t in last['texts'])\n"
      "rows = [r for r in csv.DictReader(open('tracks.csv')) if r['frame'] == '29']\n"
      "assert sorted(int(r['id']) for r in rows) == ids\n"
      "\"";
  EXPECT_EQ(std::system(check.c_str()), 0) << check;
  // Another plugin draws no faces: the frames are there, without tracks.
  ASSERT_EQ(run(dir + "/clip.mp4 " + dir + "/plain.mp4 --export-tracks " + dir + "/none.json" + pass).code, 0);
  const std::string none = "cd '" + dir + "' && python3 -c \"import json; d = json.load(open('none.json')); "
                           "assert len(d['frames']) == 30 and all(f['tracks'] == [] for f in d['frames'])\"";
  EXPECT_EQ(std::system(none.c_str()), 0);
  r = run(kPhoto + " " + dir + "/x.mp4 --export-tracks " + dir + "/tracks.txt");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find(".json"), std::string::npos) << r.out;
}

// A comma-decimal locale for LC_NUMERIC, made from Debian's locale sources
// into the build's folder; false when the machine has none to make it from.
bool setCommaLocale() {
  const std::string dir = tempDir("locale");
  if (std::system(("localedef -c -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1").c_str()) == -1) return false;
  setenv("LOCPATH", dir.c_str(), 1);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return false;
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 12.5);
  return std::string(text) == "12,5";
}

// The export's numbers have '.' decimals whatever the process's locale (a
// host may set a comma-decimal one), on the plugin's side and the tool's;
// the file holds every frame as soon as it is added, and takes its name at
// finish.
TEST(TrackExport, WritesFramesAsTheyComeWithPointDecimalsInAnyLocale) {
  struct Case { double value; int decimals; const char* text; } cases[] = {
      {12.5, 1, "12.5"},      {-0.25, 1, "-0.2"},   {194.25, 1, "194.2"},
      {0.04, 1, "0.0"},       {-0.04, 1, "0.0"},    {1279.96, 1, "1280.0"},
      {0.9126, 3, "0.913"},   {2.9, 6, "2.900000"}, {7, 0, "7"},
      {1e300, 1, "900000000000000000.0"}, {-1e300, 0, "-9000000000000000000"}};
  const bool comma = setCommaLocale();
  for (const Case& c : cases) {
    char text[base::kFixedTextBytes];
    base::formatFixed(c.value, c.decimals, text);
    EXPECT_STREQ(text, c.text) << c.value;
  }

  // A face as the plugin drew it, with its card and one text.
  spyglass::HudInput in;
  in.width = 1280;
  in.height = 720;
  spyglass::HudOutput out;
  spyglass::HudFaceShown face;
  face.id = 3;
  face.confidence = 0.9125f;
  face.opacity = 1;
  face.box = {100.25f, 300.5f, 220.75f, 420.5f};
  face.card = true;
  face.cardRect = {240, 200, 400.5f, 460};
  out.faces.push_back(face);
  std::string line;
  spyglass::trackExportLine(in, out, 12, line);
  EXPECT_NE(line.find("\"box\": [100.2, 299.5, 120.5, 120.0], \"confidence\": 0.913, \"opacity\": 1.000"),
            std::string::npos) << line;

  const std::string dir = tempDir("export-stream");
  for (const char* name : {"t.json", "t.csv"}) {
    const std::string path = dir + "/" + name;
    render::TrackExport exporter;
    std::string error;
    ASSERT_TRUE(exporter.open(path, 1280, 720, {30000, 1001}, error)) << error;
    for (long i = 0; i < 3; ++i) {
      render::TrackExport::onPluginLog(line.c_str());
      exporter.addFrame(i, static_cast<double>(i) * 1001 / 30000);
    }
    // Before the end: every frame is in the temporary file, nothing at the path.
    std::ifstream partial(exporter.temporaryPath());
    const std::string sofar((std::istreambuf_iterator<char>(partial)), std::istreambuf_iterator<char>());
    EXPECT_NE(sofar.find(std::string(name) == "t.csv" ? "2,0.066733,3," : "\"index\": 2, \"time\": 0.066733"),
              std::string::npos) << sofar;
    EXPECT_FALSE(exists(path));
    ASSERT_TRUE(exporter.finish(path, error)) << error;
  }
  EXPECT_TRUE(tooltest::noHiddenFiles(dir)) << "temporary files left";
  const std::string check =
      "cd '" + dir + "' && python3 -c \"\n"
      "import csv, json\n"
      "d = json.load(open('t.json'))\n"
      "assert d['fps'] == '30000/1001' and [f['index'] for f in d['frames']] == [0, 1, 2]\n"
      "t = d['frames'][2]['tracks'][0]\n"
      "assert t['box'] == [100.2, 299.5, 120.5, 120.0] and t['confidence'] == 0.913, t\n"
      "rows = list(csv.DictReader(open('t.csv')))\n"
      "assert len(rows) == 3 and rows[2]['x'] == '100.2' and rows[2]['time'] == '0.066733', rows\n"
      "\"";
  EXPECT_EQ(std::system(check.c_str()), 0) << check;
  std::setlocale(LC_NUMERIC, "C");
  if (!comma) GTEST_SKIP() << "no comma-decimal locale to be made (Debian's locales package): checked in the C locale";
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

// With --clock the HUD's clock runs with the render: every layout, the same bytes.
TEST(RenderCli, AFixedClockRendersTheSameBytes) {
  const std::string dir = tempDir("clock");
  auto bytes = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  // 960x540: the smallest output whose date line (12 units) is drawn, 6 pixels tall.
  for (const char* layout : {"Classic Frame", "Big Clock"}) {
    SCOPED_TRACE(layout);
    const std::string options = std::string(" -y --size 960x540 --fps 10 --duration 1.2 --set \"HUD Layout=") + layout +
                                "\" --clock \"2026-01-01 23:59:59\"";
    ASSERT_EQ(run(kPhoto + " " + dir + "/a.mp4" + options).code, 0);
    ASSERT_EQ(run(kPhoto + " " + dir + "/b.mp4" + options).code, 0);
    EXPECT_EQ(bytes(dir + "/a.mp4"), bytes(dir + "/b.mp4"));
    const std::string other = std::string(" -y --size 960x540 --fps 10 --duration 1.2 --set \"HUD Layout=") + layout +
                              "\" --clock \"2027-06-01 08:00:00\"";
    ASSERT_EQ(run(kPhoto + " " + dir + "/c.mp4" + other).code, 0);
    EXPECT_NE(bytes(dir + "/a.mp4"), bytes(dir + "/c.mp4")) << "the clock shows";
  }
  double seconds = 0;
  std::string error;
  ASSERT_TRUE(render::parseClock("2026-01-01 12:00:00", seconds, error));
  EXPECT_EQ(seconds, 1767268800.0);
  ASSERT_TRUE(render::parseClock("2024-02-29T23:59:59", seconds, error));
  EXPECT_EQ(seconds, 1709251199.0);
  EXPECT_FALSE(render::parseClock("2026-13-01 12:00:00", seconds, error));
  EXPECT_FALSE(render::parseClock("tomorrow", seconds, error));
  const Result r = run(kPhoto + " " + dir + "/d.mp4 --clock source");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("no creation time"), std::string::npos) << r.out;
}

// Below 10 frames a second the plugin is drawn in 0.1 s steps, so that its
// clock keeps to the output's: frame k at 5 fps is frame 2k + 1 at 10 fps.
TEST(RenderCli, ALowRateKeepsThePluginsClock) {
  const std::string dir = tempDir("low-rate");
  const std::string options = " --size 160x90 --motion none --duration 1 --clock \"2026-01-01 12:00:00\"";
  ASSERT_EQ(run(kPhoto + " " + dir + "/five_%02d.png --fps 5" + options).code, 0);
  ASSERT_EQ(run(kPhoto + " " + dir + "/ten_%02d.png --fps 10" + options).code, 0);
  for (int k : {0, 2, 4}) {
    char five[32], ten[32];
    std::snprintf(five, sizeof five, "/five_%02d.png", k);
    std::snprintf(ten, sizeof ten, "/ten_%02d.png", 2 * k + 1);
    headless::Image a, b;
    ASSERT_TRUE(headless::loadImage(dir + five, a));
    ASSERT_TRUE(headless::loadImage(dir + ten, b));
    EXPECT_EQ(a.rgba, b.rgba) << five << " and " << ten;
  }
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
  EXPECT_TRUE(tooltest::noHiddenFiles(dir)) << "temporary files left";
  r = run(dir + "/in_%03d.png " + dir + "/o_%03d.png");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_FALSE(exists(dir + "/o_000.png"));
  // An empty file is said to be one, not taken for a broken video.
  std::ofstream(dir + "/empty.mp4").close();
  r = run(dir + "/empty.mp4 " + dir + "/e.mp4");
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("empty.mp4 is empty"), std::string::npos) << r.out;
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
