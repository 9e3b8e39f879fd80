#include "track_export_file.h"

#include "frame_source.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace render {

namespace {

constexpr const char* kPrefix = "spyglass-tracks ";

// The plugin's last export line, without its prefix (render thread only).
std::string& lastLine() {
  static std::string line;
  return line;
}

// The tracks of a frame's JSON object, as the plugin writes them:
// {"id": 3, "box": [x, y, w, h], "confidence": c, "opacity": o}.
struct TrackRow {
  int id;
  double x, y, w, h, confidence, opacity;
};

std::vector<TrackRow> tracksOf(const std::string& body) {
  std::vector<TrackRow> rows;
  const size_t begin = body.find("\"tracks\": [");
  const size_t end = body.find("], \"cards\"");
  if (begin == std::string::npos || end == std::string::npos) return rows;
  for (size_t at = body.find("{\"id\": ", begin); at != std::string::npos && at < end;
       at = body.find("{\"id\": ", at + 1)) {
    TrackRow r;
    if (std::sscanf(body.c_str() + at, "{\"id\": %d, \"box\": [%lf, %lf, %lf, %lf], \"confidence\": %lf, \"opacity\": %lf}",
                    &r.id, &r.x, &r.y, &r.w, &r.h, &r.confidence, &r.opacity) == 7) {
      rows.push_back(r);
    }
  }
  return rows;
}

}  // namespace

bool checkTrackExportName(const std::string& path, std::string& error) {
  const std::string ext = lowerExtension(path);
  if (ext == "json" || ext == "csv") return true;
  error = "--export-tracks " + path + ": the tracks go into a .json file (everything drawn) or a .csv file (the "
          "tracks alone)";
  return false;
}

void TrackExport::onPluginLog(const char* message) {
  if (message && std::strncmp(message, kPrefix, std::strlen(kPrefix)) == 0) lastLine() = message + std::strlen(kPrefix);
}

void TrackExport::addFrame(long index, double seconds) {
  frames_.push_back({index, seconds, std::move(lastLine())});
  lastLine().clear();
}

bool TrackExport::write(const std::string& path, int width, int height, media::Rational rate, std::string& error) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  char number[64];
  if (lowerExtension(path) == "csv") {
    out << "frame,time,id,x,y,width,height,confidence,opacity\n";
    for (const Frame& f : frames_) {
      for (const TrackRow& r : tracksOf(f.body)) {
        std::snprintf(number, sizeof number, "%ld,%.6f,", f.index, f.seconds);
        out << number << r.id;
        std::snprintf(number, sizeof number, ",%.1f,%.1f,%.1f,%.1f", r.x, r.y, r.w, r.h);
        out << number;
        std::snprintf(number, sizeof number, ",%.3f,%.3f\n", r.confidence, r.opacity);
        out << number;
      }
    }
  } else {
    const std::string fps = rate.den == 1 ? std::to_string(rate.num) : std::to_string(rate.num) + "/" + std::to_string(rate.den);
    out << "{\"width\": " << width << ", \"height\": " << height << ", \"fps\": \"" << fps << "\", \"frames\": [";
    for (size_t i = 0; i < frames_.size(); ++i) {
      const Frame& f = frames_[i];
      std::snprintf(number, sizeof number, "%s\n  {\"index\": %ld, \"time\": %.6f, ", i ? "," : "", f.index, f.seconds);
      out << number;
      // The plugin's object without its own frame number and size (the
      // output's index and size stand for them).
      const size_t tracks = f.body.find("\"tracks\": ");
      if (f.body.empty() || tracks == std::string::npos) {
        out << "\"tracks\": [], \"cards\": [], \"texts\": []}";
      } else {
        out << f.body.substr(tracks);
      }
    }
    out << "\n]}\n";
  }
  out.close();
  if (!out) {
    error = "cannot write the tracks to " + path;
    return false;
  }
  return true;
}

}  // namespace render
