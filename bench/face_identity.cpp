// The table that sets the tracker's thresholds for telling people apart:
// every face of the sample photos and frames of the webcam clips, each seen
// as the tracker sees it (framed so that the face is a given part of a
// 16:9 frame's height, the "Balanced" detection picture, its thumbnail, the
// detector's landmarks), in three sizes (faces 45, 25 and 16 % of the height) and three lights; then how alike the
// same person comes out across pictures and light, and two people, by the
// identity (patterns aligned on the eyes) and by the look (colours and the
// coarse pattern).
//
//   build/bench/face_identity      (the clips from scripts/footage-bench.sh)
#include "bench_run.h"
#include "fx/tracker/appearance.h"
#include "fx/tracker/capture_size.h"
#include "fx/tracker/detector_adapter.h"
#include "headless/image_io.h"
#include "video_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Seen {
  std::string person;
  fx::Appearance look;
};

// The detection picture of a source framed so that its face (centre cx, cy,
// height h in source pixels) is `fraction` of the height, in light `light`.
headless::Image framed(const headless::Image& src, float cx, float cy, float h, float fraction, const float light[3]) {
  const fx::PictureSize ps = fx::detectionPictureSize(480, 1280, 720);
  headless::Image out = headless::solidImage(ps.width, ps.height, 14, 14, 14);
  const float scale = fraction * static_cast<float>(ps.height) / h;
  for (int y = 0; y < ps.height; ++y) {
    const float sy = cy + (static_cast<float>(y) + 0.5f - static_cast<float>(ps.height) / 2) / scale;
    for (int x = 0; x < ps.width; ++x) {
      const float sx = cx + (static_cast<float>(x) + 0.5f - static_cast<float>(ps.width) / 2) / scale;
      const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
      if (sx < 0 || sy < 0 || ix >= src.width || iy >= src.height) continue;
      const std::uint8_t* p = src.pixel(ix, iy);
      std::uint8_t* o = &out.rgba[(static_cast<size_t>(y) * ps.width + x) * 4];
      for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(std::min(255.0f, p[c] * light[c]));
    }
  }
  return out;
}

std::vector<fx::FaceDetection> detect(const headless::Image& picture) {
  static std::vector<std::uint8_t> bgr, buffer(fx::kDetectResultBytes);
  std::vector<fx::FaceDetection> found;
  float ms = 0;
  fx::detectFaces(picture.rgba.data(), picture.width, picture.height, bgr, buffer.data(), found, ms, nullptr, nullptr,
                  fx::DetectionPrep{nullptr, fx::kEdgeBorder, fx::largeFaceShrinkOf(picture.width, picture.height)});
  return found;
}

// Each face of `src` (found at its own size) as the tracker sees it.
void addFaces(const headless::Image& src, const std::string& person, bool everyFace, std::vector<Seen>& out) {
  const headless::Image small =
      src.width > 640 ? headless::resizeArea(src, 640, std::max(1, 640 * src.height / src.width)) : src;
  const float k = static_cast<float>(src.width) / static_cast<float>(small.width);
  int index = 0;
  for (const fx::FaceDetection& d : detect(small)) {
    if (d.confidence < 0.6f) continue;
    const float cx = (d.x0 + d.x1) / 2 * small.width * k, cy = (1 - (d.y0 + d.y1) / 2) * small.height * k;
    const float h = (d.y1 - d.y0) * small.height * k;
    const std::string who = everyFace ? person + "-" + std::to_string(index++) : person;
    static const float lights[3][3] = {{1, 1, 1}, {1.1f, 1.0f, 0.85f}, {0.55f, 0.55f, 0.6f}};
    for (float fraction : {0.45f, 0.25f, 0.16f}) {
      for (const auto& light : lights) {
        const headless::Image picture = framed(src, cx, cy, h, fraction, light);
        fx::Thumbnail thumb;
        fx::makeThumbnail(picture.rgba.data(), picture.width, picture.height, thumb);
        // The face nearest the middle.
        const fx::FaceDetection* best = nullptr;
        float bestDistance = 0.2f;
        const std::vector<fx::FaceDetection> found = detect(picture);
        for (const fx::FaceDetection& e : found) {
          const float dd = std::hypot((e.x0 + e.x1) / 2 - 0.5f, (e.y0 + e.y1) / 2 - 0.5f);
          if (e.confidence >= 0.5f && dd < bestDistance) {
            bestDistance = dd;
            best = &e;
          }
        }
        if (!best) continue;
        Seen s;
        s.person = who;
        fx::appearanceAt(thumb, (best->x0 + best->x1) / 2, (best->y0 + best->y1) / 2, best->x1 - best->x0,
                         best->y1 - best->y0, s.look);
        fx::identityAt(thumb, best->landmarks, best->x1 - best->x0, s.look);
        out.push_back(s);
        if (!everyFace) return;  // one framing per clip frame
      }
    }
    if (!everyFace) return;
  }
}

void addClip(const std::string& path, const std::string& person, int every, std::vector<Seen>& out) {
  media::VideoReader reader;
  if (!reader.open(path)) {
    std::fprintf(stderr, "face_identity: cannot read %s (scripts/footage-bench.sh fetches it)\n", path.c_str());
    std::exit(1);
  }
  headless::Image frame;
  for (long n = 0; reader.read(frame); ++n) {
    if (n % every == 0) addFaces(frame, person, false, out);
  }
}

}  // namespace

int main() {
  std::vector<Seen> seen;
  for (int n = 1; n <= 6; ++n) {
    headless::Image photo;
    const std::string path = std::string(SPYGLASS_SAMPLES_DIR) + "/sample" + std::to_string(n) + ".jpg";
    if (!headless::loadImage(path, photo)) return 1;
    addFaces(photo, "photo" + std::to_string(n), true, seen);
  }
  const std::string clips = SPYGLASS_FOOTAGE_DIR;
  addClip(clips + "/cap12_edit.mp4", "webcam man", 50, seen);
  addClip(clips + "/cap13_edit2.mp4", "webcam man", 50, seen);
  addClip(clips + "/franck.mp4", "franck", 200, seen);

  std::vector<double> sameId, otherId, sameLook, otherLook;
  int unidentified = 0;
  for (const Seen& s : seen) unidentified += !s.look.identified;
  for (size_t a = 0; a < seen.size(); ++a) {
    for (size_t b = a + 1; b < seen.size(); ++b) {
      const bool same = seen[a].person == seen[b].person;
      const float id = fx::identityLikeness(seen[a].look, seen[b].look);
      const float look = fx::likeness(seen[a].look, seen[b].look);
      (same ? sameLook : otherLook).push_back(look);
      if (id >= 0) (same ? sameId : otherId).push_back(id);
    }
  }
  std::printf("face_identity: %zu faces seen (%d too small or turned to identify), %zu pairs of one person, %zu of two\n",
              seen.size(), unidentified, sameLook.size(), otherLook.size());
  std::printf("  %-10s %-12s %7s %7s %7s %7s %7s\n", "measure", "pairs", "min", "1 %", "5 %", "median", "max");
  const auto row = [](const char* m, const char* p, const std::vector<double>& v) {
    std::printf("  %-10s %-12s %7.3f %7.3f %7.3f %7.3f %7.3f\n", m, p, bench::percentile(v, 0), bench::percentile(v, 0.01),
                bench::percentile(v, 0.05), bench::percentile(v, 0.5), bench::percentile(v, 1));
  };
  row("identity", "one person", sameId);
  row("identity", "two people", otherId);
  row("look", "one person", sameLook);
  row("look", "two people", otherLook);
  int sameBelow = 0, otherAbove = 0;
  for (double v : sameId) sameBelow += v < fx::kOtherPerson;
  for (double v : otherId) otherAbove += v >= fx::kSamePerson;
  int sameOther = 0, otherOther = 0, otherCounted = 0;
  for (size_t a = 0; a < seen.size(); ++a) {
    for (size_t b = a + 1; b < seen.size(); ++b) {
      if (fx::identityLikeness(seen[a].look, seen[b].look) < 0) continue;
      const bool o = fx::otherPeople(seen[a].look, seen[b].look);
      if (seen[a].person == seen[b].person) {
        sameOther += o;
      } else {
        otherOther += o;
        ++otherCounted;
      }
    }
  }
  std::printf("  told two people (identity and look): one person %d of %zu, two people %d of %d\n", sameOther,
              sameId.size(), otherOther, otherCounted);
  std::printf("  one person taken for two (identity under %.2f): %d of %zu; two people taken for one (%.2f or more): %d "
              "of %zu\n",
              static_cast<double>(fx::kOtherPerson), sameBelow, sameId.size(), static_cast<double>(fx::kSamePerson),
              otherAbove, otherId.size());
  return 0;
}
