/*
 * Turns the lines the plugin logs into a JSON or CSV file, one addFrame() per output frame.
 * onPluginLog() keeps the latest line in a string shared by the whole process, and the next
 * addFrame() takes it, so that call must come after its frame is drawn and before the next one.
 * JSON output copies the plugin's text from its tracks onward, while CSV output parses the tracks
 * and writes a row for each. A failed frame write is remembered and reported by finish(), which
 * closes the temporary file and puts it in place.
 */
#include "track_export_file.h"

#include "base/fixed_number.h"
#include "headless/file_commit.h"
#include "frame_source.h"
#include "render_output.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace render {

namespace {

constexpr const char* kPrefix = "spyglass-tracks ";

// The plugin's last export line, without its prefix (render thread only).
std::string& lastLine() {
  static std::string line;
  return line;
}

// Reads the plugin's JSON as it writes it, literal by literal and number by
// number; from_chars reads '.' decimals whatever the locale.
class Scanner {
 public:
  Scanner(const char* begin, const char* end) : p_(begin), end_(end) {}
  bool ok() const { return ok_; }
  Scanner& literal(const char* text) {
    const size_t n = std::strlen(text);
    // The length test comes before memcmp, so nothing past end_ is read. After a mismatch ok_
    // stays false and p_ stays put, so a chain of calls can run through and be checked once at its
    // end.
    ok_ = ok_ && static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, text, n) == 0;
    if (ok_) p_ += n;
    return *this;
  }
  template <typename T>
  Scanner& number(T& value) {
    if (!ok_) return *this;
    // from_chars skips no spaces, so the literals around a number must match the plugin's spacing
    // exactly.
    const auto r = std::from_chars(p_, end_, value);
    ok_ = r.ec == std::errc();
    if (ok_) p_ = r.ptr;
    return *this;
  }

 private:
  const char* p_;
  const char* end_;
  bool ok_ = true;
};

// One track of a frame's JSON object, as the plugin writes it:
// {"id": 3, "box": [x, y, w, h], "confidence": c, "opacity": o}.
struct TrackRow {
  int id = 0;
  double x = 0, y = 0, w = 0, h = 0, confidence = 0, opacity = 0;
};

// Calls `row` for each track of the frame's object.
template <typename Row>
void forEachTrack(const std::string& body, Row&& row) {
  const size_t begin = body.find("\"tracks\": [");
  // Searching for a bare "]" would stop at the end of the first box, so the key that follows the
  // list is part of the mark. An empty body has neither mark and gives no rows.
  const size_t end = body.find("], \"cards\"");
  if (begin == std::string::npos || end == std::string::npos) return;
  // The search resumes one character further on whether or not the object parsed, so a malformed
  // track is skipped and the next is still read.
  for (size_t at = body.find("{\"id\": ", begin); at != std::string::npos && at < end;
       at = body.find("{\"id\": ", at + 1)) {
    TrackRow r;
    Scanner in(body.data() + at, body.data() + end);
    in.literal("{\"id\": ").number(r.id).literal(", \"box\": [").number(r.x).literal(", ").number(r.y);
    in.literal(", ").number(r.w).literal(", ").number(r.h).literal("], \"confidence\": ").number(r.confidence);
    in.literal(", \"opacity\": ").number(r.opacity).literal("}");
    if (in.ok()) row(r);
  }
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
  // Other log lines and null are ignored. A second export line before addFrame() replaces the
  // first.
  if (message && std::strncmp(message, kPrefix, std::strlen(kPrefix)) == 0) lastLine() = message + std::strlen(kPrefix);
}

bool TrackExport::open(const std::string& path, int width, int height, media::Rational rate, std::string& error) {
  // Drops an export still under way, so its file is closed and removed before the fields are
  // reused.
  abandon();
  csv_ = lowerExtension(path) == "csv";
  temp_ = headless::uniqueTemporaryPath(path);
  writeError_.clear();
  file_ = std::fopen(temp_.c_str(), "wb");
  if (!file_) {
    error = "cannot write the tracks next to " + path + ": " + std::strerror(errno);
    temp_.clear();
    return false;
  }
  frames_ = 0;
  if (csv_) {
    std::fputs("frame,time,id,x,y,width,height,confidence,opacity\n", file_);
  } else {
    // A whole rate is written alone: 30/1 gives "30", while 30000/1001 keeps both parts.
    const std::string fps =
        rate.den == 1 ? std::to_string(rate.num) : std::to_string(rate.num) + "/" + std::to_string(rate.den);
    // The frames list is left open here; finish() writes the closing brackets.
    std::fprintf(file_, "{\"width\": %d, \"height\": %d, \"fps\": \"%s\", \"frames\": [", width, height, fps.c_str());
  }
  return true;
}

void TrackExport::addFrame(long index, double seconds) {
  // Taken even when no file is open, so an old line cannot end up on a later frame. The clear() is
  // needed because a moved-from string has no specified content.
  const std::string body = std::move(lastLine());
  lastLine().clear();
  if (!file_) return;
  std::string& t = text_;
  t.clear();
  if (csv_) {
    // A frame without tracks adds no row, so frame numbers in the CSV can have gaps.
    forEachTrack(body, [&](const TrackRow& r) {
      t += std::to_string(index) + ',';
      base::appendFixed(t, seconds, 6);
      t += ',' + std::to_string(r.id);
      for (double v : {r.x, r.y, r.w, r.h}) {
        t += ',';
        base::appendFixed(t, v, 1);
      }
      t += ',';
      base::appendFixed(t, r.confidence, 3);
      t += ',';
      base::appendFixed(t, r.opacity, 3);
      t += '\n';
    });
  } else {
    // The comma goes before each frame but the first, so the list never ends in one.
    t += frames_ ? ",\n  {\"index\": " : "\n  {\"index\": ";
    t += std::to_string(index) + ", \"time\": ";
    base::appendFixed(t, seconds, 6);
    t += ", ";
    // The plugin's object without its own frame number and size (the
    // output's index and size stand for them).
    const size_t tracks = body.find("\"tracks\": ");
    if (tracks == std::string::npos) {
      t += "\"tracks\": [], \"cards\": [], \"texts\": []}";
    } else {
      // Copied to the end of the body, so the plugin's own closing brace ends the frame's object,
      // as the brace in the text above does.
      t.append(body, tracks, std::string::npos);
    }
  }
  // Each frame reaches the file as it comes: a render killed outright keeps
  // what it exported.
  errno = 0;
  // errno was cleared above, so an older error is not taken for this one. Only the first failure
  // is kept; later frames are still attempted.
  if ((std::fwrite(t.data(), 1, t.size(), file_) != t.size() || std::fflush(file_) != 0) && writeError_.empty()) {
    writeError_ = errno ? std::strerror(errno) : "a write failed";
  }
  ++frames_;
}

bool TrackExport::finish(const std::string& finalPath, std::string& error) {
  if (!file_) {
    error = "the tracks were not written";
    return false;
  }
  if (!csv_) std::fputs("\n]}\n", file_);
  std::string why;
  // Buffered data can still fail to reach the file at closing, so that result counts too. file_ is
  // then set to null whatever the outcome, which keeps abandon() from closing it twice.
  const bool closed = headless::closeChecked(file_, why);
  file_ = nullptr;
  if (!writeError_.empty() || !closed) {
    error = "cannot write the tracks to " + finalPath + ": " + (writeError_.empty() ? why : writeError_);
    abandon();
    return false;
  }
  if (!headless::replaceFile(temp_, finalPath, why)) {
    error = "cannot write the tracks to " + finalPath + ": " + why;
    abandon();
    return false;
  }
  // The temporary name no longer belongs to this export, so abandon() must not remove it.
  temp_.clear();
  return true;
}

void TrackExport::abandon() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

}  // namespace render
