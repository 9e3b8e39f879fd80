#include "png_sequence_writer.h"

#include "headless/file_commit.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <thread>

namespace media {

struct PngSequenceWriter::State {
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ~State() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
  }
};

namespace {

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

PngSequenceWriter::PngSequenceWriter() = default;
PngSequenceWriter::~PngSequenceWriter() = default;

bool PngSequenceWriter::open(int width, int height, std::string& error) {
  s_ = std::make_unique<State>();
  paths_.clear();
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!encoder) {
    error = "no PNG encoder in this FFmpeg";
    return false;
  }
  s_->codec = avcodec_alloc_context3(encoder);
  s_->frame = av_frame_alloc();
  s_->packet = av_packet_alloc();
  if (!s_->codec || !s_->frame || !s_->packet) {
    error = "out of memory for the PNG encoder";
    return false;
  }
  s_->codec->width = width;
  s_->codec->height = height;
  s_->codec->pix_fmt = AV_PIX_FMT_RGBA;  // the plugin's alpha kept
  s_->codec->time_base = AVRational{1, 25};
  s_->codec->thread_count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  s_->codec->thread_type = FF_THREAD_FRAME;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "pred", "paeth", 0);  // smaller files than no filter, at the same speed
  int r = avcodec_open2(s_->codec, encoder, &options);
  av_dict_free(&options);
  if (r < 0) {
    error = "cannot open the PNG encoder: " + avError(r);
    return false;
  }
  s_->frame->format = AV_PIX_FMT_RGBA;
  s_->frame->width = width;
  s_->frame->height = height;
  if ((r = av_frame_get_buffer(s_->frame, 0)) < 0) {
    error = "out of memory for the PNG encoder's frame";
    return false;
  }
  return true;
}

bool PngSequenceWriter::write(const headless::Image& image, const std::string& path, std::string& error) {
  if (!s_ || !s_->codec || image.width != s_->codec->width || image.height != s_->codec->height) {
    error = "frame of the wrong size";
    return false;
  }
  // The encoder may still hold the last frame's buffer: a new one then.
  if (av_frame_make_writable(s_->frame) < 0) {
    error = "out of memory for the PNG encoder's frame";
    return false;
  }
  av_image_copy_plane(s_->frame->data[0], s_->frame->linesize[0], image.rgba.data(), image.width * 4, image.width * 4,
                      image.height);
  s_->frame->pts = static_cast<std::int64_t>(paths_.size());
  const int r = avcodec_send_frame(s_->codec, s_->frame);
  if (r < 0) {
    error = "the PNG encoder refused a frame: " + avError(r);
    return false;
  }
  paths_.push_back(path);
  return drain(error);
}

bool PngSequenceWriter::drain(std::string& error) {
  for (;;) {
    const int r = avcodec_receive_packet(s_->codec, s_->packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      error = "the PNG encoder failed: " + avError(r);
      return false;
    }
    if (paths_.empty()) {
      av_packet_unref(s_->packet);
      error = "the PNG encoder gave more pictures than it was handed";
      return false;
    }
    const std::string path = paths_.front();
    paths_.pop_front();
    std::string why;
    const bool ok = headless::writeFileWhole(path, s_->packet->data, static_cast<size_t>(s_->packet->size), why);
    av_packet_unref(s_->packet);
    if (!ok) {
      error = "cannot write " + path + ": " + why;
      return false;
    }
  }
}

bool PngSequenceWriter::finish(std::string& error) {
  if (!s_ || !s_->codec) return true;
  const int r = avcodec_send_frame(s_->codec, nullptr);
  if (r < 0 && r != AVERROR_EOF) {
    error = "the PNG encoder failed: " + avError(r);
    return false;
  }
  const bool ok = drain(error);
  s_.reset();
  if (ok && !paths_.empty()) {
    error = "the PNG encoder lost " + std::to_string(paths_.size()) + " frames";
    return false;
  }
  return ok;
}

}  // namespace media
