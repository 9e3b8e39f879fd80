/*
 * Picks video, still or PNG sequence from the output's name and carries the render from temporary
 * files to its final place. open() settles the kind and the temporary file or folder, write() adds
 * frames, then commit() or keepPartial() completes the writing through finishWriting() and renames
 * the result. When one of those closing steps fails, abandon() removes what is left. The fields
 * temp_, tempDir_ and names_ list what still has to be removed, so they are emptied once the files
 * have moved, and the destructor's abandon() then leaves the finished output alone.
 */
#include "render_output.h"

#include "containers.h"
#include "frame_names.h"
#include "frame_source.h"
#include "headless/file_commit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace render {

namespace {

std::string baseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// stat follows links, so a link to nothing counts as absent. A folder counts as existing, which
// partialPath() needs for the folders of kept sequences.
bool exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool isJpeg(const std::string& path) {
  const std::string ext = lowerExtension(path);
  return ext == "jpg" || ext == "jpeg";
}

}  // namespace

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // A slash at position 0 is kept, since substr(0, 0) would turn "/a.mp4" into an empty folder
  // name.
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool savePicture(const std::string& path, const headless::Image& image, std::string& error) {
  std::string why;
  const bool ok = isJpeg(path) ? headless::saveJpeg(path, image, 95, &why) : headless::savePng(path, image, &why);
  if (!ok) error = "cannot write " + path + ": " + why;
  return ok;
}

OutputKind outputKindOf(const std::string& path) {
  if (media::isSequencePattern(path)) return OutputKind::Sequence;
  return isStillPath(path) ? OutputKind::Still : OutputKind::Video;
}

std::string representativeFile(const std::string& path) {
  if (!media::isSequencePattern(path)) return path;
  const std::string first = media::frameFileName(path, 0);
  // Frame 1's name is returned without a check that it exists, so a caller has to test the result,
  // as outputExists() does.
  return exists(first) ? first : media::frameFileName(path, 1);
}

bool outputExists(const std::string& path) { return exists(representativeFile(path)); }

bool sameFile(const std::string& a, const std::string& b) { return headless::sameExistingFile(a, b); }

std::string outputKinds() {
  return media::containerList() + " (a video), .png, .jpg or .jpeg (one still), or NAME_%04d.png (a PNG sequence)";
}

bool checkOutputName(const std::string& path, std::string& error) {
  const std::string ext = lowerExtension(path);
  bool ok;
  // The pattern test comes first in outputKindOf(), so a name that counts as a pattern must end in
  // png; jpg and jpeg pass for a still only.
  switch (outputKindOf(path)) {
    case OutputKind::Sequence: ok = ext == "png"; break;
    case OutputKind::Still: ok = ext == "png" || ext == "jpg" || ext == "jpeg"; break;
    default: ok = media::containerOf(path) != nullptr; break;
  }
  if (!ok) error = "OUTPUT " + path + ": spyglass-render writes " + outputKinds();
  return ok;
}

bool checkOutputRate(const std::string& path, media::Rational rate, std::string& error) {
  const media::Container* c = outputKindOf(path) == OutputKind::Video ? media::containerOf(path) : nullptr;
  // Stills, sequences and names without a known container pass with `error` untouched.
  return !c || media::containerStores(*c, rate, error);
}

std::string partialPath(const std::string& path) {
  const std::string folder = folderOf(path);
  std::string base = baseOf(path), ext;
  const size_t dot = base.find_last_of('.');
  // A dot at position 0 starts a hidden name and not an extension: ".clip" stays whole and becomes
  // ".clip.partial".
  if (dot != std::string::npos && dot > 0) {
    ext = base.substr(dot);
    base = base.substr(0, dot);
  }
  if (media::isSequencePattern(path)) {
    // The frame number and what joins it to the name go: "f_%04d" -> "f".
    const size_t percent = base.find('%');
    base = base.substr(0, percent);
    while (!base.empty() && (base.back() == '_' || base.back() == '-' || base.back() == '.' || base.back() == ' ')) {
      base.pop_back();
    }
    // A pattern with nothing before its number, such as "%04d.png", would otherwise give a folder
    // named just ".partial".
    if (base.empty()) base = "frames";
    ext.clear();
  }
  // A bare name gets no folder in front, while "./keep.mp4" keeps its "./", although folderOf()
  // returns "." for both.
  const std::string prefix = (folder == "." && path.find('/') == std::string::npos ? "" : folder + "/") + base + ".partial";
  std::string candidate = prefix + ext;
  // The number goes before the extension, so the file type survives: "keep.partial.mp4", then
  // "keep.partial-2.mp4".
  for (int n = 2; exists(candidate); ++n) candidate = prefix + "-" + std::to_string(n) + ext;
  return candidate;
}

bool RenderOutput::open(const std::string& path, int width, int height, media::Rational rate,
                        const media::EncodeSettings& settings, std::string& error) {
  path_ = path;
  kind_ = outputKindOf(path);
  if (kind_ == OutputKind::Sequence) {
    // The folder sits inside the output's own folder, so the later renames stay on one file
    // system. The process id keeps two renders running side by side apart.
    tempDir_ = folderOf(path) + "/.spyglass-render-" + std::to_string(getpid());
    if (mkdir(tempDir_.c_str(), 0755) != 0) {
      // Emptied so that abandon() does not try to remove a folder this object did not create.
      tempDir_.clear();
      error = "cannot create a folder next to " + path + ": " + std::strerror(errno);
      return false;
    }
    return sequence_.open(width, height, error);
  }
  temp_ = headless::uniqueTemporaryPath(path);
  // A still has nothing to open yet; its file is written by the first write().
  if (kind_ == OutputKind::Still) return true;
  if (!writer_.open(temp_, path, width, height, rate, settings)) {
    error = writer_.error();
    std::remove(temp_.c_str());
    temp_.clear();
    return false;
  }
  // Set only after a successful open; finishWriting() and abandon() use it to close the writer
  // once.
  writerOpen_ = true;
  return true;
}

bool RenderOutput::write(const headless::Image& frame, long index, std::string& error) {
  switch (kind_) {
    case OutputKind::Video:
      if (!writer_.write(frame)) {
        error = writer_.error();
        return false;
      }
      break;
    case OutputKind::Still: {
      // Later frames are dropped and reported as success, and written_ stays at 1.
      if (written_ > 0) return true;
      std::string why;
      const bool ok = isJpeg(path_) ? headless::saveJpeg(temp_, frame, 95, &why) : headless::savePng(temp_, frame, &why);
      if (!ok) {
        error = "cannot write " + path_ + ": " + why;
        return false;
      }
      break;
    }
    case OutputKind::Sequence: {
      const std::string name = baseOf(media::frameFileName(path_, index));
      // Recorded before the write, so that abandon() also removes a file left by a write that
      // failed.
      names_.push_back(name);
      if (!sequence_.write(frame, tempDir_ + "/" + name, error)) return false;
      break;
    }
  }
  ++written_;
  return true;
}

bool RenderOutput::commit(std::string& error) {
  if (kind_ == OutputKind::Sequence) {
    // The frames still being written must be complete before any of them is renamed.
    if (!finishWriting(error)) return false;
    const std::string dir = folderOf(path_);
    for (const std::string& name : names_) {
      // rename replaces an old frame of the same name in one step.
      if (std::rename((tempDir_ + "/" + name).c_str(), (dir + "/" + name).c_str()) != 0) {
        error = "cannot move " + name + " into " + dir;
        abandon();
        return false;
      }
    }
    // The folder is empty by now, which rmdir requires, and no name is left for abandon() to
    // remove.
    names_.clear();
    rmdir(tempDir_.c_str());
    tempDir_.clear();
    // The old sequence's frames after the new last one go too.
    for (long n = written_;; ++n) {
      // written_ serves as the first number past the new frames, which holds when write() got
      // indexes from 0 without gaps. After frames 0 to 99, removal starts at 100 and stops at the
      // first number missing.
      const std::string old = media::frameFileName(path_, n);
      if (!exists(old) || std::remove(old.c_str()) != 0) break;
    }
    return true;
  }
  return finishAs(path_, "cannot put the render in place as " + path_, error);
}

bool RenderOutput::finishWriting(std::string& error) {
  if (kind_ == OutputKind::Sequence) {
    if (sequence_.finish(error)) return true;
    abandon();
    return false;
  }
  // True for a still, and for a video already finished, so commit() or keepPartial() can follow an
  // earlier finishWriting().
  if (!writerOpen_) return true;
  // Cleared before close(), so that the abandon() after a failure does not close the writer again.
  writerOpen_ = false;
  if (!writer_.close()) {
    error = "cannot finish " + path_ + ": " + writer_.error();
    abandon();
    return false;
  }
  return true;
}

bool RenderOutput::finishAs(const std::string& target, const std::string& failure, std::string& error) {
  if (!finishWriting(error)) return false;
  std::string why;
  if (!headless::replaceFile(temp_, target, why)) {
    error = failure + ": " + why;
    abandon();
    return false;
  }
  temp_.clear();
  return true;
}

bool RenderOutput::keepPartial(std::string& where, std::string& error) {
  where = partialPath(path_);
  if (kind_ == OutputKind::Sequence) {
    if (!finishWriting(error)) return false;
    // One rename moves the whole folder, so the frames need no moves of their own.
    if (std::rename(tempDir_.c_str(), where.c_str()) != 0) {
      error = "cannot keep the frames rendered as " + where;
      abandon();
      return false;
    }
    names_.clear();
    tempDir_.clear();
    return true;
  }
  return finishAs(where, "cannot keep the frames rendered as " + where, error);
}

// Order matters: writers stop before their files are removed, and the files go before rmdir, which
// fails on a folder that is not empty.
void RenderOutput::abandon() {
  std::string ignored;
  sequence_.finish(ignored);  // the frames in flight are written, then removed with the rest
  if (writerOpen_) {
    writerOpen_ = false;
    writer_.close();
  }
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
  for (const std::string& name : names_) std::remove((tempDir_ + "/" + name).c_str());
  names_.clear();
  if (!tempDir_.empty()) rmdir(tempDir_.c_str());
  tempDir_.clear();
}

}  // namespace render
