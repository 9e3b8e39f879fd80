#include "media_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace mediatest {

namespace {

bool writePackets(AVCodecContext* codec, AVStream* stream, AVFormatContext* format, AVPacket* packet) {
  while (avcodec_receive_packet(codec, packet) == 0) {
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (av_interleaved_write_frame(format, packet) < 0) return false;
  }
  return true;
}

}  // namespace

bool makeClip(const std::string& path, const ClipRecipe& recipe) {
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()) < 0) return false;
  // Video: H.264, grey frames.
  const AVCodec* venc = avcodec_find_encoder(AV_CODEC_ID_H264);
  AVStream* vs = avformat_new_stream(format, nullptr);
  AVCodecContext* vc = avcodec_alloc_context3(venc);
  vc->width = recipe.width;
  vc->height = recipe.height;
  vc->time_base = AVRational{recipe.rateDen, recipe.rateNum};
  vc->framerate = AVRational{recipe.rateNum, recipe.rateDen};
  vc->pix_fmt = AV_PIX_FMT_YUV420P;
  vc->max_b_frames = 0;
  if (recipe.colour || recipe.halves) {
    vc->colorspace = AVCOL_SPC_BT709;
    vc->color_primaries = AVCOL_PRI_BT709;
    vc->color_trc = AVCOL_TRC_BT709;
    vc->color_range = AVCOL_RANGE_MPEG;
  }
  if (format->oformat->flags & AVFMT_GLOBALHEADER) vc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "crf", "10", 0);
  if (avcodec_open2(vc, venc, &opts) < 0) return false;
  av_dict_free(&opts);
  avcodec_parameters_from_context(vs->codecpar, vc);
  vs->time_base = vc->time_base;
  if (recipe.rotation != 0) {
    auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(vs, AV_PKT_DATA_DISPLAYMATRIX, 9 * 4));
    // As a phone tags a clip to be turned clockwise: the matrix then rotates counterclockwise by -rotation.
    av_display_rotation_set(matrix, recipe.rotation);
  }
  // Sound: 16-bit PCM stereo.
  AVStream* as = nullptr;
  AVCodecContext* ac = nullptr;
  if (recipe.sampleRate > 0) {
    const AVCodec* aenc = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    as = avformat_new_stream(format, nullptr);
    ac = avcodec_alloc_context3(aenc);
    ac->sample_fmt = AV_SAMPLE_FMT_S16;
    ac->sample_rate = recipe.sampleRate;
    av_channel_layout_default(&ac->ch_layout, 2);
    ac->time_base = AVRational{1, recipe.sampleRate};
    if (avcodec_open2(ac, aenc, nullptr) < 0) return false;
    avcodec_parameters_from_context(as->codecpar, ac);
    as->time_base = ac->time_base;
  }
  if (avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(format, nullptr) < 0) return false;

  AVPacket* packet = av_packet_alloc();
  AVFrame* vf = av_frame_alloc();
  vf->format = vc->pix_fmt;
  vf->width = recipe.width;
  vf->height = recipe.height;
  av_frame_get_buffer(vf, 0);
  const double seconds = static_cast<double>(recipe.frames) * recipe.rateDen / recipe.rateNum;
  const std::int64_t totalSamples = as ? std::llround(seconds * recipe.sampleRate) : 0;
  std::int64_t samples = 0;
  const int chunk = 1024;
  bool ok = true;
  for (int k = 0; k < recipe.frames && ok; ++k) {
    // The sound up to this frame's end first.
    const std::int64_t upTo = as ? std::llround((k + 1.0) * recipe.rateDen / recipe.rateNum * recipe.sampleRate) : 0;
    while (as && samples < upTo && ok) {
      AVFrame* af = av_frame_alloc();
      af->nb_samples = static_cast<int>(std::min<std::int64_t>(chunk, totalSamples - samples));
      af->format = AV_SAMPLE_FMT_S16;
      af->sample_rate = recipe.sampleRate;
      av_channel_layout_copy(&af->ch_layout, &ac->ch_layout);
      av_frame_get_buffer(af, 0);
      auto* pcm = reinterpret_cast<int16_t*>(af->data[0]);
      for (int i = 0; i < af->nb_samples; ++i) {
        const double t = static_cast<double>(samples + i) / recipe.sampleRate;
        const double v = t >= recipe.toneAt ? 0.5 * std::sin(2 * M_PI * 1000.0 * (t - recipe.toneAt)) : 0.0;
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(std::lround(v * 32767));
      }
      af->pts = samples;
      samples += af->nb_samples;
      ok = avcodec_send_frame(ac, af) >= 0 && writePackets(ac, as, format, packet);
      av_frame_free(&af);
    }
    av_frame_make_writable(vf);
    // Y, Cb, Cr of the frame's colour: BT.709, limited range.
    int Y = recipe.flashFrame >= 0 ? (k == recipe.flashFrame ? 235 : 40) : 16 + 4 * k, Cb = 128, Cr = 128;
    if (recipe.colour || recipe.halves) {
      const double r = recipe.red / 255.0, g = recipe.green / 255.0, b = recipe.blue / 255.0;
      const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      Y = static_cast<int>(std::lround(16 + 219 * y));
      Cb = static_cast<int>(std::lround(128 + 224 * (b - y) / 1.8556));
      Cr = static_cast<int>(std::lround(128 + 224 * (r - y) / 1.5748));
    }
    for (int y = 0; y < recipe.height; ++y) {
      const bool dark = recipe.halves && y >= recipe.height / 2;
      std::fill_n(vf->data[0] + y * vf->linesize[0], recipe.width, static_cast<uint8_t>(dark ? 16 : Y));
    }
    for (int y = 0; y < recipe.height / 2; ++y) {
      const bool dark = recipe.halves && y >= recipe.height / 4;
      std::fill_n(vf->data[1] + y * vf->linesize[1], recipe.width / 2, static_cast<uint8_t>(dark ? 128 : Cb));
      std::fill_n(vf->data[2] + y * vf->linesize[2], recipe.width / 2, static_cast<uint8_t>(dark ? 128 : Cr));
    }
    vf->pts = k;
    ok = ok && avcodec_send_frame(vc, vf) >= 0 && writePackets(vc, vs, format, packet);
  }
  avcodec_send_frame(vc, nullptr);
  ok = ok && writePackets(vc, vs, format, packet);
  if (ac) {
    avcodec_send_frame(ac, nullptr);
    ok = ok && writePackets(ac, as, format, packet);
  }
  ok = av_write_trailer(format) == 0 && ok;
  av_packet_free(&packet);
  av_frame_free(&vf);
  avcodec_free_context(&vc);
  avcodec_free_context(&ac);
  avio_closep(&format->pb);
  avformat_free_context(format);
  return ok;
}

SoundInfo readSound(const std::string& path) {
  SoundInfo info;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return info;
  avformat_find_stream_info(format, nullptr);
  const AVCodec* dec = nullptr;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &dec, 0);
  if (index < 0 || !dec) {
    avformat_close_input(&format);
    return info;
  }
  info.present = true;
  info.codec = avcodec_get_name(format->streams[index]->codecpar->codec_id);
  info.sampleRate = format->streams[index]->codecpar->sample_rate;
  AVCodecContext* codec = avcodec_alloc_context3(dec);
  avcodec_parameters_to_context(codec, format->streams[index]->codecpar);
  codec->pkt_timebase = format->streams[index]->time_base;
  avcodec_open2(codec, dec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const AVRational tb = format->streams[index]->time_base;
  double first = -1.0;
  auto take = [&] {
    while (avcodec_receive_frame(codec, frame) == 0) {
      const double t0 = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp * av_q2d(tb) : 0.0;
      if (first < 0) first = t0;
      for (int i = 0; i < frame->nb_samples && info.onset < 0; ++i) {
        double v = 0;
        if (frame->format == AV_SAMPLE_FMT_FLTP) v = reinterpret_cast<const float*>(frame->extended_data[0])[i];
        if (frame->format == AV_SAMPLE_FMT_S16) {
          v = reinterpret_cast<const int16_t*>(frame->data[0])[i * frame->ch_layout.nb_channels] / 32768.0;
        }
        if (std::fabs(v) > 0.1) info.onset = t0 + static_cast<double>(i) / frame->sample_rate;
      }
      info.length = std::max(info.length, t0 + static_cast<double>(frame->nb_samples) / frame->sample_rate);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) avcodec_send_packet(codec, packet);
    av_packet_unref(packet);
    take();
  }
  avcodec_send_packet(codec, nullptr);
  take();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return info;
}

std::string colourTags(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return "";
  avformat_find_stream_info(format, nullptr);
  std::string tags;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index >= 0) {
    const AVCodecParameters* p = format->streams[index]->codecpar;
    auto name = [](const char* n) { return std::string(n ? n : "?"); };
    tags = name(av_color_primaries_name(p->color_primaries)) + " " + name(av_color_transfer_name(p->color_trc)) + " " +
           name(av_color_space_name(p->color_space)) + " " + name(av_color_range_name(p->color_range));
  }
  avformat_close_input(&format);
  return tags;
}

bool addExifOrientation(const std::string& path, int orientation) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<unsigned char> jpeg;
  unsigned char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) jpeg.insert(jpeg.end(), buffer, buffer + n);
  std::fclose(f);
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
  // APP1: "Exif\0\0", a big-endian TIFF header, IFD0 with one entry: Orientation (SHORT).
  const unsigned char o = static_cast<unsigned char>(orientation);
  const std::vector<unsigned char> app1 = {0xFF, 0xE1, 0x00, 34, 'E', 'x', 'i', 'f', 0, 0,
                                           'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,
                                           0x00, 0x01,
                                           0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, o, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x00};
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(jpeg.data(), 1, jpeg.size(), f) == jpeg.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace mediatest
