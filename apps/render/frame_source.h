// Where the frames of a render come from: a video file, a numbered image
// sequence, or a still picture turned into a clip with a slow camera move.
#pragma once

#include "headless/image_io.h"
#include "video_io.h"

#include <memory>
#include <string>

namespace render {

enum class Motion { None, Pan, Zoom };

/// How a picture of another aspect goes into the output: stretched to it,
/// fitted inside it (black bars), or filling it (cut at the sides or top and
/// bottom).
enum class Fit { Stretch, Fit, Fill };

/// Which frames a render takes from its source: `rate` frames a second from
/// `start` seconds on, for `duration` seconds (0: to the source's end; a
/// still then lasts 5 seconds).
struct Timing {
  media::Rational rate{30, 1};
  double start = 0.0;
  double duration = 0.0;
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  /// Fixes which frames to give; call once, before next().
  virtual void setTiming(const Timing& timing) = 0;
  /// The next output frame at the render's output size; false at the end
  /// (or on an error: then error() says what went wrong).
  virtual bool next(headless::Image& frame) = 0;
  /// Output frames this source will give, when known (0 otherwise).
  virtual long count() const = 0;
  /// The source's own picture size.
  virtual int width() const = 0;
  virtual int height() const = 0;
  /// The source's own rate, 0/1 when it has none (stills, sequences).
  virtual media::Rational rate() const { return {0, 1}; }
  /// Fixes the output size; call before next().
  void setOutputSize(int width, int height) {
    outW_ = width;
    outH_ = height;
  }
  /// How pictures meet another aspect. Call before next().
  void setFit(Fit fit) { fit_ = fit; }
  /// Seconds of the video's time of the frame next() gave last; -1 for pictures.
  virtual double shownSeconds() const { return -1.0; }
  /// The video file behind the frames (for its sound), null for pictures.
  virtual media::VideoReader* videoReader() { return nullptr; }
  /// Why next() returned false before the end, or empty at a normal end.
  const std::string& error() const { return error_; }
  /// The error is a video ending before its stated length: what came is good.
  bool cutShort() const { return cutShort_; }

 protected:
  std::string error_;
  bool cutShort_ = false;
  Fit fit_ = Fit::Fit;
  int outW_ = 0, outH_ = 0;
};

/// The part of a still (source pixels, top-left origin; beyond the picture
/// where it shows bars) that frame `index` of `frames` shows: the picture as
/// `fit` frames it, moved by `motion` (a pan drifts from left to right while
/// closing in by 4 %, its top edge kept, so the people in a photo stay in the
/// shot; a zoom closes in to 70 %).
struct StillWindow {
  double x0, y0, w, h;
};
StillWindow stillWindow(int imageW, int imageH, int outW, int outH, Motion motion, Fit fit, long index, long frames);

/// A file name's extension in lower case ("JPG" -> "jpg"), empty when it has none.
std::string lowerExtension(const std::string& path);

/// True for the file names of stills: .png .jpg .jpeg .bmp .tga, in any case.
bool isStillPath(const std::string& path);

/// Opens `path` as a video file, a "%d" picture sequence or a still
/// (.png/.jpg/.jpeg/.bmp/.tga; made into a clip with `motion`).
std::unique_ptr<FrameSource> openSource(const std::string& path, Motion motion, std::string& error);

/// `image` at outW x outH as `fit` says (the image itself when it has that size).
headless::Image fitInto(const headless::Image& image, int outW, int outH, Fit fit);

/// The part of `image` from (x0, y0) of size w x h (source pixels, may be
/// fractional, may reach beyond the picture: black there), resampled
/// bilinearly to outW x outH.
headless::Image cropScale(const headless::Image& image, double x0, double y0, double w, double h, int outW, int outH);

}  // namespace render
