// A video's sound carried into a render: the reader's audio packets, moved
// to the render's time (the part from `start` on, in sync with the frames),
// copied as they are when the output container takes the codec, else decoded
// and encoded to AAC. The writer calls addStream before its header, pump
// before each frame and finish at the end.
#pragma once

#include "containers.h"
#include "video_io.h"

#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;

namespace media {

class AudioPass {
 public:
  AudioPass();
  ~AudioPass();
  AudioPass(const AudioPass&) = delete;
  AudioPass& operator=(const AudioPass&) = delete;

  /// Takes the sound of `reader` (when it has any) from `start` seconds of
  /// its video's time. The reader then queues its audio packets.
  void init(VideoReader& reader, double start);
  /// Moves output time 0 to `start` seconds of the video's time: the time of
  /// the first frame the render shows, which may lie before the asked start.
  /// Call before the first pump.
  void setStart(double start);
  bool present() const;
  /// True when the packets are copied; false when they are encoded.
  bool copying() const;
  /// The container refused the sound as it is (FLAC in MP4): the next
  /// addStream encodes it.
  void refuseCopy();

  /// Adds the output stream to `out` (before its header is written), in the codec the container takes.
  bool addStream(AVFormatContext* out, SoundCodec sound, std::string& error);
  /// Writes the sound before `until` seconds of the output.
  bool pump(AVFormatContext* out, double until, std::string& error);
  /// Writes the rest of the sound up to `end` seconds and flushes the encoder.
  bool finish(AVFormatContext* out, double end, std::string& error);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace media
