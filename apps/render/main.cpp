// spyglass-render: renders footage through an FFGL effect plugin (Spyglass
// by default) in our headless host, from the command line.
//
//   spyglass-render INPUT OUTPUT [options]       render
//   spyglass-render --list [--plugin FILE]       the plugin's parameters
//
// INPUT: a video file, a still picture (.png .jpg .jpeg .bmp .tga) or a
// numbered sequence ("frames/img_%04d.png"). OUTPUT: a video file (H.264 in
// MP4 by default, by the extension otherwise) or a PNG sequence ("out/f_%04d.png").
#include "base/version.h"
#include "contact_sheet.h"
#include "frame_source.h"
#include "param_assign.h"
#include "video_io.h"

#include "gl/gl_api.h"
#include "gl/gl_loader.h"
#include "headless/egl_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/param_print.h"
#include "headless/plugin_library.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char* const kUsage =
    "usage: spyglass-render INPUT OUTPUT [options]\n"
    "       spyglass-render --list [--plugin FILE]\n"
    "\n"
    "  INPUT                 video file, still picture, or numbered sequence (img_%%04d.png)\n"
    "  OUTPUT                video file (.mp4 H.264, .mov, .mkv) or PNG sequence (out/f_%%04d.png)\n"
    "  --size WxH            output size (default: the input's, made even)\n"
    "  --fps N               frames per second (default: the video's, else 30)\n"
    "  --duration SECONDS    length of a clip made from a still (default 5)\n"
    "  --motion none|pan|zoom  camera move over a still (default pan)\n"
    "  --set \"NAME=VALUE\"    set a parameter by the name the host shows (repeatable)\n"
    "  --trigger \"NAME@N\"    fire an event parameter at frame N (repeatable)\n"
    "  --bpm N               feed beat information at N beats per minute\n"
    "  --live                keep the asynchronous detection worker (renders may differ)\n"
    "  --contact-sheet FILE  also write a 4 x 3 grid of evenly spaced frames as PNG\n"
    "  --plugin FILE         the FFGL plugin file (default: the built spyglass.so)\n"
    "  --list                print the plugin's parameters and exit\n"
    "  --timing              also print where the time went (decode, plugin, read-back, encode)\n";

volatile std::sig_atomic_t gInterrupted = 0;
void onSignal(int) { gInterrupted = 1; }

struct Options {
  std::string input, output, plugin, contactSheet;
  int width = 0, height = 0, fps = 0;
  double duration = 5.0, bpm = 0.0;
  render::Motion motion = render::Motion::Pan;
  std::vector<std::string> sets, triggers;
  bool list = false, live = false, timing = false;
};

bool fail(const std::string& message) {
  std::fprintf(stderr, "spyglass-render: %s\n", message.c_str());
  return false;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string defaultPlugin(const char* argv0) {
  if (fileExists(SPYGLASS_DEFAULT_PLUGIN)) return SPYGLASS_DEFAULT_PLUGIN;
  std::string dir = argv0;
  const size_t slash = dir.find_last_of('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  for (const char* rel : {"/spyglass.so", "/../spyglass.so"}) {
    if (fileExists(dir + rel)) return dir + rel;
  }
  return "spyglass.so";
}

bool parseArgs(int argc, char** argv, Options& o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return fail(a + " needs a value");
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--list") {
      o.list = true;
    } else if (a == "--live") {
      o.live = true;
    } else if (a == "--timing") {
      o.timing = true;
    } else if (a == "--size") {
      if (!value(v)) return false;
      char tail = 0;
      if (std::sscanf(v.c_str(), "%dx%d%c", &o.width, &o.height, &tail) != 2 || o.width < 16 || o.height < 16 ||
          o.width > 8192 || o.height > 8192) {
        return fail("--size wants WIDTHxHEIGHT from 16x16 to 8192x8192, e.g. 1280x720");
      }
    } else if (a == "--fps") {
      if (!value(v)) return false;
      char* end = nullptr;
      const long f = std::strtol(v.c_str(), &end, 10);
      if (!end || *end || f < 1 || f > 240) return fail("--fps wants a whole number from 1 to 240");
      o.fps = static_cast<int>(f);
    } else if (a == "--duration") {
      if (!value(v)) return false;
      char* end = nullptr;
      o.duration = std::strtod(v.c_str(), &end);
      if (!end || *end || !(o.duration > 0) || o.duration > 3600) return fail("--duration wants seconds, more than 0");
    } else if (a == "--bpm") {
      if (!value(v)) return false;
      char* end = nullptr;
      o.bpm = std::strtod(v.c_str(), &end);
      if (!end || *end || !(o.bpm > 1) || !(o.bpm < 1000)) return fail("--bpm wants a tempo between 1 and 1000");
    } else if (a == "--motion") {
      if (!value(v)) return false;
      if (v == "none") {
        o.motion = render::Motion::None;
      } else if (v == "pan") {
        o.motion = render::Motion::Pan;
      } else if (v == "zoom") {
        o.motion = render::Motion::Zoom;
      } else {
        return fail("--motion is one of none, pan, zoom; not \"" + v + "\"");
      }
    } else if (a == "--set") {
      if (!value(v)) return false;
      o.sets.push_back(v);
    } else if (a == "--trigger") {
      if (!value(v)) return false;
      o.triggers.push_back(v);
    } else if (a == "--contact-sheet") {
      if (!value(o.contactSheet)) return false;
    } else if (a == "--plugin") {
      if (!value(o.plugin)) return false;
    } else if (a == "-h" || a == "--help") {
      std::printf(kUsage);
      std::exit(0);
    } else if (!a.empty() && a[0] == '-') {
      return fail("unknown option " + a + "\n" + kUsage);
    } else {
      positional.push_back(a);
    }
  }
  if (o.list) return positional.empty() || fail("--list takes no INPUT or OUTPUT");
  if (positional.size() != 2) return fail(std::string("need INPUT and OUTPUT\n") + kUsage);
  o.input = positional[0];
  o.output = positional[1];
  return true;
}

// Output as a video file or as a PNG sequence, written under temporary names
// and put in place only when the whole render succeeded.
class Output {
 public:
  bool open(const std::string& path, int w, int h, int fps) {
    path_ = path;
    pngs_ = path.find('%') != std::string::npos;
    if (pngs_) {
      const size_t slash = path.find_last_of('/');
      const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
      tempDir_ = dir + "/.spyglass-render-" + std::to_string(getpid());
      if (mkdir(tempDir_.c_str(), 0755) != 0) return fail("cannot create " + tempDir_);
      return true;
    }
    temp_ = path + ".partial";
    if (!writer_.open(temp_, path, w, h, fps)) return fail(writer_.error());
    return true;
  }
  bool write(const headless::Image& frame, long index) {
    if (!pngs_) return writer_.write(frame) || fail(writer_.error());
    char name[4096];
    std::snprintf(name, sizeof name, basePattern().c_str(), static_cast<int>(index));
    const std::string file = tempDir_ + "/" + name;
    written_.push_back(name);
    return headless::savePng(file, frame) || fail("cannot write " + file);
  }
  bool commit() {
    if (!pngs_) {
      if (!writer_.close()) return fail(writer_.error());
      return std::rename(temp_.c_str(), path_.c_str()) == 0 || fail("cannot rename " + temp_ + " to " + path_);
    }
    const size_t slash = path_.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash);
    for (const std::string& name : written_) {
      if (std::rename((tempDir_ + "/" + name).c_str(), (dir + "/" + name).c_str()) != 0) {
        return fail("cannot move " + name + " into " + dir);
      }
    }
    rmdir(tempDir_.c_str());
    return true;
  }
  void abandon() {
    if (pngs_) {
      for (const std::string& name : written_) std::remove((tempDir_ + "/" + name).c_str());
      if (!tempDir_.empty()) rmdir(tempDir_.c_str());
    } else {
      writer_.close();
      if (!temp_.empty()) std::remove(temp_.c_str());
    }
  }

 private:
  std::string basePattern() const {
    const size_t slash = path_.find_last_of('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
  }
  std::string path_, temp_, tempDir_;
  bool pngs_ = false;
  media::VideoWriter writer_;
  std::vector<std::string> written_;
};

void progress(long done, long total, double seconds, bool final) {
  const double fps = seconds > 0 ? done / seconds : 0;
  if (isatty(STDERR_FILENO)) {
    char bar[31];
    const int filled = total > 0 ? static_cast<int>(30 * done / total) : 0;
    for (int i = 0; i < 30; ++i) bar[i] = i < filled ? '#' : '-';
    bar[30] = 0;
    const double left = (total > 0 && fps > 0) ? (total - done) / fps : 0;
    std::fprintf(stderr, "\r  [%s] %ld/%ld frames  %.1f fps  %d:%02d left ", total > 0 ? bar : "", done, total, fps,
                 static_cast<int>(left) / 60, static_cast<int>(left) % 60);
    if (final) std::fprintf(stderr, "\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (base::printedVersion(argc, argv, "spyglass-render")) return 0;
  Options o;
  if (!parseArgs(argc, argv, o)) return 2;
  if (o.plugin.empty()) o.plugin = defaultPlugin(argv[0]);

  headless::PluginLibrary plugin;
  std::unique_ptr<render::FrameSource> source;
  int fps = o.fps;
  if (!o.list) {
    std::string error;
    source = render::openSource(o.input, o.duration, o.fps > 0 ? o.fps : 30, o.motion, error);
    if (!source) return fail(error), 2;
    if (fps == 0) fps = source->rate() > 0 ? static_cast<int>(std::lround(source->rate())) : 30;
    if (fps < 1 || fps > 240) fps = 30;
    char dt[32];
    std::snprintf(dt, sizeof dt, "%.9g", 1.0 / fps);
    // The render's own clock and detection mode, read by the plugin when it loads.
    setenv("FXQOR_FIXED_DT", dt, 1);
    setenv("FXQOR_FACE_SYNC", o.live ? "0" : "1", 1);
  }
  if (!plugin.load(o.plugin)) return fail(plugin.error()), 2;
  if (!plugin.initialise()) return fail(o.plugin + " failed to initialise"), 2;
  const std::vector<headless::ParamListing> table = plugin.listParams();
  if (o.list) {
    headless::printParamTable(stdout, table);
    return 0;
  }

  // Every setting is checked before anything is rendered.
  std::vector<render::Assignment> assignments;
  std::vector<render::Trigger> triggers;
  for (const std::string& s : o.sets) {
    std::string error;
    if (!render::parseSetting(table, s, assignments, error)) return fail(error), 2;
  }
  for (const std::string& t : o.triggers) {
    std::string error;
    render::Trigger trig;
    if (!render::parseTrigger(table, t, trig, error)) return fail(error), 2;
    triggers.push_back(trig);
  }

  int w = o.width > 0 ? o.width : source->width();
  int h = o.height > 0 ? o.height : source->height();
  w &= ~1;
  h &= ~1;
  if (w < 16 || h < 16) return fail("the output would be smaller than 16 x 16"), 2;
  source->setOutputSize(w, h);

  headless::EglContext context;
  if (!context.create()) return fail("no OpenGL context: " + context.error()), 1;
  if (gl::loadGLFunctions() != 0) return fail("the OpenGL context lacks functions the host needs"), 1;
  headless::InputTexture input;
  headless::OutputSurface surface;
  if (!input.create(headless::solidImage(w, h, 0, 0, 0)) || !surface.create(w, h)) {
    return fail("cannot create the host's textures"), 1;
  }
  void* instance = plugin.createInstance(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  if (!instance) return fail(o.plugin + " refused to create a GL instance"), 1;
  for (const render::Assignment& a : assignments) {
    const bool ok = a.isText ? plugin.setText(instance, a.index, a.text.c_str()) : plugin.setFloat(instance, a.index, a.value);
    if (!ok) return fail("the plugin refused a setting"), 1;
  }

  Output output;
  if (!output.open(o.output, w, h, fps)) return 1;
  std::unique_ptr<render::ContactSheet> sheet;
  if (!o.contactSheet.empty()) sheet = std::make_unique<render::ContactSheet>(4, 3, 320, source->count());
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  const long total = source->count();
  headless::Image frame;
  long index = 0;
  bool ok = true;
  std::vector<float> eventState(table.size(), 0.0f);
  const auto start = std::chrono::steady_clock::now();
  auto lastShown = start;
  using Clock = std::chrono::steady_clock;
  double spent[4] = {0, 0, 0, 0};  // decode (and resize), plugin (with upload), read-back, encode
  auto mark = Clock::now();
  auto lap = [&](int k) {
    const auto now = Clock::now();
    spent[k] += std::chrono::duration<double>(now - mark).count();
    mark = now;
  };
  while (ok && !gInterrupted && source->next(frame)) {
    lap(0);
    for (const render::Trigger& t : triggers) {
      const float v = t.frame == index ? 1.0f : 0.0f;
      if (v > eventState[t.index] || (v == 0 && eventState[t.index] > 0 && t.frame == index - 1)) {
        plugin.setFloat(instance, t.index, v);
        eventState[t.index] = v;
      }
    }
    if (o.bpm > 0) {
      const double beats = static_cast<double>(index) / fps * o.bpm / 60.0;
      plugin.setBeatInfo(instance, static_cast<float>(o.bpm), static_cast<float>(std::fmod(beats / 4.0, 1.0)));
    }
    input.upload(frame);
    if (!plugin.process(instance, input.record(), surface.framebuffer())) {
      ok = fail("the plugin failed on frame " + std::to_string(index));
      break;
    }
    if (o.timing) glFinish();  // charge the plugin's GPU work to the plugin
    lap(1);
    const headless::Image out = surface.read();
    lap(2);
    ok = output.write(out, index);
    if (sheet) sheet->offer(index, out);
    lap(3);
    ++index;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastShown > std::chrono::milliseconds(100)) {
      progress(index, total, std::chrono::duration<double>(now - start).count(), false);
      lastShown = now;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  progress(index, total > 0 ? total : index, seconds, true);
  plugin.destroyInstance(instance);
  input.release();
  surface.release();

  if (ok && !source->error().empty()) ok = fail(source->error());
  if (gInterrupted) ok = fail("interrupted");
  if (ok && index == 0) ok = fail("the input gave no frame");
  if (!ok) {
    output.abandon();
    return 1;
  }
  if (!output.commit()) return 1;
  if (sheet) {
    const std::string temp = o.contactSheet + ".partial.png";
    if (!headless::savePng(temp, sheet->build()) || std::rename(temp.c_str(), o.contactSheet.c_str()) != 0) {
      std::remove(temp.c_str());
      return fail("cannot write the contact sheet " + o.contactSheet), 1;
    }
  }
  std::fprintf(stderr, "spyglass-render: %ld frames %dx%d at %d fps in %.1f s (%.1f frames/s) -> %s\n", index, w, h, fps,
               seconds, seconds > 0 ? index / seconds : 0.0, o.output.c_str());
  if (o.timing) {
    const double sum = spent[0] + spent[1] + spent[2] + spent[3];
    std::fprintf(stderr, "spyglass-render: time per frame %.1f ms: decode %.0f%%, plugin %.0f%%, read-back %.0f%%, encode %.0f%%\n",
                 1000.0 * sum / static_cast<double>(index), 100 * spent[0] / sum, 100 * spent[1] / sum,
                 100 * spent[2] / sum, 100 * spent[3] / sum);
  }
  return 0;
}
