// libFuzzer target: the render tool's readers fed mutated files, as users
// bring them: pictures through stb (PNG, JPEG, BMP, TGA, with EXIF turns),
// short videos through FFmpeg's demuxers and decoders (read to the end, or
// from a start that seeks), and numbered sequences of such pictures; every
// frame fitted, filled or stretched to a small output and, for a still,
// moved by the camera. The first bytes choose the kind, the name and the
// timing; the rest is the file. Build and run: scripts/fuzz.sh.
#include "frame_source.h"
#include "video_io.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

const std::string& folder() {
  static const std::string dir = [] {
    char name[] = "/tmp/spyglass-media-fuzz-XXXXXX";
    const char* made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

bool writeFile(const std::string& path, const std::uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

void readSome(render::FrameSource& source, const std::uint8_t* choice) {
  render::Timing timing;
  timing.rate = {choice[0] % 2 ? 25 : 30000, choice[0] % 2 ? 1 : 1001};
  timing.start = (choice[1] % 4) * 0.1;
  timing.duration = 0.1 + (choice[2] % 4) * 0.1;
  source.setTiming(timing);
  source.setOutputSize(64 + (choice[3] % 3) * 2, 48);
  source.setFit(static_cast<render::Fit>(choice[3] % 3));
  headless::Image frame;
  for (int n = 0; n < 12 && source.next(frame); ++n) {
    if (frame.width != 64 + (choice[3] % 3) * 2 || frame.height != 48 || frame.rgba.size() != frame.width * 48u * 4) {
      __builtin_trap();  // a frame of another size than asked
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  media::setLibraryLog(media::LibraryLog::Hidden, "media_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size < 6) return 0;
  static const char* const pictures[] = {"png", "jpg", "bmp", "tga"};
  static const char* const videos[] = {"mp4", "mkv", "ts", "avi", "mov", "webm"};
  const std::uint8_t kind = data[0] % 3, name = data[1];
  const std::uint8_t* choice = data + 2;
  data += 6;
  size -= 6;
  const std::string base = folder() + "/" + std::to_string(getpid());
  std::string path, error;
  std::vector<std::string> made;
  if (kind == 0) {
    path = base + "." + pictures[name % 4];
    made.push_back(path);
    if (!writeFile(path, data, size)) return 0;
  } else if (kind == 1) {
    path = base + "." + videos[name % 6];
    made.push_back(path);
    if (!writeFile(path, data, size)) return 0;
  } else {
    // A sequence of up to three pictures: the bytes cut in equal parts, the
    // first `name % 3` of them missing a number (a gap) when odd.
    const int parts = 1 + name % 3;
    path = base + "_%03d." + pictures[(name / 3) % 4];
    const size_t each = size / parts;
    for (int k = 0; k < parts; ++k) {
      if (parts == 3 && k == 1 && (name & 0x80)) continue;
      char file[64];
      std::snprintf(file, sizeof file, "_%03d.", k);
      const std::string one = base + file + pictures[(name / 3) % 4];
      made.push_back(one);
      if (!writeFile(one, data + k * each, k == parts - 1 ? size - k * each : each)) return 0;
    }
  }
  const render::Motion motion = choice[1] % 2 ? render::Motion::Pan : render::Motion::None;
  if (std::unique_ptr<render::FrameSource> source = render::openSource(path, motion, error)) readSome(*source, choice);
  for (const std::string& f : made) std::remove(f.c_str());
  return 0;
}
