// spyglass-hostcheck: a plugin file driven through plugMain by a host of our
// own on the platform's GL (a hidden window's WGL core context on Windows,
// EGL on Linux), in the order our integration tests use: information,
// parameters, instance, frames of a photo with faces, resize, destroy,
// deinitialise and unload, after which the file must be gone from the process.
// After every call the GL state a host relies on is checked;
// the faces of the photo must end up tracked. All of it twice: with GL's
// bottom-left textures, then with the top-left orientation enabled, whose
// picture (the look alone, which does not hang on when each detection comes)
// must be the bottom-left one's turned over. Then the host's own GL loader:
// the fall back to the system library's exports, and a missing function
// refusing the context. One line per check; exit status 1 when any failed.
//
//   spyglass-hostcheck PLUGIN PHOTO [--faces N] [--frames N] [--save OUT.png]   (--help)
#include "base/version.h"
#include "tool_cli.h"
#include "gl/gl_api.h"
#include "gl/gl_loader.h"
#include "headless/host_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/plugin_library.h"
#include "host/plugin_entry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <EGL/egl.h>
#include <unistd.h>
#endif

namespace {

// ---- checks ----

int gChecks = 0;
int gFailed = 0;

bool check(bool ok, const std::string& what, const std::string& detail = std::string()) {
  ++gChecks;
  if (!ok) ++gFailed;
  std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  std::fflush(stdout);
  return ok;
}

GLint integer(GLenum name) {
  GLint v = -12345;
  glGetIntegerv(name, &v);
  return v;
}

// What the host had bound or set before a call; the plugin must leave it so.
// Besides its framebuffer and viewport the host leaves state of its own that
// changes uploads, read-backs and sampling: row lengths, an alignment and a
// sampler on units 0 and 1.
struct HostState {
  GLuint framebuffer = 0;
  GLint viewport[4] = {0, 0, 0, 0};

  void apply() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 8192);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 2048);
    for (GLuint unit = 0; unit < 2; ++unit) glBindSampler(unit, headless::mipmapSampler());
  }
  // Back to the defaults before the host's own uploads and read-backs.
  static void tidy() {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    for (GLuint unit = 0; unit < 2; ++unit) glBindSampler(unit, 0);
  }
};

GLint samplerOn(GLuint unit) {
  glActiveTexture(GL_TEXTURE0 + unit);
  const GLint sampler = integer(GL_SAMPLER_BINDING);
  glActiveTexture(GL_TEXTURE0);
  return sampler;
}

// The state every call must leave: the host's framebuffer and viewport, the
// defaults of everything else the plugin may touch, and no GL error.
void checkState(const HostState& host, const std::string& after) {
  std::string wrong;
  auto expect = [&](bool ok, const char* what) {
    if (!ok) wrong += std::string(wrong.empty() ? "" : ", ") + what;
  };
  const GLenum error = glGetError();
  expect(error == GL_NO_ERROR, "GL error");
  expect(integer(GL_CURRENT_PROGRAM) == 0, "program");
  expect(integer(GL_ACTIVE_TEXTURE) == static_cast<GLint>(GL_TEXTURE0), "active texture");
  expect(integer(GL_TEXTURE_BINDING_2D) == 0, "texture binding");
  expect(integer(GL_VERTEX_ARRAY_BINDING) == 0, "vertex array");
  expect(integer(GL_ARRAY_BUFFER_BINDING) == 0, "array buffer");
  expect(glIsEnabled(GL_BLEND) == 0, "blend enabled");
  expect(integer(GL_FRAMEBUFFER_BINDING) == static_cast<GLint>(host.framebuffer), "framebuffer");
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  expect(std::equal(viewport, viewport + 4, host.viewport), "viewport");
  expect(integer(GL_UNPACK_ROW_LENGTH) == 8192 && integer(GL_UNPACK_ALIGNMENT) == 8 &&
             integer(GL_PACK_ROW_LENGTH) == 2048,
         "pixel-store values");
  expect(samplerOn(0) == static_cast<GLint>(headless::mipmapSampler()) && samplerOn(1) == static_cast<GLint>(headless::mipmapSampler()),
         "sampler objects");
  check(wrong.empty(), "GL state after " + after, wrong);
}

// ---- the plugin's standard error, where its tracking log goes ----

class StderrCapture {
 public:
  bool begin(const std::string& path) {
    path_ = path;
    std::fflush(stderr);
    std::remove(path.c_str());
    file_ = std::fopen(path.c_str(), "a+");  // appending: reading it back never moves where stderr writes
    if (!file_) return false;
#if defined(_WIN32)
    saved_ = _dup(2);
    _dup2(_fileno(file_), 2);
#else
    saved_ = dup(2);
    dup2(fileno(file_), 2);
#endif
    return true;
  }
  /// All the plugin wrote so far.
  std::string text() {
    if (!file_) return std::string();
    std::fflush(stderr);
    std::string out;
    std::fseek(file_, 0, SEEK_SET);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
    return out;
  }
  std::string end() {
    if (!file_) return std::string();
    const std::string out = text();
#if defined(_WIN32)
    _dup2(saved_, 2);
    _close(saved_);
#else
    dup2(saved_, 2);
    close(saved_);
#endif
    std::fclose(file_);
    std::remove(path_.c_str());
    file_ = nullptr;
    return out;
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

struct LoggedFrame {
  long frame = -1;
  int tracks = -1;
  int detections = -1;
};

// "[spyglass] frame %ld tracks %d det %d (%.1f ms)" lines of the tracking log.
std::vector<LoggedFrame> parseLog(const std::string& log) {
  std::vector<LoggedFrame> frames;
  size_t at = 0;
  while ((at = log.find("[spyglass] frame ", at)) != std::string::npos) {
    LoggedFrame f;
    float ms = 0.0f;
    if (std::sscanf(log.c_str() + at, "[spyglass] frame %ld tracks %d det %d (%f ms)", &f.frame, &f.tracks,
                    &f.detections, &ms) == 4) {
      frames.push_back(f);
    }
    ++at;
  }
  return frames;
}

void setEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

void removeEnvironment(const char* name) {
#if defined(_WIN32)
  _putenv_s(name, "");  // an empty value removes it on Windows
#else
  unsetenv(name);
#endif
}

std::string tempPath(const char* name) {
  const char* dir = std::getenv("TEMP");
  if (!dir) dir = std::getenv("TMPDIR");
  if (!dir) dir = "/tmp";
  return std::string(dir) + "/" + name;
}

// ---- the host's own GL loader ----

void* platformLookup(const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(wglGetProcAddress(name));
#else
  return reinterpret_cast<void*>(eglGetProcAddress(name));
#endif
}

void* withoutCreateShader(const char* name) {
  return std::strcmp(name, "glCreateShader") == 0 ? nullptr : platformLookup(name);
}

void checkLoader() {
  // glGetString is GL 1.1: wglGetProcAddress does not serve it, the system
  // library's exports do.
  void* fromDriver = platformLookup("glGetString");
  check(gl::glProc("glGetString") != nullptr, "loader finds glGetString",
        fromDriver ? "from the driver lookup" : "from the system library's exports");

  // One function missing: the context is refused, as an instance creation
  // shows. opengl32.dll exports no GL 2 function, so on Windows hiding it
  // from wglGetProcAddress is enough; GLVND's libOpenGL exports them all.
  ffgl::PluginEntry& entry = ffgl::pluginEntry();
  ffgl::FFMixed zero;
  zero.PointerValue = nullptr;
  ffgl::dispatch(entry, ffgl::kInitialise, zero, nullptr);
  gl::resetLoaderForTesting();
  gl::setDriverLookup(withoutCreateShader);
#if !defined(_WIN32)
  gl::setLibraryLookup(withoutCreateShader);
#endif
  const ffgl::FFGLViewportStruct viewport = {0, 0, 64, 64};
  ffgl::FFMixed in;
  in.PointerValue = const_cast<ffgl::FFGLViewportStruct*>(&viewport);
  const std::uint32_t result = ffgl::dispatch(entry, ffgl::kInstantiateGL, in, nullptr).UIntValue;
  check(result == ffgl::kFail && gl::loadState() == gl::LoadState::Failed,
        "without glCreateShader the context is refused");
  gl::setDriverLookup(nullptr);
  gl::setLibraryLookup(nullptr);
  ffgl::dispatch(entry, ffgl::kDeinitialise, zero, nullptr);
}

// ---- the plugin's run ----

std::string fixedText(const char* chars, size_t size) {
  size_t n = 0;
  while (n < size && chars[n]) ++n;
  return std::string(chars, n);
}

bool drewSomething(const headless::Image& image) {
  size_t lit = 0;
  for (size_t i = 0; i < image.rgba.size(); i += 4) lit += image.rgba[i] + image.rgba[i + 1] + image.rgba[i + 2] > 30;
  return lit * 10 > image.rgba.size() / 4;  // over a tenth of the pixels
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Options {
  std::string plugin, photo, save;
  int faces = 4;
  int frames = 240;
};

// The value of option `element` of parameter `name`; -1 when there is none.
float optionValue(const std::vector<headless::ParamListing>& params, const char* name, const char* element,
                  std::uint32_t& index) {
  for (const headless::ParamListing& p : params) {
    if (p.name != name) continue;
    index = p.index;
    for (const auto& [label, value] : p.elements) {
      if (label == element) return value;
    }
  }
  return -1.0f;
}

// Frames with the HUD, boxes, cards, strip, sparkles, grain, scanlines and
// glitch off: what is left depends on the picture alone.
void drawLookAlone(const headless::PluginLibrary& plugin, void* instance,
                   const std::vector<headless::ParamListing>& params, const headless::InputTexture& input,
                   const headless::OutputSurface& output) {
  std::uint32_t index = 0;
  for (const auto& [name, element] : {std::pair<const char*, const char*>{"HUD Layout", "Off"}, {"Box Style", "Off"}}) {
    const float value = optionValue(params, name, element, index);
    if (value >= 0) plugin.setFloat(instance, index, value);
  }
  for (const char* name : {"ID Card", "Face Strip", "Sparkle", "Noise", "Scanlines", "Glitch"}) {
    for (const headless::ParamListing& p : params) {
      if (p.name == name) plugin.setFloat(instance, p.index, 0.0f);
    }
  }
  for (int i = 0; i < 3; ++i) plugin.process(instance, input.record(), output.framebuffer());
}

// One run through the host's calls in one texture orientation; `look` gets
// the frame of drawLookAlone.
void runPlugin(const Options& o, const headless::Image& photo, bool topLeft, headless::Image& look) {
  const std::string orientation = topLeft ? " (top-left)" : "";
  if (topLeft) std::printf("-- again with top-left textures\n");
  headless::PluginLibrary plugin;
  if (!check(plugin.load(o.plugin), "load " + o.plugin, plugin.error())) return;

  const int width = 960, height = std::max(2, 960 * photo.height / photo.width);
  const headless::Image picture = headless::resizeArea(photo, width, height);
  headless::InputTexture input;
  headless::OutputSurface output;
  check(input.create(picture, 1024, 1024, topLeft) && output.create(width, height, topLeft), "host textures");
  HostState host;
  host.framebuffer = output.framebuffer();
  host.viewport[2] = width;
  host.viewport[3] = height;
  host.apply();

  const ffgl::PluginInfoStruct* info = plugin.info();
  check(info && fixedText(info->PluginUniqueID, 4) == "QOSP" && info->APIMajorVersion == 2 && info->APIMinorVersion == 1,
        "information", info ? fixedText(info->PluginName, 16) : "none");
  const ffgl::PluginExtendedInfoStruct* ext = plugin.extendedInfo();
  check(ext && ext->PluginMajorVersion == SPYGLASS_VERSION_MAJOR && ext->PluginMinorVersion == SPYGLASS_VERSION_MINOR,
        "extended information");
  check(plugin.initialise(), "initialise");
  const std::vector<headless::ParamListing> params = plugin.listParams();
  check(plugin.paramCount() == 27 && params.size() == 27, "parameters", std::to_string(params.size()) + " listed");
  checkState(host, "information and parameters");

  void* instance = plugin.createInstance(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (!check(instance != nullptr, "instance")) return;
  checkState(host, "instance creation");
  if (topLeft) {
    check(plugin.capability(ffgl::kCapTopLeftTextureOrientation) == 1 && plugin.enableTopLeft(instance),
          "top-left texture orientation supported and enabled");
    checkState(host, "enabling it");
  }

  // Frames at a 60 Hz host's pace, the detector on its worker; the plugin's
  // tracking log tells what it tracks. At least `frames` of them, then until
  // the faces are tracked: a slow or busy machine only takes longer. A count
  // of tracks that has held through kSettledDetections detections is what
  // the plugin finds: waiting longer would not change it.
  setEnvironment("FXQOR_FACE_DEBUG", "1");
  StderrCapture capture;
  check(capture.begin(tempPath("spyglass-hostcheck.log")), "capture the plugin's log");
  std::vector<double> frameMs;
  int failedFrames = 0, badStates = 0;
  LoggedFrame last;
  constexpr int kSettledDetections = 12;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  auto next = std::chrono::steady_clock::now();
  for (int i = 0;; ++i) {
    if (i >= o.frames && i % 30 == 0) {
      const std::vector<LoggedFrame> logged = parseLog(capture.text());
      if (!logged.empty()) last = logged.back();
      // The detections since the track count last changed.
      int heldSince = last.detections;
      for (auto it = logged.rbegin(); it != logged.rend() && it->tracks == last.tracks; ++it)
        heldSince = it->detections;
      const bool settled = last.detections - heldSince >= kSettledDetections;
      if ((last.tracks == o.faces && last.detections > 0) || settled || std::chrono::steady_clock::now() > deadline)
        break;
    }
    host.apply();
    const auto t0 = std::chrono::steady_clock::now();
    if (!plugin.process(instance, input.record(), output.framebuffer())) ++failedFrames;
    glFinish();
    frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (glGetError() != GL_NO_ERROR || integer(GL_FRAMEBUFFER_BINDING) != static_cast<GLint>(host.framebuffer) ||
        integer(GL_CURRENT_PROGRAM) != 0) {
      ++badStates;
    }
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
  capture.end();
  removeEnvironment("FXQOR_FACE_DEBUG");
  checkState(host, "the frames");
  HostState::tidy();
  check(failedFrames == 0 && badStates == 0, std::to_string(frameMs.size()) + " frames" + orientation,
        std::to_string(failedFrames) + " failed, " + std::to_string(badStates) + " left bad GL state");
  check(last.tracks == o.faces && last.detections > 0, "faces tracked" + orientation,
        std::to_string(last.tracks) + " tracks at frame " + std::to_string(last.frame) + " after " +
            std::to_string(last.detections) + " detections, " + std::to_string(o.faces) + " wanted");
  const headless::Image frame = output.read();
  check(drewSomething(frame), "the frame shows a picture");
  if (!o.save.empty() && !topLeft) check(headless::savePng(o.save, frame), "save " + o.save);
  frameMs.erase(frameMs.begin(), frameMs.begin() + std::min<long>(10, static_cast<long>(frameMs.size())));
  std::printf("time per frame: median %.2f ms over %zu frames (%dx%d)\n", median(frameMs), frameMs.size(), width,
              height);
  host.apply();
  drawLookAlone(plugin, instance, params, input, output);
  checkState(host, "the look alone");
  HostState::tidy();
  look = output.read();

  // Resize: a smaller output, as a host does when its composition changes.
  const int w2 = 640, h2 = 360;
  check(plugin.resize(instance, w2, h2), "resize");
  headless::OutputSurface smaller;
  check(smaller.create(w2, h2, topLeft), "resized output");
  HostState resized;
  resized.framebuffer = smaller.framebuffer();
  resized.viewport[2] = w2;
  resized.viewport[3] = h2;
  int resizedFailures = 0;
  for (int i = 0; i < 10; ++i) {
    resized.apply();
    if (!plugin.process(instance, input.record(), smaller.framebuffer())) ++resizedFailures;
  }
  checkState(resized, "frames at 640x360");
  HostState::tidy();
  check(resizedFailures == 0 && drewSomething(smaller.read()), "frames at 640x360 draw");

  resized.apply();
  check(plugin.destroyInstance(instance), "destroy");
  checkState(resized, "destroy");
  // Asked while it is loaded too, so that the answer after the unload means something.
  check(headless::PluginLibrary::inProcess(o.plugin), "the plugin file is found in the process while loaded");
  plugin.unload();
  checkState(resized, "deinitialise");
  // Its detection threads have ended: nothing of the plugin holds the file.
  check(!headless::PluginLibrary::inProcess(o.plugin), "the plugin file is unloaded after deinitialise");
  HostState::tidy();
  smaller.release();
  output.release();
  input.release();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app("Drives an FFGL plugin file through plugMain on this platform's GL, as a host does, and checks what\n"
               "a host relies on after every call; PHOTO must show the plugin N faces. One line per check.");
  cli::setUp(app, "spyglass-hostcheck");
  app.add_option("PLUGIN", o.plugin, "The plugin file (spyglass.so, spyglass.dll)")->required()->type_name("");
  app.add_option("PHOTO", o.photo, "A picture with faces (PNG, JPEG, BMP, TGA)")->required()->type_name("");
  app.add_option("--faces", o.faces, "Faces the photo shows (default 4)")
      ->check(cli::rangeValidator(0, 100))
      ->type_name("N");
  app.add_option("--frames", o.frames, "Frames at least, before waiting for the faces (default 240)")
      ->check(cli::rangeValidator(1, 100000))
      ->type_name("N");
  app.add_option("--save", o.save, "Also save the last frame as PNG")->type_name("OUT.png");
  int exitCode = 0;
  if (!cli::parse(app, argc, argv, std::cout, std::cerr, exitCode)) return exitCode;

  headless::Image photo;
  std::string error;
  if (!headless::loadImage(o.photo, photo, &error)) {
    std::fprintf(stderr, "spyglass-hostcheck: %s\n", error.c_str());
    return 2;
  }
  headless::HostContext context;
  if (!check(context.create(4, 1), "OpenGL 4.1 core context", context.error())) return 1;
  std::printf("GL: %s\n", context.description().c_str());
  check(gl::loadGLFunctions() == 0, "host loads its GL functions");
  // Both runs take the same steps of time whatever the machine's pace.
  setEnvironment("FXQOR_FIXED_DT", "0.016666668");
  headless::Image bottomLeftLook, topLeftLook;
  runPlugin(o, photo, false, bottomLeftLook);
  runPlugin(o, photo, true, topLeftLook);
  // A picture sampled between texels blends at mirrored coordinates whose
  // float rounding differs: a few bytes in ten thousand may differ.
  long differing = 0;
  int most = 0;
  for (size_t i = 0; i < bottomLeftLook.rgba.size() && i < topLeftLook.rgba.size(); ++i) {
    const int d = std::abs(static_cast<int>(bottomLeftLook.rgba[i]) - static_cast<int>(topLeftLook.rgba[i]));
    differing += d > 0;
    most = std::max(most, d);
  }
  check(!bottomLeftLook.empty() && bottomLeftLook.rgba.size() == topLeftLook.rgba.size() &&
            differing <= static_cast<long>(bottomLeftLook.rgba.size() / 10000),
        "the top-left picture is the bottom-left one turned over",
        std::to_string(differing) + " bytes differ, by " + std::to_string(most) + " at most");
  checkLoader();
  context.release();
  std::printf("hostcheck: %d checks, %d failed\n", gChecks, gFailed);
  return gFailed == 0 ? 0 : 1;
}
