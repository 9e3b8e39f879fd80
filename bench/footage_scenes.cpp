// How the plugin follows faces in real footage: scenes made in code from two
// webcam clips and a sample photo (a slow zoom to a close-up, a pan and zoom
// that takes the face out of view and back, cuts between the clip and a photo
// of another person, two clips side by side, one sliding over the other, a
// saturated magenta wash, the clip small in a dark frame, a steady pan, a
// face that reverses), each rendered through `spyglass-render
// --export-tracks` with the plugin file as it is ("now") and, with
// --before, an older one, in one run.
//
//   build/bench/footage_scenes [--before PLUGIN] [--plugin PLUGIN] [--footage cap12|franck]
//                              [--scene NAME] [--size NAME] [--keep DIR] [--trace]
//
// Truth: the faces the detector finds in each source frame at its best size
// (the source's own, with the large-face pass), carried through the scene's
// geometry (scale, offset, the window each source shows in, which layer
// covers which). A face counts where it lies at least 90 % inside the frame
// and its window, is not covered, and is at most 95 % of the frame's height;
// it is out of view where less than half of it shows; in between it is not
// judged. A box (opacity above 0.01) belongs to the face it overlaps by IoU
// 0.3 or more.
//
// Figures per scene: boxed (the share of a face's counted frames with its
// box), false (frames with a box on no face) and part (frames with a box
// lying mostly inside a face's box and at most a third of its area),
// switches (a face's number changed, also after a cut back), shared (numbers
// on two faces), entry (frames from a face coming wholly into view, after
// half a second not so or the scene's start, to its box; the most), step p95 (the
// change of the box centre's frame-to-frame move, pixels), overshoot (how far
// the box runs past a face that reverses, in face widths; the most).
// --footage franck makes the same scenes from a clip the figures were not
// tuned on. --keep DIR keeps the scenes and the renders.
#include "bench_run.h"
#include "fx/tracker/capture_size.h"
#include "fx/tracker/detector_adapter.h"
#include "headless/image_io.h"
#include "video_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kFps = 25;
bool gTrace = false;  ///< --trace: every false box and missed face

struct Box {
  float x = 0, y = 0, w = 0, h = 0;  ///< pixels, origin top-left
  float cx() const { return x + w / 2; }
  float cy() const { return y + h / 2; }
  float area() const { return w * h; }
};

float intersection(const Box& a, const Box& b) {
  const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0.0f;
}

Box clipped(const Box& a, const Box& frame) {
  const float x0 = std::max(a.x, frame.x), y0 = std::max(a.y, frame.y);
  const float x1 = std::min(a.x + a.w, frame.x + frame.w), y1 = std::min(a.y + a.h, frame.y + frame.h);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

float iou(const Box& a, const Box& b) {
  const float i = intersection(a, b);
  return i > 0 ? i / (a.area() + b.area() - i) : 0.0f;
}

// The best face the detector finds in a picture at its best size, or none.
bool truthFace(const headless::Image& picture, Box& out) {
  static std::vector<std::uint8_t> bgr, buffer(fx::kDetectResultBytes);
  std::vector<fx::FaceDetection> found;
  float ms = 0;
  fx::detectFaces(picture.rgba.data(), picture.width, picture.height, bgr, buffer.data(), found, ms, nullptr, nullptr,
                  fx::DetectionPrep{nullptr, fx::kEdgeBorder, fx::largeFaceShrinkOf(picture.width, picture.height)});
  if (found.empty() || found[0].confidence < 0.6f) return false;
  const fx::FaceDetection& d = found[0];
  const float W = static_cast<float>(picture.width), H = static_cast<float>(picture.height);
  out = {d.x0 * W, (1 - d.y1) * H, (d.x1 - d.x0) * W, (d.y1 - d.y0) * H};
  return true;
}

// ---- sources ----

// A clip read forward frame by frame, with the truth of each frame.
struct Clip {
  media::VideoReader reader;
  headless::Image frame;
  long index = -1;
  bool face = false;
  Box box;

  bool open(const std::string& path) { return reader.open(path); }
  // Frame n (n never goes back).
  const headless::Image& at(long n) {
    while (index < n && reader.read(frame)) {
      ++index;
      if (index == n) face = truthFace(frame, box);
    }
    return frame;
  }
};

// A photo's best face cut with a margin.
struct Photo {
  headless::Image image;
  Box box;
};

// ---- composing a frame ----

struct Layer {
  const headless::Image* image = nullptr;
  float scale = 1, ox = 0, oy = 0;  ///< output = source x scale + offset
  Box window;                       ///< the part of the output it shows in
  int subject = -1;                 ///< whose face it shows (-1: none)
  bool hasFace = false;
  Box face;                         ///< in the source's pixels
  bool wash = false;                ///< a saturated magenta wash over it
};

// FFmpeg's colorchannelmixer=rr=1.3:rg=0.2:gg=0.25:bb=0.9:br=0.3 and then
// eq=brightness=0.05:saturation=2.5, in RGB.
void washed(float c[3]) {
  const float r = 1.3f * c[0] + 0.2f * c[1], g = 0.25f * c[1], b = 0.9f * c[2] + 0.3f * c[0];
  const float y = 0.299f * r + 0.587f * g + 0.114f * b + 0.05f * 255;
  const float o[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) c[i] = std::clamp(y + (o[i] + 0.05f * 255 - y) * 2.5f, 0.0f, 255.0f);
}

void compose(const std::vector<Layer>& layers, headless::Image& out) {
  std::fill(out.rgba.begin(), out.rgba.end(), std::uint8_t{14});
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  for (const Layer& l : layers) {
    const headless::Image& src = *l.image;
    const int x0 = std::max(0, static_cast<int>(l.window.x)), y0 = std::max(0, static_cast<int>(l.window.y));
    const int x1 = std::min(out.width, static_cast<int>(l.window.x + l.window.w));
    const int y1 = std::min(out.height, static_cast<int>(l.window.y + l.window.h));
    for (int y = y0; y < y1; ++y) {
      const float sy = (static_cast<float>(y) + 0.5f - l.oy) / l.scale - 0.5f;
      if (sy < 0 || sy > static_cast<float>(src.height - 1)) continue;
      const int iy = std::min(static_cast<int>(sy), src.height - 2);
      const float fy = sy - static_cast<float>(iy);
      for (int x = x0; x < x1; ++x) {
        const float sx = (static_cast<float>(x) + 0.5f - l.ox) / l.scale - 0.5f;
        if (sx < 0 || sx > static_cast<float>(src.width - 1)) continue;
        const int ix = std::min(static_cast<int>(sx), src.width - 2);
        const float fx = sx - static_cast<float>(ix);
        const std::uint8_t *a = src.pixel(ix, iy), *b = src.pixel(ix + 1, iy), *c = src.pixel(ix, iy + 1),
                           *d = src.pixel(ix + 1, iy + 1);
        float v[3];
        for (int k = 0; k < 3; ++k) {
          v[k] = (a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy;
        }
        if (l.wash) washed(v);
        std::uint8_t* o = &out.rgba[(static_cast<size_t>(y) * out.width + x) * 4];
        for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>(std::lround(v[k]));
      }
    }
  }
}

// A face of the truth in one output frame.
struct TrueFace {
  int subject = 0;
  Box box;
  Box drawn;  ///< the part of the box in the frame, as the plugin draws a box cut by the edge
  enum class State { Counted, Unjudged, OutOfView } state = State::Counted;
};

std::vector<TrueFace> truthOf(const std::vector<Layer>& layers, float W, float H, bool& unknown) {
  std::vector<TrueFace> faces;
  unknown = false;
  const Box frame{0, 0, W, H};
  for (size_t i = 0; i < layers.size(); ++i) {
    const Layer& l = layers[i];
    if (l.subject < 0) continue;
    if (!l.hasFace) {
      unknown = true;  // the detector found no face in this source frame: nothing is judged
      continue;
    }
    TrueFace f;
    f.subject = l.subject;
    f.box = {l.face.x * l.scale + l.ox, l.face.y * l.scale + l.oy, l.face.w * l.scale, l.face.h * l.scale};
    f.drawn = clipped(f.box, frame);
    Box shown = l.window;
    const float sx = std::max(shown.x, 0.0f), sy = std::max(shown.y, 0.0f);
    shown = {sx, sy, std::min(shown.x + shown.w, W) - sx, std::min(shown.y + shown.h, H) - sy};
    float inside = intersection(f.box, shown) / f.box.area();
    for (size_t j = i + 1; j < layers.size(); ++j) inside -= intersection(f.box, layers[j].window) / f.box.area();
    if (inside >= 0.9f && f.box.h <= 0.95f * H) {
      f.state = TrueFace::State::Counted;
    } else if (inside < 0.5f) {
      f.state = TrueFace::State::OutOfView;
    } else {
      f.state = TrueFace::State::Unjudged;
    }
    faces.push_back(f);
  }
  return faces;
}

// ---- scenes ----

struct Sources {
  Clip main, second;
  Photo photo;
  Box anchor;  ///< the main clip's face early on, source pixels
};

struct Scene {
  const char* name;
  double seconds;
  int width, height;
  // The layers of frame n at time t, bottom first.
  std::function<std::vector<Layer>(Sources&, long n, double t, float W, float H)> layers;
};

// The clip's frame n shown with its point (cx, cy) at the output's centre
// and `visibleHeight` of its rows filling the output's height.
Layer clipLayer(Clip& clip, long n, float cx, float cy, float visibleHeight, float W, float H, int subject) {
  Layer l;
  l.image = &clip.at(n);
  l.scale = H / visibleHeight;
  l.ox = W / 2 - cx * l.scale;
  l.oy = H / 2 - cy * l.scale;
  l.window = {0, 0, W, H};
  l.subject = subject;
  l.hasFace = clip.face;
  l.face = clip.box;
  return l;
}

// The clip fitted into a window of the output.
Layer clipInWindow(Clip& clip, long n, Box window, int subject) {
  Layer l;
  l.image = &clip.at(n);
  const float sw = static_cast<float>(l.image->width), sh = static_cast<float>(l.image->height);
  l.scale = std::min(window.w / sw, window.h / sh);
  l.ox = window.x + (window.w - sw * l.scale) / 2;
  l.oy = window.y + (window.h - sh * l.scale) / 2;
  l.window = window;
  l.subject = subject;
  l.hasFace = clip.face;
  l.face = clip.box;
  return l;
}

std::vector<Scene> scenes() {
  std::vector<Scene> list;
  // 12 s from the whole frame to the face filling 90 % of the frame's height, then 2 s there.
  list.push_back({"zoom", 14, 1280, 720, [](Sources& s, long n, double t, float W, float H) {
                    const float sh = static_cast<float>(s.main.reader.height());
                    const float end = s.anchor.h / 0.9f, k = static_cast<float>(std::min(t / 12.0, 1.0));
                    const float vh = sh * std::pow(end / sh, k);
                    const float cx = static_cast<float>(s.main.reader.width()) / 2 * (1 - k) + s.anchor.cx() * k;
                    const float cy = sh / 2 * (1 - k) + s.anchor.cy() * k;
                    return std::vector<Layer>{clipLayer(s.main, n, cx, cy, vh, W, H, 0)};
                  }});
  // Zooming between the whole frame and the face at 75 %, panning so far that the face leaves the view.
  list.push_back({"pan-zoom", 16, 1280, 720, [](Sources& s, long n, double t, float W, float H) {
                    const float sw = static_cast<float>(s.main.reader.width());
                    const float sh = static_cast<float>(s.main.reader.height());
                    const float near = s.anchor.h / 0.75f;
                    const float k = 0.5f - 0.5f * static_cast<float>(std::cos(t * 2 * M_PI / 8));
                    const float vh = sh * std::pow(near / sh, k);
                    const float cx = s.anchor.cx() + 0.5f * sw * static_cast<float>(std::sin(t * 2 * M_PI / 5.3));
                    return std::vector<Layer>{clipLayer(s.main, n, cx, s.anchor.cy(), vh, W, H, 0)};
                  }});
  // Every 2 s between the clip and a photo of another person drifting slowly.
  list.push_back({"cuts", 16, 1280, 720, [](Sources& s, long n, double t, float W, float H) {
                    if (static_cast<int>(t / 2) % 2 == 0) {
                      return std::vector<Layer>{clipLayer(s.main, n, s.anchor.cx(), s.anchor.cy(),
                                                          s.anchor.h / 0.45f, W, H, 0)};
                    }
                    s.main.at(n);  // the clip runs on while the photo shows
                    Layer l;
                    l.image = &s.photo.image;
                    l.scale = 0.42f * H / s.photo.box.h;
                    l.ox = W / 2 - s.photo.box.cx() * l.scale + static_cast<float>(t) * 12;
                    l.oy = H / 2 - s.photo.box.cy() * l.scale;
                    l.window = {0, 0, W, H};
                    l.subject = 1;
                    l.hasFace = true;
                    l.face = s.photo.box;
                    return std::vector<Layer>{l};
                  }});
  list.push_back({"side-by-side", 12, 1280, 720, [](Sources& s, long n, double, float W, float H) {
                    return std::vector<Layer>{clipInWindow(s.main, n, {0, 0, W / 2, H}, 0),
                                              clipInWindow(s.second, n, {W / 2, 0, W / 2, H}, 1)};
                  }});
  // The second clip fills the frame; the first, in a window, slides in from
  // the right over the face behind, stays 2 s and slides out to the left.
  list.push_back({"slide-over", 14, 1280, 720, [](Sources& s, long n, double t, float W, float H) {
                    const float ww = 0.44f * W, wh = 0.58f * H;
                    const float stop = s.anchor.cx() * H / (s.anchor.h / 0.45f) - ww / 2;  // roughly over the face
                    float x = W;
                    const float speed = 240;
                    const float in = (W - stop) / speed;
                    const float tt = static_cast<float>(t) - 2;
                    if (tt > 0) x = tt < in ? W - tt * speed : (tt < in + 2 ? stop : stop - (tt - in - 2) * speed);
                    Layer back = clipLayer(s.second, n, s.anchor.cx(), s.anchor.cy(), s.anchor.h / 0.45f, W, H, 1);
                    return std::vector<Layer>{back, clipInWindow(s.main, n, {x, 0.2f * H, ww, wh}, 0)};
                  }});
  list.push_back({"wash", 12, 1280, 720, [](Sources& s, long n, double, float W, float H) {
                    Layer l = clipLayer(s.main, n, s.anchor.cx(), s.anchor.cy(), s.anchor.h / 0.45f, W, H, 0);
                    l.wash = true;
                    return std::vector<Layer>{l};
                  }});
  list.push_back({"small-dark", 12, 1920, 1080, [](Sources& s, long n, double, float W, float H) {
                    return std::vector<Layer>{clipInWindow(s.main, n, {W / 2 - 120, H / 2 - 90, 240, 180}, 0)};
                  }});
  // A steady pan: the face crosses a third of the frame in 10 s.
  list.push_back({"pan", 12, 1280, 720, [](Sources& s, long n, double t, float W, float H) {
                    const float vh = s.anchor.h / 0.4f, span = vh * W / H / 3;
                    const float cx = s.anchor.cx() - span / 2 + span * static_cast<float>(std::min(t, 10.0) / 10);
                    return std::vector<Layer>{clipLayer(s.main, n, cx, s.anchor.cy(), vh, W, H, 0)};
                  }});
  // The face sweeps a third of the frame and back every 2.4 s, turning at once.
  list.push_back({"reverse", 12, 1280, 720, [](Sources& s, long n, double t, float W, float H) {
                    const float vh = s.anchor.h / 0.4f, span = vh * W / H / 3;
                    const double phase = std::fmod(t, 2.4) / 1.2;
                    const float k = static_cast<float>(phase < 1 ? phase : 2 - phase);
                    return std::vector<Layer>{clipLayer(s.main, n, s.anchor.cx() - span / 2 + span * k,
                                                        s.anchor.cy(), vh, W, H, 0)};
                  }});
  return list;
}

// ---- rendering a scene through the plugin ----

struct Drawn {
  int id = 0;
  Box box;
};

bool run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The boxes of each frame from an --export-tracks CSV file.
std::vector<std::vector<Drawn>> readTracks(const std::string& path, long frames) {
  std::vector<std::vector<Drawn>> out(static_cast<size_t>(frames));
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return out;
  char line[512];
  if (!std::fgets(line, sizeof line, f)) line[0] = 0;  // the header
  while (std::fgets(line, sizeof line, f)) {
    long frame = 0;
    double time = 0, conf = 0, opacity = 0;
    Drawn d;
    if (std::sscanf(line, "%ld,%lf,%d,%f,%f,%f,%f,%lf,%lf", &frame, &time, &d.id, &d.box.x, &d.box.y, &d.box.w,
                    &d.box.h, &conf, &opacity) == 9 &&
        frame >= 0 && frame < frames && opacity > 0.01) {
      out[static_cast<size_t>(frame)].push_back(d);
    }
  }
  std::fclose(f);
  return out;
}

struct Figures {
  int counted = 0, boxed = 0, falseFrames = 0, partFrames = 0, switches = 0, shared = 0, entry = 0;
  std::vector<double> steps;
  double overshoot = 0;
};

Figures judge(const std::vector<std::vector<TrueFace>>& truth, const std::vector<bool>& unknown,
              const std::vector<std::vector<Drawn>>& drawn) {
  Figures f;
  const long frames = static_cast<long>(truth.size());
  std::map<int, int> lastId;                    // subject -> its last number
  std::map<int, std::set<int>> subjectsOfId;    // number -> subjects
  std::map<int, long> outFrames;                // subject -> frames in a row out of view
  std::map<int, long> waitingSince;             // subject -> the frame it came into view, until boxed
  std::map<int, std::vector<std::pair<long, Box>>> matched;  // subject -> (frame, box)
  std::map<int, std::vector<std::pair<long, Box>>> byId;     // number -> (frame, box)
  for (long n = 0; n < frames; ++n) {
    const std::vector<Drawn>& boxes = drawn[static_cast<size_t>(n)];
    for (const Drawn& d : boxes) byId[d.id].push_back({n, d.box});
    if (unknown[static_cast<size_t>(n)]) continue;
    std::set<int> inView;  // wholly in view
    for (const TrueFace& t : truth[static_cast<size_t>(n)]) {
      if (t.state == TrueFace::State::Counted) inView.insert(t.subject);
    }
    for (int s : inView) {
      // Coming into view at the start or after half a second out of it.
      if (!outFrames.count(s) || outFrames[s] >= kFps / 2) waitingSince[s] = n;
      outFrames[s] = 0;
    }
    for (auto& o : outFrames) {
      if (!inView.count(o.first)) ++o.second;
    }
    // Boxes to faces, the pairs that overlap most first.
    const std::vector<TrueFace>& faces = truth[static_cast<size_t>(n)];
    std::vector<std::pair<float, std::pair<size_t, size_t>>> pairs;
    for (size_t j = 0; j < faces.size(); ++j) {
      for (size_t i = 0; i < boxes.size(); ++i) {
        const float o = iou(faces[j].drawn, boxes[i].box);
        if (o >= 0.3f) pairs.push_back({o, {j, i}});
      }
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<bool> used(boxes.size(), false);
    std::vector<int> boxOf(faces.size(), -1);
    for (const auto& p : pairs) {
      if (used[p.second.second] || boxOf[p.second.first] >= 0) continue;
      used[p.second.second] = true;
      boxOf[p.second.first] = static_cast<int>(p.second.second);
    }
    bool falseBox = false, partBox = false;
    for (size_t j = 0; j < faces.size(); ++j) {
      const TrueFace& t = faces[j];
      const int best = boxOf[j];
      if (t.state != TrueFace::State::Counted) continue;
      ++f.counted;
      if (best < 0) {
        if (gTrace) std::printf("    %ld: face %d at %.0f,%.0f %.0fx%.0f has no box\n", n, t.subject, t.box.x, t.box.y, t.box.w, t.box.h);
        continue;
      }
      ++f.boxed;
      const Drawn& d = boxes[static_cast<size_t>(best)];
      if (lastId.count(t.subject) && lastId[t.subject] != d.id) ++f.switches;
      lastId[t.subject] = d.id;
      subjectsOfId[d.id].insert(t.subject);
      matched[t.subject].push_back({n, d.box});
      const auto w = waitingSince.find(t.subject);
      if (w != waitingSince.end()) {
        f.entry = std::max(f.entry, static_cast<int>(n - w->second));
        waitingSince.erase(w);
      }
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (used[i]) continue;
      bool onFace = false, part = false;
      for (const TrueFace& t : truth[static_cast<size_t>(n)]) {
        // A box held over a face out of view or half covered is not false.
        if (t.state != TrueFace::State::Counted) {
          if (intersection(boxes[i].box, t.drawn) > 0) onFace = true;
          continue;
        }
        const float inside = intersection(boxes[i].box, t.drawn) / boxes[i].box.area();
        if (inside >= 0.6f && boxes[i].box.area() <= t.drawn.area() / 3) part = true;
      }
      if (part) {
        partBox = true;
      } else if (!onFace) {
        falseBox = true;
      }
      if ((part || !onFace) && gTrace) {
        const Box& b = boxes[i].box;
        std::printf("    %ld: #%d %s at %.0f,%.0f %.0fx%.0f;", n, boxes[i].id, part ? "part" : "false", b.x, b.y, b.w, b.h);
        for (const TrueFace& t : truth[static_cast<size_t>(n)]) {
          std::printf(" face %d %.0f,%.0f %.0fx%.0f", t.subject, t.box.x, t.box.y, t.box.w, t.box.h);
        }
        std::printf("\n");
      }
    }
    f.falseFrames += falseBox;
    f.partFrames += partBox;
  }
  for (const auto& s : subjectsOfId) f.shared += s.second.size() > 1;
  // Steps: the change of a box's frame-to-frame move over three frames in a row.
  for (const auto& track : byId) {
    const auto& v = track.second;
    for (size_t i = 2; i < v.size(); ++i) {
      if (v[i].first != v[i - 1].first + 1 || v[i - 1].first != v[i - 2].first + 1) continue;
      const double ax = v[i].second.cx() - 2 * v[i - 1].second.cx() + v[i - 2].second.cx();
      const double ay = v[i].second.cy() - 2 * v[i - 1].second.cy() + v[i - 2].second.cy();
      f.steps.push_back(std::hypot(ax, ay));
    }
  }
  // Overshoot: at each turn of a face's horizontal motion, how far its box
  // ran past the face's extreme within the next half second.
  for (long n = 2; n + 2 < frames; ++n) {
    if (unknown[static_cast<size_t>(n)]) continue;
    for (const TrueFace& t : truth[static_cast<size_t>(n)]) {
      const auto at = [&](long m) -> const TrueFace* {
        for (const TrueFace& u : truth[static_cast<size_t>(m)]) {
          if (u.subject == t.subject && u.state == TrueFace::State::Counted) return &u;
        }
        return nullptr;
      };
      const TrueFace *a = at(n - 2), *b = at(n + 2);
      if (!a || !b) continue;
      const float before = t.box.cx() - a->box.cx(), after = b->box.cx() - t.box.cx();
      if (!(before * after < 0) || std::fabs(before) < 0.02f * t.box.w || std::fabs(after) < 0.02f * t.box.w) continue;
      const float dir = before > 0 ? 1.0f : -1.0f;
      for (const auto& m : matched[t.subject]) {
        if (m.first < n || m.first > n + kFps / 2) continue;
        f.overshoot = std::max(f.overshoot, static_cast<double>((m.second.cx() - t.box.cx()) * dir / t.box.w));
      }
    }
  }
  return f;
}

std::string cachePath(const std::string& name) { return std::string(SPYGLASS_FOOTAGE_DIR) + "/" + name; }

bool loadPhoto(Photo& p) {
  headless::Image photo;
  const std::string path = std::string(SPYGLASS_SAMPLES_DIR) + "/sample3.jpg";
  if (!headless::loadImage(path, photo)) return false;
  Box face;
  if (!truthFace(photo, face)) return false;
  const int side = static_cast<int>(2.2f * face.h);
  const int x0 = std::clamp(static_cast<int>(face.cx()) - side / 2, 0, photo.width - side);
  const int y0 = std::clamp(static_cast<int>(face.cy()) - side / 2, 0, photo.height - side);
  p.image.width = p.image.height = side;
  p.image.rgba.resize(static_cast<size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y) {
    std::memcpy(&p.image.rgba[static_cast<size_t>(y) * side * 4], photo.pixel(x0, y0 + y), static_cast<size_t>(side) * 4);
  }
  return truthFace(p.image, p.box);
}

}  // namespace

int main(int argc, char** argv) {
  std::string before, plugin = SPYGLASS_PLUGIN_PATH, footage = "cap12", only, keep;
  std::vector<std::string> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--before" && more) {
      before = argv[++i];
    } else if (a == "--plugin" && more) {
      plugin = argv[++i];
    } else if (a == "--footage" && more) {
      footage = argv[++i];
    } else if (a == "--scene" && more) {
      only = argv[++i];
    } else if (a == "--size" && more) {
      sizes.push_back(argv[++i]);
    } else if (a == "--trace") {
      gTrace = true;
    } else if (a == "--keep" && more) {
      keep = argv[++i];
    } else {
      std::fprintf(stderr, "footage_scenes: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  const std::string mainClip = footage == "franck" ? "franck.mp4" : "cap12_edit.mp4";
  const std::string secondClip = footage == "franck" ? "franck.mp4" : "cap13_edit2.mp4";
  char tmpl[] = "/tmp/footage_scenes.XXXXXX";
  const std::string dir = keep.empty() ? std::string(mkdtemp(tmpl) ? tmpl : "/tmp") : keep;

  std::printf("footage_scenes: %s, the render tool's detection on the render thread, 25 fps\n", mainClip.c_str());
  std::printf("  %-16s %-8s %-6s %7s %6s %5s %8s %6s %6s %9s %9s\n", "scene", "size", "", "boxed", "false", "part",
              "switches", "shared", "entry", "step p95", "overshoot");
  for (const Scene& scene : scenes()) {
    if (!only.empty() && only != scene.name) continue;
    // Every size for the close-ups, "Balanced" for the rest, unless --size says.
    std::vector<std::string> runSizes = sizes;
    if (runSizes.empty()) {
      runSizes = std::string(scene.name) == "zoom" || std::string(scene.name) == "pan-zoom"
                     ? std::vector<std::string>{"Fast", "Balanced", "Accurate", "Crowd"}
                     : std::vector<std::string>{"Balanced"};
    }
    // Make the scene and its truth.
    Sources src;
    if (!src.main.open(cachePath(mainClip)) || !src.second.open(cachePath(secondClip)) || !loadPhoto(src.photo)) {
      std::fprintf(stderr, "footage_scenes: cannot read the clips in %s or the sample photo\n", SPYGLASS_FOOTAGE_DIR);
      return 1;
    }
    // The main clip's face over its first second: the scenes' anchor.
    std::vector<float> xs, ys, hs;
    for (long n = 0; n < kFps; ++n) {
      src.main.at(n);
      if (src.main.face) {
        xs.push_back(src.main.box.cx());
        ys.push_back(src.main.box.cy());
        hs.push_back(src.main.box.h);
      }
    }
    if (xs.empty()) {
      std::fprintf(stderr, "footage_scenes: no face in the first second of %s\n", mainClip.c_str());
      return 1;
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    std::sort(hs.begin(), hs.end());
    src.anchor = {xs[xs.size() / 2] - hs[hs.size() / 2] / 2, ys[ys.size() / 2] - hs[hs.size() / 2] / 2,
                  hs[hs.size() / 2], hs[hs.size() / 2]};
    src.main.open(cachePath(mainClip));
    src.main.index = -1;

    const std::string video = dir + "/" + scene.name + ".mp4";
    media::VideoWriter writer;
    media::EncodeSettings enc;
    enc.crf = 14;
    if (!writer.open(video, video, scene.width, scene.height, media::Rational{kFps, 1}, enc)) {
      std::fprintf(stderr, "footage_scenes: %s\n", writer.error().c_str());
      return 1;
    }
    const long frames = std::lround(scene.seconds * kFps);
    std::vector<std::vector<TrueFace>> truth(static_cast<size_t>(frames));
    std::vector<bool> unknown(static_cast<size_t>(frames));
    headless::Image canvas = headless::solidImage(scene.width, scene.height, 0, 0, 0);
    const float W = static_cast<float>(scene.width), H = static_cast<float>(scene.height);
    for (long n = 0; n < frames; ++n) {
      const std::vector<Layer> layers = scene.layers(src, n, static_cast<double>(n) / kFps, W, H);
      compose(layers, canvas);
      bool u = false;
      truth[static_cast<size_t>(n)] = truthOf(layers, W, H, u);
      unknown[static_cast<size_t>(n)] = u;
      if (!writer.write(canvas)) {
        std::fprintf(stderr, "footage_scenes: %s\n", writer.error().c_str());
        return 1;
      }
    }
    if (!writer.close()) return 1;

    for (const std::string& size : runSizes) {
      for (int pass = before.empty() ? 1 : 0; pass < 2; ++pass) {
        const std::string tag = std::string(scene.name) + "_" + size + (pass == 0 ? "_before" : "");
        const std::string tracks = dir + "/" + tag + ".csv", out = dir + "/" + tag + ".mp4";
        if (!run({SPYGLASS_RENDER_PATH, video, out, "--plugin", pass == 0 ? before : plugin, "--export-tracks", tracks,
                  "--set", "Detection Size=" + size, "--clock", "2026-01-01 12:00:00", "--preset", "ultrafast",
                  "--crf", "30", "-y", "-q"})) {
          std::fprintf(stderr, "footage_scenes: the render of %s failed\n", tag.c_str());
          return 1;
        }
        const Figures f = judge(truth, unknown, readTracks(tracks, frames));
        std::printf("  %-16s %-8s %-6s %6.1f%% %6d %5d %8d %6d %6d %9.2f %9.2f\n",
                    pass == 1 || before.empty() ? scene.name : "", size.c_str(), pass == 0 ? "before" : "now",
                    f.counted ? 100.0 * f.boxed / f.counted : 100.0, f.falseFrames, f.partFrames, f.switches, f.shared,
                    f.entry, bench::percentile(f.steps, 0.95), f.overshoot);
        std::fflush(stdout);
      }
    }
  }
  if (keep.empty()) {
    const std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "footage_scenes: could not remove %s\n", dir.c_str());
  }
  return 0;
}
