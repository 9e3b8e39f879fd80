// The files of spyglass-render, spyglass-probe and spyglass-detect are whole
// or not written, and nothing the user had is lost: a full disk (a small
// tmpfs in a mount namespace of the test's own), two renders to one OUTPUT at
// once, signals that keep coming while the file is finished, and the side
// files (--export-tracks, --contact-sheet) checked before anything renders.
#include "headless/image_io.h"
#include "tool_runner.h"
#include "video_io.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace {

using tooltest::Result;
using tooltest::runTool;
using tooltest::tempDir;

const std::string kPhoto = std::string(SPYGLASS_SAMPLES_DIR) + "/sample1.jpg";
const std::string kPass = std::string(" --plugin ") + SPYGLASS_PASSTHROUGH_PATH;

std::string readAll(const std::string& path) {
  std::ifstream f(path);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The frames of a video read to its end; -1 when it cannot be opened or read.
int wholeFrames(const std::string& path) {
  media::VideoReader reader;
  if (!reader.open(path)) return -1;
  headless::Image frame;
  int frames = 0;
  while (reader.read(frame)) ++frames;
  return reader.failed() ? -1 : frames;
}

// Each tool writes onto a 64 KiB tmpfs that already holds the user's old
// file: it fails with the system's reason, the old file stays, no temporary
// file is left. The tmpfs is mounted in a namespace of the test's own.
TEST(RenderFiles, AFullDiskFailsWithItsReasonAndLosesNothing) {
  if (std::system("unshare -rm true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace to be had (unshare -rm)";
  const std::string dir = tempDir("files-full");
  const std::string render = std::string(SPYGLASS_RENDER_PATH) + " '" + kPhoto + "'" + kPass;
  struct Case {
    const char* name;
    std::string command;  // writing into $D
    const char* old;      // the user's file there before
  } cases[] = {
      {"still", render + " \"$D/still.png\" -y --size 1280x720", "still.png"},
      {"jpeg", render + " \"$D/still.jpg\" -y --size 1280x720", "still.jpg"},
      {"sequence", render + " \"$D/f_%03d.png\" -y --size 1280x720 --duration 0.5", "f_000.png"},
      {"video", render + " \"$D/clip.mp4\" -y --size 1280x720 --duration 2 --crf 0", "clip.mp4"},
      {"tracks", render + " \"$D/../clip.mp4\" -y --size 640x360 --duration 60 --export-tracks \"$D/t.json\"",
       "t.json"},
      {"probe", std::string(SPYGLASS_PROBE_PATH) + " " + SPYGLASS_PASSTHROUGH_PATH + " --render \"$D/p.png\" --input '" +
                    kPhoto + "' --frames 1",
       "p.png"},
      {"detect", std::string(SPYGLASS_DETECT_PATH) + " --annotate \"$D\" '" + kPhoto + "'", "sample1_faces.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = dir + "/" + c.name + ".sh";
    std::ofstream(script) << "D='" << dir << "/" << c.name << "'\n"
                          << "mkdir -p \"$D\" && mount -t tmpfs -o size=64k tmpfs \"$D\" || exit 77\n"
                          << "printf precious > \"$D/" << c.old << "\"\n"
                          << c.command << " >\"$D/../" << c.name << ".log\" 2>&1\n"
                          << "echo \"code=$?\"\n"
                          << "echo \"old=$(cat \"$D/" << c.old << "\")\"\n"
                          << "echo \"hidden=$(ls -A \"$D\" | grep -c '^\\.')\"\n"
                          << "echo \"files=$(ls \"$D\" | wc -l)\"\n";
    const Result r = runTool("unshare", "-rm sh '" + script + "'");
    ASSERT_EQ(r.out.find("code=77"), std::string::npos) << "tmpfs not mounted: " << r.out;
    const std::string said = readAll(dir + "/" + c.name + ".log");
    EXPECT_NE(r.out.find("code=1\n"), std::string::npos) << r.out << said;
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
    EXPECT_NE(r.out.find("old=precious\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("hidden=0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("files=1\n"), std::string::npos) << "only the old file: " << r.out;
  }
}

// Two renders to one OUTPUT at once: each writes under a name of its own, and
// the file that stays is whole (whichever came last).
TEST(RenderFiles, TwoRendersToOneOutputLeaveAWholeFile) {
  const std::string dir = tempDir("files-two");
  const std::string command = std::string(SPYGLASS_RENDER_PATH) + " '" + kPhoto + "' '" + dir +
                              "/same.mp4' -y -q --size 320x180 --duration 3" + kPass + " 2>&1";
  FILE* a = popen(command.c_str(), "r");
  FILE* b = popen(command.c_str(), "r");
  ASSERT_TRUE(a && b);
  char sink[4096];
  while (std::fread(sink, 1, sizeof sink, a) > 0) {
  }
  while (std::fread(sink, 1, sizeof sink, b) > 0) {
  }
  EXPECT_EQ(WEXITSTATUS(pclose(a)), 0);
  EXPECT_EQ(WEXITSTATUS(pclose(b)), 0);
  EXPECT_EQ(wholeFrames(dir + "/same.mp4"), 90);
  EXPECT_TRUE(tooltest::noHiddenFiles(dir)) << "temporary files left";
}

// Ctrl-C pressed again and again, while the frames are drawn and while the
// file is finished: the render ends with 130 and keeps a whole partial file.
TEST(RenderFiles, SignalsThatKeepComingKeepAWholePartial) {
  const std::string dir = tempDir("files-signals");
  std::ofstream(dir + "/clip.mp4") << "precious";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::freopen("/dev/null", "w", stderr);
    const std::string out = dir + "/clip.mp4";
    execl(SPYGLASS_RENDER_PATH, SPYGLASS_RENDER_PATH, kPhoto.c_str(), out.c_str(), "-y", "--size", "640x360",
          "--duration", "3600", "--plugin", SPYGLASS_PASSTHROUGH_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string writing = "test -n \"$(find '" + dir + "' -name '.clip.mp4*' -size +20k | head -1)\"";
  for (int i = 0; i < 500 && std::system(writing.c_str()) != 0; ++i) usleep(20000);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 20000 && done == 0; ++i) {
    kill(child, SIGINT);
    usleep(1000);
    done = waitpid(child, &status, WNOHANG);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the render did not stop";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(readAll(dir + "/clip.mp4"), "precious");
  EXPECT_GT(wholeFrames(dir + "/clip.partial.mp4"), 0);
  EXPECT_TRUE(tooltest::noHiddenFiles(dir)) << "temporary files left";
}

// Files besides OUTPUT are refused before anything renders when they would
// replace the input, OUTPUT, each other or a file without -y, or cannot be
// written; OUTPUT may not be a folder; the sheet is written as its name says.
TEST(RenderFiles, SideFilesAreCheckedBeforeRendering) {
  const std::string dir = tempDir("files-side");
  const std::string photo = dir + "/photo.png";
  headless::Image picture;
  ASSERT_TRUE(headless::loadImage(kPhoto, picture));
  ASSERT_TRUE(headless::savePng(photo, headless::resizeArea(picture, 160, 90)));
  const std::string before = readAll(photo);
  std::ofstream(dir + "/old.png") << "old";
  std::system(("mkdir -p '" + dir + "/folder.mp4' '" + dir + "/ro' && chmod 555 '" + dir + "/ro'").c_str());
  const std::string in = "'" + photo + "' ";
  struct Case {
    std::string args;
    const char* says;
  } cases[] = {
      {in + "'" + dir + "/o.mp4' --contact-sheet '" + photo + "'", "would overwrite INPUT"},
      {in + "'" + dir + "/o.png' --contact-sheet '" + dir + "/o.png'", "would overwrite INPUT, OUTPUT"},
      {in + "'" + dir + "/o.mp4' --contact-sheet '" + dir + "/t.json' --export-tracks '" + dir + "/t.json'",
       "would overwrite"},
      {in + "'" + dir + "/o.mp4' --contact-sheet '" + dir + "/old.png'", "old.png exists; -y"},
      {in + "'" + dir + "/o.mp4' --contact-sheet '" + dir + "/sheet.gif'", "the sheet is one picture"},
      {in + "'" + dir + "/o.mp4' --contact-sheet '" + dir + "/missing/sheet.png'", "does not exist"},
      {in + "'" + dir + "/folder.mp4'", "is a folder"},
  };
  for (const Case& c : cases) {
    const Result r = runTool(SPYGLASS_RENDER_PATH, c.args + " --duration 0.2" + kPass);
    EXPECT_EQ(r.code, 2) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
  if (geteuid() != 0) {  // root writes in a read-only folder
    const Result r = runTool(SPYGLASS_RENDER_PATH, in + "'" + dir + "/o.mp4' --contact-sheet '" + dir +
                                                       "/ro/s.png' --duration 0.2" + kPass);
    EXPECT_EQ(r.code, 2) << r.out;
  }
  EXPECT_EQ(readAll(photo), before) << "the input was overwritten";
  EXPECT_FALSE(tooltest::exists(dir + "/o.mp4"));
  // A .jpg sheet is a JPEG; spyglass-probe will not render onto its input.
  Result r = runTool(SPYGLASS_RENDER_PATH,
                     in + "'" + dir + "/o.mp4' --contact-sheet '" + dir + "/sheet.jpg' --duration 0.5" + kPass);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(readAll(dir + "/sheet.jpg").substr(0, 2), "\xFF\xD8") << "not JPEG bytes";
  r = runTool(SPYGLASS_PROBE_PATH, std::string(SPYGLASS_PASSTHROUGH_PATH) + " --render '" + photo + "' --input '" +
                                       photo + "'");
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_EQ(readAll(photo), before) << "the probe overwrote its input";
  // spyglass-detect keeps two pictures of one name apart.
  std::system(("mkdir -p '" + dir + "/a' '" + dir + "/b' '" + dir + "/ann' && cp '" + photo + "' '" + dir +
               "/a/x.png' && cp '" + photo + "' '" + dir + "/b/x.png'").c_str());
  r = runTool(SPYGLASS_DETECT_PATH, "--annotate '" + dir + "/ann' '" + dir + "/a/x.png' '" + dir + "/b/x.png'");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(tooltest::exists(dir + "/ann/x_faces.png"));
  EXPECT_TRUE(tooltest::exists(dir + "/ann/x-2_faces.png"));
  std::system(("chmod 755 '" + dir + "/ro'").c_str());
}

}  // namespace
