// How the face tracker follows people who move, on made scenes whose true
// face positions are known: faces cut from a sample photo, pasted on grey
// and moved frame by frame through the Spyglass effect (the real detector).
// A tracker is judged by what people judge trackers by: number switches,
// frames with two boxes on one face, boxes where no face is, numbers given
// to one face, how far the box lags the face, and frames to the first box.
//
//   build/bench/motion_scenes [--scene NAME] [--size WxH] [--fps N] [--live] [--now] [--trace] [--save DIR]
//
// Scenes: crossing (two faces pass each other at 450 and 900 px a second),
// out-and-back (a face walks out through the right edge and comes back 2 s
// later), cuts (a face jumps between two places every second), walk-2 to
// walk-8 (a face crosses the frame at 2 to 8 face heights a second),
// start-moving (a still face starts walking after 3 s), two-return (a face
// walks out, another person walks in the same way, the first comes back),
// walk-in (a face walks in and stops), loop (a 1.5 s walk looped four
// times, as VJs loop clips). Faces are about 120 px high at 1280x720.
// Detection runs on the render thread at every capture unless --live, where
// the detection thread runs as in a host and frames come no faster than 1/fps.
// Each scene runs twice, "before" with the association the tracker had
// before it followed motion (bench/baseline_track_update.cpp) and "now";
// --now runs only the present one. --save DIR writes every fifth frame as
// drawn, to look at (DIR/SCENE[_before]_NNNN.png).
//
// A box belongs to the face whose centre it is nearest to, within half a face
// height; a visible box (alpha above 0.01) with no face so near is a box where
// no face is. Figures are per scene: switches (a face's box number changed),
// doubled (frames with two boxes on one face), ghost s (seconds of boxes
// where no face is, summed over boxes), numbers (per face, the most), shared
// (numbers that were on more than one face), lag (box centre to face centre
// in face heights, median and 95th percentile over matched frames), steady
// p95 (the same where the face has moved at one velocity for half a second),
// first (frames from a face's first whole frame to its first box, the most).
#include "baseline_track_update.h"
#include "bench_run.h"
#include "effect/spyglass.h"
#include "fx/tracker/detector_adapter.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- faces to paste ----

// A face cut from a photo with a margin, and where the face lies in the cut.
struct Sprite {
  headless::Image image;
  float faceX = 0, faceY = 0;  ///< face centre in the sprite, pixels from its top-left
  float faceH = 0;             ///< face height, pixels
};

// The most confident faces of a photo, each cut at twice its size and scaled
// so that the face is `faceHeight` pixels high.
std::vector<Sprite> spritesOf(const headless::Image& photo, int count, float faceHeight) {
  std::vector<std::uint8_t> bgr;
  std::vector<std::uint8_t> buffer(fx::kDetectResultBytes);
  std::vector<fx::FaceDetection> found;
  float ms = 0;
  // Found at the plugin's "Accurate" size; the boxes are fractions of the picture.
  const headless::Image small = headless::resizeArea(photo, 640, std::max(1, 640 * photo.height / photo.width));
  fx::detectFaces(small.rgba.data(), small.width, small.height, bgr, buffer.data(), found, ms);
  std::sort(found.begin(), found.end(),
            [](const fx::FaceDetection& a, const fx::FaceDetection& b) { return a.confidence > b.confidence; });
  std::vector<Sprite> sprites;
  for (const fx::FaceDetection& d : found) {
    if (static_cast<int>(sprites.size()) == count) break;
    // Photo pixels, rows from the top.
    const float cx = (d.x0 + d.x1) / 2 * static_cast<float>(photo.width);
    const float cy = (1 - (d.y0 + d.y1) / 2) * static_cast<float>(photo.height);
    const float h = (d.y1 - d.y0) * static_cast<float>(photo.height);
    const int side = static_cast<int>(2 * h);
    const int x0 = static_cast<int>(cx) - side / 2, y0 = static_cast<int>(cy) - side / 2;
    if (x0 < 0 || y0 < 0 || x0 + side > photo.width || y0 + side > photo.height) continue;
    headless::Image cut;
    cut.width = cut.height = side;
    cut.rgba.resize(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y) {
      std::memcpy(&cut.rgba[static_cast<size_t>(y) * side * 4], photo.pixel(x0, y0 + y), static_cast<size_t>(side) * 4);
    }
    const int scaled = std::max(8, static_cast<int>(std::lround(2 * faceHeight)));
    Sprite s;
    s.image = headless::resizeArea(cut, scaled, scaled);
    s.faceX = s.faceY = static_cast<float>(scaled) / 2;
    s.faceH = faceHeight;
    sprites.push_back(std::move(s));
  }
  return sprites;
}

// ---- scenes ----

// Where a face is at time t: its centre in output pixels (origin top-left),
// or not shown.
struct Place {
  bool shown = false;
  float x = 0, y = 0;
};

struct Scene {
  const char* name;
  double seconds;
  int faces;
  std::function<Place(int face, double t, float w, float h, float faceH)> place;
};

Place at(float x, float y) { return {true, x, y}; }

std::vector<Scene> scenes() {
  std::vector<Scene> list;
  for (float speed : {450.0f, 900.0f}) {
    list.push_back({speed < 500 ? "crossing-450" : "crossing-900", 1.0 + 900.0 / speed + 1.0, 2,
                    [speed](int face, double t, float w, float h, float) {
                      const float travel = static_cast<float>(std::clamp(t - 1.0, 0.0, 900.0 / speed)) * speed;
                      const float start = w / 2 + (face ? 450.0f : -450.0f);
                      return at(start + (face ? -travel : travel), h / 2 + (face ? 20.0f : -20.0f));
                    }});
  }
  list.push_back({"out-and-back", 7.0, 1, [](int, double t, float w, float h, float faceH) {
                    const float speed = 4 * faceH, x0 = w * 0.6f;
                    const double out = (w + faceH - x0) / speed;  // gone through the right edge
                    if (t < 1) return at(x0, h / 2);
                    if (t < 1 + out) return at(x0 + static_cast<float>(t - 1) * speed, h / 2);
                    if (t < 3 + out) return Place{};
                    return at(std::max(x0, w + faceH - static_cast<float>(t - 3 - out) * speed), h / 2);
                  }});
  list.push_back({"cuts", 6.0, 1, [](int, double t, float w, float h, float) {
                    const bool left = static_cast<int>(t) % 2 == 0;
                    return at(left ? w * 0.25f : w * 0.75f, left ? h * 0.4f : h * 0.6f);
                  }});
  for (int heights : {2, 4, 6, 8}) {
    static const char* const names[] = {"", "", "walk-2", "", "walk-4", "", "walk-6", "", "walk-8"};
    // A second still, the crossing (1040 px at 1280x720), a second after it.
    list.push_back({names[heights], 2.0 + 1040.0 / (120.0 * heights), 1, [heights](int, double t, float w, float h,
                                                                                  float faceH) {
                      const float speed = static_cast<float>(heights) * faceH;
                      const float x = faceH + static_cast<float>(std::max(0.0, t - 1.0)) * speed;
                      return x > w - faceH ? Place{} : at(x, h / 2);
                    }});
  }
  list.push_back({"start-moving", 6.0, 1, [](int, double t, float w, float h, float faceH) {
                    return at(std::min(w - faceH, w * 0.3f + static_cast<float>(std::max(0.0, t - 3.0)) * 4 * faceH),
                              h / 2);
                  }});
  // A walks out through the left edge; B, another person, walks in the same
  // way to where A stood; A comes back through the right edge 3.5 s after it left.
  list.push_back({"two-return", 8.0, 2, [](int face, double t, float w, float h, float faceH) {
                    const float speed = 4 * faceH, home = w * 0.3f;
                    const float tf = static_cast<float>(t);
                    if (face == 1) return t < 2.5 ? Place{} : at(std::min(home, -faceH + (tf - 2.5f) * speed), h / 2);
                    if (t < 1) return at(home, h / 2);
                    const float out = home - (tf - 1) * speed;
                    if (out > -faceH) return at(out, h / 2);
                    if (t < 4.5) return Place{};
                    return at(std::max(w * 0.7f, w + faceH - (tf - 4.5f) * speed), h / 2);
                  }});
  // A face walks in through the left edge and stops in the middle.
  list.push_back({"walk-in", 4.0, 1, [](int, double t, float w, float h, float faceH) {
                    return at(std::min(w / 2, -faceH + static_cast<float>(t) * 4 * faceH), h / 2);
                  }});
  list.push_back({"loop", 6.0, 1, [](int, double t, float w, float h, float faceH) {
                    return at(w * 0.3f + static_cast<float>(std::fmod(t, 1.5)) * 3 * faceH, h / 2);
                  }});
  return list;
}

// Pastes the sprite with its face centre at (x, y) of the canvas.
void paste(headless::Image& canvas, const Sprite& s, float x, float y) {
  const int left = static_cast<int>(std::lround(x - s.faceX)), top = static_cast<int>(std::lround(y - s.faceY));
  for (int row = 0; row < s.image.height; ++row) {
    const int cy = top + row;
    if (cy < 0 || cy >= canvas.height) continue;
    for (int col = 0; col < s.image.width; ++col) {
      const int cx = left + col;
      if (cx < 0 || cx >= canvas.width) continue;
      std::memcpy(&canvas.rgba[(static_cast<size_t>(cy) * canvas.width + cx) * 4], s.image.pixel(col, row), 4);
    }
  }
}


// ---- one scene through the effect ----

struct Figures {
  int switches = 0, doubled = 0, numbers = 0, shared = 0, firstBox = 0;
  double ghostSeconds = 0;
  std::vector<double> lag;
  std::vector<double> steadyLag;  ///< where the face has moved at one velocity for half a second
};

// Whether face k has moved at one velocity, not zero, over the half second up to t.
bool movesSteadily(const Scene& scene, int k, double t, float w, float h, float faceH) {
  if (t < 0.5) return false;
  const Place a = scene.place(k, t - 0.5, w, h, faceH), b = scene.place(k, t - 0.25, w, h, faceH),
              c = scene.place(k, t, w, h, faceH);
  if (!a.shown || !b.shown || !c.shown) return false;
  const float dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = c.x - b.x, dy2 = c.y - b.y;
  return std::hypot(dx2, dy2) > 1.0f && std::hypot(dx2 - dx1, dy2 - dy1) < 0.5f;
}

Figures runScene(const Scene& scene, const std::vector<Sprite>& sprites, int width, int height, int fps, bool live,
                 bool trace, const std::string& saveDir, bool baseline) {
  Figures f;
  headless::InputTexture input;
  headless::OutputSurface output;
  spyglass::Spyglass fx;
  if (baseline) fx.tracker().setUpdateFunction(bench::baselineUpdateTracks);
  if (!input.create(headless::solidImage(width, height, 0, 0, 0)) || !output.create(width, height) ||
      fx.InitGL({0, 0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}) != ffgl::kSuccess) {
    std::fprintf(stderr, "motion_scenes: no GL resources\n");
    std::exit(1);
  }
  const float W = static_cast<float>(width), H = static_cast<float>(height), faceH = sprites[0].faceH;
  std::vector<int> lastId(static_cast<size_t>(scene.faces), 0), wholeSince(static_cast<size_t>(scene.faces), -1);
  std::vector<std::set<int>> ids(static_cast<size_t>(scene.faces));
  std::vector<bool> boxed(static_cast<size_t>(scene.faces), false);
  const long frames = std::lround(scene.seconds * fps);
  const auto start = std::chrono::steady_clock::now();
  for (long n = 0; n < frames; ++n) {
    // Live, the frames come no faster than the scene's clock, as from a host.
    if (live) std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / fps));
    const double t = static_cast<double>(n) / fps;
    headless::Image canvas = headless::solidImage(width, height, 128, 128, 128);
    std::vector<Place> places;
    for (int k = 0; k < scene.faces; ++k) {
      places.push_back(scene.place(k, t, W, H, faceH));
      if (places.back().shown) paste(canvas, sprites[static_cast<size_t>(k) % sprites.size()], places[k].x, places[k].y);
    }
    input.upload(canvas);
    ffgl::FFGLTextureStruct tex = input.record();
    ffgl::FFGLTextureStruct* inputs[1] = {&tex};
    ffgl::ProcessOpenGLStruct frame = {1, inputs, output.framebuffer()};
    fx.ProcessOpenGL(&frame);
    if (!saveDir.empty() && n % 5 == 0) {
      char name[64];
      std::snprintf(name, sizeof name, "/%s%s_%04ld.png", scene.name, baseline ? "_before" : "", n);
      headless::savePng(saveDir + name, output.read());
    }

    // A face counts where it is wholly in the picture.
    std::vector<bool> whole(places.size());
    for (size_t k = 0; k < places.size(); ++k) {
      const Place& p = places[k];
      whole[k] = p.shown && p.x > faceH / 2 && p.x < W - faceH / 2 && p.y > faceH / 2 && p.y < H - faceH / 2;
      if (whole[k] && wholeSince[k] < 0) wholeSince[k] = static_cast<int>(n);
    }
    std::vector<int> boxesOn(places.size(), 0);
    for (const fx::FaceTrack& tr : fx.tracker().tracks()) {
      if (tr.alpha <= 0.01f) continue;
      const float bx = tr.cx * W, by = (1 - tr.cy) * H;
      int nearest = -1;
      float best = 0.5f * faceH;
      for (size_t k = 0; k < places.size(); ++k) {
        if (!places[k].shown) continue;
        const float d = std::hypot(bx - places[k].x, by - places[k].y);
        if (d < best) {
          best = d;
          nearest = static_cast<int>(k);
        }
      }
      if (nearest < 0) {
        f.ghostSeconds += 1.0 / fps;
        if (trace) std::printf("%s %4ld box #%d where no face is (%.0f, %.0f)\n", scene.name, n, tr.id, bx, by);
        continue;
      }
      const size_t k = static_cast<size_t>(nearest);
      ++boxesOn[k];
      if (!whole[k]) continue;
      f.lag.push_back(best / faceH);
      if (movesSteadily(scene, nearest, t, W, H, faceH)) f.steadyLag.push_back(best / faceH);
      if (trace && best > 0.25f * faceH) {
        std::printf("%s %4ld box #%d lags face %zu by %.2f face heights\n", scene.name, n, tr.id, k, best / faceH);
      }
      if (lastId[k] != 0 && lastId[k] != tr.id) {
        ++f.switches;
        if (trace) std::printf("%s %4ld face %zu: #%d -> #%d\n", scene.name, n, k, lastId[k], tr.id);
      }
      lastId[k] = tr.id;
      ids[k].insert(tr.id);
      if (!boxed[k]) {
        boxed[k] = true;
        f.firstBox = std::max(f.firstBox, static_cast<int>(n) - wholeSince[k]);
      }
    }
    for (int count : boxesOn) f.doubled += count > 1;
  }
  std::map<int, int> facesOfNumber;
  for (const std::set<int>& s : ids) {
    f.numbers = std::max(f.numbers, static_cast<int>(s.size()));
    for (int id : s) ++facesOfNumber[id];
  }
  for (const auto& n : facesOfNumber) f.shared += n.second > 1;
  fx.DeInitGL();
  input.release();
  output.release();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 1280, height = 720, fps = 30;
  bool live = false, trace = false, compare = true;
  std::string only, saveDir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--size" && more) {
      std::sscanf(argv[++i], "%dx%d", &width, &height);
    } else if (a == "--fps" && more) {
      fps = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--scene" && more) {
      only = argv[++i];
    } else if (a == "--save" && more) {
      saveDir = argv[++i];
    } else if (a == "--live") {
      live = true;
    } else if (a == "--trace") {
      trace = true;
    } else if (a == "--now") {
      compare = false;
    } else {
      std::fprintf(stderr, "motion_scenes: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  headless::EglContext context;
  if (!bench::startRenderThreadRun("motion_scenes", fps, live, context)) return 1;
  headless::Image photo;
  const std::string photoPath = std::string(SPYGLASS_SAMPLES_DIR) + "/sample1.jpg";
  if (!headless::loadImage(photoPath, photo)) {
    std::fprintf(stderr, "motion_scenes: cannot read %s\n", photoPath.c_str());
    return 1;
  }
  const std::vector<Sprite> sprites = spritesOf(photo, 2, 120.0f * static_cast<float>(height) / 720.0f);
  if (sprites.size() < 2) {
    std::fprintf(stderr, "motion_scenes: fewer than two whole faces in %s\n", photoPath.c_str());
    return 1;
  }
  std::printf("motion_scenes: %dx%d at %d fps, %s detection, faces %.0f px high\n", width, height, fps,
              live ? "live" : "render-thread", static_cast<double>(sprites[0].faceH));
  std::printf("  %-14s %-6s %8s %8s %8s %8s %6s %14s %12s %6s\n", "scene", "", "switches", "doubled", "ghost s",
              "numbers", "shared", "lag med/p95", "steady p95", "first");
  for (const Scene& scene : scenes()) {
    if (!only.empty() && only != scene.name) continue;
    for (int pass = compare ? 0 : 1; pass < 2; ++pass) {
      const Figures f = runScene(scene, sprites, width, height, fps, live, trace, saveDir, pass == 0);
      char steady[16] = "-";
      if (!f.steadyLag.empty()) std::snprintf(steady, sizeof steady, "%.2f", bench::percentile(f.steadyLag, 0.95));
      std::printf("  %-14s %-6s %8d %8d %8.2f %8d %6d %6.2f / %5.2f %12s %6d\n", pass == 1 ? scene.name : "",
                  pass == 0 ? "before" : "now", f.switches, f.doubled, f.ghostSeconds, f.numbers, f.shared,
                  bench::percentile(f.lag, 0.5), bench::percentile(f.lag, 0.95), steady, f.firstBox);
    }
  }
  return 0;
}
