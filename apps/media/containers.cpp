#include "containers.h"

#include "video_io.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace media {

namespace {

// MPEG-2 in MXF: its standard rates only.
const Rational kMpeg2Rates[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};

std::string rateText(const Rational& r, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, r.value());
  return text;
}

}  // namespace

const Container kContainers[] = {
    // extension, video, prores, fast start, sound, rates
    {"mp4", VideoCodec::H264, false, true, SoundCodec::CopyOrAac, nullptr, 0},
    {"mov", VideoCodec::H264, true, true, SoundCodec::CopyOrAac, nullptr, 0},
    {"mkv", VideoCodec::H264, true, false, SoundCodec::CopyOrAac, nullptr, 0},
    {"ts", VideoCodec::H264, false, false, SoundCodec::CopyOrAac, nullptr, 0},
    {"mxf", VideoCodec::Mpeg2, false, false, SoundCodec::Pcm48k, kMpeg2Rates,
     static_cast<int>(sizeof kMpeg2Rates / sizeof kMpeg2Rates[0])},
};
const int kContainerCount = static_cast<int>(sizeof kContainers / sizeof kContainers[0]);

const Container* containerOf(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Container& c : kContainers) {
    if (ext == c.extension) return &c;
  }
  return nullptr;
}

std::string containerList(bool proresOnly) {
  std::vector<std::string> names;
  for (const Container& c : kContainers) {
    if (!proresOnly || c.prores) names.push_back(std::string(".") + c.extension);
  }
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : (i + 1 == names.size() ? " or " : ", ")) + names[i];
  return list;
}

bool containerStores(const Container& c, const Rational& rate, std::string& error) {
  if (!c.rates) return true;
  std::string rates;
  for (int i = 0; i < c.rateCount; ++i) {
    const Rational& r = c.rates[i];
    if (static_cast<long long>(r.num) * rate.den == static_cast<long long>(rate.num) * r.den) return true;
    rates += (i == 0 ? "" : (i + 1 == c.rateCount ? " or " : ", ")) + rateText(r, 5);
  }
  error = std::string(".") + c.extension + " (" + (c.video == VideoCodec::Mpeg2 ? "MPEG-2" : "H.264") + ") stores " +
          rates + " frames a second, not " + rateText(rate, 6) + "; choose one with --fps, or another format";
  return false;
}

}  // namespace media
