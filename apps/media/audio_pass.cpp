#include "audio_pass.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <string>

namespace media {

struct AudioPass::State {
  VideoReader* reader = nullptr;
  AVStream* in = nullptr;         ///< the source's audio stream
  double offset = 0.0;            ///< source seconds of output time 0
  double origin = 0.0;            ///< source seconds of the video's time 0
  AVStream* out = nullptr;
  bool copy = true;
  AVPacket* pending = nullptr;    ///< the next packet, held back until its time comes
  AVPacket* packet = nullptr;
  // Encoding
  AVCodecContext* decoder = nullptr;
  AVCodecContext* encoder = nullptr;
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* frame = nullptr;
  std::int64_t samplesOut = 0;     ///< samples handed to the encoder
  std::int64_t nextSample = 0;     ///< output time of the next decoded sample, in samples (-1: from its packet)
  bool copyRefused = false;        ///< the container refused the codec as it is: encode

  ~State() {
    av_packet_free(&pending);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avcodec_free_context(&encoder);
    swr_free(&swr);
    if (fifo) av_audio_fifo_free(fifo);
    av_frame_free(&frame);
    if (reader) reader->keepAudio(false);
  }
  double secondsOf(std::int64_t pts) const { return static_cast<double>(pts) * av_q2d(in->time_base) - offset; }
};

namespace {

// Whether the container takes the codec; for a container that does not say
// (MPEG-TS), the common compressed codecs and its own default.
bool takes(const AVOutputFormat* format, AVCodecID codec) {
  const int q = avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL);
  if (q >= 0) return q == 1;
  return codec == AV_CODEC_ID_AAC || codec == AV_CODEC_ID_MP3 || codec == AV_CODEC_ID_AC3 ||
         codec == format->audio_codec;
}

// Why writing the sound failed, with the system's reason when the file said one.
std::string writeFailure(const AVFormatContext* out) {
  std::string why = "writing the sound failed";
  if (out->pb && out->pb->error < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(out->pb->error, text, sizeof text);
    why += std::string(": ") + text;
  }
  return why;
}

}  // namespace

AudioPass::AudioPass() = default;
AudioPass::~AudioPass() = default;

void AudioPass::init(VideoReader& reader, double start) {
  s_.reset();
  const int index = reader.audioStream();
  AVFormatContext* format = reader.formatContext();
  if (index < 0 || !format) return;
  s_ = std::make_unique<State>();
  s_->reader = &reader;
  s_->in = format->streams[index];
  const media::Rational vtb = reader.timeBase();
  s_->origin = static_cast<double>(reader.origin()) * vtb.value();
  s_->offset = s_->origin + start;
  s_->packet = av_packet_alloc();
  reader.keepAudio(true);
}

void AudioPass::setStart(double start) {
  if (s_ && start >= 0.0) s_->offset = s_->origin + start;
}

bool AudioPass::present() const { return s_ != nullptr; }
bool AudioPass::copying() const { return s_ && s_->copy; }
void AudioPass::refuseCopy() {
  if (s_) s_->copyRefused = true;
}

bool AudioPass::addStream(AVFormatContext* out, SoundCodec sound, std::string& error) {
  State& s = *s_;
  const AVCodecParameters* par = s.in->codecpar;
  // A container of 16-bit PCM at 48 kHz (MXF) carries nothing else: anything else is converted.
  // Its sound is always decoded, so that it can be padded to the picture's
  // end (MXF keeps only the frames its sound covers).
  const bool pcm48k = sound == SoundCodec::Pcm48k;
  s.copy = !pcm48k && !s.copyRefused && takes(out->oformat, par->codec_id);
  s.out = avformat_new_stream(out, nullptr);
  if (!s.out) return error = "cannot add a sound stream", false;
  if (s.copy) {
    avcodec_parameters_copy(s.out->codecpar, par);
    s.out->codecpar->codec_tag = 0;
    s.out->time_base = s.in->time_base;
    return true;
  }
  // Decoded and encoded at the source's rate and channel layout: to AAC, or
  // to 16-bit PCM for a container that takes no AAC (Pcm48k: at 48 kHz).
  const bool aac = !pcm48k && takes(out->oformat, AV_CODEC_ID_AAC);
  const AVCodec* dec = avcodec_find_decoder(par->codec_id);
  const AVCodec* enc = avcodec_find_encoder(aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_S16LE);
  if (!dec || !enc) return error = std::string("no way to carry ") + avcodec_get_name(par->codec_id) + " sound", false;
  s.decoder = avcodec_alloc_context3(dec);
  avcodec_parameters_to_context(s.decoder, par);
  s.decoder->pkt_timebase = s.in->time_base;
  if (avcodec_open2(s.decoder, dec, nullptr) < 0) return error = "cannot decode the sound", false;
  s.encoder = avcodec_alloc_context3(enc);
  s.encoder->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  s.encoder->sample_rate = pcm48k ? 48000 : s.decoder->sample_rate;
  av_channel_layout_copy(&s.encoder->ch_layout, &s.decoder->ch_layout);
  if (s.encoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&s.encoder->ch_layout, s.decoder->ch_layout.nb_channels);
  }
  if (aac) s.encoder->bit_rate = 96000 * s.encoder->ch_layout.nb_channels;
  s.encoder->time_base = AVRational{1, s.encoder->sample_rate};
  if (out->oformat->flags & AVFMT_GLOBALHEADER) s.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(s.encoder, enc, nullptr) < 0) return error = std::string("cannot encode the sound as ") + enc->name, false;
  avcodec_parameters_from_context(s.out->codecpar, s.encoder);
  s.out->time_base = s.encoder->time_base;
  if (swr_alloc_set_opts2(&s.swr, &s.encoder->ch_layout, s.encoder->sample_fmt, s.encoder->sample_rate,
                          &s.decoder->ch_layout, s.decoder->sample_fmt, s.decoder->sample_rate, 0, nullptr) < 0 ||
      swr_init(s.swr) < 0) {
    return error = "cannot convert the sound", false;
  }
  s.fifo = av_audio_fifo_alloc(s.encoder->sample_fmt, s.encoder->ch_layout.nb_channels, 4096);
  s.frame = av_frame_alloc();
  return true;
}

namespace {

// Writes every packet the encoder has ready.
bool writeEncoded(AVCodecContext* enc, AVStream* st, AVFormatContext* out, AVPacket* packet) {
  while (avcodec_receive_packet(enc, packet) == 0) {
    av_packet_rescale_ts(packet, enc->time_base, st->time_base);
    packet->stream_index = st->index;
    if (av_interleaved_write_frame(out, packet) < 0) return false;
  }
  return true;
}

// Queues `count` samples of silence.
bool queueSilence(AVAudioFifo* fifo, const AVCodecContext* enc, std::int64_t count) {
  while (count > 0) {
    const int n = static_cast<int>(std::min<std::int64_t>(count, 48000));
    uint8_t** silence = nullptr;
    if (av_samples_alloc_array_and_samples(&silence, nullptr, enc->ch_layout.nb_channels, n, enc->sample_fmt, 0) < 0) {
      return false;
    }
    av_samples_set_silence(silence, 0, n, enc->ch_layout.nb_channels, enc->sample_fmt);
    const int written = av_audio_fifo_write(fifo, reinterpret_cast<void**>(silence), n);
    av_freep(&silence[0]);
    av_freep(&silence);
    if (written < n) return false;
    count -= n;
  }
  return true;
}

// Encodes whole frames from the fifo (all that is left when `flush`).
bool encodeFifo(AVCodecContext* enc, AVAudioFifo* fifo, AVFormatContext* out, AVStream* st,
                std::int64_t& samplesOut, bool flush, AVPacket* packet) {
  const int size = enc->frame_size > 0 ? enc->frame_size : 1024;
  while (av_audio_fifo_size(fifo) >= size || (flush && av_audio_fifo_size(fifo) > 0)) {
    AVFrame* f = av_frame_alloc();
    f->nb_samples = std::min(size, av_audio_fifo_size(fifo));
    f->format = enc->sample_fmt;
    f->sample_rate = enc->sample_rate;
    av_channel_layout_copy(&f->ch_layout, &enc->ch_layout);
    av_frame_get_buffer(f, 0);
    av_audio_fifo_read(fifo, reinterpret_cast<void**>(f->data), f->nb_samples);
    f->pts = samplesOut;
    samplesOut += f->nb_samples;
    const int r = avcodec_send_frame(enc, f);
    av_frame_free(&f);
    if (r < 0 || !writeEncoded(enc, st, out, packet)) return false;
  }
  if (flush) {
    avcodec_send_frame(enc, nullptr);
    return writeEncoded(enc, st, out, packet);
  }
  return true;
}

}  // namespace

bool AudioPass::pump(AVFormatContext* out, double until, std::string& error) {
  if (!s_) return true;
  State& s = *s_;
  for (;;) {
    if (!s.pending) {
      AVPacket* p = av_packet_alloc();
      if (!s.reader->takeAudioPacket(p)) {
        av_packet_free(&p);
        return true;
      }
      s.pending = p;
    }
    AVPacket* p = s.pending;
    const double t = p->pts != AV_NOPTS_VALUE ? s.secondsOf(p->pts) : 0.0;
    if (t >= until) return true;  // its time has not come
    s.pending = nullptr;
    bool ok = true;
    if (s.copy) {
      // Whole packets: those that start before the output's start are left out.
      if (p->pts != AV_NOPTS_VALUE && t >= 0.0) {
        const std::int64_t shift = std::llround(s.offset / av_q2d(s.in->time_base));
        p->pts -= shift;
        if (p->dts != AV_NOPTS_VALUE) p->dts -= shift;
        if (p->dts != AV_NOPTS_VALUE && p->dts < 0) p->dts = 0;
        av_packet_rescale_ts(p, s.in->time_base, s.out->time_base);
        p->stream_index = s.out->index;
        p->pos = -1;
        ok = av_interleaved_write_frame(out, p) >= 0;
      }
    } else {
      // Decoded, cut to the sample at the output's start, converted, queued for AAC.
      avcodec_send_packet(s.decoder, p);  // a damaged packet is skipped, as players do
      while (avcodec_receive_frame(s.decoder, s.frame) == 0) {
        const std::int64_t pts = s.frame->best_effort_timestamp;
        const double ft = pts != AV_NOPTS_VALUE ? s.secondsOf(pts) : 0.0;
        // Samples before the output's start, counted at the encoder's rate
        // (which differs from the source's where the sound is resampled).
        const int skip = ft < 0.0 ? static_cast<int>(std::llround(-ft * s.encoder->sample_rate)) : 0;
        // Sound that starts after the output's start (or after a gap) keeps
        // its time: silence goes before it (more than 10 ms of it).
        const std::int64_t due = std::llround(ft * s.encoder->sample_rate);
        const std::int64_t queued = s.samplesOut + av_audio_fifo_size(s.fifo);
        if (skip == 0 && due - queued > s.encoder->sample_rate / 100) queueSilence(s.fifo, s.encoder, due - queued);
        if (ft + static_cast<double>(s.frame->nb_samples) / s.frame->sample_rate > 0.0) {
          const int outMax = swr_get_out_samples(s.swr, s.frame->nb_samples);
          uint8_t** converted = nullptr;
          av_samples_alloc_array_and_samples(&converted, nullptr, s.encoder->ch_layout.nb_channels, outMax,
                                             s.encoder->sample_fmt, 0);
          const int n = swr_convert(s.swr, converted, outMax, const_cast<const uint8_t**>(s.frame->extended_data),
                                    s.frame->nb_samples);
          // Only the first frames can begin before the start: the fifo is empty then.
          if (n > 0) av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(converted), n);
          if (skip > 0) av_audio_fifo_drain(s.fifo, std::min(skip, av_audio_fifo_size(s.fifo)));
          av_freep(&converted[0]);
          av_freep(&converted);
        }
        av_frame_unref(s.frame);
      }
      ok = encodeFifo(s.encoder, s.fifo, out, s.out, s.samplesOut, false, s.packet);
    }
    av_packet_free(&p);
    if (!ok) return error = writeFailure(out), false;
  }
}

bool AudioPass::finish(AVFormatContext* out, double end, std::string& error) {
  if (!s_) return true;
  State& s = *s_;
  // The file's sound up to the end, then only what lies before it.
  s.reader->readAudioUntil(std::llround((end + s.offset) / av_q2d(s.in->time_base)));
  if (!pump(out, end, error)) return false;
  if (s.copy) return true;
  // Trim the queued samples to the end, or pad them with silence to it
  // (sound shorter than the picture), then flush.
  const std::int64_t endSample = std::llround(end * s.encoder->sample_rate);
  const int keep = static_cast<int>(std::max<std::int64_t>(0, endSample - s.samplesOut));
  if (av_audio_fifo_size(s.fifo) > keep) av_audio_fifo_drain(s.fifo, av_audio_fifo_size(s.fifo) - keep);
  if (av_audio_fifo_size(s.fifo) < keep && !queueSilence(s.fifo, s.encoder, keep - av_audio_fifo_size(s.fifo))) {
    return error = "writing the sound failed: out of memory", false;
  }
  if (!encodeFifo(s.encoder, s.fifo, out, s.out, s.samplesOut, true, s.packet)) {
    return error = writeFailure(out), false;
  }
  return true;
}

}  // namespace media
