#include "video_io.h"

#include "audio_pass.h"
#include "containers.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

extern "C" {
#include <libavutil/display.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {

// FFmpeg's own lines: none unless a tool asks (setLibraryLog); then on
// standard error, after the tool's name, without FFmpeg's object addresses.
std::atomic<int> gLibraryLevel{AV_LOG_QUIET};
const char* gLibraryTool = "";

// Replaces FFmpeg's own log callback. A message longer than 1023 characters is cut, and one that
// is only line ends is dropped.
void libraryLogLine(void* object, int level, const char* format, va_list args) {
  if (level > gLibraryLevel.load()) return;
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = '\0';
  if (n == 0) return;
  // By FFmpeg's convention a logging object begins with a pointer to its AVClass, so the first
  // pointer is read without knowing the object's type.
  const AVClass* cls = object ? *static_cast<const AVClass* const*>(object) : nullptr;
  const char* who = cls && cls->item_name ? cls->item_name(object) : nullptr;
  if (who) {
    std::fprintf(stderr, "%s: ffmpeg [%s] %s\n", gLibraryTool, who, text);
  } else {
    std::fprintf(stderr, "%s: ffmpeg: %s\n", gLibraryTool, text);
  }
}

void quietLibraries() {
  static const bool set = [] {
    av_log_set_callback(libraryLogLine);
    // One allocation of FFmpeg's at most this large: the largest frame the
    // tools take (8192 x 8192, four planes of 16 bits) fits, and a damaged
    // file whose header claims gigabytes is refused instead of exhausting
    // the machine.
    av_max_alloc(size_t{640} << 20);
    return true;
  }();
  (void)set;
}

}  // namespace

void setLibraryLog(LibraryLog log, const char* tool) {
  // The name goes in before the level that lets lines through, so the first line shown already has
  // it.
  gLibraryTool = tool;
  gLibraryLevel = log == LibraryLog::Shown ? AV_LOG_WARNING : AV_LOG_QUIET;
  quietLibraries();
}

namespace {

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A C enum field of an FFmpeg struct as the int it holds: a damaged stream
// can leave any number there, which C++ may not load as the enum's type.
template <typename Enum>
int enumValue(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(int), "a C enum the size of int");
  int value = 0;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// The libswscale matrix of a colour space (BT.709 for HD pictures that do not say).
int swsMatrixOf(int space, int height) {
  switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

// An RGBA frame whose buffer libswscale may fill or read: rows aligned and
// padded as FFmpeg allocates them (its vector code writes and reads past the
// last pixel of a row, and past the last row). Kept across frames of one size.
bool ensureRgbaFrame(AVFrame*& frame, int width, int height) {
  if (frame && frame->width == width && frame->height == height) return true;
  av_frame_free(&frame);
  frame = av_frame_alloc();
  if (!frame) return false;
  frame->format = AV_PIX_FMT_RGBA;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame, 0) < 0) {
    av_frame_free(&frame);
    return false;
  }
  return true;
}

bool isRgb(AVPixelFormat f) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
  // An unknown format has no descriptor and counts as not RGB, so callers treat it as YUV.
  return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

// Full range for the "J" formats and frames that say so; else limited, as video is.
bool fullRange(const AVFrame* f) {
  const auto fmt = static_cast<AVPixelFormat>(f->format);
  return enumValue(f->color_range) == AVCOL_RANGE_JPEG || fmt == AV_PIX_FMT_YUVJ420P || fmt == AV_PIX_FMT_YUVJ422P ||
         fmt == AV_PIX_FMT_YUVJ444P || fmt == AV_PIX_FMT_YUVJ440P;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

struct VideoReader::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  bool draining = false;
  std::int64_t origin = 0;       ///< the stream's start, in its ticks
  std::int64_t lastTicks = -1;   ///< the last frame's time, for frames without one
  std::int64_t discontinuity = 0;  ///< ticks added where a restarting clock went back
  std::int64_t audioDiscontinuity = 0;  ///< the same for the sound's packets
  std::int64_t lastAudioDts = AV_NOPTS_VALUE, lastAudioDuration = 0;
  int audio = -1;                ///< the best audio stream, -1 for none
  bool keepAudio = false;
  bool ended = false;            ///< av_read_frame met the end
  AVFrame* rgba = nullptr;       ///< the converted picture, in FFmpeg's own buffer
  std::deque<AVPacket*> audioQueue;
  int orientation = 1;           ///< EXIF-style turn the display matrix asks for
  headless::Image stored;        ///< a frame as stored, before it is turned
  ~State() {
    for (AVPacket* p : audioQueue) av_packet_free(&p);
    sws_freeContext(sws);
    av_frame_free(&rgba);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
  AVStream* st() const { return format->streams[stream]; }
};

VideoReader::VideoReader() = default;
VideoReader::~VideoReader() = default;

bool VideoReader::open(const std::string& path) {
  quietLibraries();
  s_ = std::make_unique<State>();
  failed_ = false;
  // Said plainly, before FFmpeg guesses at a format ("moov atom not found").
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error_ = path + " is a folder, not a video";
    return false;
  }
  if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec) {
    error_ = path + " is empty: there is nothing to render";
    return false;
  }
  int r = avformat_open_input(&s_->format, path.c_str(), nullptr, nullptr);
  if (r < 0) {
    error_ = "cannot open " + path + ": " + avError(r);
    return false;
  }
  if ((r = avformat_find_stream_info(s_->format, nullptr)) < 0) {
    error_ = "cannot read " + path + ": " + avError(r);
    return false;
  }
  const AVCodec* decoder = nullptr;
  s_->stream = av_find_best_stream(s_->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (s_->stream < 0 || !decoder) {
    error_ = path + " has no video stream";
    return false;
  }
  s_->codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(s_->codec, s_->st()->codecpar);
  s_->codec->pkt_timebase = s_->st()->time_base;
  if ((r = avcodec_open2(s_->codec, decoder, nullptr)) < 0) {
    error_ = "cannot decode " + path + ": " + avError(r);
    return false;
  }
  if (s_->codec->width <= 0 || s_->codec->height <= 0) {
    error_ = path + ": the video stream has no picture size";
    return false;
  }
  if (s_->codec->width > headless::kMaxPictureSide || s_->codec->height > headless::kMaxPictureSide) {
    error_ = path + " is " + std::to_string(s_->codec->width) + " x " + std::to_string(s_->codec->height) +
             "; videos may be at most " + std::to_string(headless::kMaxPictureSide) + " pixels on a side";
    return false;
  }
  s_->origin = s_->st()->start_time != AV_NOPTS_VALUE ? s_->st()->start_time : 0;
  // A phone's clip says in its display matrix how to turn the picture upright.
  size_t sideSize = 0;
  if (const uint8_t* m = av_stream_get_side_data(s_->st(), AV_PKT_DATA_DISPLAYMATRIX, &sideSize)) {
    if (sideSize >= 9 * sizeof(int32_t)) {
      const double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
      const int cw = ((-static_cast<int>(std::lround(ccw)) % 360) + 360) % 360;
      s_->orientation = cw == 90 ? 6 : (cw == 180 ? 3 : (cw == 270 ? 8 : 1));
    }
  }
  s_->audio = av_find_best_stream(s_->format, AVMEDIA_TYPE_AUDIO, -1, s_->stream, nullptr, 0);
  if (s_->audio < 0) s_->audio = -1;
  s_->frame = av_frame_alloc();
  s_->packet = av_packet_alloc();
  return true;
}

int VideoReader::width() const {
  if (!s_ || !s_->codec) return 0;
  // Quarter turns swap the sides: a stored 1920x1080 with orientation 6 reports a width of 1080.
  return s_->orientation >= 5 ? s_->codec->height : s_->codec->width;
}
int VideoReader::height() const {
  if (!s_ || !s_->codec) return 0;
  return s_->orientation >= 5 ? s_->codec->width : s_->codec->height;
}
int VideoReader::rotation() const {
  if (!s_) return 0;
  return s_->orientation == 6 ? 90 : (s_->orientation == 3 ? 180 : (s_->orientation == 8 ? 270 : 0));
}

Rational VideoReader::timeBase() const {
  if (!s_ || !s_->format || s_->stream < 0) return {0, 1};
  return {s_->st()->time_base.num, s_->st()->time_base.den};
}

Rational VideoReader::frameRate() const {
  if (!s_ || !s_->format || s_->stream < 0) return {0, 1};
  // FFmpeg weighs the rates stated by the container and the codec. An unusable answer becomes 0/1,
  // which callers can test without dividing by zero.
  const AVRational r = av_guess_frame_rate(s_->format, s_->st(), nullptr);
  if (r.num <= 0 || r.den <= 0) return {0, 1};
  return {r.num, r.den};
}

long VideoReader::frameCount() const {
  if (!s_ || !s_->format || s_->stream < 0) return 0;
  return static_cast<long>(s_->st()->nb_frames);
}

std::string VideoReader::creationTime() const {
  if (!s_ || !s_->format) return {};
  const AVDictionaryEntry* e = av_dict_get(s_->format->metadata, "creation_time", nullptr, 0);
  // The container's own tag wins; the video stream's is the fallback.
  if (!e && s_->stream >= 0) e = av_dict_get(s_->st()->metadata, "creation_time", nullptr, 0);
  return e && e->value ? e->value : "";
}

std::int64_t VideoReader::durationTicks() const {
  if (!s_ || !s_->format || s_->stream < 0) return 0;
  if (s_->st()->duration != AV_NOPTS_VALUE && s_->st()->duration > 0) return s_->st()->duration;
  if (s_->format->duration != AV_NOPTS_VALUE && s_->format->duration > 0) {
    // The container counts in microseconds: 10 seconds, 10000000, become 900000 ticks in a 1/90000
    // time base.
    return av_rescale_q(s_->format->duration, AVRational{1, AV_TIME_BASE}, s_->st()->time_base);
  }
  return 0;
}

bool VideoReader::seek(std::int64_t ticks) {
  if (!s_ || !s_->codec) return false;
  // The start itself is sought a second before it: a container that seeks
  // by the decoding times of its packets (MPEG-TS) lands after the first key
  // frame when asked for its presentation time.
  const AVRational tb = s_->st()->time_base;
  const std::int64_t target = ticks > 0 ? s_->origin + ticks : s_->origin - av_rescale_q(1, AVRational{1, 1}, tb);
  if (av_seek_frame(s_->format, s_->stream, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
  avcodec_flush_buffers(s_->codec);
  s_->draining = false;
  s_->ended = false;
  s_->lastTicks = -1;
  s_->discontinuity = 0;
  s_->audioDiscontinuity = 0;
  s_->lastAudioDts = AV_NOPTS_VALUE;
  for (AVPacket* p : s_->audioQueue) av_packet_free(&p);
  s_->audioQueue.clear();
  return true;
}

int VideoReader::audioStream() const { return s_ ? s_->audio : -1; }
void VideoReader::keepAudio(bool on) {
  // Stays off for a file without sound, whatever the caller asks.
  if (s_) s_->keepAudio = on && s_->audio >= 0;
}
AVFormatContext* VideoReader::formatContext() const { return s_ ? s_->format : nullptr; }
std::int64_t VideoReader::origin() const { return s_ ? s_->origin : 0; }

bool VideoReader::takeAudioPacket(AVPacket* packet) {
  if (!s_ || s_->audioQueue.empty()) return false;
  AVPacket* p = s_->audioQueue.front();
  s_->audioQueue.pop_front();
  // Hands the data reference over without copying; the emptied shell is freed next. The caller's
  // packet is overwritten, so it must hold no data on entry.
  av_packet_move_ref(packet, p);
  av_packet_free(&p);
  return true;
}

void VideoReader::queueAudio() {
  AVPacket* p = av_packet_clone(s_->packet);
  if (!p) return;
  if ((s_->format->iformat->flags & AVFMT_TS_DISCONT) && p->dts != AV_NOPTS_VALUE) {
    // As for the frames: a clock that goes back continues where it was.
    p->dts += s_->audioDiscontinuity;
    if (p->pts != AV_NOPTS_VALUE) p->pts += s_->audioDiscontinuity;
    if (s_->lastAudioDts != AV_NOPTS_VALUE && p->dts < s_->lastAudioDts) {
      const std::int64_t shift = s_->lastAudioDts + std::max<std::int64_t>(1, s_->lastAudioDuration) - p->dts;
      s_->audioDiscontinuity += shift;
      p->dts += shift;
      if (p->pts != AV_NOPTS_VALUE) p->pts += shift;
    }
    s_->lastAudioDts = p->dts;
    s_->lastAudioDuration = p->duration;
  }
  s_->audioQueue.push_back(p);
}

void VideoReader::readAudioUntil(std::int64_t ticks) {
  if (!s_ || !s_->keepAudio) return;
  while (!s_->ended) {
    if (!s_->audioQueue.empty()) {
      const AVPacket* last = s_->audioQueue.back();
      if (last->pts != AV_NOPTS_VALUE && last->pts >= ticks) return;
    }
    const int r = av_read_frame(s_->format, s_->packet);
    if (r < 0) {
      s_->ended = true;
      return;
    }
    if (s_->packet->stream_index == s_->audio) queueAudio();
    av_packet_unref(s_->packet);
  }
}

bool VideoReader::read(headless::Image& out, std::int64_t* ticks) {
  if (!s_ || !s_->codec) return false;
  for (;;) {
    const int r = avcodec_receive_frame(s_->codec, s_->frame);
    if (r == 0) break;
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) {
      failed_ = true;
      error_ = "the video cannot be decoded: " + avError(r);
      return false;
    }
    // The decoder wants input: the next packet of our stream, or the end of the file.
    bool fed = false;
    while (!fed) {
      const int rr = s_->ended ? AVERROR_EOF : av_read_frame(s_->format, s_->packet);
      if (rr < 0) {
        s_->ended = true;
        if (rr != AVERROR_EOF) {
          failed_ = true;
          error_ = "the video cannot be read to its end: " + avError(rr);
        }
        if (s_->draining) return false;
        avcodec_send_packet(s_->codec, nullptr);
        s_->draining = true;
        fed = true;
      } else {
        if (s_->packet->stream_index == s_->audio && s_->keepAudio) {
          queueAudio();
        } else if (s_->packet->stream_index == s_->stream) {
          const int sr = avcodec_send_packet(s_->codec, s_->packet);
          if (sr < 0 && sr != AVERROR(EAGAIN) && sr != AVERROR_INVALIDDATA) {
            failed_ = true;
            error_ = "the video cannot be decoded: " + avError(sr);
          }
          fed = true;
        }
        av_packet_unref(s_->packet);
      }
    }
  }
  // The frame's time: its best-effort timestamp, else one frame after the last.
  std::int64_t t = s_->frame->best_effort_timestamp;
  const Rational rate = frameRate();
  const std::int64_t step = rate.num > 0 ? av_rescale_q(1, AVRational{rate.den, rate.num}, s_->st()->time_base) : 1;
  if (t == AV_NOPTS_VALUE) {
    t = s_->lastTicks >= 0 ? s_->origin + s_->lastTicks + step : s_->origin;
  } else if (s_->format->iformat->flags & AVFMT_TS_DISCONT) {
    // A stream whose clock may restart (MPEG-TS files joined end to end, a
    // recording across a reset): a time that goes back continues one frame
    // after the last instead, and so do the frames after it.
    t += s_->discontinuity;
    if (s_->lastTicks >= 0 && t - s_->origin <= s_->lastTicks) {
      const std::int64_t continued = s_->origin + s_->lastTicks + step;
      s_->discontinuity += continued - t;
      t = continued;
    }
  }
  s_->lastTicks = t - s_->origin;
  if (ticks) *ticks = s_->lastTicks;
  const int w = s_->frame->width, h = s_->frame->height;
  if (w <= 0 || h <= 0 || w > headless::kMaxPictureSide || h > headless::kMaxPictureSide) {
    failed_ = true;
    error_ = "the video has a picture of " + std::to_string(w) + " x " + std::to_string(h);
    av_frame_unref(s_->frame);
    return false;
  }
  const auto fmt = static_cast<AVPixelFormat>(s_->frame->format);
  // (Not SWS_ACCURATE_RND: with it this libswscale scales limited-range luma by 255/224.)
  s_->sws = sws_getCachedContext(s_->sws, w, h, fmt, w, h, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                 nullptr, nullptr);
  if (!s_->sws) {
    failed_ = true;
    error_ = "the video's pictures cannot be converted";
    return false;
  }
  if (!isRgb(fmt)) {
    // The stream's own matrix and range, to full-range RGB.
    const int* coefficients = sws_getCoefficients(swsMatrixOf(enumValue(s_->frame->colorspace), h));
    sws_setColorspaceDetails(s_->sws, coefficients, fullRange(s_->frame) ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT),
                             1, 0, 1 << 16, 1 << 16);
  }
  if (!ensureRgbaFrame(s_->rgba, w, h)) {
    failed_ = true;
    error_ = "out of memory for a " + std::to_string(w) + " x " + std::to_string(h) + " picture";
    return false;
  }
  sws_scale(s_->sws, s_->frame->data, s_->frame->linesize, 0, h, s_->rgba->data, s_->rgba->linesize);
  headless::Image& rgba = s_->orientation == 1 ? out : s_->stored;
  rgba.width = w;
  rgba.height = h;
  rgba.rgba.resize(static_cast<size_t>(w) * h * 4);
  av_image_copy_plane(rgba.rgba.data(), w * 4, s_->rgba->data[0], s_->rgba->linesize[0], w * 4, h);
  if (s_->orientation != 1) out = headless::oriented(s_->stored, s_->orientation);
  av_frame_unref(s_->frame);
  return true;
}

// ---------------------------------------------------------------------------
// Writing

struct VideoWriter::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* rgba = nullptr;       ///< the frame handed in, copied into FFmpeg's own buffer
  AVPacket* packet = nullptr;
  long next = 0;
  bool headerWritten = false;
  AudioPass* audio = nullptr;
  ~State() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_frame_free(&rgba);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

bool VideoWriter::open(const std::string& path, const std::string& formatFrom, int width, int height, Rational rate,
                       const EncodeSettings& settings) {
  return openOnce(path, formatFrom, width, height, rate, settings, false);
}

bool VideoWriter::openOnce(const std::string& path, const std::string& formatFrom, int width, int height,
                           Rational rate, const EncodeSettings& settings, bool retried) {
  AudioPass* audio = settings.audio;
  if (rate.num <= 0 || rate.den <= 0) {
    error_ = "no frame rate";
    return false;
  }
  quietLibraries();
  s_ = std::make_unique<State>();
  const Container* container = containerOf(formatFrom);
  const AVOutputFormat* guessed = container ? av_guess_format(nullptr, formatFrom.c_str(), nullptr) : nullptr;
  if (!guessed) {
    error_ = "no video format for " + formatFrom + " (use " + containerList() + ", or a PNG pattern)";
    return false;
  }
  int r = avformat_alloc_output_context2(&s_->format, guessed, nullptr, path.c_str());
  if (r < 0 || !s_->format) {
    error_ = "cannot create " + formatFrom + ": " + avError(r);
    return false;
  }
  AVCodecID id = container->video == VideoCodec::Mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_H264;
  if (settings.codec == EncodeSettings::Codec::ProRes) {
    if (!container->prores) {
      error_ = "ProRes goes into " + containerList(true) + ", not " + formatFrom;
      return false;
    }
    id = AV_CODEC_ID_PRORES;
  }
  const AVCodec* encoder = id == AV_CODEC_ID_PRORES ? avcodec_find_encoder_by_name("prores_ks") : avcodec_find_encoder(id);
  if (!encoder) {
    error_ = std::string("no encoder for ") + avcodec_get_name(id);
    return false;
  }
  s_->stream = avformat_new_stream(s_->format, nullptr);
  s_->codec = avcodec_alloc_context3(encoder);
  s_->codec->width = width;
  s_->codec->height = height;
  s_->codec->time_base = AVRational{rate.den, rate.num};
  s_->codec->framerate = AVRational{rate.num, rate.den};
  s_->codec->gop_size = std::max(1, static_cast<int>(2 * rate.num / rate.den));
  s_->codec->max_b_frames = 0;  // every packet decodes to its frame at once; no reordering
  // Every core (FFmpeg's libraries default to one thread; its command line to all).
  s_->codec->thread_count = 0;
  s_->codec->thread_type = FF_THREAD_SLICE | FF_THREAD_FRAME;
  s_->codec->pix_fmt = encoder->pix_fmts ? encoder->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  if (id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_MPEG2VIDEO) s_->codec->pix_fmt = AV_PIX_FMT_YUV420P;
  if (id == AV_CODEC_ID_PRORES) s_->codec->pix_fmt = AV_PIX_FMT_YUVA444P10LE;  // 4444 with the plugin's alpha
  const bool yuv = !isRgb(s_->codec->pix_fmt);
  if (yuv) {
    // BT.709, limited range, and said so in the stream.
    s_->codec->colorspace = AVCOL_SPC_BT709;
    s_->codec->color_primaries = AVCOL_PRI_BT709;
    s_->codec->color_trc = AVCOL_TRC_BT709;
    s_->codec->color_range = AVCOL_RANGE_MPEG;
  }
  if (s_->format->oformat->flags & AVFMT_GLOBALHEADER) s_->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (id == AV_CODEC_ID_H264) {
    av_dict_set(&options, "crf", std::to_string(settings.crf).c_str(), 0);
    av_dict_set(&options, "preset", settings.preset.c_str(), 0);
  } else if (id == AV_CODEC_ID_PRORES) {
    av_dict_set(&options, "profile", "4444", 0);
    av_dict_set(&options, "alpha_bits", "16", 0);
    av_dict_set(&options, "vendor", "apl0", 0);
  } else if (id == AV_CODEC_ID_MPEG2VIDEO) {
    s_->codec->flags |= AV_CODEC_FLAG_QSCALE;
    s_->codec->global_quality = 2 * FF_QP2LAMBDA;  // near transparent
  }
  r = avcodec_open2(s_->codec, encoder, &options);
  av_dict_free(&options);
  if (r < 0) {
    error_ = std::string("cannot open the ") + encoder->name + " encoder: " + avError(r);
    return false;
  }
  avcodec_parameters_from_context(s_->stream->codecpar, s_->codec);
  s_->stream->time_base = s_->codec->time_base;
  if (audio && audio->present()) {
    if (!audio->addStream(s_->format, container->sound, error_)) return false;
    s_->audio = audio;
  }
  if (!(s_->format->oformat->flags & AVFMT_NOFILE) && (r = avio_open(&s_->format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    error_ = "cannot write " + formatFrom + ": " + avError(r);
    return false;
  }
  AVDictionary* muxerOptions = nullptr;
  if (container->fastStart) av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
  r = avformat_write_header(s_->format, &muxerOptions);
  av_dict_free(&muxerOptions);
  if (r < 0 && s_->audio && s_->audio->copying() && !retried) {
    // The container lists the sound's codec but will not write it as it is
    // (FLAC in MP4 and MOV is "experimental" to this FFmpeg): encoded instead.
    s_->audio->refuseCopy();
    s_.reset();
    return openOnce(path, formatFrom, width, height, rate, settings, true);
  }
  if (r < 0) {
    error_ = "cannot start " + formatFrom + ": " + avError(r);
    return false;
  }
  s_->headerWritten = true;
  s_->frame = av_frame_alloc();
  s_->frame->format = s_->codec->pix_fmt;
  s_->frame->width = width;
  s_->frame->height = height;
  // Some encoders (ProRes) write the tags of each frame, not the stream's.
  s_->frame->colorspace = s_->codec->colorspace;
  s_->frame->color_primaries = s_->codec->color_primaries;
  s_->frame->color_trc = s_->codec->color_trc;
  s_->frame->color_range = s_->codec->color_range;
  if (av_frame_get_buffer(s_->frame, 0) < 0) {
    error_ = "out of memory for the encoder's frame";
    return false;
  }
  s_->packet = av_packet_alloc();
  s_->sws = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, s_->codec->pix_fmt,
                           SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!s_->sws) {
    error_ = "cannot convert frames for the encoder";
    return false;
  }
  if (yuv) {
    sws_setColorspaceDetails(s_->sws, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);
  }
  return true;
}

namespace {

// Writes every packet the encoder has ready; 0, or FFmpeg's error code (a
// full disk shows here, as soon as the muxer's buffer is flushed).
int drain(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVPacket* packet) {
  for (;;) {
    int r = avcodec_receive_packet(codec, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
    if (r < 0) return r;
    // One frame long: without a duration the MP4 edit list would cut the last frame.
    if (packet->duration <= 0) packet->duration = 1;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if ((r = av_interleaved_write_frame(format, packet)) < 0) return r;
    if (format->pb && format->pb->error < 0) return format->pb->error;
  }
}

}  // namespace

bool VideoWriter::write(const headless::Image& image) {
  if (!s_ || !s_->sws || image.width != s_->codec->width || image.height != s_->codec->height) {
    error_ = "frame of the wrong size";
    return false;
  }
  if (av_frame_make_writable(s_->frame) < 0 || !ensureRgbaFrame(s_->rgba, image.width, image.height)) {
    error_ = "out of memory for the encoder's frame";
    return false;
  }
  av_image_copy_plane(s_->rgba->data[0], s_->rgba->linesize[0], image.rgba.data(), image.width * 4, image.width * 4,
                      image.height);
  sws_scale(s_->sws, s_->rgba->data, s_->rgba->linesize, 0, image.height, s_->frame->data, s_->frame->linesize);
  if (s_->audio) {
    // The sound up to this frame's time goes in first: the muxer interleaves by time.
    const double now = static_cast<double>(s_->next) * s_->codec->time_base.num / s_->codec->time_base.den;
    if (!s_->audio->pump(s_->format, now, error_)) return false;
  }
  s_->frame->pts = s_->next++;
  if (avcodec_send_frame(s_->codec, s_->frame) < 0) {
    error_ = "the encoder refused a frame";
    return false;
  }
  if (const int r = drain(s_->codec, s_->format, s_->stream, s_->packet)) {
    error_ = "writing a frame failed: " + avError(r);
    return false;
  }
  return true;
}

bool VideoWriter::close() {
  if (!s_ || !s_->headerWritten) return false;
  avcodec_send_frame(s_->codec, nullptr);
  int r = drain(s_->codec, s_->format, s_->stream, s_->packet);
  bool ok = r == 0;
  if (!ok) error_ = "writing the last frames failed: " + avError(r);
  if (ok && s_->audio) {
    // The sound runs to the end of the last frame.
    const double end = static_cast<double>(s_->next) * s_->codec->time_base.num / s_->codec->time_base.den;
    ok = s_->audio->finish(s_->format, end, error_);
  }
  if (ok && (r = av_write_trailer(s_->format)) < 0) {
    ok = false;
    error_ = "finishing the file failed: " + avError(r);
  }
  // The index (and a fast start's rewrite) reaches the disk only here: the
  // file is whole once its close says so.
  if (s_->format->pb && !(s_->format->oformat->flags & AVFMT_NOFILE)) {
    const int pbError = s_->format->pb->error;
    r = avio_closep(&s_->format->pb);
    if (ok && (pbError < 0 || r < 0)) {
      ok = false;
      error_ = "finishing the file failed: " + avError(pbError < 0 ? pbError : r);
    }
  }
  s_.reset();
  if (!ok && error_.empty()) error_ = "finishing the file failed";
  return ok;
}

}  // namespace media
