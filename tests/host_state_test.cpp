// The plugin file in a host that leaves its own GL state set, or lets go of
// the library early, as hosts are free to: pixel-transfer state and pixel
// buffers, samplers, culling, depth and stencil tests, masked colour writes,
// lines, logic ops, a viewport away from the origin under the host's scissor,
// a handle that names no texture or a texture of another target, the
// environment changed while frames run, and the library closed without
// deinitialising while detections run. Each case runs in a child
// process of its own (death tests in the "threadsafe" style: a fresh process
// that makes its own GL context), so that a crash fails that case alone.
#include "gl/gl_api.h"
#include "gl_test_context.h"
#include "headless/host_gl_state.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/plugin_library.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kDetectionSize = 20;  // "Detection Size": 2 = "Accurate"
constexpr int kWidth = 480, kHeight = 360;

// What the child found wrong, printed for the parent as the child exits.
class Checks {
 public:
  void expect(bool ok, const std::string& what) {
    if (!ok && failures_.size() < 4000) failures_ += what + "\n";
  }
  [[noreturn]] void finish() {
    std::fputs(failures_.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(failures_.empty() ? 0 : 1);  // no exit handlers: live workers may remain
  }

 private:
  std::string failures_;
};

// Runs a case's body in a child; the case passes when the child exits with 0.
#define EXPECT_UNHARMED_CHILD(call) EXPECT_EXIT(call, ::testing::ExitedWithCode(0), "")

// ---- host state ----

// GL objects of the host's own that a case leaves bound.
struct HostObjects {
  GLuint buffer = 0;   ///< 16 bytes: far too small for any picture
  GLuint sampler = 0;  ///< minifies with mipmaps, which no plugin texture has
  GLuint depthStencil = 0;  ///< the output framebuffer's depth and stencil, cleared to 1 and 0

  /// `framebuffer`: the host's output, which gets depth and stencil (as a
  /// host's framebuffer may have) so that the host's tests have something to test.
  void create(GLuint framebuffer, int width, int height) {
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    sampler = headless::mipmapSampler();
    glGenTextures(1, &depthStencil);
    glBindTexture(GL_TEXTURE_2D, depthStencil);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depthStencil, 0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
};

// The host state a case leaves set before every call.
struct HostSetup {
  const char* name;
  void (*apply)(const HostObjects& objects);
};

const HostSetup kSetups[] = {
    {"UnpackRowLength8192", [](const HostObjects&) { glPixelStorei(GL_UNPACK_ROW_LENGTH, 8192); }},
    {"UnpackSkipsAndAlignment",
     [](const HostObjects&) {
       glPixelStorei(GL_UNPACK_SKIP_PIXELS, 7);
       glPixelStorei(GL_UNPACK_SKIP_ROWS, 5);
       glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
       glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 99);
     }},
    {"PixelUnpackBufferBound", [](const HostObjects& o) { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.buffer); }},
    {"PackRowLength2048",
     [](const HostObjects&) {
       glPixelStorei(GL_PACK_ROW_LENGTH, 2048);
       glPixelStorei(GL_PACK_SKIP_ROWS, 3);
       glPixelStorei(GL_PACK_ALIGNMENT, 8);
     }},
    {"PixelPackBufferBound", [](const HostObjects& o) { glBindBuffer(GL_PIXEL_PACK_BUFFER, o.buffer); }},
    {"MipmapSamplerOnUnits0To3",
     [](const HostObjects& o) {
       for (GLuint unit = 0; unit < 4; ++unit) glBindSampler(unit, o.sampler);
     }},
    // Either winding of the plugin's triangles (a top-left input turns them over).
    {"CullingOfEveryFace",
     [](const HostObjects&) {
       glEnable(GL_CULL_FACE);
       glCullFace(GL_FRONT_AND_BACK);
       glFrontFace(GL_CW);
     }},
    {"DepthAndStencilTestsThatPassNothing",
     [](const HostObjects&) {
       glEnable(GL_DEPTH_TEST);
       glDepthFunc(GL_NEVER);
       glEnable(GL_STENCIL_TEST);
       glStencilFunc(GL_NEVER, 1, 0xFF);
     }},
    {"ColourWritesMasked", [](const HostObjects&) { glColorMask(0, 0, 1, 0); }},
    {"LinesXorSrgbAndAlphaToCoverage",
     [](const HostObjects&) {
       glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
       glEnable(GL_COLOR_LOGIC_OP);
       glLogicOp(GL_XOR);
       glEnable(GL_FRAMEBUFFER_SRGB);
       glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
     }},
    {"RasterizerDiscard", [](const HostObjects&) { glEnable(GL_RASTERIZER_DISCARD); }},
    // Blending that keeps what the framebuffer holds: nothing drawn would show.
    // (The frame ends with blending off, as hosts expect: not compared.)
    {"BlendingThatKeepsTheDestination",
     [](const HostObjects&) {
       glEnable(GL_BLEND);
       glBlendFunc(GL_ZERO, GL_ONE);
       glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
     }},
};

void PrintTo(const HostSetup& setup, std::ostream* out) { *out << setup.name; }

// ---- the child's host ----

// A host process: its GL context, the plugin file, a photo of four people
// in its input texture, and an output framebuffer of the photo's size.
struct Child {
  Checks checks;
  headless::PluginLibrary plugin;
  headless::Image picture;
  headless::InputTexture input;
  headless::OutputSurface output;

  // FXQOR_FACE_SYNC "1" runs the detector on the render thread: every run of
  // the same frames gives the same picture.
  explicit Child(bool sync) {
    setenv("FXQOR_FACE_SYNC", sync ? "1" : "0", 1);
    setenv("FXQOR_FIXED_DT", "0.016666668", 1);
    setenv("FXQOR_WALL_CLOCK", "1767268800", 1);
    if (!test::ensureGLContext()) fail("no OpenGL 4.1 core context");
    headless::Image photo;
    if (!headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample4.jpg", photo)) fail("no photo");
    picture = headless::resizeArea(photo, kWidth, kHeight);
    if (!input.create(picture, 512, 512) || !output.create(kWidth, kHeight)) fail("host textures");
    if (!plugin.load(SPYGLASS_PLUGIN_PATH) || !plugin.initialise()) fail("plugin: " + plugin.error());
  }
  [[noreturn]] void fail(const std::string& why) {
    checks.expect(false, why);
    checks.finish();
  }
  void* newInstance(const ffgl::FFGLViewportStruct& viewport = {0, 0, kWidth, kHeight}) {
    void* instance = plugin.createInstance(viewport);
    if (!instance) fail("instance refused");
    return instance;
  }
  /// One frame of the photo into the output.
  bool frame(void* instance) { return plugin.process(instance, input.record(), output.framebuffer()); }
  void expectNoGLError(const std::string& after) {
    const GLenum e = glGetError();
    checks.expect(e == GL_NO_ERROR, "GL error " + std::to_string(e) + " after " + after);
  }
};

// Renders `frames` frames of the picture through a new instance with the
// host's state set before the instance is made and before every frame; the
// state must be as the host left it after every call. The last frame's picture.
headless::Image renderWith(Child& c, const HostSetup* setup, const HostObjects& objects, int frames) {
  auto apply = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, c.output.framebuffer());
    glViewport(0, 0, kWidth, kHeight);
    if (setup) setup->apply(objects);
  };
  // A frame that draws nothing must not pass for one that drew the picture
  // of an earlier run: the output starts blank.
  glBindFramebuffer(GL_FRAMEBUFFER, c.output.framebuffer());
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  apply();
  const std::vector<int> before = headless::hostStateSnapshot();
  void* instance = c.newInstance();
  c.checks.expect(headless::hostStateSnapshot() == before, "host state changed by the instance's creation");
  c.expectNoGLError("instance creation");
  for (int i = 0; i < frames; ++i) {
    apply();
    c.checks.expect(c.frame(instance), "frame refused");
    c.checks.expect(headless::hostStateSnapshot() == before, "host state changed by frame " + std::to_string(i));
    c.expectNoGLError("frame " + std::to_string(i));
  }
  c.checks.expect(c.plugin.destroyInstance(instance), "destroy");
  c.expectNoGLError("destroy");
  // Reading back is the host's business again: with its own state at defaults.
  headless::resetHostState();
  return c.output.read();
}

// The tracking log's "tracks N" of the last logged frame; -1 when none.
int lastLoggedTracks(const std::string& log) {
  int tracks = -1;
  for (size_t at = log.find("[spyglass] frame"); at != std::string::npos; at = log.find("[spyglass] frame", at + 1)) {
    long frame = 0;
    int n = 0, det = 0;
    if (std::sscanf(log.c_str() + at, "[spyglass] frame %ld tracks %d det %d", &frame, &n, &det) == 3) tracks = n;
  }
  return tracks;
}

// ---- the cases ----

class HostStateLeftSet : public ::testing::TestWithParam<HostSetup> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// With the detector on the render thread the frames are the same with and
// without the host's state: nothing crashes, every target and the font atlas
// are made, the faces are found, and the host finds its state as it left it.
[[noreturn]] void framesMatchACleanHost(const HostSetup& setup) {
  Child c(true);
  HostObjects objects;
  objects.create(c.output.framebuffer(), kWidth, kHeight);
  const headless::Image clean = renderWith(c, nullptr, objects, 24);
  const headless::Image messy = renderWith(c, &setup, objects, 24);
  c.checks.expect(!clean.empty() && clean.rgba == messy.rgba, "the picture differs from a clean host's");
  c.checks.finish();
}

TEST_P(HostStateLeftSet, FramesMatchACleanHost) {
  EXPECT_UNHARMED_CHILD(framesMatchACleanHost(GetParam()));
}

// With the detection worker (the asynchronous read-back into a pixel buffer),
// the four faces are tracked all the same.
[[noreturn]] void theWorkerFindsTheFaces(const HostSetup& setup) {
  Child c(false);
  HostObjects objects;
  objects.create(c.output.framebuffer(), kWidth, kHeight);
  setenv("FXQOR_FACE_DEBUG", "", 1);
  auto apply = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, c.output.framebuffer());
    glViewport(0, 0, kWidth, kHeight);
    setup.apply(objects);
  };
  apply();
  const std::vector<int> before = headless::hostStateSnapshot();
  void* instance = c.newInstance();
  testing::internal::CaptureStderr();
  int tracks = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; tracks < 4 && std::chrono::steady_clock::now() < deadline; ++i) {
    apply();
    c.checks.expect(c.frame(instance), "frame refused");
    c.checks.expect(headless::hostStateSnapshot() == before, "host state changed by frame " + std::to_string(i));
    c.expectNoGLError("frame " + std::to_string(i));
    if (i % 30 == 29) {
      tracks = lastLoggedTracks(testing::internal::GetCapturedStderr());
      testing::internal::CaptureStderr();
    }
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
  testing::internal::GetCapturedStderr();
  c.checks.expect(tracks == 4, "tracks " + std::to_string(tracks) + " of the photo's 4 faces");
  c.plugin.destroyInstance(instance);
  c.checks.finish();
}

TEST_P(HostStateLeftSet, TheWorkerFindsTheFaces) {
  EXPECT_UNHARMED_CHILD(theWorkerFindsTheFaces(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostStateLeftSet, ::testing::ValuesIn(kSetups),
                         [](const ::testing::TestParamInfo<HostSetup>& info) { return std::string(info.param.name); });

class HostLifecycle : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The output goes into the host's viewport, wherever it lies, and under the
// host's scissor where the host has one on (a layer of a larger canvas):
// inside the viewport and the scissor box the picture of an instance of the
// viewport's size, boxes and all; everywhere else nothing drawn.
[[noreturn]] void drawsIntoAViewportAwayFromTheOrigin() {
  Child c(true);
  headless::InputTexture input;
  headless::OutputSurface alone;
  const int w = 320, h = 240;
  struct Canvas {
    const char* name;
    GLint scissor[4];  ///< width 0: no scissor test
    headless::OutputSurface surface;
    void* instance = nullptr;
  } canvases[] = {
      {"no scissor", {0, 0, 0, 0}, {}},
      {"a scissor at the viewport", {320, 240, 320, 240}, {}},
      {"a scissor at the viewport's left half", {320, 240, 160, 240}, {}},
  };
  if (!input.create(headless::resizeArea(c.picture, w, h)) || !alone.create(w, h)) c.fail("host textures");
  void* reference = c.newInstance({0, 0, 320, 240});
  for (Canvas& canvas : canvases) {
    if (!canvas.surface.create(2 * w, 2 * h)) c.fail("host textures");
    canvas.instance = c.newInstance({320, 240, 320, 240});
    glBindFramebuffer(GL_FRAMEBUFFER, canvas.surface.framebuffer());
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  for (int i = 0; i < 12; ++i) {
    glBindFramebuffer(GL_FRAMEBUFFER, alone.framebuffer());
    glViewport(0, 0, w, h);
    c.checks.expect(c.plugin.process(reference, input.record(), alone.framebuffer()), "frame refused");
    for (Canvas& canvas : canvases) {
      glBindFramebuffer(GL_FRAMEBUFFER, canvas.surface.framebuffer());
      glViewport(320, 240, 320, 240);
      if (canvas.scissor[2] > 0) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(canvas.scissor[0], canvas.scissor[1], canvas.scissor[2], canvas.scissor[3]);
      }
      c.checks.expect(c.plugin.process(canvas.instance, input.record(), canvas.surface.framebuffer()),
                      "frame refused");
      c.checks.expect(glIsEnabled(GL_SCISSOR_TEST) == (canvas.scissor[2] > 0), "the host's scissor test changed");
      glDisable(GL_SCISSOR_TEST);
    }
    c.expectNoGLError("frame " + std::to_string(i));
  }
  const headless::Image inside = alone.read();  // row 0 at the top
  for (Canvas& canvas : canvases) {
    const headless::Image all = canvas.surface.read();
    // The part of the canvas the host lets the plugin draw: the viewport, cut to the scissor box.
    const int right = canvas.scissor[2] > 0 ? canvas.scissor[0] + canvas.scissor[2] : 2 * w;
    int outsideDrawn = 0, insideDiffers = 0;
    for (int y = 0; y < 2 * h; ++y) {
      for (int x = 0; x < 2 * w; ++x) {
        const std::uint8_t* p = all.pixel(x, y);
        if (x >= w && x < right && y < h) {  // the viewport: x from 320, y from 240 counted from the bottom
          const std::uint8_t* q = inside.pixel(x - w, y);
          // Within a level or two: the interpolation is not exactly translation-invariant.
          int most = 0;
          for (int k = 0; k < 4; ++k) most = std::max(most, std::abs(p[k] - q[k]));
          insideDiffers += most > 2;
        } else {
          outsideDrawn += p[0] != 51 || p[1] != 102 || p[2] != 153 || p[3] != 255;
        }
      }
    }
    const std::string with = std::string(" with ") + canvas.name;
    c.checks.expect(outsideDrawn == 0, std::to_string(outsideDrawn) + " pixels drawn outside" + with);
    c.checks.expect(insideDiffers == 0, std::to_string(insideDiffers) + " pixels differ from the picture of its size" + with);
    c.plugin.destroyInstance(canvas.instance);
  }
  c.plugin.destroyInstance(reference);
  c.checks.finish();
}

TEST_F(HostLifecycle, DrawsIntoAViewportAwayFromTheOrigin) {
  EXPECT_UNHARMED_CHILD(drawsIntoAViewportAwayFromTheOrigin());
}

// A handle that names no texture, or a texture the plugin cannot read as 2D
// (rectangle, array, 3D), is a bad frame: refused, nothing drawn, no GL error.
[[noreturn]] void aHandleThatIsNoTextureIsRefused() {
  Child c(true);
  void* instance = c.newInstance();
  const struct {
    const char* name;
    GLuint handle;
  } handles[] = {
      {"no texture", 424242},
      {"a rectangle texture", headless::textureOfTarget(GL_TEXTURE_RECTANGLE)},
      {"a 2D array texture", headless::textureOfTarget(GL_TEXTURE_2D_ARRAY)},
      {"a 3D texture", headless::textureOfTarget(GL_TEXTURE_3D)},
  };
  for (const auto& bad : handles) {
    c.expectNoGLError(std::string("making ") + bad.name);
    ffgl::FFGLTextureStruct record = c.input.record();
    record.Handle = bad.handle;
    glBindFramebuffer(GL_FRAMEBUFFER, c.output.framebuffer());
    c.checks.expect(!c.plugin.process(instance, record, c.output.framebuffer()),
                    std::string("the frame of ") + bad.name + " was accepted");
    c.expectNoGLError(std::string("the frame of ") + bad.name);
    const headless::Image result = c.output.read();
    bool untouched = true;
    for (std::uint8_t b : result.rgba) untouched = untouched && b == 0;
    c.checks.expect(untouched, std::string("the frame of ") + bad.name + " drew");
  }
  c.checks.expect(c.frame(instance), "a good frame after them");
  c.expectNoGLError("a good frame");
  c.plugin.destroyInstance(instance);
  c.checks.finish();
}

TEST_F(HostLifecycle, AHandleThatIsNoTextureIsRefused) {
  EXPECT_UNHARMED_CHILD(aHandleThatIsNoTextureIsRefused());
}

// The environment is read once: a host that sets a variable while frames run
// (maybe on another thread) changes nothing.
[[noreturn]] void theEnvironmentIsReadOnce() {
  unsetenv("FXQOR_FACE_DEBUG");
  Child c(true);
  void* instance = c.newInstance();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 62; ++i) {
    if (i == 31) setenv("FXQOR_FACE_DEBUG", "1", 1);
    c.frame(instance);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  c.checks.expect(log.find("[spyglass]") == std::string::npos, "logged after a late setenv:\n" + log);
  c.plugin.destroyInstance(instance);
  c.checks.finish();
}

TEST_F(HostLifecycle, TheEnvironmentIsReadOnce) {
  EXPECT_UNHARMED_CHILD(theEnvironmentIsReadOnce());
}

// A host that destroys its instances while they detect and closes the library
// without deinitialising it, over and over: the detections still running
// finish in code that is still there.
[[noreturn]] void libraryClosedUnderRunningDetections() {
  Child c(false);
  for (int cycle = 0; cycle < 20; ++cycle) {
    if (cycle > 0 && (!c.plugin.load(SPYGLASS_PLUGIN_PATH) || !c.plugin.initialise())) c.fail("reload");
    void* instances[4] = {};
    for (void*& instance : instances) {
      instance = c.newInstance();
      c.plugin.setFloat(instance, kDetectionSize, 2.0f);
    }
    // Frames at a host's pace until the first pictures are handed to the
    // workers, a little later each cycle.
    for (int i = 0; i < 4 + cycle % 5; ++i) {
      for (void* instance : instances) c.frame(instance);
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    for (void* instance : instances) c.plugin.destroyInstance(instance);
    c.plugin.close();
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the last detections end
  c.checks.finish();
}

TEST_F(HostLifecycle, LibraryClosedUnderRunningDetections) {
  EXPECT_UNHARMED_CHILD(libraryClosedUnderRunningDetections());
}

// A host that deinitialises and unloads the library after detections ran
// (and may still run as the instances go) unloads it: the file is gone from
// the process, and a changed file loaded at the same path is new code.
[[noreturn]] void anUnloadAfterDeinitialiseUnloads() {
  Child c(false);
  c.plugin.unload();  // the file at its build path stays out of it: a copy of it is loaded instead
  char folder[] = "/tmp/spyglass-reload-XXXXXX";
  if (!mkdtemp(folder)) c.fail("temporary folder");
  const std::string path = std::string(folder) + "/plugin.so";
  auto copy = [&](const char* from) {
    const std::string temp = path + ".new";  // written aside, then renamed over: a new file, as an update makes
    std::FILE* in = std::fopen(from, "rb");
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!in || !out) c.fail("copying " + std::string(from));
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) std::fwrite(buffer, 1, n, out);
    std::fclose(in);
    std::fclose(out);
    if (std::rename(temp.c_str(), path.c_str()) != 0) c.fail("renaming " + temp);
  };
  copy(SPYGLASS_PLUGIN_PATH);
  if (!c.plugin.load(path) || !c.plugin.initialise()) c.fail("plugin: " + c.plugin.error());
  void* instances[2] = {c.newInstance(), c.newInstance()};
  for (void* instance : instances) c.plugin.setFloat(instance, kDetectionSize, 2.0f);
  for (int i = 0; i < 40; ++i) {  // long enough for detections to run
    for (void* instance : instances) c.frame(instance);
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  for (void* instance : instances) c.plugin.destroyInstance(instance);
  c.plugin.unload();
  c.checks.expect(!headless::PluginLibrary::inProcess(path), "the library stays loaded after deinitialise");

  copy(SPYGLASS_PASSTHROUGH_PATH);
  if (!c.plugin.load(path)) c.fail("the changed file: " + c.plugin.error());
  const ffgl::PluginInfoStruct* info = c.plugin.info();
  const std::string name = info ? std::string(reinterpret_cast<const char*>(info->PluginName), 16).c_str() : "";
  c.checks.expect(name == "Pass Through", "the changed file runs the old code: " + name);
  c.plugin.unload();
  std::remove(path.c_str());
  rmdir(folder);
  c.checks.finish();
}

TEST_F(HostLifecycle, AnUnloadAfterDeinitialiseUnloads) {
  EXPECT_UNHARMED_CHILD(anUnloadAfterDeinitialiseUnloads());
}

}  // namespace
