// Where a render goes: a video file, a numbered PNG sequence or one still.
// Everything is written under temporary names first and put in place by
// commit(), so that an existing output stays whole until the new one is.
#pragma once

#include "headless/image_io.h"
#include "audio_pass.h"
#include "png_sequence_writer.h"
#include "video_io.h"

#include <string>
#include <vector>

namespace render {

enum class OutputKind { Video, Sequence, Still };

/// The folder a path names a file in: "." for a bare name, "/" at the root.
std::string folderOf(const std::string& path);

/// A pattern ("out/f_%04d.png") is a sequence, a picture name a still, the rest video.
OutputKind outputKindOf(const std::string& path);

/// The outputs the tool writes, as its help and errors list them.
std::string outputKinds();

/// Whether `path` names an output the tool writes: a video (a container of
/// media::kContainers), a still (.png .jpg .jpeg) or a PNG sequence. False
/// with the reason.
bool checkOutputName(const std::string& path, std::string& error);

/// Whether the output's container stores `rate` (MXF's MPEG-2 takes only its
/// standard rates). False with the reason.
bool checkOutputRate(const std::string& path, media::Rational rate, std::string& error);

/// The file that stands for `path`: itself, or frame 0 (else 1) of a sequence
/// pattern when that exists.
std::string representativeFile(const std::string& path);

/// Whether the output at `path` already exists (a sequence: its frame 0 or 1).
bool outputExists(const std::string& path);

/// Whether two paths name the same existing file (links and other spellings included).
bool sameFile(const std::string& a, const std::string& b);

/// Writes `image` as the picture `path` names: JPEG (quality 95) for .jpg
/// and .jpeg, else PNG; whole or not at all. False with the reason.
bool savePicture(const std::string& path, const headless::Image& image, std::string& error);

/// Where the frames of a render that was stopped or cut short are kept, so
/// that they never take the place of OUTPUT: "keep.mp4" gives
/// "keep.partial.mp4"; a sequence "out/f_%04d.png" the folder "out/f.partial"
/// (its frames keep their names). A name already taken gets -2, -3, ...
std::string partialPath(const std::string& path);

class RenderOutput {
 public:
  ~RenderOutput() { abandon(); }
  /// Opens the output for width x height frames at `rate` a second. False with a reason.
  /// A video output is encoded as `settings` say (with their sound, if any).
  bool open(const std::string& path, int width, int height, media::Rational rate,
            const media::EncodeSettings& settings, std::string& error);
  /// Writes frame `index` (a still takes only the first). False with a reason.
  bool write(const headless::Image& frame, long index, std::string& error);
  /// A still wants no frame after its first.
  bool full() const { return kind_ == OutputKind::Still && written_ > 0; }
  long written() const { return written_; }
  /// Finishes writing (a video's index and fast start) without putting
  /// anything in place; commit() or keepPartial() then does. False with a
  /// reason (the temporary files are removed).
  bool finishWriting(std::string& error);
  /// Finishes the file and puts everything in place; a new sequence replaces
  /// the whole old one. False with a reason (the temporary files are removed).
  bool commit(std::string& error);
  /// Finishes what was written and puts it at partialPath(OUTPUT), leaving
  /// OUTPUT as it was: the render was stopped or its input cut short.
  /// `where` names the file or folder. False with a reason.
  bool keepPartial(std::string& where, std::string& error);
  /// Removes every temporary file. Safe to call more than once.
  void abandon();

 private:
  /// Finishes a video or still and moves it from its temporary name to
  /// `target`; `failure` is the error when it cannot be moved.
  bool finishAs(const std::string& target, const std::string& failure, std::string& error);

  std::string path_, temp_, tempDir_;
  OutputKind kind_ = OutputKind::Video;
  media::VideoWriter writer_;
  media::PngSequenceWriter sequence_;
  bool writerOpen_ = false;
  long written_ = 0;
  std::vector<std::string> names_;  ///< a sequence's file names, without the folder
};

}  // namespace render
