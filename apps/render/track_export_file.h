// spyglass-render --export-tracks: what the plugin drew, frame by frame, for
// editors and compositors who pin their own graphics to the faces. The plugin
// sends one line per frame through the host's log function when the process
// sets FXQOR_TRACK_EXPORT=1 (effect/track_export.h); this file writes the
// lines of the output frames as they come, as
//   FILE.json: {"width": W, "height": H, "fps": "30000/1001", "frames": [
//     {"index": 0, "time": 0.0, "tracks": [...], "cards": [...], "texts": [...]}]}
//   FILE.csv:  frame,time,id,x,y,width,height,confidence,opacity (the tracks alone)
// in output pixels, origin top-left, with '.' decimals whatever the locale.
// A plugin that sends nothing gives the frames without tracks. The file is
// written under a temporary name and takes its own (or, for a render that
// was stopped, the partial one) at finish: an hour of frames never waits in
// memory, and a stopped render keeps every frame it exported.
#pragma once

#include "video_io.h"

#include <cstdio>
#include <string>

namespace render {

/// Whether `path` names a file the export writes (.json or .csv). False with the reason.
bool checkTrackExportName(const std::string& path, std::string& error);

class TrackExport {
 public:
  TrackExport() = default;
  TrackExport(const TrackExport&) = delete;
  TrackExport& operator=(const TrackExport&) = delete;
  ~TrackExport() { abandon(); }

  /// The log function to hand the plugin (it calls it during its frames, on
  /// the render thread): keeps the last export line. One export per process.
  static void onPluginLog(const char* message);
  /// Starts the export that will be `path` (its kind from the extension) for
  /// a W x H output at `rate`. False with the reason.
  bool open(const std::string& path, int width, int height, media::Rational rate, std::string& error);
  /// Writes the frame just drawn as output frame `index` at `seconds`.
  void addFrame(long index, double seconds);
  /// Ends the file and puts it at `finalPath` (the path it was opened for,
  /// or where a stopped render's are kept). False with the reason; the
  /// temporary file is gone either way.
  bool finish(const std::string& finalPath, std::string& error);
  /// Removes the unfinished file. Safe in any state.
  void abandon();
  bool isOpen() const { return file_ != nullptr; }
  long frames() const { return frames_; }
  /// The file being written, a name of this process's own beside the export's.
  const std::string& temporaryPath() const { return temp_; }

 private:
  std::FILE* file_ = nullptr;
  std::string temp_;   ///< the file being written
  std::string writeError_;  ///< the system's reason for the first write that failed
  bool csv_ = false;
  long frames_ = 0;
  std::string text_;   ///< one frame's text, reused
};

}  // namespace render
