// Every GLSL source the plugin builds (each composite variant, each HUD shape
// program, text, copy, capture, blur and down-sampling, with their vertex
// shaders), checked by Khronos' reference compiler as "#version 410 core":
// drivers stricter than Mesa's (Apple's, several on Windows) refuse what it
// refuses, and its warnings point to what some of them refuse too.
#include "effect/spyglass.h"
#include "gl/shader_program.h"
#include "gl_test_context.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Source {
  std::string name, stage, text;
};

std::vector<Source>& collected() {
  static std::vector<Source> sources;
  return sources;
}

void collect(const char* name, const std::string& vertex, const std::string& fragment) {
  // Programs share their vertex shaders and some variants their text: each source once.
  for (const auto& [stage, text] : {std::pair<const char*, const std::string&>{"vert", vertex}, {"frag", fragment}}) {
    bool seen = false;
    for (const Source& s : collected()) seen = seen || (s.stage == stage && s.text == text);
    if (!seen) collected().push_back({name, stage, text});
  }
}

TEST(ShaderPortability, EverySourceCompilesCleanlyWithTheReferenceCompiler) {
  ASSERT_GL_CONTEXT();
  gl::setShaderSourceObserver(&collect);
  {
    spyglass::Spyglass effect;  // builds every program at set-up, the tracker's capture included
    ASSERT_EQ(effect.InitGL({0, 0, 64, 48}), ffgl::kSuccess);
    effect.DeInitGL();
  }
  gl::setShaderSourceObserver(nullptr);
  ASSERT_GE(collected().size(), 20u) << "fewer sources than the plugin builds";

  const std::string dir = tooltest::tempDir("shaders");
  std::set<std::string> names;
  for (size_t i = 0; i < collected().size(); ++i) {
    const Source& s = collected()[i];
    names.insert(s.name);
    const std::string file = dir + "/" + s.name + "-" + std::to_string(i) + "." + s.stage;
    std::ofstream(file) << s.text;
    const tooltest::Result r = tooltest::runTool("glslangValidator", "'" + file + "'");
    EXPECT_EQ(r.code, 0) << file << "\n" << r.out;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << file << "\n" << r.out;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << file << "\n" << r.out;
  }
  for (const char* name : {"fs_down", "fs_blur", "fs_cam", "fs_ui", "fs_text", "face_capture"}) {
    EXPECT_EQ(names.count(name), 1u) << name << " was not built";
  }
}

}  // namespace
