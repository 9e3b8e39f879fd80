// The other tools' command lines: spyglass-probe, spyglass-detect (its sizes
// by name, its listing, --json, --annotate) and spyglass-hostcheck.
#include "headless/image_io.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using tooltest::Result;
using tooltest::runTool;
using tooltest::tempDir;

const std::string kPhoto = std::string(SPYGLASS_SAMPLES_DIR) + "/sample1.jpg";

// They share the command line's form: --help, --version, limits, typos.
TEST(ToolsCli, HelpVersionAndLimits) {
  struct Tool { const char* path; const char* option; } tools[] = {
      {SPYGLASS_PROBE_PATH, "--size"}, {SPYGLASS_DETECT_PATH, "--size"}, {SPYGLASS_HOSTCHECK_PATH, "--frames"}};
  for (const Tool& tool : tools) {
    for (const char* flag : {"--help", "--version"}) {
      const Result r = runTool(tool.path, flag);
      EXPECT_EQ(r.code, 0) << tool.path << " " << flag << "\n" << r.out;
      EXPECT_NE(r.out.find(std::string(flag) == "--help" ? tool.option : " 1."), std::string::npos) << r.out;
    }
  }
  Result typo = runTool(SPYGLASS_HOSTCHECK_PATH, "plugin.so photo.jpg --fames 3");
  EXPECT_EQ(typo.code, 2) << typo.out;
  EXPECT_NE(typo.out.find("spyglass-hostcheck: unknown option --fames; did you mean --faces?"), std::string::npos)
      << typo.out;
  typo = runTool(SPYGLASS_HOSTCHECK_PATH, "plugin.so photo.jpg --frames");
  EXPECT_EQ(typo.code, 2) << typo.out;
  EXPECT_NE(typo.out.find("--frames needs a value"), std::string::npos) << typo.out;
  Result r = runTool(SPYGLASS_PROBE_PATH, std::string(SPYGLASS_PLUGIN_PATH) + " --size 16384x16384 --render x.png");
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("8192x8192"), std::string::npos) << r.out;
  r = runTool(SPYGLASS_DETECT_PATH, "--size=32 " + kPhoto);
  EXPECT_EQ(r.code, 2) << r.out;
  // The plugin's "Detection Size" choices by name, in any case.
  r = runTool(SPYGLASS_DETECT_PATH, "--size Crowd " + kPhoto);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("faces 3\n  time_ms"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" at 960x640)"), std::string::npos) << r.out;
  r = runTool(SPYGLASS_DETECT_PATH, "--size huge " + kPhoto);
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("one of fast (320), balanced (480), accurate (640), crowd (960); not \"huge\""),
            std::string::npos)
      << r.out;
  const std::string dir = tempDir("detect");
  std::system(("mkdir -p '" + dir + "/folder.jpg'").c_str());
  r = runTool(SPYGLASS_DETECT_PATH, dir + "/folder.jpg");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("is a folder"), std::string::npos) << r.out;
  // --annotate makes its folder, or says why it cannot, before any picture.
  r = runTool(SPYGLASS_DETECT_PATH, "--annotate " + dir + "/folder.jpg/x " + kPhoto);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(tooltest::exists(dir + "/folder.jpg/x/sample1_faces.png")) << r.out;
  r = runTool(SPYGLASS_DETECT_PATH, "--annotate " + dir + "/folder.jpg/x/sample1_faces.png " + kPhoto);
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("cannot make the folder"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("faces 3"), std::string::npos) << r.out;
  r = runTool(SPYGLASS_DETECT_PATH, "--annotate " + dir + " " + kPhoto);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("sample1.jpg 1920x1280 faces 3\n"), std::string::npos) << r.out;
  // Boxes in the picture's pixels, origin top-left, after a header naming the columns.
  EXPECT_NE(r.out.find("  score      x      y  width height\n   0.90    384    388    200    200\n"), std::string::npos)
      << r.out;
  // A weak hit is listed as one and not counted; --json says the same as one document.
  const std::string third = std::string(SPYGLASS_SAMPLES_DIR) + "/sample3.jpg";
  r = runTool(SPYGLASS_DETECT_PATH, third);
  EXPECT_NE(r.out.find("faces 3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  weak\n"), std::string::npos) << r.out;
  const std::string check =
      std::string(SPYGLASS_DETECT_PATH) + " --json " + kPhoto + " " + third +
      " | python3 -c \"import json, sys; d = json.load(sys.stdin); p = d['pictures']; f = p[1]['faces']; "
      "assert d['kernels'] and len(p) == 2 and p[0]['width'] == 1920 and p[0]['faces'][0]['box'] == [384, 388, 200, 200]; "
      "assert len(f) == 5 and sum(not x['weak'] for x in f) == 3 and len(f[0]['landmarks']) == 5; "
      "assert p[0]['timeMs'] > 0\"";
  EXPECT_EQ(std::system(check.c_str()), 0) << check;
  headless::Image marked;
  ASSERT_TRUE(headless::loadImage(dir + "/sample1_faces.png", marked));
  EXPECT_EQ(marked.width, 1920);  // the picture's own size
}

}  // namespace
