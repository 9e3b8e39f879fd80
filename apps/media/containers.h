// The video containers spyglass-render writes, one row each: what its help
// and errors list, which codec goes in, what sound it takes and which frame
// rates it stores. A new container is one row here (and its codec's
// settings in video_io.cpp if the codec is new).
#pragma once

#include <string>

namespace media {

struct Rational;

enum class VideoCodec { H264, Mpeg2 };
enum class SoundCodec {
  CopyOrAac,  ///< the source's sound as it is where the container takes it, else AAC
  Pcm48k,     ///< 16-bit PCM at 48 kHz, always decoded (so that it is padded to the picture's end)
};

struct Container {
  const char* extension;   ///< lower case, without the dot
  VideoCodec video;        ///< the codec by default
  bool prores;             ///< takes ProRes 4444 with alpha (--codec prores)
  bool fastStart;          ///< its index goes first, so that it plays while it downloads
  SoundCodec sound;
  const Rational* rates;   ///< the only frame rates it stores; null for any
  int rateCount;
};

extern const Container kContainers[];
extern const int kContainerCount;

/// The row of a file name's extension (any case), or null.
const Container* containerOf(const std::string& path);

/// ".mp4, .mov, .mkv, .ts or .mxf": the extensions, for help and errors;
/// `proresOnly`: those that take ProRes only.
std::string containerList(bool proresOnly = false);

/// Whether `c` stores `rate`; false with the reason, naming the rates it does.
bool containerStores(const Container& c, const Rational& rate, std::string& error);

}  // namespace media
