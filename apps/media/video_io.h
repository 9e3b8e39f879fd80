// Video files through FFmpeg's libraries: frames in as RGBA (row 0 the top),
// frames out as H.264 in MP4 (or the container's own codec by extension).
#pragma once

#include "headless/image_io.h"

#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVPacket;

namespace media {

class AudioPass;

/// FFmpeg's own log lines: hidden (the tools say what went wrong in their
/// own words), or its warnings and errors shown on standard error after the
/// tool's name ("spyglass-render: ffmpeg [h264] ...").
enum class LibraryLog { Hidden, Shown };
/// Sets what FFmpeg's log does for the rest of the process; `tool` must live as long.
void setLibraryLog(LibraryLog log, const char* tool);

/// A rate or a time base, exact: num / den.
struct Rational {
  int num = 0, den = 1;
  double value() const { return den ? static_cast<double>(num) / den : 0.0; }
};

class VideoReader {
 public:
  VideoReader();
  ~VideoReader();
  VideoReader(const VideoReader&) = delete;
  VideoReader& operator=(const VideoReader&) = delete;

  /// Opens the file's best video stream. False with a reason in error().
  bool open(const std::string& path);
  /// The next frame, converted to full-range RGBA with the stream's own
  /// colour matrix and range, turned upright by its display matrix, and its time
  /// in timeBase() ticks from the stream's start; false at the end or on an
  /// error (then failed() is true and error() says why).
  bool read(headless::Image& frame, std::int64_t* ticks = nullptr);
  /// Goes to the key frame at or before `ticks` from the stream's start: the
  /// next read() gives it (frames before `ticks` are the caller's to skip).
  bool seek(std::int64_t ticks);
  /// The picture's size upright (a clip turned by 90 degrees swaps its sides).
  int width() const;
  int height() const;
  /// Degrees clockwise the frames are turned to stand upright (0, 90, 180, 270).
  int rotation() const;
  /// The stream's time base (seconds per tick).
  Rational timeBase() const;
  /// The stream's frame rate as stated (e.g. 30000/1001), 0/1 when unknown.
  Rational frameRate() const;
  /// Frame count the container states, 0 when unknown.
  long frameCount() const;
  /// When the clip was recorded, as its container says ("2026-01-01T12:00:00Z"), or empty.
  std::string creationTime() const;
  /// The stream's stated length in ticks, 0 when unknown.
  std::int64_t durationTicks() const;
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

  // ---- audio, for AudioPass ----
  /// The best audio stream's index, -1 when the file has none.
  int audioStream() const;
  /// While on, the audio stream's packets met on the way are queued.
  void keepAudio(bool on);
  /// Moves the oldest queued audio packet into `packet`; false when none.
  bool takeAudioPacket(AVPacket* packet);
  /// Reads on (queueing audio, dropping video) until an audio packet at or
  /// after `ticks` (the audio stream's time from the file's start) is queued
  /// or the file ends.
  void readAudioUntil(std::int64_t ticks);
  AVFormatContext* formatContext() const;
  /// The video stream's start in its ticks: where time 0 of read() lies.
  std::int64_t origin() const;

 private:
  /// Queues the packet just read (of the audio stream).
  void queueAudio();

  struct State;
  std::unique_ptr<State> s_;
  std::string error_;
  bool failed_ = false;
};

/// How a VideoWriter encodes: H.264 (by CRF and x264 preset) or ProRes 4444
/// with alpha (.mov, .mkv); MPEG-2 for .mxf, which takes no H.264 here.
struct EncodeSettings {
  enum class Codec { H264, ProRes };
  Codec codec = Codec::H264;
  int crf = 18;                        ///< 0 (lossless) to 51
  std::string preset = "veryfast";     ///< x264's: ultrafast ... veryslow
  AudioPass* audio = nullptr;          ///< sound to carry along, or none
};

class VideoWriter {
 public:
  VideoWriter();
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  /// Opens `path` for width x height frames at `rate` frames a second (frame
  /// n at n / rate exactly: 30000/1001 stays so); the container comes from
  /// `formatFrom`'s extension (so a temporary name can keep the final one's
  /// format); errors name `formatFrom`, the file as its user knows it. MP4, MOV, MKV and TS get H.264 unless `settings` ask for
  /// ProRes; MP4 and MOV are written for fast start (the index first). With
  /// `settings.audio`, its sound goes in too, interleaved with the frames.
  /// False with a reason in error().
  bool open(const std::string& path, const std::string& formatFrom, int width, int height, Rational rate,
            const EncodeSettings& settings = {});
  bool open(const std::string& path, const std::string& formatFrom, int width, int height, int fps) {
    return open(path, formatFrom, width, height, Rational{fps, 1});
  }
  /// Encodes one RGBA frame of the opened size.
  bool write(const headless::Image& frame);
  /// Flushes the encoder and finishes the file.
  bool close();
  const std::string& error() const { return error_; }

 private:
  /// open(); `retried` after a container refused the sound as it was.
  bool openOnce(const std::string& path, const std::string& formatFrom, int width, int height, Rational rate,
                const EncodeSettings& settings, bool retried);

  struct State;
  std::unique_ptr<State> s_;
  std::string error_;
};

}  // namespace media
