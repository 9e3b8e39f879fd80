// ShaderProgram, Texture, RenderTarget and RenderContext on a real GL context.
#include "gl/gl_api.h"
#include "gl/mapped_pack_buffer.h"
#include "gl/render_context.h"
#include "gl/shader_program.h"
#include "gl_test_context.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

const char* const kConstantRed = R"GLSL(#version 410 core
//#include common
in vec2 vUV;
out vec4 fragColor;
void main() { fragColor = vec4(luma(vec3(1.0)), hash12(vUV) * 0.0, 0.0, 1.0); }
)GLSL";

GLint integer(GLenum name) {
  GLint v = -12345;
  glGetIntegerv(name, &v);
  return v;
}

GLint textureOnUnit(int unit, GLenum binding = GL_TEXTURE_BINDING_2D) {
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  const GLint t = integer(binding);
  glActiveTexture(static_cast<GLenum>(active));
  return t;
}

TEST(ShaderProgram, CommonIncludeIsExpandedOnceAndLaterMarkersStayComments) {
  const std::string twice = "#version 410 core\n//#include common\n//#include common\nvoid main(){}\n";
  const std::string expanded = gl::expandCommonInclude(twice);
  EXPECT_NE(expanded.find("// ---- Qor FX common GLSL ----"), std::string::npos);
  EXPECT_EQ(expanded.find("// ---- Qor FX common GLSL ----"),
            expanded.rfind("// ---- Qor FX common GLSL ----"));
  EXPECT_NE(expanded.find("//#include common"), std::string::npos);
  EXPECT_EQ(gl::expandCommonInclude("void main(){}"), "void main(){}");
}

TEST(ShaderProgram, BuildsWithTheLibraryAndDrawsThroughTheFullscreenTriangle) {
  ASSERT_GL_CONTEXT();
  gl::ShaderProgram program;
  ASSERT_TRUE(program.build(kConstantRed, "fs_test"));
  EXPECT_NE(program.id, 0u);
  EXPECT_TRUE(program.log.empty());

  gl::RenderTarget target;
  ASSERT_TRUE(target.create(8, 4, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
  gl::RenderContext context;
  glGenVertexArrays(1, &context.vertexArray);
  context.bindTarget(target);
  program.use();
  context.drawFullscreen();
  std::vector<unsigned char> pixels(8 * 4 * 4);
  glReadPixels(0, 0, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_EQ(pixels[i], 255) << "pixel " << i / 4 << " not covered";
    ASSERT_EQ(pixels[i + 3], 255);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glUseProgram(0);
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &context.vertexArray);
  target.release();
  program.release();
}

TEST(ShaderProgram, CompileFailurePrintsTheExactMessage) {
  ASSERT_GL_CONTEXT();
  const char* broken = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0) }\n";
  struct Case { const char* name; const char* shown; } cases[] = {{"fs_broken", "fs_broken"}, {nullptr, "?"}};
  for (const auto& c : cases) {
    gl::ShaderProgram program;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(program.build(broken, c.name));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(program.id, 0u);
    ASSERT_FALSE(program.log.empty());
    EXPECT_EQ(err, std::string("[QORFX] shader ") + c.shown + " failed:\n" + program.log + "\n");
    // A failed program still works as an object.
    EXPECT_EQ(program.uniformLocation("uIn"), -1);
    program.use();
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
  }
}

TEST(ShaderProgram, LinkFailurePrintsTheLinkMessage) {
  ASSERT_GL_CONTEXT();
  // A function declared but never defined compiles and fails to link.
  const char* fs = "#version 410 core\nfloat missingFn();\nout vec4 fragColor;\n"
                   "void main(){ fragColor = vec4(missingFn()); }\n";
  gl::ShaderProgram program;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(program.build(fs, "fs_link"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(program.id, 0u);
  EXPECT_EQ(err, "[QORFX] link fs_link failed:\n" + program.log + "\n");
}

TEST(ShaderProgram, UniformLocationsAreCachedIncludingMisses) {
  ASSERT_GL_CONTEXT();
  const char* fs = "#version 410 core\nuniform float uUsed;\nuniform float uUnused;\nout vec4 fragColor;\n"
                   "void main(){ fragColor = vec4(uUsed); }\n";
  gl::ShaderProgram program;
  ASSERT_TRUE(program.build(fs, "fs_uniforms"));
  EXPECT_GE(program.uniformLocation("uUsed"), 0);
  EXPECT_EQ(program.uniformLocation("uUnused"), -1);  // optimised away
  EXPECT_EQ(program.uniformCache.size(), 2u);
  EXPECT_EQ(program.uniformLocation("uUnused"), -1);
  EXPECT_EQ(program.uniformCache.size(), 2u);

  // Building again deletes the first program and forgets the cache.
  const unsigned first = program.id;
  ASSERT_TRUE(program.build(fs, "fs_uniforms"));
  EXPECT_TRUE(program.uniformCache.empty());
  while (glGetError() != GL_NO_ERROR) {}
  GLint status = 0;
  glGetProgramiv(first, GL_LINK_STATUS, &status);
  if (first != program.id) {
    EXPECT_NE(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  program.release();
  EXPECT_EQ(program.id, 0u);
  program.release();  // idempotent
}

TEST(Texture, UploadFormatFollowsTheInternalFormat) {
  struct Case { GLenum internal, format, type; } cases[] = {
      {GL_R8, GL_RED, GL_UNSIGNED_BYTE},    {GL_R16F, GL_RED, GL_FLOAT},
      {GL_R32F, GL_RED, GL_FLOAT},          {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
      {GL_RG16F, GL_RG, GL_FLOAT},          {GL_RG32F, GL_RG, GL_FLOAT},
      {GL_RGBA16F, GL_RGBA, GL_FLOAT},      {GL_RGBA32F, GL_RGBA, GL_FLOAT},
      {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}};
  for (const auto& c : cases) {
    unsigned format = 0, type = 0;
    gl::uploadFormatFor(c.internal, format, type);
    EXPECT_EQ(format, c.format) << std::hex << c.internal;
    EXPECT_EQ(type, c.type) << std::hex << c.internal;
  }
}

TEST(Texture, CreateRestoresTheCallersUnitAndBinding) {
  ASSERT_GL_CONTEXT();
  gl::Texture host;
  ASSERT_TRUE(host.create(4, 4, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, host.id);
  glActiveTexture(GL_TEXTURE0 + 3);

  const unsigned char pixels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 9};
  gl::Texture texture;
  ASSERT_TRUE(texture.create(2, 2, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE, pixels, GL_RGBA, GL_UNSIGNED_BYTE));
  EXPECT_EQ(texture.width, 2);
  EXPECT_EQ(texture.internalFormat, static_cast<unsigned>(GL_RGBA8));
  EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0 + 3));
  EXPECT_EQ(textureOnUnit(0), static_cast<GLint>(host.id));

  gl::Texture floats;
  EXPECT_TRUE(floats.create(3, 3, GL_R16F, GL_LINEAR, GL_CLAMP_TO_EDGE));
  EXPECT_FALSE(floats.create(0, 3, GL_R16F, GL_LINEAR, GL_CLAMP_TO_EDGE));
  EXPECT_EQ(floats.id, 0u);

  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  texture.release();
  host.release();
  texture.release();
}

// A reader that throws (the hand-off out of memory) leaves the buffer
// unmapped: it maps again, and no error is left for the host.
TEST(MappedPackBuffer, IsUnmappedWhenItsReaderThrows) {
  ASSERT_GL_CONTEXT();
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
  glBufferData(GL_PIXEL_PACK_BUFFER, 64, nullptr, GL_STREAM_READ);
  try {
    const gl::MappedPackBuffer mapped(buffer, 64);
    ASSERT_NE(mapped.data(), nullptr);
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  {
    const gl::MappedPackBuffer again(buffer, 64);
    EXPECT_NE(again.data(), nullptr) << "still mapped after the exception";
  }
  {
    const gl::MappedPackBuffer tooMuch(buffer, 65);  // fails: no data, no error
    EXPECT_EQ(tooMuch.data(), nullptr);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glDeleteBuffers(1, &buffer);
}

TEST(RenderTarget, EnsureRecreatesOnlyOnSizeOrFormatChange) {
  ASSERT_GL_CONTEXT();
  gl::RenderTarget target;
  EXPECT_TRUE(target.ensure(320, 180, GL_R16F, GL_LINEAR, GL_CLAMP_TO_EDGE));
  const unsigned fbo = target.framebuffer;
  EXPECT_NE(fbo, 0u);
  EXPECT_FALSE(target.ensure(320, 180, GL_R16F, GL_NEAREST, GL_REPEAT));
  EXPECT_EQ(target.framebuffer, fbo);
  EXPECT_TRUE(target.ensure(640, 360, GL_R16F, GL_LINEAR, GL_CLAMP_TO_EDGE));
  EXPECT_EQ(target.texture.width, 640);
  EXPECT_TRUE(target.ensure(640, 360, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE));
  EXPECT_TRUE(target.ensure(0, 180, GL_R16F, GL_LINEAR, GL_CLAMP_TO_EDGE));
  EXPECT_EQ(target.framebuffer, 0u);
  EXPECT_EQ(target.texture.id, 0u);
  EXPECT_TRUE(target.ensure(0, 180, GL_R16F, GL_LINEAR, GL_CLAMP_TO_EDGE));  // empty never matches
  target.release();
  target.release();
}

TEST(RenderTarget, NewTargetIsClearAndTheCallersFramebufferIsKept) {
  ASSERT_GL_CONTEXT();
  gl::RenderTarget host;
  ASSERT_TRUE(host.create(4, 4, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
  glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer);

  gl::RenderTarget target;
  ASSERT_TRUE(target.create(5, 3, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
  EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(host.framebuffer));
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  std::vector<unsigned char> pixels(5 * 3 * 4, 0xAB);
  glReadPixels(0, 0, 5, 3, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  for (unsigned char p : pixels) ASSERT_EQ(p, 0);

  EXPECT_FALSE(target.create(-1, 3, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  target.release();
  host.release();
}

class RenderContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    ASSERT_TRUE(hostTarget.create(16, 16, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
    for (auto& t : textures) ASSERT_TRUE(t.create(2, 2, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
    glGenTextures(1, &arrayTexture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, arrayTexture);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    ASSERT_TRUE(program.build("#version 410 core\nout vec4 fragColor;\nvoid main(){ fragColor = vec4(1.0); }\n", "fs_white"));
    glGenVertexArrays(1, &context.vertexArray);
  }
  void TearDown() override {
    glDeleteVertexArrays(1, &context.vertexArray);
    program.release();
    glDeleteTextures(1, &arrayTexture);
    for (auto& t : textures) t.release();
    hostTarget.release();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
  }
  void expectResetState() {
    for (int unit = 0; unit < 4; ++unit) {
      EXPECT_EQ(textureOnUnit(unit), 0) << "unit " << unit;
      EXPECT_EQ(textureOnUnit(unit, GL_TEXTURE_BINDING_2D_ARRAY), 0) << "unit " << unit;
    }
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0));
    EXPECT_EQ(glIsEnabled(GL_BLEND), 0);
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), static_cast<GLint>(GL_ONE));
    EXPECT_EQ(integer(GL_BLEND_DST_RGB), static_cast<GLint>(GL_ZERO));
    EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), static_cast<GLint>(GL_ONE));
    EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), static_cast<GLint>(GL_ZERO));
    EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), static_cast<GLint>(GL_FUNC_ADD));
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(hostTarget.framebuffer));
  }

  gl::RenderTarget hostTarget;
  gl::Texture textures[2];
  unsigned arrayTexture = 0;
  gl::ShaderProgram program;
  gl::RenderContext context;
};

TEST_F(RenderContextTest, EndFrameResetsEverythingTheFrameTouched) {
  context.beginFrame(hostTarget.framebuffer);
  context.bindTexture(0, textures[0].id, GL_TEXTURE_2D);
  context.bindTexture(1, textures[1].id, GL_TEXTURE_2D);
  context.bindTexture(2, arrayTexture, GL_TEXTURE_2D_ARRAY);
  EXPECT_EQ(context.maxTextureUnit, 2);
  EXPECT_EQ(context.arrayUnitMask, 4u);
  EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0 + 2));
  context.enablePremultipliedBlend();
  EXPECT_EQ(integer(GL_BLEND_SRC_RGB), static_cast<GLint>(GL_ONE));
  EXPECT_EQ(integer(GL_BLEND_DST_RGB), static_cast<GLint>(GL_ONE_MINUS_SRC_ALPHA));
  EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), static_cast<GLint>(GL_ONE_MINUS_SRC_ALPHA));
  context.bindOutput(16, 16);
  program.use();
  context.drawFullscreen();
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  context.endFrame();
  expectResetState();
  EXPECT_EQ(context.maxTextureUnit, -1);
  EXPECT_EQ(context.arrayUnitMask, 0u);
  glDeleteBuffers(1, &buffer);
}

TEST_F(RenderContextTest, EndFrameUnbindsEveryUnitUpToTheHighestBound) {
  // Textures left on lower units by someone else are unbound too.
  for (int unit = 0; unit < 3; ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, textures[unit % 2].id);
  }
  context.beginFrame(hostTarget.framebuffer);
  context.bindTexture(3, textures[0].id, GL_TEXTURE_2D);
  context.endFrame();
  expectResetState();
}

// The frame's passes draw unblended whatever the host left on; disableBlend
// undoes only what the context switched on; the frame ends with blending off.
TEST_F(RenderContextTest, TheHostsBlendingIsOffForTheFrame) {
  glEnable(GL_BLEND);
  context.beginFrame(hostTarget.framebuffer);
  EXPECT_EQ(glIsEnabled(GL_BLEND), 0);
  context.enablePremultipliedBlend();
  context.disableBlend();
  EXPECT_EQ(glIsEnabled(GL_BLEND), 0);
  glEnable(GL_BLEND);  // not through the context: not its to switch off
  context.disableBlend();
  EXPECT_NE(glIsEnabled(GL_BLEND), 0);
  context.endFrame();
  expectResetState();
}

}  // namespace
