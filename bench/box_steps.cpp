// How steadily the face boxes follow a camera pan: a still photo panned as
// spyglass-render's "--motion pan" does, run through the Spyglass effect, and
// every frame's step of each visible box compared with the step of the picture
// under it (a pan moves every point of the picture alike). Faces cut by the
// picture's edge or lost by the detector are not counted.
//
//   build/bench/box_steps [PHOTO] [--size WxH] [--seconds S] [--fps N]
//                         [--smoothing V] [--live] [--trace]
//
// Detection runs on the render thread (as spyglass-render does) unless --live.
// Figures from the second second on: the error |box step - picture step| in
// output pixels (median, 95th percentile, max) and the mean picture step; and
// for the ID cards, how often each changed the side of its face and the
// largest step of a card from one frame to the next (a card's first frame,
// or its first after it was hidden, not counted).
#include "bench_run.h"
#include "effect/spyglass.h"
#include "frame_source.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Sample {
  float x, y;
};


}  // namespace

int main(int argc, char** argv) {
  std::string photo = std::string(SPYGLASS_SAMPLES_DIR) + "/sample1.jpg";
  int width = 1280, height = 720, fps = 30;
  double seconds = 4;
  float smoothing = -1;
  bool live = false, trace = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--size" && more) {
      std::sscanf(argv[++i], "%dx%d", &width, &height);
    } else if (a == "--seconds" && more) {
      seconds = std::atof(argv[++i]);
    } else if (a == "--fps" && more) {
      fps = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--smoothing" && more) {
      smoothing = static_cast<float>(std::atof(argv[++i]));
    } else if (a == "--live") {
      live = true;
    } else if (a == "--trace") {
      trace = true;
    } else if (a[0] != '-') {
      photo = a;
    } else {
      std::fprintf(stderr, "box_steps: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  headless::EglContext context;
  if (!bench::startRenderThreadRun("box_steps", fps, live, context)) return 1;
  headless::Image image;
  if (!headless::loadImage(photo, image)) {
    std::fprintf(stderr, "box_steps: cannot read %s\n", photo.c_str());
    return 1;
  }
  const long frames = std::lround(seconds * fps);
  headless::InputTexture input;
  headless::OutputSurface output;
  if (!input.create(headless::solidImage(width, height, 0, 0, 0)) || !output.create(width, height)) return 1;
  spyglass::Spyglass fx;
  if (smoothing >= 0) fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().smoothing), smoothing);
  if (fx.InitGL({0, 0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}) != ffgl::kSuccess) {
    return 1;
  }

  std::map<int, Sample> last;
  render::StillWindow before{};
  std::vector<double> errors, steps;
  struct CardTrace {
    int side = -1, changes = 0;
    spyglass::Rect rect{};
    long frame = -2;
  };
  std::map<int, CardTrace> cards;
  double largestCardStep = 0, largestCardStepWidths = 0;
  for (long n = 0; n < frames; ++n) {
    const render::StillWindow v = render::stillWindow(image.width, image.height, width, height, render::Motion::Pan,
                                                      render::Fit::Fill, n, frames);
    input.upload(render::cropScale(image, v.x0, v.y0, v.w, v.h, width, height));
    ffgl::FFGLTextureStruct tex = input.record();
    ffgl::FFGLTextureStruct* inputs[1] = {&tex};
    ffgl::ProcessOpenGLStruct frame = {1, inputs, output.framebuffer()};
    fx.ProcessOpenGL(&frame);
    // The picture's own step: the window moved by (dx, dy) source pixels;
    // output y points up while source rows go down.
    const float px = n ? static_cast<float>(-(v.x0 - before.x0) * width / v.w) : 0.0f;
    const float py = n ? static_cast<float>((v.y0 - before.y0) * height / v.h) : 0.0f;
    std::map<int, Sample> now;
    for (const fx::FaceTrack& t : fx.tracker().tracks()) {
      // Only faces wholly in the picture that the detector still finds: a
      // face cut by the edge is found smaller, one that left coasts to a stop.
      const bool inside = t.cx - t.w / 2 > 0.01f && t.cx + t.w / 2 < 0.99f && t.cy - t.h / 2 > 0.01f &&
                          t.cy + t.h / 2 < 0.99f;
      if (t.alpha < 0.01f || t.missedRounds > 0 || !inside) continue;
      const Sample s = {t.cx * static_cast<float>(width), t.cy * static_cast<float>(height)};
      now[t.id] = s;
      auto it = last.find(t.id);
      if (it == last.end() || n < fps) continue;
      const float bx = s.x - it->second.x, by = s.y - it->second.y;
      errors.push_back(std::hypot(bx - px, by - py));
      steps.push_back(std::hypot(px, py));
      if (trace) std::printf("frame %4ld id %2d box step %6.2f %6.2f picture %6.2f %6.2f\n", n, t.id, bx, by, px, py);
    }
    last = now;
    before = v;
    // The cards: the side of its face each is on, and the step of its top-left corner since the last frame.
    for (const spyglass::HudFaceShown& f : fx.hud().faces) {
      if (!f.card || n < fps) continue;
      const spyglass::Rect& c = f.cardRect;
      const int side = static_cast<int>(f.cardSide);
      CardTrace& t = cards[f.id];
      if (t.frame == n - 1) {
        const double step = std::hypot(c.left - t.rect.left, c.top - t.rect.top);
        largestCardStep = std::max(largestCardStep, step);
        largestCardStepWidths = std::max(largestCardStepWidths, step / std::max(1.0f, c.right - c.left));
        if (side != t.side) ++t.changes;
        if (trace) {
          std::printf("frame %4ld card of #%2d side %d step %6.2f px at %.1f %.1f\n", n, f.id, side, step, c.left, c.top);
        }
      }
      t.side = side;
      t.rect = c;
      t.frame = n;
    }
  }
  fx.DeInitGL();
  input.release();
  output.release();
  double meanStep = 0;
  for (double s : steps) meanStep += s;
  if (!steps.empty()) meanStep /= static_cast<double>(steps.size());
  std::printf("box_steps: %s, %dx%d, %ld frames at %d fps, %s detection, smoothing %s\n", photo.c_str(), width, height,
              frames, fps, live ? "live" : "render-thread", smoothing >= 0 ? std::to_string(smoothing).c_str() : "default");
  std::printf("  %zu box steps after the first second; picture step %.2f px on average\n", errors.size(), meanStep);
  std::printf("  |box step - picture step| px: median %.2f  p95 %.2f  max %.2f\n", bench::percentile(errors, 0.5),
              bench::percentile(errors, 0.95), bench::percentile(errors, 1.0));
  std::printf("  cards: %zu; side changes per card:", cards.size());
  for (const auto& [id, t] : cards) std::printf(" #%d %d", id, t.changes);
  std::printf("\n  largest card step in a frame: %.1f px (%.2f of its width)\n", largestCardStep,
              largestCardStepWidths);
  return 0;
}
