// The frames of a PNG sequence, encoded by FFmpeg's PNG encoder on every
// core (frame threads: several frames in flight, each file written when its
// frame is done, in order) instead of one frame at a time on the render
// thread. Each file is whole or not written (headless::writeFileWhole).
#pragma once

#include "headless/image_io.h"

#include <deque>
#include <memory>
#include <string>

namespace media {

class PngSequenceWriter {
 public:
  PngSequenceWriter();
  ~PngSequenceWriter();
  PngSequenceWriter(const PngSequenceWriter&) = delete;
  PngSequenceWriter& operator=(const PngSequenceWriter&) = delete;

  /// Starts an encoder for RGBA frames of width x height. False with a reason.
  bool open(int width, int height, std::string& error);
  /// Hands in the frame that becomes the file `path`; writes the files of
  /// the frames finished meanwhile. False with the reason (a write failed).
  bool write(const headless::Image& frame, const std::string& path, std::string& error);
  /// Finishes and writes every frame handed in. False with the reason.
  bool finish(std::string& error);
  /// Frames handed in whose files are not written yet.
  size_t pending() const { return paths_.size(); }

 private:
  /// Writes the files of the packets the encoder has ready.
  bool drain(std::string& error);

  struct State;
  std::unique_ptr<State> s_;
  std::deque<std::string> paths_;  ///< the files of the frames in flight, oldest first
};

}  // namespace media
