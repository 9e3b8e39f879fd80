// Video files through FFmpeg's libraries: frames in as RGBA (row 0 the top),
// frames out as H.264 in MP4 (or the container's own codec by extension).
#pragma once

#include "headless/image_io.h"

#include <memory>
#include <string>

namespace media {

class VideoReader {
 public:
  VideoReader();
  ~VideoReader();
  VideoReader(const VideoReader&) = delete;
  VideoReader& operator=(const VideoReader&) = delete;

  /// Opens the file's best video stream. False with a reason in error().
  bool open(const std::string& path);
  /// The next frame, converted to RGBA at the stream's own size; false at the end.
  bool read(headless::Image& frame);
  int width() const;
  int height() const;
  /// Frames per second of the stream (its average rate), 0 when unknown.
  double frameRate() const;
  /// Frame count the container states, 0 when unknown.
  long frameCount() const;
  const std::string& error() const { return error_; }

 private:
  struct State;
  std::unique_ptr<State> s_;
  std::string error_;
};

class VideoWriter {
 public:
  VideoWriter();
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  /// Opens `path` for width x height frames at `fps`; the container comes from
  /// `formatFrom`'s extension (so a temporary name can keep the final one's
  /// format). MP4, MOV and MKV get H.264. False with a reason in error().
  bool open(const std::string& path, const std::string& formatFrom, int width, int height, int fps);
  /// Encodes one RGBA frame of the opened size.
  bool write(const headless::Image& frame);
  /// Flushes the encoder and finishes the file.
  bool close();
  const std::string& error() const { return error_; }

 private:
  struct State;
  std::unique_ptr<State> s_;
  std::string error_;
};

}  // namespace media
