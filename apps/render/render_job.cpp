// One render, as a thin composition of its stages:
//   [SECTION] files     OUTPUT's name, folder and whether it may be replaced
//   [SECTION] source    what to render, at which rate; the plugin's clock
//   [SECTION] plugin    the plugin file and the settings for it
//   [SECTION] frames    which frames the output takes (a still's lead-in)
//   [SECTION] host      GL context, host textures, the instance, the output
//   [SECTION] loop      the frames through the plugin into the output
//   [SECTION] finish    the output put in place, kept beside, or removed
// Each stage returns kGoOn or the exit code the render ends with.
#include "render_job.h"

#include "contact_sheet.h"
#include "frame_names.h"
#include "frame_source.h"
#include "param_assign.h"
#include "progress.h"
#include "render_output.h"
#include "track_export_file.h"
#include "trigger_schedule.h"

#include "gl/gl_api.h"
#include "gl/gl_loader.h"
#include "headless/egl_context.h"
#include "headless/host_surfaces.h"
#include "headless/param_print.h"
#include "headless/plugin_library.h"
#include "headless/settle_time.h"

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/parseutils.h>
}

#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace render {

namespace {

constexpr int kGoOn = -1;

volatile std::sig_atomic_t gStopSignal = 0;

void onSignal(int signal) {
  if (gStopSignal == 0) gStopSignal = signal;
}

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "spyglass-render: %s\n", message.c_str());
  return code;
}

// Something the render does other than asked; it goes on (hidden by --quiet).
void warn(const RenderOptions& o, const std::string& message) {
  if (!o.quiet) std::fprintf(stderr, "spyglass-render: warning: %s\n", message.c_str());
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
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

// What the stages find out and hand on.
struct Job {
  Job(const RenderOptions& options, std::string plugin) : o(options), pluginPath(std::move(plugin)) {}
  const RenderOptions& o;
  std::string pluginPath;
  bool hadOutput = false;          // OUTPUT existed before the render
  bool still = false;              // OUTPUT is one picture
  std::unique_ptr<FrameSource> source;
  media::Rational fps;
  int substeps = 1;                // plugin frames per output frame
  long stillAt = -1;               // a still output: the frame it keeps
  int width = 0, height = 0;
  headless::PluginLibrary plugin;
  std::vector<headless::ParamListing> table;
  std::vector<Assignment> assignments;
  std::vector<Trigger> triggers;
};

// -------------------------------------------------------------------------
// [SECTION] files

// The folder a file goes in exists and takes new files: tried now, not
// after the render (a still, the tracks and the sheet are written at its end).
bool checkFolder(const std::string& what, const std::string& path, std::string& error) {
  const std::string folder = folderOf(path);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "the folder of " + what + ", " + folder + ", does not exist";
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    error = "cannot write in the folder of " + what + ", " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// A file written besides OUTPUT (the tracks, the contact sheet): never the
// input, OUTPUT or another of them, in a folder it can be written in, and
// an existing one replaced only with -y.
bool checkSideFile(const RenderOptions& o, const std::string& option, const std::string& path,
                   const std::vector<std::string>& others, std::string& error) {
  auto same = [&](const std::string& other) {
    return !other.empty() && (path == other || sameFile(path, representativeFile(other)));
  };
  bool clash = same(o.input) || same(o.output);
  for (const std::string& other : others) clash = clash || same(other);
  if (clash) {
    error = option + " " + path + " would overwrite INPUT, OUTPUT or another file of the render";
    return false;
  }
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = option + " " + path + " is a folder: name a file in it";
    return false;
  }
  if (!checkFolder(option, path, error)) return false;
  if (outputExists(path) && !o.overwrite) {
    error = path + " exists; -y (--overwrite) replaces it";
    return false;
  }
  return true;
}

// Nothing is loaded or written for a command that cannot run.
int checkFiles(Job& job) {
  const RenderOptions& o = job.o;
  std::string error;
  if (!checkOutputName(o.output, error)) return fail(2, error);
  if (o.input == o.output || sameFile(representativeFile(o.input), representativeFile(o.output))) {
    return fail(2, "OUTPUT is the INPUT file: choose another name for the render");
  }
  struct stat st;
  if (stat(o.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return fail(2, "OUTPUT " + o.output + " is a folder: name a file in it (" + o.output + "/render.mp4)");
  }
  if (!checkFolder("OUTPUT", o.output, error)) return fail(2, error);
  if (!o.exportTracks.empty()) {
    if (!checkTrackExportName(o.exportTracks, error)) return fail(2, error);
    if (!checkSideFile(o, "--export-tracks", o.exportTracks, {o.contactSheet}, error)) return fail(2, error);
  }
  if (!o.contactSheet.empty()) {
    const std::string ext = lowerExtension(o.contactSheet);
    if (media::isSequencePattern(o.contactSheet) || (ext != "png" && ext != "jpg" && ext != "jpeg")) {
      return fail(2, "--contact-sheet " + o.contactSheet + ": the sheet is one picture, .png, .jpg or .jpeg");
    }
    if (!checkSideFile(o, "--contact-sheet", o.contactSheet, {o.exportTracks}, error)) return fail(2, error);
  }
  job.hadOutput = outputExists(o.output);
  if (job.hadOutput && !o.overwrite && !askToReplace(representativeFile(o.output))) {
    return fail(2, representativeFile(o.output) + " exists; -y (--overwrite) replaces it");
  }
  job.still = outputKindOf(o.output) == OutputKind::Still;
  return kGoOn;
}

// -------------------------------------------------------------------------
// [SECTION] source

// The HUD's clock from the render's timestamps, shown as given (in UTC).
int setClock(const Job& job) {
  const RenderOptions& o = job.o;
  double seconds = 0;
  if (o.clock == "source") {
    const std::string created = job.source->videoReader() ? job.source->videoReader()->creationTime() : "";
    std::int64_t us = 0;
    if (created.empty() || av_parse_time(&us, created.c_str(), 0) < 0) {
      return fail(2, "--clock source: " + o.input + " says no creation time");
    }
    seconds = static_cast<double>(us) / 1e6 + (job.still ? 0.0 : o.start);
  } else {
    std::string error;
    parseClock(o.clock, seconds, error);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  setenv("FXQOR_WALL_CLOCK", text, 1);
  setenv("TZ", "UTC", 1);
  tzset();
  return kGoOn;
}

// Opens the input and fixes the rate; the plugin reads its clock and
// detection mode from the environment when it loads, so they are set here.
int openInput(Job& job) {
  const RenderOptions& o = job.o;
  std::string error;
  // One still of a picture shows it as framed, without a camera move.
  job.source = openSource(o.input, job.still ? Motion::None : o.motion, error);
  if (!job.source) return fail(2, error);
  job.fps = o.fps;
  if (job.fps.num <= 0) job.fps = job.source->rate();
  // A still of a picture needs no finer steps than the plugin's largest (0.1 s).
  if (job.fps.num <= 0 && job.still) job.fps = {10, 1};
  if (job.fps.num <= 0 || job.fps.value() < 1.0 || job.fps.value() > 240.0) job.fps = {30, 1};
  if (!checkOutputRate(o.output, job.fps, error)) return fail(2, error);
  // A plugin steps its clock by at most 0.1 s a frame: below 10 frames a
  // second each output frame is drawn in equal steps (the last one kept).
  const double frameSeconds = static_cast<double>(job.fps.den) / job.fps.num;
  job.substeps = std::max(1, static_cast<int>(std::ceil(frameSeconds / 0.1 - 1e-9)));
  char dt[32];
  std::snprintf(dt, sizeof dt, "%.12g", frameSeconds / job.substeps);
  setenv("FXQOR_FIXED_DT", dt, 1);
  setenv("FXQOR_FACE_SYNC", o.live ? "0" : "1", 1);
  if (!o.exportTracks.empty()) setenv("FXQOR_TRACK_EXPORT", "1", 1);  // the plugin's lines through our log function
  return o.clock.empty() ? kGoOn : setClock(job);
}

// -------------------------------------------------------------------------
// [SECTION] plugin

// Loads the plugin (or lists its parameters) and checks every setting
// before anything is rendered.
int loadPlugin(Job& job) {
  const RenderOptions& o = job.o;
  if (!job.plugin.load(job.pluginPath)) return fail(2, job.plugin.error());
  if (!job.plugin.initialise()) return fail(2, job.pluginPath + " failed to initialise");
  if (!o.exportTracks.empty()) job.plugin.setLogCallback(&TrackExport::onPluginLog);
  job.table = job.plugin.listParams();
  if (o.list) {
    headless::printParamTable(stdout, job.table);
    return 0;
  }
  for (const std::string& s : o.sets) {
    std::string error;
    if (!parseSetting(job.table, s, job.assignments, error)) return fail(2, error);
  }
  for (const std::string& t : o.triggers) {
    std::string error;
    Trigger trigger;
    if (!parseTrigger(job.table, t, trigger, error)) return fail(2, error);
    job.triggers.push_back(trigger);
  }
  return kGoOn;
}

// -------------------------------------------------------------------------
// [SECTION] frames

// The plugin's "Reveal Time" as this render sets it; -1 when it keeps its default.
double revealTimeSet(const Job& job) {
  double seconds = -1.0;
  for (const headless::ParamListing& p : job.table) {
    if (p.name != "Reveal Time") continue;
    for (const Assignment& a : job.assignments) {
      if (a.index == p.index && !a.isText) seconds = a.value;
    }
  }
  return seconds;
}

int planFrames(Job& job) {
  const RenderOptions& o = job.o;
  Timing timing;
  timing.rate = job.fps;
  timing.start = o.start;
  timing.duration = o.duration;
  if (job.still) {
    // One still: the frame at --start as the whole render shows it, so the
    // render runs from the beginning to there. Without --start, the moment
    // the effect has settled: faces found, boxes locked, cards revealed.
    const double at = o.startGiven ? o.start : headless::settleSeconds(job.table, revealTimeSet(job));
    job.stillAt = std::max(0L, std::lround(at * job.fps.value()));
    if (!o.startGiven && job.source->videoReader()) {
      job.source->setTiming({job.fps, 0.0, 0.0});  // the whole clip, to count its frames
      const long frames = job.source->count();
      if (frames > 0 && frames - 1 < job.stillAt) {  // a short clip: its last frame
        warn(o, "the clip is " + secondsText(static_cast<double>(frames) / job.fps.value()) +
                    " long, shorter than the " + secondsText(at) +
                    " the effect takes to settle; the still is its last frame, the effect not "
                    "yet settled (--start picks the moment)");
        job.stillAt = frames - 1;
      }
    }
    timing.start = 0.0;
    timing.duration = static_cast<double>(job.stillAt + 1) / job.fps.value();
  }
  job.source->setTiming(timing);
  if (!job.still && o.duration > 0 && std::lround(o.duration * job.fps.value()) < 1) {
    char text[160];
    std::snprintf(text, sizeof text, "the part asked for is %g s, shorter than one frame at %s fps (%.4f s)",
                  o.duration, rateText(job.fps).c_str(), 1.0 / job.fps.value());
    return fail(2, text);
  }

  int w = o.width > 0 ? o.width : job.source->width();
  int h = o.height > 0 ? o.height : job.source->height();
  if (o.width > 0 && ((w | h) & 1)) {
    warn(o, "--size " + std::to_string(w) + "x" + std::to_string(h) + " is made even: " + std::to_string(w & ~1) + "x" +
                std::to_string(h & ~1) + " (video encoders take even sizes only)");
  }
  w &= ~1;
  h &= ~1;
  if (w < 16 || h < 16) return fail(2, "the output would be smaller than 16 x 16");
  if (w > headless::kMaxPictureSide || h > headless::kMaxPictureSide) {
    return fail(2, "the output would be " + std::to_string(w) + " x " + std::to_string(h) +
                       "; --size can make it at most " + std::to_string(headless::kMaxPictureSide) + " on a side");
  }
  job.source->setOutputSize(w, h);
  job.source->setFit(o.fit);
  // A trigger on a frame the render never reaches does nothing: said.
  const long frames = job.source->count();
  for (size_t i = 0; i < job.triggers.size() && frames > 0; ++i) {
    if (job.triggers[i].frame >= frames) {
      warn(o, "--trigger " + o.triggers[i] + " is past the render's end (" + std::to_string(frames) +
                  " frames, the last is " + std::to_string(frames - 1) + "); it never fires");
    }
  }
  job.width = w;
  job.height = h;
  return kGoOn;
}

// -------------------------------------------------------------------------
// [SECTION] host

// The host side of the render: its GL context, textures, the plugin's
// instance (destroyed on every way out while the context is current) and
// the output.
struct Host {
  headless::EglContext context;
  headless::InputTexture input;
  headless::OutputSurface surface;
  const headless::PluginLibrary* plugin = nullptr;
  void* instance = nullptr;
  media::AudioPass audio;
  RenderOutput output;
  std::unique_ptr<ContactSheet> sheet;
  TrackExport tracks;  ///< open only with --export-tracks

  ~Host() { releaseGL(); }
  void releaseGL() {
    if (instance) plugin->destroyInstance(instance);
    instance = nullptr;
    input.release();
    surface.release();
  }
};

int openHost(Job& job, Host& host) {
  const RenderOptions& o = job.o;
  if (!host.context.create()) return fail(1, "no OpenGL context: " + host.context.error());
  if (gl::loadGLFunctions() != 0) return fail(1, "the OpenGL context lacks functions the host needs");
  const std::string renderer = host.context.description();
  if (o.verbose) std::fprintf(stderr, "spyglass-render: OpenGL %s\n", renderer.c_str());
  if (o.verbose && softwareRenderer(renderer)) {
    std::fprintf(stderr, "spyglass-render: warning: this is a software renderer; the render will be slow\n");
  }
  host.plugin = &job.plugin;
  host.instance =
      job.plugin.createInstance(static_cast<std::uint32_t>(job.width), static_cast<std::uint32_t>(job.height));
  if (!host.instance) return fail(1, job.pluginPath + " refused to create a GL instance");
  // Frames are read and written top row first: a plugin that takes top-left
  // textures gets them so, and no row is turned over on the way in or out.
  const bool topLeft = job.plugin.capability(ffgl::kCapTopLeftTextureOrientation) == 1 &&
                       job.plugin.enableTopLeft(host.instance);
  if (!host.input.create(headless::solidImage(job.width, job.height, 0, 0, 0), 0, 0, topLeft) ||
      !host.surface.create(job.width, job.height, topLeft)) {
    return fail(1, "cannot create the host's textures");
  }
  for (const Assignment& a : job.assignments) {
    const bool ok = a.isText ? job.plugin.setText(host.instance, a.index, a.text.c_str())
                             : job.plugin.setFloat(host.instance, a.index, a.value);
    if (!ok) return fail(1, "the plugin refused a setting");
  }
  // The sound of a video goes into a video output, in step with the frames.
  if (!o.noAudio && outputKindOf(o.output) == OutputKind::Video && job.source->videoReader()) {
    host.audio.init(*job.source->videoReader(), o.start);
  }
  std::string error;
  media::EncodeSettings encode = o.encode;
  encode.audio = &host.audio;
  if (!host.output.open(o.output, job.width, job.height, job.fps, encode, error)) return fail(1, error);
  if (!o.exportTracks.empty() && !host.tracks.open(o.exportTracks, job.width, job.height, job.fps, error)) {
    return fail(1, error);
  }
  if (o.verbose && host.audio.present()) {
    std::fprintf(stderr, "spyglass-render: the sound is %s\n", host.audio.copying() ? "copied" : "encoded to AAC");
  }
  if (!o.contactSheet.empty()) host.sheet = std::make_unique<ContactSheet>(4, 3, 320, job.source->count());
  return kGoOn;
}

// -------------------------------------------------------------------------
// [SECTION] loop

struct LoopResult {
  long frames = 0;        // output frames made
  std::string error;      // why the loop ended early, if it did
  double seconds = 0.0;   // the whole loop
  double spent[4] = {0, 0, 0, 0};  // decode (and resize), plugin (with upload), read-back, encode
  headless::Image last;   // a still's output: the last frame drawn while none was written
};

LoopResult renderFrames(Job& job, Host& host) {
  const RenderOptions& o = job.o;
  LoopResult r;
  gStopSignal = 0;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, onSignal);
  Progress progress(job.source->count(), isatty(STDERR_FILENO) != 0, o.quiet);
  TriggerSchedule schedule(job.triggers, job.table.size());
  std::vector<std::pair<std::uint32_t, float>> changes;
  headless::Image frame;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto mark = Clock::now();
  auto lap = [&](int k) {
    const auto now = Clock::now();
    r.spent[k] += std::chrono::duration<double>(now - mark).count();
    mark = now;
  };
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  long& index = r.frames;
  while (r.error.empty() && gStopSignal == 0 && !host.output.full() && job.source->next(frame)) {
    lap(0);
    // The sound starts where the first picture shown was taken, which can lie
    // up to a frame before --start.
    if (index == 0) host.audio.setStart(job.source->shownSeconds());
    schedule.changesAt(index, changes);
    for (const auto& c : changes) job.plugin.setFloat(host.instance, c.first, c.second);
    if (o.bpm > 0) {
      const double beats = static_cast<double>(index) / job.fps.value() * o.bpm / 60.0;
      job.plugin.setBeatInfo(host.instance, static_cast<float>(o.bpm), static_cast<float>(std::fmod(beats / 4.0, 1.0)));
    }
    host.input.upload(frame);
    for (int step = 0; step < job.substeps && r.error.empty(); ++step) {
      if (!job.plugin.process(host.instance, host.input.record(), host.surface.framebuffer())) {
        r.error = "the plugin failed on frame " + std::to_string(index);
      }
    }
    if (!r.error.empty()) break;
    if (o.timing) glFinish();  // charge the plugin's GPU work to the plugin
    lap(1);
    headless::Image out = host.surface.read();
    lap(2);
    if (index >= job.stillAt && !host.output.write(out, index, r.error)) break;
    if (index >= job.stillAt && host.tracks.isOpen()) {
      const long shown = index - std::max(0L, job.stillAt);  // the output's own frame number
      host.tracks.addFrame(shown, static_cast<double>(shown) * job.fps.den / job.fps.num);
    }
    if (host.sheet) host.sheet->offer(index, out);
    if (job.still && host.output.written() == 0) r.last = std::move(out);  // the still, should the input end early
    lap(3);
    ++index;
    progress.update(index, elapsed(), stderr);
  }
  r.seconds = elapsed();
  progress.finish(index, r.seconds, stderr);
  host.releaseGL();
  return r;
}

// -------------------------------------------------------------------------
// [SECTION] finish

int finish(Job& job, Host& host, LoopResult& r) {
  const RenderOptions& o = job.o;
  int stopped = gStopSignal;
  std::string& error = r.error;
  const bool cutShort = error.empty() && !stopped && job.source->cutShort() && r.frames > 0;
  if (error.empty() && !stopped && !job.source->error().empty() && !cutShort) error = job.source->error();
  if (error.empty() && !stopped && job.still && !o.startGiven && host.output.written() == 0 && !r.last.empty()) {
    // The input ended before the moment the effect settles (its length was
    // not known or not true): the still is its last frame, as for a clip
    // known to be short. A --start past the end stays an error.
    warn(o, "the input ends after " + std::to_string(r.frames) + " frames, before the still's moment (frame " +
                std::to_string(job.stillAt) + "); the still is its last frame");
    host.output.write(r.last, r.frames - 1, error);
  }
  if (error.empty() && (r.frames == 0 || (job.stillAt >= 0 && host.output.written() == 0))) {
    char start[32];
    std::snprintf(start, sizeof start, "%g", o.start);
    if (stopped) {
      error = r.frames > 0 ? "stopped before the still's moment; nothing was written" : "stopped before the first frame";
    } else {
      error = o.start > 0 ? std::string("the input ends before --start ") + start + " s"
                          : std::string("the input gave no frame");
    }
  }
  if (!error.empty()) {
    host.output.abandon();
    host.tracks.abandon();
    return stopped ? fail(128 + stopped, error) : fail(1, error);
  }
  if (!cutShort && !stopped) {
    // The file is finished first (index, fast start); a signal that came
    // meanwhile makes it a kept partial, as one during the frames does.
    if (!host.output.finishWriting(error)) {
      host.tracks.abandon();
      return fail(1, error);
    }
    stopped = gStopSignal;
  }
  if (cutShort || stopped) {
    // A render that did not finish never takes the place of OUTPUT: its
    // frames go beside it, and an existing OUTPUT stays as it was.
    std::string where;
    if (!host.output.keepPartial(where, error)) return stopped ? fail(128 + stopped, error) : fail(1, error);
    std::string kept = "the " + std::to_string(r.frames) + " frames rendered are in " + where + "; " +
                       (job.hadOutput ? o.output + " is as it was" : o.output + " was not written");
    if (host.tracks.isOpen()) {
      const std::string tracksAt = partialPath(o.exportTracks);
      std::string tracksError;
      kept += host.tracks.finish(tracksAt, tracksError) ? "; their tracks in " + tracksAt : "; " + tracksError;
    }
    if (cutShort) return fail(1, job.source->error() + "; " + kept);
    return fail(128 + stopped, "stopped by signal " + std::to_string(stopped) + ": " + kept);
  }
  if (!host.output.commit(error)) return fail(1, error);
  if (host.tracks.isOpen() && !host.tracks.finish(o.exportTracks, error)) return fail(1, error);
  if (host.sheet && !savePicture(o.contactSheet, host.sheet->build(), error)) {
    return fail(1, "the render is in " + o.output + ", but the contact sheet failed: " + error);
  }
  if (!o.quiet) {
    std::fprintf(stderr, "spyglass-render: %ld frames %dx%d at %s fps in %.1f s (%.1f frames/s) -> %s\n", r.frames,
                 job.width, job.height, rateText(job.fps).c_str(), r.seconds,
                 r.seconds > 0 ? static_cast<double>(r.frames) / r.seconds : 0.0, o.output.c_str());
  }
  if (o.timing) {
    const double* s = r.spent;
    const double sum = s[0] + s[1] + s[2] + s[3];
    std::fprintf(stderr,
                 "spyglass-render: time per frame %.1f ms: decode %.0f%%, plugin %.0f%%, read-back %.0f%%, encode %.0f%%\n",
                 1000.0 * sum / static_cast<double>(r.frames), 100 * s[0] / sum, 100 * s[1] / sum, 100 * s[2] / sum,
                 100 * s[3] / sum);
  }
  return 0;
}

}  // namespace

void requestStop(int signal) { onSignal(signal); }

int runRender(const RenderOptions& o, const std::string& defaultPlugin) {
  Job job(o, o.plugin.empty() ? defaultPlugin : o.plugin);
  int code = kGoOn;
  if (!o.list && (code = checkFiles(job)) != kGoOn) return code;
  if (!o.list && (code = openInput(job)) != kGoOn) return code;
  if ((code = loadPlugin(job)) != kGoOn) return code;
  if ((code = planFrames(job)) != kGoOn) return code;
  Host host;
  if ((code = openHost(job, host)) != kGoOn) return code;
  LoopResult result = renderFrames(job, host);
  // The handlers stay through the finish and up to the process's exit: a
  // signal while the file is being finished (its index written, its fast
  // start moved) is noted, never lets the process die with a half-written
  // file, and makes the render a kept partial.
  return finish(job, host, result);
}

}  // namespace render
