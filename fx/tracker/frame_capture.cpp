// FaceTracker: the capture pass, the asynchronous read-back (started on the
// frame after the capture) and its polling, and the synchronous read-back.
#include "fx/tracker/face_tracker_impl.h"
#include "gl/mapped_pack_buffer.h"
#include "gl/pixel_store_scope.h"

#include <algorithm>

namespace fx {

namespace {

// A fence still unsignalled after this many polls is given up.
constexpr int kMaxFenceWaits = 240;

void unbindUnits0To3() {
  for (unsigned unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace

bool FaceTracker::Impl::capture(gl::RenderContext& rc, unsigned inputTexture, float maxU, float maxV, int width,
                                int height) {
  captureTarget.ensure(width, height, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE);
  // Without its target the pass would draw into framebuffer 0: no capture.
  if (!captureTarget.framebuffer) return false;
  captureWidth = width;
  captureHeight = height;

  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (packBufferSize != bytes) {
    const gl::PixelStoreScope defaults;  // gives the host's pack buffer back
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    packBufferSize = bytes;
  }

  unbindUnits0To3();
  rc.bindTarget(captureTarget);
  captureProgram.use();
  rc.bindTexture(0, inputTexture, GL_TEXTURE_2D);
  const int in = captureProgram.uniformLocation("uIn");
  if (in >= 0) glUniform1i(in, 0);
  const int maxUV = captureProgram.uniformLocation("uMaxUV");
  if (maxUV >= 0) glUniform2f(maxUV, maxU, maxV);
  const int topLeft = captureProgram.uniformLocation("uTopLeftInput");
  if (topLeft >= 0) glUniform1i(topLeft, inputTopLeft ? 1 : 0);
  rc.drawFullscreen();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

void FaceTracker::Impl::startReadBack() {
  GLint previousRead = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, captureTarget.framebuffer);
  {
    // Tightly packed rows into our buffer, whatever row length the host left.
    const gl::PixelStoreScope defaults;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glReadPixels(0, 0, captureWidth, captureHeight, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  readFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
}

void FaceTracker::Impl::pollReadBack() {
  const GLenum r = glClientWaitSync(readFence, 0, 0);
  if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) {
    glDeleteSync(readFence);
    readFence = nullptr;
    fenceWaitFrames = 0;
    const std::size_t bytes = static_cast<std::size_t>(captureWidth) * static_cast<std::size_t>(captureHeight) * 4;
    {
      const gl::PixelStoreScope defaults;
      const gl::MappedPackBuffer mapped(packBuffer, bytes);  // unmapped even when the hand-off throws
      // A picture like the one last detected, with faces that stand still, is not detected again.
      if (mapped.data()) {
        const bool detect = schedule.decide(captureClock, mapped.data(), captureWidth, captureHeight);
        pictureBrightness = brightLevel(schedule.lastPicture());
        picturePeak = peakLevel(schedule.lastPicture());
        if (detect) handOff(mapped.data(), captureWidth, captureHeight);
      }
    }
    wake.notify_one();
    return;
  }
  if (++fenceWaitFrames > kMaxFenceWaits) {
    glDeleteSync(readFence);
    readFence = nullptr;
    fenceWaitFrames = 0;
  }
}

void FaceTracker::Impl::readBackNow() {
  const std::size_t bytes = static_cast<std::size_t>(captureWidth) * static_cast<std::size_t>(captureHeight) * 4;
  syncPixels.assign(bytes, 0);  // reused storage: no allocation once it is large enough
  {
    // Into our buffer, tightly packed: not at an offset into a host's pixel buffer.
    const gl::PixelStoreScope defaults;
    glReadPixels(0, 0, captureWidth, captureHeight, GL_RGBA, GL_UNSIGNED_BYTE, syncPixels.data());
  }
  signatureOf(syncPixels.data(), captureWidth, captureHeight, syncSignature);
  pictureBrightness = brightLevel(syncSignature);
  picturePeak = peakLevel(syncSignature);
  float ms = 0.0f;
  detect(syncPixels.data(), captureWidth, captureHeight, captureClock, syncBgr, syncDetections, ms);
  publish(syncDetections, syncPixels.data(), ms);
}

}  // namespace fx
