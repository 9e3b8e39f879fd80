// spyglass-detect: what the plugin's face detector finds in pictures, through
// the tracker's own adapter (fx::detectFaces).
//
//   spyglass-detect [--size N] [--repeat N] [--kernels avx2|sse2|neon|reference]
//                   [--min-confidence S] [--annotate DIR] [--json] PICTURE...
//
// Each picture is scaled to the detection picture the tracker would capture
// (long side = size) and detected once untimed (the network and its plan for
// the size are built then), then N times timed. Prints, in pixels of the
// picture with the origin top-left:
//   kernels NAME
//   PATH WxH faces N
//     time_ms M (median of N at WxH)
//     score      x      y  width height
//      0.89    380    384    200    307
//      0.20   1800    780     64     60  weak
// (faces N counts the hits at or above --min-confidence; weaker ones are
// listed as weak); with --json one JSON document for the whole run instead;
// with --annotate, DIR/NAME_faces.png: the picture at its own size, each
// face's box with its score, solid for faces the tracker would take, dashed
// for weaker hits.
#include "detector/facedetect_cnn.h"
#include "fx/tracker/capture_size.h"
#include "fx/tracker/detector_adapter.h"
#include "headless/file_commit.h"
#include "headless/image_io.h"
#include "tool_cli.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Ink {
  std::uint8_t r, g, b;
};

void plot(headless::Image& image, int x, int y, Ink c) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  std::uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = 255;
}

void fillRect(headless::Image& image, int x0, int y0, int x1, int y1, Ink c) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) plot(image, x, y, c);
  }
}

// Digits and the point in a 3 x 5 pixel font, a row per 3 bits.
void drawText(headless::Image& image, const std::string& text, int x, int y, int scale, Ink c) {
  static const std::uint16_t glyphs[11] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF,
                                           0x79EF, 0x7249, 0x7BEF, 0x7BCF, 0x0002};
  for (char ch : text) {
    const int g = ch == '.' ? 10 : (ch >= '0' && ch <= '9' ? ch - '0' : -1);
    if (g >= 0) {
      for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 3; ++col) {
          if (glyphs[g] >> (14 - 3 * row - col) & 1) {
            fillRect(image, x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, c);
          }
        }
      }
    }
    x += 4 * scale;
  }
}

// A face's box on the picture (pixels, origin top-left): solid, or dashed for a weak hit.
void drawBox(headless::Image& image, int x0, int y0, int x1, int y1, int thick, bool weak, Ink c) {
  const int dash = weak ? 4 * thick : 0;
  auto on = [&](int t) { return dash == 0 || (t / dash) % 2 == 0; };
  for (int x = x0; x <= x1; ++x) {
    if (!on(x - x0)) continue;
    fillRect(image, x, y0, x + 1, y0 + thick, c);
    fillRect(image, x, y1 - thick + 1, x + 1, y1 + 1, c);
  }
  for (int y = y0; y <= y1; ++y) {
    if (!on(y - y0)) continue;
    fillRect(image, x0, y, x0 + thick, y + 1, c);
    fillRect(image, x1 - thick + 1, y, x1 + 1, y + 1, c);
  }
}

// A face in pixels of a W x H picture, origin top-left.
struct PixelFace {
  float score;
  int x, y, width, height;
  float landmarks[10];  // x, y of the eyes, the nose and the mouth's corners
  bool weak;
};

PixelFace toPixels(const fx::FaceDetection& f, int w, int h, float minConfidence) {
  PixelFace p;
  p.score = f.confidence;
  const int x0 = static_cast<int>(std::lround(f.x0 * w)), x1 = static_cast<int>(std::lround(f.x1 * w));
  const int y0 = static_cast<int>(std::lround((1.0f - f.y1) * h)), y1 = static_cast<int>(std::lround((1.0f - f.y0) * h));
  p.x = x0;
  p.y = y0;
  p.width = x1 - x0;
  p.height = y1 - y0;
  for (int k = 0; k < 5; ++k) {
    p.landmarks[2 * k] = f.landmarks[2 * k] * static_cast<float>(w);
    p.landmarks[2 * k + 1] = (1.0f - f.landmarks[2 * k + 1]) * static_cast<float>(h);
  }
  p.weak = f.confidence < minConfidence;
  return p;
}

// A JSON string: quotes, backslashes and control characters escaped.
std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// "photos/group.jpg" -> "group".
std::string stemOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// DIR/NAME_faces.png for each picture; two pictures of one name (a/x.jpg and
// b/x.png) get NAME-2_faces.png and on, and no name is one of the pictures.
std::vector<std::string> annotationNames(const std::vector<std::string>& paths, const std::string& dir) {
  std::vector<std::string> names;
  auto taken = [&](const std::string& name) {
    for (const std::string& n : names) {
      if (n == name) return true;
    }
    for (const std::string& p : paths) {
      if (p == name || headless::sameExistingFile(p, name)) return true;
    }
    return false;
  };
  for (const std::string& path : paths) {
    std::string name = dir + "/" + stemOf(path) + "_faces.png";
    for (int n = 2; taken(name); ++n) name = dir + "/" + stemOf(path) + "-" + std::to_string(n) + "_faces.png";
    names.push_back(name);
  }
  return names;
}

// "fast (320), balanced (480), ..."
std::string sizeChoices() {
  std::string list;
  for (const fx::DetectionSizeChoice& c : fx::kDetectionSizes) {
    if (!list.empty()) list += ", ";
    std::string name = c.name;
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    list += name + " (" + std::to_string(c.size) + ")";
  }
  return list;
}

// --size: a number of pixels, 64 to 1024, or a choice's name in any case.
bool parseDetectionSize(const std::string& text, int& size) {
  for (const fx::DetectionSizeChoice& c : fx::kDetectionSizes) {
    const std::string name = c.name;
    if (text.size() == name.size() &&
        std::equal(text.begin(), text.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      size = c.size;
      return true;
    }
  }
  const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), digit)) return false;
  size = std::atoi(text.c_str());
  return size >= 64 && size <= 1024;
}

// ---- stages ----

struct Options {
  int size = 480, repeat = 1;
  float minConfidence = 0.55f;
  std::string kernels, annotateDir;
  bool json = false;
  std::vector<std::string> paths;
};

// False when the run ends here (help, version, a bad option), with its exit code.
bool parseOptions(int argc, char** argv, Options& o, int& exitCode) {
  CLI::App app("What the plugin's face detector finds in pictures, as the face tracker runs it.");
  cli::setUp(app, "spyglass-detect");
  app.add_option("PICTURE", o.paths, "Pictures (PNG, JPEG, BMP, TGA)")->required()->type_name("");
  std::string sizeText = "balanced";
  app.add_option("--size", sizeText, "Long side of the detection picture, 64 to 1024, or a \"Detection Size\" by "
                                     "name: " + sizeChoices() + " (default balanced, 480)")
      ->check(CLI::Validator(
          [](std::string& text) {
            int n = 0;
            return parseDetectionSize(text, n) ? std::string()
                                               : "must be 64 to 1024 or one of " + sizeChoices() + "; not \"" + text +
                                                     "\"";
          },
          "SIZE"))
      ->type_name("SIZE");
  app.add_option("--repeat", o.repeat, "Timed detections per picture after one untimed warm-up (default 1)")
      ->check(cli::rangeValidator(1, 100000))
      ->type_name("N");
  app.add_option("--kernels", o.kernels, "The detector's kernels: avx2 or sse2 (x86-64), neon (ARM) or reference "
                                         "(default: the fastest this processor runs)")
      ->check(cli::choiceValidator({"avx2", "sse2", "neon", "reference"}))
      ->type_name("NAME");
  app.add_option("--min-confidence", o.minConfidence, "Score from which a hit counts as a face, as the plugin's \"Min "
                                                      "Confidence\" (default 0.55); weaker hits are drawn dashed")
      ->check(cli::rangeValidator(0.0f, 1.0f))
      ->type_name("S");
  app.add_option("--annotate", o.annotateDir, "Write each picture with its faces marked into DIR as NAME_faces.png "
                                              "(DIR is made when missing)")
      ->type_name("DIR");
  app.add_flag("--json", o.json, "Print one JSON document for the run: each picture with its size, the detection "
                                 "time and its faces (score, box [x, y, width, height] and five landmarks [x, y], in "
                                 "pixels, origin top-left)");
  if (!cli::parse(app, argc, argv, std::cout, std::cerr, exitCode)) return false;
  parseDetectionSize(sizeText, o.size);
  return true;
}

// The kernels asked for; false when this processor cannot run them.
bool chooseKernels(const std::string& name) {
  if (name.empty()) return true;
  const detector::KernelPath all[] = {detector::KernelPath::Avx2, detector::KernelPath::Sse2,
                                      detector::KernelPath::Neon, detector::KernelPath::Reference};
  for (detector::KernelPath path : all) {
    if (name == detector::kernelPathName(path) && !detector::useKernelPath(path)) {
      std::fprintf(stderr, "spyglass-detect: this processor cannot run the %s kernels\n", name.c_str());
      return false;
    }
  }
  return true;
}

// The folder of --annotate, made with its parents when missing; false, said why, when it cannot be.
bool makeFolder(const std::string& dir) {
  std::error_code error;
  if (std::filesystem::is_directory(dir, error)) return true;
  if (std::filesystem::create_directories(dir, error) || std::filesystem::is_directory(dir)) return true;
  std::fprintf(stderr, "spyglass-detect: cannot make the folder %s for --annotate: %s\n", dir.c_str(),
               error ? error.message().c_str() : "a file of that name is in the way");
  return false;
}

// One picture's detection: its faces in the picture's pixels, and the time.
struct Detected {
  fx::PictureSize size;
  std::vector<PixelFace> faces;
  int strong = 0;  ///< faces at or above --min-confidence
  double medianMs = 0;
};

struct Scratch {
  std::vector<std::uint8_t> result = std::vector<std::uint8_t>(fx::kDetectResultBytes), bgr;
  std::vector<fx::FaceDetection> faces;
};

// Detects `image` on the plugin's path (scaled as the capture would, its own
// light levels as a stream's first picture, the edge border, Crowd's second
// pass): once untimed, then --repeat times timed. False when the detector did not run.
bool detectPicture(const headless::Image& image, const Options& o, Scratch& s, Detected& d) {
  d.size = fx::detectionPictureSize(o.size, image.width, image.height);
  const int w = d.size.width, h = d.size.height;
  const headless::Image picture = headless::resizeArea(image, w, h);
  fx::LightLevels levels;
  levels.measure(picture.rgba.data(), w, h, 0.0);
  const fx::DetectionPrep prep{&levels, fx::kEdgeBorder, fx::largeFaceShrinkOf(w, h)};
  float ms = 0.0f;
  bool ran = fx::detectFaces(picture.rgba.data(), w, h, s.bgr, s.result.data(), s.faces, ms, nullptr, nullptr, prep);
  std::vector<double> times;
  for (int r = 0; r < o.repeat && ran; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    ran = fx::detectFaces(picture.rgba.data(), w, h, s.bgr, s.result.data(), s.faces, ms, nullptr, nullptr, prep);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  if (!ran) return false;
  std::sort(times.begin(), times.end());
  d.medianMs = times[times.size() / 2];
  d.faces.clear();
  d.strong = 0;
  for (const fx::FaceDetection& f : s.faces) {
    d.faces.push_back(toPixels(f, image.width, image.height, o.minConfidence));
    d.strong += !d.faces.back().weak;
  }
  return true;
}

void printJson(const std::string& path, const headless::Image& image, const Detected& d, bool first) {
  std::printf("%s\n  {\"picture\": %s, \"width\": %d, \"height\": %d, \"detectionSize\": [%d, %d], "
              "\"timeMs\": %.2f, \"faces\": [",
              first ? "" : ",", jsonString(path).c_str(), image.width, image.height, d.size.width, d.size.height,
              d.medianMs);
  for (size_t i = 0; i < d.faces.size(); ++i) {
    const PixelFace& p = d.faces[i];
    std::printf("%s\n    {\"score\": %.2f, \"weak\": %s, \"box\": [%d, %d, %d, %d], \"landmarks\": [", i ? "," : "",
                static_cast<double>(p.score), p.weak ? "true" : "false", p.x, p.y, p.width, p.height);
    for (int k = 0; k < 5; ++k) {
      std::printf("%s[%.1f, %.1f]", k ? ", " : "", static_cast<double>(p.landmarks[2 * k]),
                  static_cast<double>(p.landmarks[2 * k + 1]));
    }
    std::printf("]}");
  }
  std::printf("%s]}", d.faces.empty() ? "" : "\n  ");
}

void printText(const std::string& path, const headless::Image& image, const Detected& d, int repeat) {
  std::printf("%s %dx%d faces %d\n", path.c_str(), image.width, image.height, d.strong);
  std::printf("  time_ms %.2f (median of %d at %dx%d)\n", d.medianMs, repeat, d.size.width, d.size.height);
  if (!d.faces.empty()) std::printf("  score      x      y  width height\n");
  for (const PixelFace& p : d.faces) {
    std::printf("   %.2f %6d %6d %6d %6d%s\n", static_cast<double>(p.score), p.x, p.y, p.width, p.height,
                p.weak ? "  weak" : "");
  }
}

// The picture with each face's box and score: solid, dashed for a weak hit.
headless::Image annotated(const headless::Image& image, const std::vector<PixelFace>& faces) {
  headless::Image marked = image;
  const int thick = std::max(1, std::min(image.width, image.height) / 300);
  for (const PixelFace& p : faces) {
    const Ink ink = p.weak ? Ink{255, 200, 0} : Ink{255, 30, 30};
    const int x0 = p.x, y0 = p.y, x1 = p.x + p.width, y1 = p.y + p.height;
    drawBox(marked, x0, y0, x1, y1, thick, p.weak, ink);
    char score[16];
    std::snprintf(score, sizeof score, "%.2f", static_cast<double>(p.score));
    const int scale = 2 * thick;
    const int ty = y0 - 7 * scale >= 0 ? y0 - 7 * scale : y0 + thick + scale;
    fillRect(marked, x0, ty - scale, x0 + 17 * scale, ty + 6 * scale, Ink{0, 0, 0});
    drawText(marked, score, x0 + scale, ty, scale, ink);
  }
  return marked;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int exitCode = 0;
  if (!parseOptions(argc, argv, o, exitCode)) return exitCode;
  if (!chooseKernels(o.kernels)) return 2;
  if (!o.annotateDir.empty() && !makeFolder(o.annotateDir)) return 2;

  const std::vector<std::string> annotations = o.annotateDir.empty() ? std::vector<std::string>{}
                                                                     : annotationNames(o.paths, o.annotateDir);
  const char* kernelName = detector::kernelPathName(detector::activeKernelPath());
  if (o.json) {
    std::printf("{\"kernels\": %s, \"minConfidence\": %.2f, \"pictures\": [", jsonString(kernelName).c_str(),
                static_cast<double>(o.minConfidence));
  } else {
    std::printf("kernels %s\n", kernelName);
  }
  Scratch scratch;
  Detected detected;
  bool first = true;
  int status = 0;
  for (const std::string& path : o.paths) {
    headless::Image image;
    std::string error;
    if (!headless::loadImage(path, image, &error)) {
      std::fprintf(stderr, "spyglass-detect: %s\n", error.c_str());
      status = 1;
      continue;
    }
    if (!detectPicture(image, o, scratch, detected)) {
      std::fprintf(stderr, "spyglass-detect: the detector did not run on %s\n", path.c_str());
      status = 1;
      continue;
    }
    if (o.json) {
      printJson(path, image, detected, first);
    } else {
      printText(path, image, detected, o.repeat);
    }
    first = false;
    if (!o.annotateDir.empty()) {
      const std::string& out = annotations[static_cast<size_t>(&path - o.paths.data())];
      std::string why;
      if (!headless::savePng(out, annotated(image, detected.faces), &why)) {
        std::fprintf(stderr, "spyglass-detect: cannot write %s: %s\n", out.c_str(), why.c_str());
        status = 1;
      }
    }
  }
  if (o.json) std::printf("\n]}\n");
  return status;
}
