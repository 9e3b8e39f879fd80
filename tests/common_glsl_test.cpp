// The shared GLSL library, evaluated by the GPU: each case compiles a shader
// that writes one expression into a 1x1 float target and reads it back.
#include "gl/common_glsl.h"
#include "gl/gl_api.h"
#include "gl/render_context.h"
#include "gl/shader_program.h"
#include "gl_test_context.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

using Vec4 = std::array<float, 4>;

// Returns false when the shader does not build or the target cannot be created, leaving `out` as
// it was. The expression is pasted between the brackets of vec4(...), so its parts must add up to
// four components. A GL context must be current.
bool evaluate(const std::string& expression, Vec4& out) {
  const std::string source = "#version 410 core\n//#include common\nout vec4 fragColor;\nvoid main() {\n"
                             "    fragColor = vec4(" + expression + ");\n}\n";
  gl::ShaderProgram program;
  if (!program.build(source.c_str(), "fs_eval")) return false;
  gl::RenderTarget target;
  // A float target keeps values that a normalised format would clamp or round: PI would come back
  // as 1, and negative results as 0.
  if (!target.create(1, 1, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE)) return false;
  gl::RenderContext context;
  // The core profile refuses to draw without a bound vertex array, even when the shader reads no
  // attributes.
  glGenVertexArrays(1, &context.vertexArray);
  context.bindTarget(target);
  program.use();
  context.drawFullscreen();
  // This reads the framebuffer bound by bindTarget, so it has to come before the unbinding below.
  // It also waits for the draw to finish.
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, out.data());
  // Everything is unbound before it is deleted, so that the next evaluation starts from default
  // bindings.
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteVertexArrays(1, &context.vertexArray);
  target.release();
  program.release();
  return true;
}

struct Case {
  const char* expression;
  Vec4 expected;
  // Largest allowed difference per component; 0 demands the exact value, used where a function
  // must return a plain zero or two results must be identical.
  float tolerance;
};

// Most expected values can be worked out by hand. premul clamps the colour before multiplying, so
// 2.0 at alpha 0.5 gives 0.5 and -1.0 gives 0. unpremul divides 0.2 by 0.5 to get 0.4, but returns
// zeros for an alpha of 0.000001 instead of dividing by it. screenBlend of two halves is 1 - 0.5 *
// 0.5 = 0.75.
TEST(CommonGlsl, FunctionsGiveTheirDefinedValues) {
  ASSERT_GL_CONTEXT();
  // The fbm row expects 20 octaves to equal 8, so the loop must stop at 8 or sooner. matteOf with
  // the unknown mode 9 must act like mode 0 and return the alpha, 0.4. despill lowers the key
  // colour to the larger of the other two channels: green 0.9 beside 0.2 and 0.4 becomes 0.4, and
  // blue 0.9 beside 0.2 and 0.3 becomes 0.3.
  const Case cases[] = {
      {"luma(vec3(1.0)), luma(vec3(0.0, 1.0, 0.0)), PI, 0.0", {1.0f, 0.7152f, 3.14159265f, 0.0f}, 1e-6f},
      {"unpremul(vec4(0.2, 0.2, 0.2, 0.000001))", {0, 0, 0, 0}, 0.0f},
      {"unpremul(vec4(0.2, 0.1, 0.0, 0.5))", {0.4f, 0.2f, 0.0f, 0.5f}, 1e-6f},
      {"premul(vec4(2.0, 0.5, -1.0, 0.5))", {0.5f, 0.25f, 0.0f, 0.5f}, 1e-6f},
      {"over(vec4(0.1, 0.2, 0.3, 1.0), vec4(0.9))", {0.1f, 0.2f, 0.3f, 1.0f}, 1e-6f},
      {"over(vec4(0.0), vec4(0.2, 0.3, 0.4, 0.5))", {0.2f, 0.3f, 0.4f, 0.5f}, 1e-6f},
      {"median3(vec3(0.9, 0.1, 0.4)), median3(vec3(0.2, 0.7, 0.5)), 0.0, 0.0", {0.4f, 0.5f, 0, 0}, 1e-6f},
      {"screenBlend(vec3(0.5), vec3(0.5)), 1.0", {0.75f, 0.75f, 0.75f, 1.0f}, 1e-6f},
      {"fbm(vec2(3.7, 1.2), 0), fbm(vec2(3.7, 1.2), 20) - fbm(vec2(3.7, 1.2), 8), 0.0, 0.0", {0, 0, 0, 0}, 0.0f},
      {"fbm3(vec3(1.0), 0), 0.0, 0.0, 0.0", {0, 0, 0, 0}, 0.0f},
      {"matteOf(vec4(0.0), 5, 0.5, 0.1), matteOf(vec4(0.1, 0.2, 0.3, 0.4), 0, 0.5, 0.1), "
       "matteOf(vec4(0.1, 0.2, 0.3, 0.4), 9, 0.5, 0.1), 0.0", {1.0f, 0.4f, 0.4f, 0.0f}, 1e-6f},
      // A bright subject keys in fully; pure green under the green-screen key keys out.
      {"matteOf(vec4(1.0), 1, 0.5, 0.1), matteOf(vec4(0.0, 1.0, 0.0, 1.0), 3, 0.2, 0.1), 0.0, 0.0",
       {1.0f, 0.0f, 0.0f, 0.0f}, 1e-6f},
      {"despill(vec3(0.2, 0.9, 0.4), 3), 0.0", {0.2f, 0.4f, 0.4f, 0.0f}, 1e-6f},
      {"despill(vec3(0.2, 0.3, 0.9), 4), 0.0", {0.2f, 0.3f, 0.3f, 0.0f}, 1e-6f},
      {"hsv2rgb(rgb2hsv(vec3(0.8, 0.3, 0.1))), 0.0", {0.8f, 0.3f, 0.1f, 0.0f}, 1e-5f},
      {"hsv2rgb(rgb2hsv(vec3(0.05, 0.6, 0.9))), 0.0", {0.05f, 0.6f, 0.9f, 0.0f}, 1e-5f},
      {"rgb2hsv(vec3(1.0, 0.0, 0.0)), 0.0", {0.0f, 1.0f, 1.0f, 0.0f}, 1e-5f},
  };
  for (const Case& c : cases) {
    // The start value of -9 matches no expected result, so a component that was never written
    // shows up as a failure.
    Vec4 v = {-9, -9, -9, -9};
    ASSERT_TRUE(evaluate(c.expression, v)) << c.expression;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], c.expected[i], c.tolerance) << c.expression << " [" << i << "]";
  }
}

// The GLSL hash12 against its CPU form (gl::hash12), to catch a wrong constant or swizzle.
TEST(CommonGlsl, Hash12MatchesAFloatReference) {
  ASSERT_GL_CONTEXT();
  // The points include a negative coordinate and fractions, where a different treatment of sign or
  // fractional part would show. They must stay equal to the literals in the expression below.
  const float points[4][2] = {{1.0f, 2.0f}, {5.5f, -3.25f}, {120.0f, 7.0f}, {0.25f, 0.75f}};
  Vec4 v = {};
  ASSERT_TRUE(evaluate("hash12(vec2(1.0, 2.0)), hash12(vec2(5.5, -3.25)), hash12(vec2(120.0, 7.0)), "
                       "hash12(vec2(0.25, 0.75))", v));
  for (int i = 0; i < 4; ++i) {
    // The tolerance is wider than elsewhere because GPU and CPU may round intermediate steps
    // differently, and a hash magnifies such differences.
    EXPECT_NEAR(v[i], gl::hash12(points[i][0], points[i][1]), 2e-3f) << "point " << i;
  }
}

TEST(CommonGlsl, HashesAndNoiseStayInTheirRanges) {
  ASSERT_GL_CONTEXT();
  // Signed noise is mapped to 0..1 first, so that one check serves every row: the gnoise term
  // passes while the noise is within -1.4 to 1.4, the fbm term while it is within -2 to 2.
  const char* expressions[] = {
      "hash11(17.3), hash12(vec2(5.5, -3.25)), hash13(vec3(1.0, 2.0, 3.0)), vnoise(vec2(7.3, 2.9))",
      "hash22(vec2(0.5, 99.0)), hash32(vec2(-4.0, 8.5)).xy",
      "vnoise3(vec3(1.3, 2.7, 0.4)), hash32(vec2(3.0, 1.0)).z, 0.5 + 0.5 * gnoise(vec2(2.3, 4.1)) / 1.4, "
      "0.5 + 0.25 * fbm(vec2(0.3, 0.8), 4)",
  };
  for (const char* e : expressions) {
    Vec4 v = {-9, -9, -9, -9};
    ASSERT_TRUE(evaluate(e, v)) << e;
    for (int i = 0; i < 4; ++i) {
      // A NaN fails both comparisons, so these bounds catch it as well.
      EXPECT_GE(v[i], 0.0f) << e << " [" << i << "]";
      EXPECT_LE(v[i], 1.0f) << e << " [" << i << "]";
    }
  }
  // The curl is a signed vector without a bound to test here, so it is only compared with itself,
  // which fails for NaN alone.
  Vec4 curl = {};
  ASSERT_TRUE(evaluate("curl2(vec2(0.4, 0.7), 0.3), 0.0, 0.0", curl));
  EXPECT_TRUE(curl[0] == curl[0] && curl[1] == curl[1]);  // finite, not NaN
}

TEST(CommonGlsl, WithoutTheIncludeTheFunctionsAreUnknown) {
  ASSERT_GL_CONTEXT();
  gl::ShaderProgram program;
  // Capturing has to start before the build, because the message is printed during it.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(program.build("#version 410 core\nout vec4 fragColor;\nvoid main(){ fragColor = vec4(luma(vec3(1.0))); }\n", "fs_noinclude"));
  const std::string err = testing::internal::GetCapturedStderr();
  // rfind with position 0 tests for a prefix. Only the prefix is compared, since the compiler log
  // after it differs between drivers.
  EXPECT_EQ(err.rfind("[QORFX] shader fs_noinclude failed:\n", 0), 0u);
}

}  // namespace
