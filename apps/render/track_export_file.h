// spyglass-render --export-tracks: what the plugin drew, frame by frame, for
// editors and compositors who pin their own graphics to the faces. The plugin
// sends one line per frame through the host's log function when the process
// sets FXQOR_TRACK_EXPORT=1 (effect/track_export.h); this file collects the
// lines of the output frames and writes them as
//   FILE.json: {"width": W, "height": H, "fps": "30000/1001", "frames": [
//     {"index": 0, "time": 0.0, "tracks": [...], "cards": [...], "texts": [...]}]}
//   FILE.csv:  frame,time,id,x,y,width,height,confidence,opacity (the tracks alone)
// in output pixels, origin top-left. A plugin that sends nothing gives the
// frames without tracks.
#pragma once

#include "video_io.h"

#include <string>
#include <vector>

namespace render {

/// Whether `path` names a file the export writes (.json or .csv). False with the reason.
bool checkTrackExportName(const std::string& path, std::string& error);

class TrackExport {
 public:
  /// The log function to hand the plugin (it calls it during its frames, on
  /// the render thread): keeps the last export line. One export per process.
  static void onPluginLog(const char* message);
  /// The frame just drawn becomes output frame `index` at `seconds`.
  void addFrame(long index, double seconds);
  /// Writes the file for a W x H output at `rate`. False with the reason.
  bool write(const std::string& path, int width, int height, media::Rational rate, std::string& error) const;
  long frames() const { return static_cast<long>(frames_.size()); }

 private:
  struct Frame {
    long index;
    double seconds;
    std::string body;  ///< the plugin's JSON object for the frame, or empty
  };
  std::vector<Frame> frames_;
};

}  // namespace render
