#include "render_job.h"

#include "contact_sheet.h"
#include "frame_source.h"
#include "param_assign.h"
#include "progress.h"
#include "render_output.h"
#include "trigger_schedule.h"

#include "gl/gl_api.h"
#include "gl/gl_loader.h"
#include "headless/egl_context.h"
#include "headless/host_surfaces.h"
#include "headless/param_print.h"
#include "headless/plugin_library.h"

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/parseutils.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace render {

namespace {

volatile std::sig_atomic_t gStopSignal = 0;

void onSignal(int signal) {
  if (gStopSignal == 0) gStopSignal = signal;
}

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "spyglass-render: %s\n", message.c_str());
  return code;
}

// Whether the user agrees to replace `path` (asked only on a terminal).
bool askToReplace(const std::string& path) {
  if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return false;
  std::fprintf(stderr, "spyglass-render: %s exists. Replace it? [y/N] ", path.c_str());
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes";
}

bool softwareRenderer(const std::string& description) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "lavapipe"}) {
    if (description.find(name) != std::string::npos) return true;
  }
  return false;
}

// "30" or "30000/1001".
std::string rateText(media::Rational r) {
  return r.den == 1 ? std::to_string(r.num) : std::to_string(r.num) + "/" + std::to_string(r.den);
}

}  // namespace

void requestStop(int signal) { onSignal(signal); }

int runRender(const RenderOptions& o, const std::string& defaultPlugin) {
  const std::string pluginPath = o.plugin.empty() ? defaultPlugin : o.plugin;
  bool hadOutput = false;
  if (!o.list) {
    // The files first: nothing is loaded or written for a command that cannot run.
    if (o.input == o.output || sameFile(representativeFile(o.input), representativeFile(o.output))) {
      return fail(2, "OUTPUT is the INPUT file: choose another name for the render");
    }
    std::string error;
    if (!checkOutputName(o.output, error)) return fail(2, error);
    const std::string folder = folderOf(o.output);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return fail(2, "the folder of OUTPUT, " + folder + ", does not exist");
    }
    hadOutput = outputExists(o.output);
    if (hadOutput && !o.overwrite && !askToReplace(representativeFile(o.output))) {
      return fail(2, representativeFile(o.output) + " exists; -y (--overwrite) replaces it");
    }
  }

  std::unique_ptr<FrameSource> source;
  media::Rational fps = o.fps;
  long stillAt = -1;         // a still output: the frame it keeps
  int substeps = 1;          // plugin frames per output frame
  double renderStart = 0.0;  // where in the input the plugin's first frame lies
  if (!o.list) {
    std::string error;
    source = openSource(o.input, o.motion, error);
    if (!source) return fail(2, error);
    if (fps.num <= 0) fps = source->rate();
    if (fps.num <= 0 || fps.value() < 1.0 || fps.value() > 240.0) fps = {30, 1};
    if (!checkOutputRate(o.output, fps, error)) return fail(2, error);
    Timing timing;
    timing.rate = fps;
    timing.start = o.start;
    timing.duration = o.duration;
    if (outputKindOf(o.output) == OutputKind::Still) {
      // One still: the frame at --start as the whole render shows it (faces
      // found, cards up), so the render runs from the beginning to there.
      stillAt = std::max(0L, std::lround(o.start * fps.value()));
      timing.start = 0.0;
      timing.duration = static_cast<double>(stillAt + 1) / fps.value();
    }
    source->setTiming(timing);
    renderStart = timing.start;
    // A plugin steps its clock by at most 0.1 s a frame: below 10 frames a
    // second each output frame is drawn in equal steps (the last one kept).
    const double frameSeconds = static_cast<double>(fps.den) / fps.num;
    substeps = std::max(1, static_cast<int>(std::ceil(frameSeconds / 0.1 - 1e-9)));
    char dt[32];
    std::snprintf(dt, sizeof dt, "%.12g", frameSeconds / substeps);
    // The render's own clock (a frame's time is its output timestamp) and
    // detection mode, read by the plugin when it loads.
    setenv("FXQOR_FIXED_DT", dt, 1);
    setenv("FXQOR_FACE_SYNC", o.live ? "0" : "1", 1);
    if (!o.clock.empty()) {
      // The HUD's clock from the render's timestamps, shown as given (in UTC).
      double seconds = 0;
      if (o.clock == "source") {
        const std::string created = source->videoReader() ? source->videoReader()->creationTime() : "";
        std::int64_t us = 0;
        if (created.empty() || av_parse_time(&us, created.c_str(), 0) < 0) {
          return fail(2, "--clock source: " + o.input + " says no creation time");
        }
        seconds = static_cast<double>(us) / 1e6 + renderStart;
      } else {
        std::string error;
        parseClock(o.clock, seconds, error);
      }
      char text[32];
      std::snprintf(text, sizeof text, "%.3f", seconds);
      setenv("FXQOR_WALL_CLOCK", text, 1);
      setenv("TZ", "UTC", 1);
      tzset();
    }
  }
  headless::PluginLibrary plugin;
  if (!plugin.load(pluginPath)) return fail(2, plugin.error());
  if (!plugin.initialise()) return fail(2, pluginPath + " failed to initialise");
  const std::vector<headless::ParamListing> table = plugin.listParams();
  if (o.list) {
    headless::printParamTable(stdout, table);
    return 0;
  }

  // Every setting is checked before anything is rendered.
  std::vector<Assignment> assignments;
  std::vector<Trigger> triggers;
  for (const std::string& s : o.sets) {
    std::string error;
    if (!parseSetting(table, s, assignments, error)) return fail(2, error);
  }
  for (const std::string& t : o.triggers) {
    std::string error;
    Trigger trigger;
    if (!parseTrigger(table, t, trigger, error)) return fail(2, error);
    triggers.push_back(trigger);
  }

  int w = o.width > 0 ? o.width : source->width();
  int h = o.height > 0 ? o.height : source->height();
  w &= ~1;
  h &= ~1;
  if (w < 16 || h < 16) return fail(2, "the output would be smaller than 16 x 16");
  if (w > headless::kMaxPictureSide || h > headless::kMaxPictureSide) {
    return fail(2, "the output would be " + std::to_string(w) + " x " + std::to_string(h) + "; --size can make it at most " +
                       std::to_string(headless::kMaxPictureSide) + " on a side");
  }
  source->setOutputSize(w, h);
  source->setFit(o.fit);

  headless::EglContext context;
  if (!context.create()) return fail(1, "no OpenGL context: " + context.error());
  if (gl::loadGLFunctions() != 0) return fail(1, "the OpenGL context lacks functions the host needs");
  const std::string renderer = context.description();
  if (o.verbose) std::fprintf(stderr, "spyglass-render: OpenGL %s\n", renderer.c_str());
  if (o.verbose && softwareRenderer(renderer)) {
    std::fprintf(stderr, "spyglass-render: warning: this is a software renderer; the render will be slow\n");
  }
  headless::InputTexture input;
  headless::OutputSurface surface;
  if (!input.create(headless::solidImage(w, h, 0, 0, 0)) || !surface.create(w, h)) {
    return fail(1, "cannot create the host's textures");
  }
  void* instance = plugin.createInstance(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  if (!instance) return fail(1, pluginPath + " refused to create a GL instance");
  // The instance goes on every way out, while its GL context is still current.
  struct InstanceGuard {
    const headless::PluginLibrary& plugin;
    void*& instance;
    ~InstanceGuard() {
      if (instance) plugin.destroyInstance(instance);
    }
  } instanceGuard{plugin, instance};
  for (const Assignment& a : assignments) {
    const bool ok = a.isText ? plugin.setText(instance, a.index, a.text.c_str()) : plugin.setFloat(instance, a.index, a.value);
    if (!ok) return fail(1, "the plugin refused a setting");
  }

  // The sound of a video goes into a video output, in step with the frames.
  media::AudioPass audio;
  if (!o.noAudio && outputKindOf(o.output) == OutputKind::Video && source->videoReader()) {
    audio.init(*source->videoReader(), o.start);
  }
  RenderOutput output;
  {
    std::string error;
    media::EncodeSettings encode = o.encode;
    encode.audio = &audio;
    if (!output.open(o.output, w, h, fps, encode, error)) return fail(1, error);
  }
  if (o.verbose && audio.present()) {
    std::fprintf(stderr, "spyglass-render: the sound is %s\n", audio.copying() ? "copied" : "encoded to AAC");
  }
  std::unique_ptr<ContactSheet> sheet;
  if (!o.contactSheet.empty()) sheet = std::make_unique<ContactSheet>(4, 3, 320, source->count());
  gStopSignal = 0;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, onSignal);

  const long total = source->count();
  Progress progress(total, isatty(STDERR_FILENO) != 0, o.quiet);
  TriggerSchedule schedule(triggers, table.size());
  std::vector<std::pair<std::uint32_t, float>> changes;
  headless::Image frame;
  long index = 0;
  std::string error;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  double spent[4] = {0, 0, 0, 0};  // decode (and resize), plugin (with upload), read-back, encode
  auto mark = Clock::now();
  auto lap = [&](int k) {
    const auto now = Clock::now();
    spent[k] += std::chrono::duration<double>(now - mark).count();
    mark = now;
  };
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  while (error.empty() && gStopSignal == 0 && !output.full() && source->next(frame)) {
    lap(0);
    schedule.changesAt(index, changes);
    for (const auto& c : changes) plugin.setFloat(instance, c.first, c.second);
    if (o.bpm > 0) {
      const double beats = static_cast<double>(index) / fps.value() * o.bpm / 60.0;
      plugin.setBeatInfo(instance, static_cast<float>(o.bpm), static_cast<float>(std::fmod(beats / 4.0, 1.0)));
    }
    input.upload(frame);
    for (int step = 0; step < substeps && error.empty(); ++step) {
      if (!plugin.process(instance, input.record(), surface.framebuffer())) {
        error = "the plugin failed on frame " + std::to_string(index);
      }
    }
    if (!error.empty()) break;
    if (o.timing) glFinish();  // charge the plugin's GPU work to the plugin
    lap(1);
    const headless::Image out = surface.read();
    lap(2);
    if (index >= stillAt && !output.write(out, index, error)) break;
    if (sheet) sheet->offer(index, out);
    lap(3);
    ++index;
    progress.update(index, elapsed(), stderr);
  }
  const double seconds = elapsed();
  progress.finish(index, seconds, stderr);
  plugin.destroyInstance(instance);
  instance = nullptr;
  input.release();
  surface.release();

  const int stopped = gStopSignal;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
  const bool cutShort = error.empty() && !stopped && source->cutShort() && index > 0;
  if (error.empty() && !stopped && !source->error().empty() && !cutShort) error = source->error();
  if (error.empty() && (index == 0 || (stillAt >= 0 && output.written() == 0))) {
    char start[32];
    std::snprintf(start, sizeof start, "%g", o.start);
    error = stopped ? "stopped before the first frame"
                    : (o.start > 0 ? std::string("the input ends before --start ") + start + " s"
                                   : std::string("the input gave no frame"));
  }
  if (!error.empty()) {
    output.abandon();
    return stopped ? fail(128 + stopped, error) : fail(1, error);
  }
  if (cutShort || stopped) {
    // A render that did not finish never takes the place of OUTPUT: its
    // frames go beside it, and an existing OUTPUT stays as it was.
    std::string where;
    if (!output.keepPartial(where, error)) return stopped ? fail(128 + stopped, error) : fail(1, error);
    const std::string kept = "the " + std::to_string(index) + " frames rendered are in " + where + "; " +
                             (hadOutput ? o.output + " is as it was" : o.output + " was not written");
    if (cutShort) return fail(1, source->error() + "; " + kept);
    return fail(128 + stopped, "stopped by signal " + std::to_string(stopped) + ": " + kept);
  }
  if (!output.commit(error)) return fail(1, error);
  if (sheet) {
    const std::string temp = o.contactSheet + ".partial.png";
    if (!headless::savePng(temp, sheet->build()) || std::rename(temp.c_str(), o.contactSheet.c_str()) != 0) {
      std::remove(temp.c_str());
      return fail(1, "cannot write the contact sheet " + o.contactSheet);
    }
  }
  if (!o.quiet) {
    std::fprintf(stderr, "spyglass-render: %ld frames %dx%d at %s fps in %.1f s (%.1f frames/s) -> %s\n", index, w, h,
                 rateText(fps).c_str(), seconds, seconds > 0 ? index / seconds : 0.0, o.output.c_str());
  }
  if (o.timing) {
    const double sum = spent[0] + spent[1] + spent[2] + spent[3];
    std::fprintf(stderr,
                 "spyglass-render: time per frame %.1f ms: decode %.0f%%, plugin %.0f%%, read-back %.0f%%, encode %.0f%%\n",
                 1000.0 * sum / static_cast<double>(index), 100 * spent[0] / sum, 100 * spent[1] / sum,
                 100 * spent[2] / sum, 100 * spent[3] / sum);
  }
  return 0;
}

}  // namespace render
