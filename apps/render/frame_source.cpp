#include "frame_source.h"

#include "frame_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace render {

headless::Image cropScale(const headless::Image& image, double x0, double y0, double w, double h, int outW, int outH) {
  headless::Image out;
  out.width = outW;
  out.height = outH;
  out.rgba.resize(static_cast<size_t>(outW) * outH * 4);
  const double sx = w / outW, sy = h / outH;
  // Output pixels whose centre lies outside the picture are black bars.
  auto inside = [](double v, int size) { return v >= 0.0 && v < size; };
  // Bilinear taps per column, computed once: weights in 1/256, so the inner
  // loop is integer work. Averaging would be nicer for strong shrinking;
  // bilinear suffices for the slow moves of a still (factors near 1 to 3).
  struct Tap {
    int lo, hi, weight;
    bool bar;
  };
  std::vector<Tap> columns(static_cast<size_t>(outW));
  for (int x = 0; x < outW; ++x) {
    const double centre = x0 + (x + 0.5) * sx;
    const double fx = std::clamp(centre - 0.5, 0.0, image.width - 1.0);
    const int ix = static_cast<int>(fx);
    columns[static_cast<size_t>(x)] = {ix * 4, std::min(ix + 1, image.width - 1) * 4,
                                       static_cast<int>(std::lround((fx - ix) * 256)), !inside(centre, image.width)};
  }
  const size_t stride = static_cast<size_t>(image.width) * 4;
  for (int y = 0; y < outH; ++y) {
    const double centreY = y0 + (y + 0.5) * sy;
    const double fy = std::clamp(centreY - 0.5, 0.0, image.height - 1.0);
    const bool barRow = !inside(centreY, image.height);
    const int iy = static_cast<int>(fy);
    const std::uint8_t* row0 = image.rgba.data() + static_cast<size_t>(iy) * stride;
    const std::uint8_t* row1 = image.rgba.data() + static_cast<size_t>(std::min(iy + 1, image.height - 1)) * stride;
    const int wy = static_cast<int>(std::lround((fy - iy) * 256));
    std::uint8_t* o = &out.rgba[static_cast<size_t>(y) * outW * 4];
    for (int x = 0; x < outW; ++x, o += 4) {
      const Tap& t = columns[static_cast<size_t>(x)];
      if (barRow || t.bar) {
        o[0] = o[1] = o[2] = 0;
        o[3] = 255;
        continue;
      }
      for (int k = 0; k < 4; ++k) {
        const int top = row0[t.lo + k] * (256 - t.weight) + row0[t.hi + k] * t.weight;
        const int bottom = row1[t.lo + k] * (256 - t.weight) + row1[t.hi + k] * t.weight;
        o[k] = static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
      }
    }
  }
  return out;
}

namespace {


double ease(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

}  // namespace

StillWindow stillWindow(int imageW, int imageH, int outW, int outH, Motion motion, Fit fit, long index, long frames) {
  const double t = frames > 1 ? static_cast<double>(index) / static_cast<double>(frames - 1) : 0.0;
  const double aspect = static_cast<double>(outW) / outH;
  // The framing: what of the picture (and of the bars around it) the output shows.
  double w = imageW, h = imageH;
  if (fit != Fit::Stretch) {
    h = w / aspect;
    // Fit: the whole picture, with bars where its aspect differs; fill: the
    // largest part of it at the output's aspect.
    if ((fit == Fit::Fit) == (h < imageH)) {
      h = imageH;
      w = h * aspect;
    }
  }
  double x0 = (imageW - w) / 2, y0 = (imageH - h) / 2;
  if (motion == Motion::Pan) {
    // A slow drift from the left to the right edge of the framing while it
    // closes in by 4 %: never more than 4 % of the picture leaves the frame,
    // and that at the bottom, away from the heads.
    const double s = 1.0 - 0.04 * ease(t);
    x0 += w * (1 - s) * ease(t);
    w *= s;
    h *= s;
  } else if (motion == Motion::Zoom) {
    const double s = 1.0 - 0.3 * ease(t);
    x0 += w * (1 - s) / 2;
    y0 += h * (1 - s) / 2;
    w *= s;
    h *= s;
  }
  return {x0, y0, w, h};
}

headless::Image fitInto(const headless::Image& image, int outW, int outH, Fit fit) {
  if (image.width == outW && image.height == outH) return image;
  const double in = static_cast<double>(image.width) / image.height, out = static_cast<double>(outW) / outH;
  if (fit == Fit::Stretch || std::fabs(in - out) < 1e-9) {
    return cropScale(image, 0, 0, image.width, image.height, outW, outH);
  }
  if (fit == Fit::Fill) {
    // The middle of the picture at the output's aspect.
    if (in > out) {
      const double w = image.height * out;
      return cropScale(image, (image.width - w) / 2, 0, w, image.height, outW, outH);
    }
    const double h = image.width / out;
    return cropScale(image, 0, (image.height - h) / 2, image.width, h, outW, outH);
  }
  // Fit: the whole picture, centred on black.
  const int w = in > out ? outW : std::max(1, static_cast<int>(std::lround(outH * in)));
  const int h = in > out ? std::max(1, static_cast<int>(std::lround(outW / in))) : outH;
  const headless::Image scaled = cropScale(image, 0, 0, image.width, image.height, w, h);
  headless::Image canvas = headless::solidImage(outW, outH, 0, 0, 0);
  const int x0 = (outW - w) / 2, y0 = (outH - h) / 2;
  for (int y = 0; y < h; ++y) {
    std::copy_n(&scaled.rgba[static_cast<size_t>(y) * w * 4], static_cast<size_t>(w) * 4,
                &canvas.rgba[(static_cast<size_t>(y0 + y) * outW + x0) * 4]);
  }
  return canvas;
}

namespace {

// Frames of a clip at `rate` from `start` for `duration` seconds (0: `whole`).
long firstFrameOf(const Timing& t) { return std::max(0L, std::lround(t.start * t.rate.value())); }
long framesOf(const Timing& t, double whole) {
  const double seconds = t.duration > 0 ? t.duration : whole - t.start;
  return std::max(0L, std::lround(seconds * t.rate.value()));
}

class StillSource : public FrameSource {
 public:
  StillSource(headless::Image image, Motion motion) : image_(std::move(image)), motion_(motion) {}
  void setTiming(const Timing& t) override {
    index_ = firstFrameOf(t);
    end_ = index_ + std::max(1L, framesOf(t, t.start + 5.0));
  }
  bool next(headless::Image& frame) override {
    if (index_ >= end_) return false;
    const StillWindow v = stillWindow(image_.width, image_.height, outW_, outH_, motion_, fit_, index_, end_);
    frame = cropScale(image_, v.x0, v.y0, v.w, v.h, outW_, outH_);
    ++index_;
    return true;
  }
  long count() const override { return end_ - index_; }
  int width() const override { return image_.width; }
  int height() const override { return image_.height; }

 private:
  headless::Image image_;
  Motion motion_;
  long index_ = 0, end_ = 0;
};

// A numbered sequence: one picture a frame, at the render's rate.
class SequenceSource : public FrameSource {
 public:
  SequenceSource(std::string pattern, long first, long count, headless::Image firstImage)
      : pattern_(std::move(pattern)), first_(first), count_(count), peek_(std::move(firstImage)) {}
  void setTiming(const Timing& t) override {
    index_ = std::min(count_, firstFrameOf(t));
    end_ = t.duration > 0 ? std::min(count_, index_ + framesOf(t, 0)) : count_;
  }
  bool next(headless::Image& frame) override {
    headless::Image image;
    if (index_ >= end_) return false;
    if (index_ == 0) {
      image = peek_;
    } else if (!headless::loadImage(nameOf(first_ + index_), image, &error_)) {
      return false;
    }
    ++index_;
    frame = fitInto(image, outW_, outH_, fit_);
    return true;
  }
  long count() const override { return end_ - index_; }
  int width() const override { return peek_.width; }
  int height() const override { return peek_.height; }
  std::string nameOf(long n) const { return media::frameFileName(pattern_, n); }

 private:
  std::string pattern_;
  long first_;
  long count_;
  headless::Image peek_;
  long index_ = 0, end_ = 0;
};

// A video: output frame k shows the source frame on screen at start + k / rate
// (the latest at or before that time), so a rate other than the source's
// drops or repeats frames and keeps the speed. Times are compared in the
// stream's own ticks.
class VideoSource : public FrameSource {
 public:
  double shownSeconds() const override {
    return haveCurrent_ ? static_cast<double>(currentTicks_) * reader_.timeBase().value() : -1.0;
  }
  bool open(const std::string& path, std::string& error) {
    if (!reader_.open(path)) {
      error = reader_.error();
      return false;
    }
    const media::Rational tb = reader_.timeBase();
    const media::Rational r = reader_.frameRate();
    frameTicks_ = r.num > 0 && tb.num > 0 ? std::max<std::int64_t>(1, std::llround(r.den * static_cast<double>(tb.den) /
                                                                                   (static_cast<double>(r.num) * tb.num)))
                                          : 1;
    return true;
  }
  void setTiming(const Timing& t) override {
    timing_ = t;
    const media::Rational tb = reader_.timeBase();
    startTicks_ = std::llround(t.start * tb.den / tb.num);
    const double whole = static_cast<double>(reader_.durationTicks()) * tb.value();
    count_ = t.duration > 0 || whole > 0 ? framesOf(t, whole) : 0;
    limited_ = t.duration > 0;
  }
  bool next(headless::Image& frame) override {
    if (limited_ && k_ >= count_) return false;
    if (!primed_) {
      primed_ = true;
      if (startTicks_ > 0 && !seekTo(startTicks_)) return false;
      if (!havePending_) havePending_ = reader_.read(pending_, &pendingTicks_);
    }
    const std::int64_t target = startTicks_ + targetOffset(k_);
    while (havePending_ && pendingTicks_ <= target) {
      std::swap(current_, pending_);
      currentTicks_ = pendingTicks_;
      haveCurrent_ = true;
      havePending_ = reader_.read(pending_, &pendingTicks_);
    }
    if (reader_.failed()) {
      error_ = reader_.error();
      return false;
    }
    if (!haveCurrent_) {
      if (!havePending_) return false;  // no frame at all (or none after the start)
      current_ = pending_;              // the target lies before the first frame: show the first
      currentTicks_ = pendingTicks_;
      haveCurrent_ = true;
    }
    if (!havePending_ && target >= currentTicks_ + frameTicks_) {
      checkLength();
      return false;
    }
    frame = fitInto(current_, outW_, outH_, fit_);
    ++k_;
    return true;
  }
  long count() const override { return count_; }
  int width() const override { return reader_.width(); }
  int height() const override { return reader_.height(); }
  media::Rational rate() const override { return reader_.frameRate(); }
  media::VideoReader* videoReader() override { return &reader_; }

 private:
  // Ticks from the start to output frame k: k / rate, rounded to the nearest tick.
  std::int64_t targetOffset(long k) const {
    const media::Rational tb = reader_.timeBase();
    const long double seconds = static_cast<long double>(k) * timing_.rate.den / timing_.rate.num;
    return std::llround(seconds * tb.den / tb.num);
  }
  // Goes to a key frame at or before `ticks`. A container that seeks by
  // bytes or to the nearest key frame (MPEG-TS, M2TS) may land after it: then
  // the seek goes back further, doubling, until the first frame decoded lies
  // at or before the target (or the video's start is reached).
  bool seekTo(std::int64_t ticks) {
    const media::Rational tb = reader_.timeBase();
    std::int64_t back = std::max<std::int64_t>(1, std::llround(0.5 * tb.den / tb.num));
    for (std::int64_t at = ticks;; at = std::max<std::int64_t>(0, ticks - back), back *= 2) {
      if (!reader_.seek(at)) {
        error_ = "cannot go to " + std::to_string(timing_.start) + " s in the video";
        return false;
      }
      havePending_ = reader_.read(pending_, &pendingTicks_);
      if (!havePending_ || pendingTicks_ <= ticks || at == 0) return true;
    }
  }
  // The video ended: before its stated length (less a frame and a half) is a cut-short file.
  void checkLength() {
    const std::int64_t stated = reader_.durationTicks();
    if (stated <= 0) return;
    const std::int64_t reached = currentTicks_ + frameTicks_;
    if (reached + frameTicks_ + frameTicks_ / 2 < stated) {
      const double tb = reader_.timeBase().value();
      char text[160];
      std::snprintf(text, sizeof text, "the video stops at %.2f s of its stated %.2f s: the file is cut short",
                    static_cast<double>(reached) * tb, static_cast<double>(stated) * tb);
      error_ = text;
      cutShort_ = true;
    }
  }

  media::VideoReader reader_;
  Timing timing_;
  std::int64_t startTicks_ = 0, frameTicks_ = 1;
  long count_ = 0, k_ = 0;
  bool limited_ = false;  ///< a duration was asked for: count_ frames at most
  bool primed_ = false, haveCurrent_ = false, havePending_ = false;
  headless::Image current_, pending_;
  std::int64_t currentTicks_ = 0, pendingTicks_ = 0;
};

}  // namespace

std::string lowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool isStillPath(const std::string& path) {
  const std::string ext = lowerExtension(path);
  return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "bmp" || ext == "tga";
}

namespace {

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::unique_ptr<FrameSource> openSource(const std::string& path, Motion motion, std::string& error) {
  if (media::isSequencePattern(path)) {
    // A numbered sequence: the first of 0 or 1 that exists starts it; it ends at the first gap.
    for (int first : {0, 1}) {
      const std::string name = media::frameFileName(path, first);
      std::FILE* f = std::fopen(name.c_str(), "rb");
      if (!f) continue;
      std::fclose(f);
      headless::Image image;
      if (!headless::loadImage(name, image, &error)) return nullptr;
      long count = 1;
      while (fileExists(media::frameFileName(path, first + count))) ++count;
      // A missing picture in the middle is a mistake, not the end: the
      // numbers after it are looked for (as far as a thousand on).
      for (long n = first + count + 1; n <= first + count + 1000; ++n) {
        if (fileExists(media::frameFileName(path, n))) {
          error = "the sequence " + path + " has a gap: " + media::frameFileName(path, first + count) +
                  " is missing, and " + media::frameFileName(path, n) + " comes after it";
          return nullptr;
        }
      }
      return std::make_unique<SequenceSource>(path, first, count, std::move(image));
    }
    error = "no picture of the sequence " + path + " (numbered from 0 or 1) exists";
    return nullptr;
  }
  if (isStillPath(path)) {
    headless::Image image;
    if (!headless::loadImage(path, image, &error)) return nullptr;
    return std::make_unique<StillSource>(std::move(image), motion);
  }
  auto video = std::make_unique<VideoSource>();
  if (!video->open(path, error)) return nullptr;
  return video;
}

}  // namespace render
