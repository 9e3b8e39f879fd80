// FxPlugin's frame half driven through the dispatcher, with a recording
// effect: the FrameContext of every frame, the GL lifecycle hooks, and the
// state reset after a messy frame. Runs with FXQOR_FIXED_DT=0.02.
#include "fx/fx_plugin.h"
#include "gl/gl_api.h"
#include "gl/shader_program.h"
#include "gl_census.h"
#include "gl_test_context.h"
#include "host/dispatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <cstdlib>
#include <vector>

namespace {

// Plays the host: hands hand-built FFGL structs to ffgl::dispatch and checks what the plugin's
// frame half made of them. The effect under test writes its hook calls and every FrameContext it
// is given into the global gRecord, since the tests otherwise see only an opaque instance pointer.
// The same global carries the switches that make the effect fail, throw or leave GL state behind,
// so a test sets them after SetUp has reset the record and before the call they affect. Because
// the record outlives the instance, deletion can be counted too. Two tests also hold an effect
// directly, to call InitGL and DeInitGL themselves.
struct Record {
  std::vector<fx::FrameContext> frames;
  int initCalls = 0;
  int deinitCalls = 0;
  int destroyed = 0;
  bool failInit = false;
  bool throwInInit = false;  // throw after making a program and a texture
  // GL names copied out just before the throw. A non-zero madeTexture proves there was something
  // to release, so an unchanged census cannot pass merely because nothing was created.
  unsigned madeTexture = 0, madeProgram = 0;
  bool messy = false;  // leave textures, blending and a program behind
  bool throwInRender = false;  // ... and then throw
};
Record gRecord;

class RecordingEffect : public fx::FxPlugin {
 public:
  RecordingEffect() {
    addFloatParam("Amount", 0.5f, 0.0f, 1.0f, nullptr);
    finishParams();
  }
  ~RecordingEffect() override { ++gRecord.destroyed; }
  using fx::FxPlugin::glReady;

 protected:
  bool onInitGL() override {
    ++gRecord.initCalls;
    // Leaves before anything is built, so the onDeInitGL that follows a refusal calls release() on
    // a program and textures that were never created.
    if (gRecord.failInit) return false;
    // Built before the throw is considered, so that both a program and a texture exist when the
    // exception leaves this hook.
    const bool built =
        program_.build("#version 410 core\nout vec4 fragColor;\nvoid main(){ fragColor = vec4(0.5); }\n", "fs_rec");
    if (gRecord.throwInInit) {
      textures_[0].create(4, 4, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE);
      gRecord.madeTexture = textures_[0].id;
      gRecord.madeProgram = program_.id;
      throw std::runtime_error("out of something");
    }
    return built;
  }
  // Releases everything however far onInitGL came. The textures are often still empty here,
  // because outside the throwing case only a messy frame creates them.
  void onDeInitGL() override {
    ++gRecord.deinitCalls;
    program_.release();
    for (auto& t : textures_) t.release();
  }
  void onRender(const fx::FrameContext& frame) override {
    // Recorded before the messy part, so a frame that later throws still counts as one that
    // reached onRender.
    gRecord.frames.push_back(frame);
    if (!gRecord.messy) return;
    // Made on the first messy frame only; the first texture's id stands for both.
    if (!textures_[0].id) {
      for (auto& t : textures_) t.create(2, 2, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE);
    }
    renderContext.bindOutput(frame.outputWidth, frame.outputHeight);
    renderContext.bindTexture(0, textures_[0].id, GL_TEXTURE_2D);
    renderContext.bindTexture(1, textures_[1].id, GL_TEXTURE_2D);
    renderContext.enablePremultipliedBlend();
    program_.use();
    renderContext.drawFullscreen();
    // Goes straight to GL, not through renderContext, and differs from the 7, 9, 30, 20 that
    // expectMessyFrameCleanedUp wants back.
    glViewport(1, 1, 2, 2);
    if (gRecord.throwInRender) throw std::runtime_error("half a frame");
  }

 private:
  gl::ShaderProgram program_;
  gl::Texture textures_[2];
};

ffgl::PluginInstance* makeRecordingEffect() { return new RecordingEffect(); }

// Wraps an address for dispatch without copying what it points to, so the struct must live until
// the call returns. The cast is there because PointerValue is not const.
ffgl::FFMixed ptr(const void* p) {
  ffgl::FFMixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}

class FrameDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    // The expected times and beats are multiples of this step. Without it the clock tests would
    // fail with puzzling numbers, so the run stops here instead.
    ASSERT_STREQ(std::getenv("FXQOR_FIXED_DT"), "0.02") << "run through ctest";
    gRecord = Record();
    entry.factory = &makeRecordingEffect;
    ASSERT_TRUE(target.create(64, 48, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
    ASSERT_TRUE(texture.create(16, 16, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
  }
  // GoogleTest runs this even when an assertion in SetUp has failed, so the texture and target may
  // not have been created.
  void TearDown() override {
    ffgl::dispatch(entry, ffgl::kDeinitialise, ptr(nullptr), nullptr);
    texture.release();
    target.release();
  }
  // The one result carries either the fail code or the instance, so the code is tested before the
  // pointer is used.
  void* create(std::uint32_t w, std::uint32_t h) {
    const ffgl::FFGLViewportStruct vp = {0, 0, w, h};
    const ffgl::FFMixed r = ffgl::dispatch(entry, ffgl::kInstantiateGL, ptr(&vp), nullptr);
    return r.UIntValue == ffgl::kFail ? nullptr : r.PointerValue;
  }
  bool process(void* instance, ffgl::FFGLTextureStruct input) {
    ffgl::FFGLTextureStruct* inputs[1] = {&input};
    ffgl::ProcessOpenGLStruct frame = {1, inputs, target.framebuffer};
    return ffgl::dispatch(entry, ffgl::kProcessOpenGL, ptr(&frame), instance).UIntValue == ffgl::kSuccess;
  }
  void beat(void* instance, float bpm, float phase) {
    ffgl::SetBeatinfoStruct b = {bpm, phase};
    ffgl::dispatch(entry, ffgl::kSetBeatInfo, ptr(&b), instance);
  }
  void destroy(void* instance) { ffgl::dispatch(entry, ffgl::kDeinstantiateGL, ptr(nullptr), instance); }
  void expectMessyFrameCleanedUp(bool throws);
  // The sizes are only announced: the handle is always the 16 x 16 texture. A test can thus claim
  // 640 x 480 inside 1024 x 1024 without allocating it.
  ffgl::FFGLTextureStruct input(std::uint32_t w, std::uint32_t h, std::uint32_t hw, std::uint32_t hh) {
    return {w, h, hw, hh, texture.id};
  }

  ffgl::PluginEntry entry;
  gl::RenderTarget target;
  gl::Texture texture;
};

TEST_F(FrameDispatch, FixedStepClockAndFrameNumbers) {
  void* instance = create(64, 48);
  ASSERT_NE(instance, nullptr);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(process(instance, input(16, 16, 16, 16)));
  ASSERT_EQ(gRecord.frames.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const fx::FrameContext& f = gRecord.frames[i];
    EXPECT_FLOAT_EQ(f.dt, 0.02f);
    // The clock steps before onRender, so frame 0 already sees 0.02 while its index is still 0.
    EXPECT_NEAR(f.time, 0.02 * static_cast<double>(i + 1), 1e-12);
    EXPECT_EQ(f.frameIndex, i);
    EXPECT_FLOAT_EQ(f.bpm, 120.0f);
    EXPECT_NEAR(f.beat, 0.04 * static_cast<double>(i + 1), 1e-9);  // 120 bpm: 2 beats a second
  }
  // The first frame lies inside beat 0 at 0.04; starting up does not count as crossing into a new
  // beat or bar.
  EXPECT_FALSE(gRecord.frames[0].newBeat);
  EXPECT_FALSE(gRecord.frames[0].newBar);
  destroy(instance);
}

TEST_F(FrameDispatch, InputExtentAndOutputSize) {
  void* instance = create(64, 48);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(process(instance, input(640, 480, 1024, 1024)));
  ASSERT_TRUE(process(instance, input(640, 480, 0, 0)));
  const ffgl::FFGLViewportStruct noWidth = {0, 0, 0, 0};
  ffgl::dispatch(entry, ffgl::kResize, ptr(&noWidth), instance);
  ASSERT_TRUE(process(instance, input(320, 200, 512, 256)));
  const ffgl::FFGLViewportStruct bigger = {0, 0, 1920, 1080};
  ffgl::dispatch(entry, ffgl::kResize, ptr(&bigger), instance);
  ASSERT_TRUE(process(instance, input(320, 200, 512, 256)));

  const auto& f = gRecord.frames;
  ASSERT_EQ(f.size(), 4u);
  // 640 / 1024 = 0.625 and 480 / 1024 = 0.46875: the part of the texture the picture fills. The
  // second frame announces a hardware size of 0 and gets the full 1.0 instead.
  EXPECT_FLOAT_EQ(f[0].maxU, 0.625f);
  EXPECT_FLOAT_EQ(f[0].maxV, 0.46875f);
  EXPECT_EQ(f[0].inputTexture, texture.id);
  EXPECT_EQ(f[0].inputWidth, 640u);
  EXPECT_EQ(f[0].outputWidth, 64);
  EXPECT_EQ(f[0].outputHeight, 48);
  EXPECT_FLOAT_EQ(f[1].maxU, 1.0f);
  EXPECT_FLOAT_EQ(f[1].maxV, 1.0f);
  EXPECT_EQ(f[2].outputWidth, 320);  // a viewport of width 0 falls back to the input
  EXPECT_EQ(f[2].outputHeight, 200);
  EXPECT_EQ(f[3].outputWidth, 1920);
  EXPECT_EQ(f[3].outputHeight, 1080);
  destroy(instance);
}

TEST_F(FrameDispatch, BeatLocksToTheHostBarPhase) {
  void* instance = create(64, 48);
  ASSERT_NE(instance, nullptr);
  // The first phase does not move the beat, which runs free at 0.02 s x 2 = 0.04. After that it is
  // four times the phase plus whole bars: 0.3 gives 1.2, 0.9 gives 3.6, and the drop to 0.1 means
  // the next bar, 4 + 0.4 = 4.4. Going from 1.2 to 3.6 passes two beats but raises one newBeat.
  struct Step { float phase; double beat; bool newBeat, newBar; } steps[] = {
      {0.2f, 0.04, false, false}, {0.3f, 1.2, true, false}, {0.9f, 3.6, true, false}, {0.1f, 4.4, true, true}};
  for (const Step& s : steps) {
    beat(instance, 120.0f, s.phase);
    ASSERT_TRUE(process(instance, input(16, 16, 16, 16)));
    const fx::FrameContext& f = gRecord.frames.back();
    EXPECT_NEAR(f.beat, s.beat, 1e-6) << s.phase;
    EXPECT_EQ(f.newBeat, s.newBeat) << s.phase;
    EXPECT_EQ(f.newBar, s.newBar) << s.phase;
    EXPECT_NEAR(f.barPhase, s.beat / 4.0 - std::floor(s.beat / 4.0), 1e-6) << s.phase;
  }
  beat(instance, 0.5f, 0.3f);  // implausible tempo is ignored, the phase is taken
  ASSERT_TRUE(process(instance, input(16, 16, 16, 16)));
  EXPECT_FLOAT_EQ(gRecord.frames.back().bpm, 120.0f);
  EXPECT_NEAR(gRecord.frames.back().beat, 5.2, 1e-6);
  destroy(instance);
}

TEST_F(FrameDispatch, RefusedInitGLUndoesItselfAndDeletesTheInstance) {
  gRecord.failInit = true;
  EXPECT_EQ(create(64, 48), nullptr);
  EXPECT_EQ(gRecord.initCalls, 1);
  EXPECT_EQ(gRecord.deinitCalls, 1);
  EXPECT_EQ(gRecord.destroyed, 1);

  // On the object itself: a later DeInitGL owes no second onDeInitGL, and no frame runs.
  RecordingEffect effect;
  // failInit is still set and deinitCalls stands at 1 from the dispatcher's instance. This InitGL
  // brings it to 2, and the DeInitGL below must leave it there.
  EXPECT_EQ(effect.InitGL({0, 0, 8, 8}), ffgl::kFail);
  EXPECT_FALSE(effect.glReady);
  EXPECT_EQ(effect.DeInitGL(), ffgl::kSuccess);
  EXPECT_EQ(gRecord.deinitCalls, 2);
  ffgl::FFGLTextureStruct tex = input(16, 16, 16, 16);
  ffgl::FFGLTextureStruct* inputs[1] = {&tex};
  ffgl::ProcessOpenGLStruct frame = {1, inputs, target.framebuffer};
  EXPECT_EQ(effect.ProcessOpenGL(&frame), ffgl::kFail);
  EXPECT_TRUE(gRecord.frames.empty());
}

TEST_F(FrameDispatch, AnExceptionInInitGLReleasesWhatWasMade) {
  gRecord.throwInInit = true;
  const test::GLCensus before = test::takeCensus();
  // The exception has to end inside dispatch and come back as a plain failure; if it escaped, the
  // test would fail at this call.
  EXPECT_EQ(create(64, 48), nullptr);
  ASSERT_NE(gRecord.madeTexture, 0u);
  EXPECT_EQ(gRecord.deinitCalls, 1);
  EXPECT_EQ(gRecord.destroyed, 1);
  EXPECT_EQ(test::takeCensus(), before) << test::takeCensus().describe();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Sizes a host hands over: the viewport is clamped to what GL allows, an input
// larger than any texture can be is a bad frame; no GL error either way.
TEST_F(FrameDispatch, HostSizesAreClampedOrRefused) {
  GLint maxViewport[2] = {0, 0}, maxTexture = 0;
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  // 0x80000000 turns negative as a signed 32-bit int, so clamping must come before narrowing for
  // the width to end at the maximum.
  void* instance = create(0x80000000u, 400000000u);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(process(instance, input(16, 16, 16, 16)));
  EXPECT_EQ(gRecord.frames.back().outputWidth, maxViewport[0]);
  EXPECT_EQ(gRecord.frames.back().outputHeight, maxViewport[1]);
  const ffgl::FFGLViewportStruct huge = {0, 0, 0xFFFFFFFFu, 70000u};
  ffgl::dispatch(entry, ffgl::kResize, ptr(&huge), instance);
  ASSERT_TRUE(process(instance, input(16, 16, 16, 16)));
  EXPECT_EQ(gRecord.frames.back().outputWidth, maxViewport[0]);
  const auto big = static_cast<std::uint32_t>(maxTexture) + 1;
  const size_t framesBefore = gRecord.frames.size();
  // One past the limit in width, then in height, then a small picture in too wide a texture, and
  // last a huge picture with no hardware size to judge by. The frame count shows that none reached
  // onRender.
  for (const ffgl::FFGLTextureStruct& t : {input(big, 16, big, 16), input(16, big, 16, big), input(16, 16, big, 16),
                                           input(0x80000000u, 0x80000000u, 0, 0)}) {
    EXPECT_FALSE(process(instance, t)) << t.Width << "x" << t.Height << " in " << t.HardwareWidth << "x" << t.HardwareHeight;
  }
  EXPECT_EQ(gRecord.frames.size(), framesBefore);
  ASSERT_TRUE(process(instance, input(32, 32, 16, 16)));  // larger than its texture: read to the edge
  EXPECT_FLOAT_EQ(gRecord.frames.back().maxU, 1.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  destroy(instance);
}

TEST_F(FrameDispatch, ReinitialisedInstanceContinuesItsClock) {
  RecordingEffect effect;
  ASSERT_EQ(effect.InitGL({0, 0, 64, 48}), ffgl::kSuccess);
  ffgl::FFGLTextureStruct tex = input(16, 16, 16, 16);
  ffgl::FFGLTextureStruct* inputs[1] = {&tex};
  ffgl::ProcessOpenGLStruct frame = {1, inputs, target.framebuffer};
  ASSERT_EQ(effect.ProcessOpenGL(&frame), ffgl::kSuccess);
  ASSERT_EQ(effect.DeInitGL(), ffgl::kSuccess);
  EXPECT_EQ(effect.ProcessOpenGL(&frame), ffgl::kFail);  // between DeInitGL and InitGL
  ASSERT_EQ(effect.InitGL({0, 0, 64, 48}), ffgl::kSuccess);
  ASSERT_EQ(effect.ProcessOpenGL(&frame), ffgl::kSuccess);
  ASSERT_EQ(gRecord.frames.size(), 2u);
  // The refused frame between the two used up neither a frame number nor a clock step: the second
  // good frame is number 1 at 2 x 0.02 = 0.04.
  EXPECT_EQ(gRecord.frames[1].frameIndex, 1u);
  EXPECT_NEAR(gRecord.frames[1].time, 0.04, 1e-12);
  EXPECT_EQ(gRecord.initCalls, 2);
  EXPECT_EQ(effect.DeInitGL(), ffgl::kSuccess);
  EXPECT_EQ(gRecord.deinitCalls, 2);
}

// A frame that ends normally and one that throws half-way both leave the state hosts expect.
TEST_F(FrameDispatch, MessyFrameIsCleanedUpAndTheViewportRestored) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "onRender threw" : "onRender returned");
    expectMessyFrameCleanedUp(throws);
  }
}

void FrameDispatch::expectMessyFrameCleanedUp(bool throws) {
  // Clears the counts of the previous pass as well, so the single deinit and deletion checked at
  // the end belong to this instance.
  gRecord = Record();
  gRecord.messy = true;
  gRecord.throwInRender = throws;
  void* instance = create(64, 48);
  ASSERT_NE(instance, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  // Matches neither the 64 x 48 output nor the effect's own 1, 1, 2, 2, so only a real restore can
  // pass.
  glViewport(7, 9, 30, 20);
  // A throwing onRender must come back as a failed call, not as an exception.
  EXPECT_EQ(process(instance, input(16, 16, 16, 16)), !throws);
  GLint v[4] = {};
  glGetIntegerv(GL_VIEWPORT, v);
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(v[1], 9);
  EXPECT_EQ(v[2], 30);
  EXPECT_EQ(v[3], 20);
  // Starts at -1 so that a query that writes nothing cannot pass for 0.
  GLint value = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &value);
  EXPECT_EQ(value, 0);
  // Reads whichever unit is active after the frame. Unit 1 is selected explicitly below, and unit
  // 0 again afterwards for whatever runs next.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(value, 0);
  glActiveTexture(GL_TEXTURE0 + 1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(value, 0);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(glIsEnabled(GL_BLEND), 0);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
  EXPECT_EQ(value, static_cast<GLint>(target.framebuffer));
  // Comes after the state checks because deleting a bound texture resets its binding to 0, which
  // would hide one left bound by the frame.
  destroy(instance);
  EXPECT_EQ(gRecord.deinitCalls, 1);
  EXPECT_EQ(gRecord.destroyed, 1);
}

}  // namespace
