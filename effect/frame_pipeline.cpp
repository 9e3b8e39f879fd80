// Spyglass: one frame. Tracker, bloom chain, composite of the camera look,
// then the HUD in three batches drawn with premultiplied blending.
#include "effect/hud_builder.h"
#include "effect/look_shaders.h"
#include "effect/spyglass.h"
#include "effect/track_export.h"
#include "gl/gl_api.h"
#include "host/host_log.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace spyglass {

BloomSize bloomSizeFor(int width, int height) {
  BloomSize s;
  if (width > 2885) {
    const float aspect = height > 1 ? static_cast<float>(width) / static_cast<float>(height) : static_cast<float>(width);
    s.width = 480;
    s.height = std::max(16, static_cast<int>(std::lround(480.0f / aspect)));
    return s;
  }
  s.width = width <= 101 ? 16 : width / 6;
  s.height = height <= 101 ? 16 : height / 6;
  return s;
}

namespace {

// The contrast a box keeps against the middle tones of its look.
constexpr float kBoxContrast = 3.0f;

void setInt(gl::ShaderProgram& p, const char* name, int v) {
  const int loc = p.uniformLocation(name);
  if (loc >= 0) glUniform1i(loc, v);
}

void setFloat(gl::ShaderProgram& p, const char* name, float v) {
  const int loc = p.uniformLocation(name);
  if (loc >= 0) glUniform1f(loc, v);
}

void setVec2(gl::ShaderProgram& p, const char* name, float x, float y) {
  const int loc = p.uniformLocation(name);
  if (loc >= 0) glUniform2f(loc, x, y);
}

void setVec3(gl::ShaderProgram& p, const char* name, const Rgb& c) {
  const int loc = p.uniformLocation(name);
  if (loc >= 0) glUniform3f(loc, c.r, c.g, c.b);
}

}  // namespace

void setInputUV(gl::ShaderProgram& p, const fx::FrameContext& frame) {
  const int loc = p.uniformLocation("uInputUV");
  if (loc < 0) return;
  if (frame.topLeft) {
    glUniform4f(loc, frame.maxU, -frame.maxV, 0.0f, frame.maxV);
  } else {
    glUniform4f(loc, frame.maxU, frame.maxV, 0.0f, 0.0f);
  }
}

void Spyglass::unbindUnits0To3() {
  for (unsigned unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

HudInput Spyglass::hudInput(const fx::FrameContext& frame) const {
  HudInput in;
  in.width = static_cast<float>(frame.outputWidth);
  in.height = static_cast<float>(frame.outputHeight);
  in.unit = hudUnitFor(in.width, in.height);
  in.hudRect = hudRectFor(in.width, in.height);
  in.accent = cameraLookOf(optionIndex(paramValue(params_.cameraLook))).accent;
  in.boxColor = {paramValue(params_.boxColor), paramValue(params_.boxColor + 1), paramValue(params_.boxColor + 2)};
  // A box of the look's own colour would melt into the picture (red on "Red
  // Alert"): it is made lighter, or darker, until it stands out from the
  // look's middle tones.
  Rgb middle;
  if (middleToneOf(cameraLookOf(optionIndex(paramValue(params_.cameraLook))), middle)) {
    in.boxColor = readableOn(in.boxColor, middle, kBoxContrast);
  }
  in.tracks = frameTracks_.data();
  in.foundFaces = foundFaces_.data();
  in.foundCount = static_cast<int>(foundFaces_.size());
  in.trackCount = static_cast<int>(frameTracks_.size());
  in.visibleCount = visibleCount_;
  in.syntheticActive = syntheticActive_;
  in.effectTime = effectTime_;
  in.rescanTime = rescanTime_;
  in.maxU = frame.maxU;
  in.maxV = frame.maxV;
  in.inputTopLeft = frame.topLeft;
  in.wallClock = localTime(frame.time);
  in.wholeShapes = referenceDrawing_;
  HudParams& p = in.params;
  p.layoutIndex = optionIndex(paramValue(params_.hudLayout));
  p.boxStyle = optionIndex(paramValue(params_.boxStyle));
  p.idCard = paramValue(params_.idCard) > 0.5f;
  p.cardSize = paramValue(params_.cardSize);
  p.revealTime = paramValue(params_.revealTime);
  p.faceStrip = paramValue(params_.faceStrip) > 0.5f;
  p.sparkle = paramValue(params_.sparkle) > 0.5f;
  p.whenNoFace = optionIndex(paramValue(params_.whenNoFace));
  p.mix = paramValue(params_.mix);
  p.cameraName = paramText(params_.cameraName);
  p.statusText = paramText(params_.statusText);
  p.codePrefix = paramText(params_.codePrefix);
  p.infoLines = paramText(params_.infoLines);
  return in;
}

void Spyglass::onRender(const fx::FrameContext& frame) {
  passClock_.start();
  // Clock and "Rescan".
  inputMaxUV_[0] = frame.maxU;
  inputMaxUV_[1] = frame.maxV;
  effectTime_ += frame.dt;
  if (consumeEvent(params_.rescan)) {
    rescanTime_ = effectTime_;
    tracker_.rescan();
  }

  // Tracker, this frame's copy of its tracks, the log.
  tracker_.process(renderContext, frame.inputTexture, frame.maxU, frame.maxV, frame.outputWidth, frame.outputHeight,
                   frame.dt, trackerSettings(frame.topLeft));
  passClock_.mark(passClock_.times.tracker);
  pictureGain_ = autoGain_.update(tracker_.pictureBrightness(), frame.dt, paramValue(params_.autoGain) > 0.5f,
                                  tracker_.picturePeak());
  frameTracks_.assign(tracker_.tracks().begin(), tracker_.tracks().end());
  logTracking(frame);
  // The faces found, tracked or not, as boxes the HUD keeps clear of.
  foundFaces_.clear();
  const float minConfidence = paramValue(params_.minConfidence);
  HudInput size;
  size.width = static_cast<float>(frame.outputWidth);
  size.height = static_cast<float>(frame.outputHeight);
  for (const fx::FaceDetection& d : tracker_.detections()) {
    if (!(d.confidence >= minConfidence)) continue;
    fx::FaceTrack t;
    t.cx = (d.x0 + d.x1) / 2;
    t.cy = (d.y0 + d.y1) / 2;
    t.w = d.x1 - d.x0;
    t.h = d.y1 - d.y0;
    foundFaces_.push_back(faceBoxOf(size, t));
  }

  // Visible faces, the synthetic target, order by id.
  visibleCount_ = 0;
  for (const fx::FaceTrack& t : frameTracks_) visibleCount_ += t.alpha > 0.01f;
  syntheticActive_ = false;
  if (visibleCount_ == 0 && optionIndex(paramValue(params_.whenNoFace)) == 2) {
    const float w = static_cast<float>(frame.outputWidth), h = static_cast<float>(frame.outputHeight);
    frameTracks_.push_back(syntheticTarget(effectTime_, h > 1.0f ? w / h : w));
    syntheticActive_ = true;
  }
  std::sort(frameTracks_.begin(), frameTracks_.end(),
            [](const fx::FaceTrack& a, const fx::FaceTrack& b) { return a.id < b.id; });

  HudInput in = hudInput(frame);

  // Bloom chain and composite. At "Mix" 0 the picture is the input as it is
  // (and the HUD, all transparent, adds nothing). The bloom is skipped when
  // nothing reads it: no glow and a look whose colours do not use it.
  const CameraLook& look = cameraLookOf(optionIndex(paramValue(params_.cameraLook)));
  const bool plain = !(in.params.mix > kMinVisibleOpacity) && !referenceDrawing_;
  // The faces' portraits, before anything is drawn to the output (none to
  // draw when the HUD is not seen).
  portraitsUsed_ = !plain && (in.params.idCard || in.params.faceStrip) &&
                   portraits_.update(renderContext, frame, frameTracks_, in.params.revealTime);
  if (portraitsUsed_) {
    in.portraits = portraits_.slots().data();
    in.portraitCount = static_cast<int>(portraits_.slots().size());
  }
  const bool bloomShows =
      referenceDrawing_ || (!plain && (paramValue(params_.glow) > 0.0f || look.colourReadsBloom()));
  bool haveBloom = false;
  if (bloomShows) {
    const BloomSize bloom = bloomSizeFor(frame.outputWidth, frame.outputHeight);
    bloomA_.ensure(bloom.width, bloom.height, GL_R16F, GL_LINEAR, GL_CLAMP_TO_EDGE);
    bloomB_.ensure(bloom.width, bloom.height, GL_R16F, GL_LINEAR, GL_CLAMP_TO_EDGE);
    // A target that could not be made would bind the context's default
    // framebuffer: then the frame goes without bloom and draws only to the host's.
    haveBloom = bloomA_.framebuffer != 0 && bloomB_.framebuffer != 0;
    if (haveBloom) runBloom(frame);
  }
  passClock_.mark(passClock_.times.bloom);
  if (plain) {
    plainCopy(frame);
  } else {
    composite(frame, look, in.params.mix, haveBloom);
  }
  unbindUnits0To3();
  passClock_.mark(passClock_.times.composite);

  // The HUD, layer over layer.
  assembleHud(in, {&orbitron_, &shareTech_}, hud_);
  passClock_.mark(passClock_.times.hudBuild);
  flushHud(frame, in.unit);
  passClock_.mark(passClock_.times.hudDraw);
  passClock_.finish();

  // A renderer that follows the faces from outside asked for what was drawn.
  if (trackExportWanted()) {
    if (const ffgl::LogCallback log = ffgl::hostLog()) {
      trackExportLine(in, hud_, frame.frameIndex, exportLine_);
      log(exportLine_.c_str());
    }
  }
}

void Spyglass::runBloom(const fx::FrameContext& frame) {
  unbindUnits0To3();
  renderContext.bindTarget(bloomA_);
  downProgram_.use();
  renderContext.bindTexture(0, frame.inputTexture, GL_TEXTURE_2D);
  setInt(downProgram_, "uIn", 0);
  setInputUV(downProgram_, frame);
  setFloat(downProgram_, "uGain", pictureGain_);
  renderContext.drawFullscreen();

  unbindUnits0To3();
  renderContext.bindTarget(bloomB_);
  blurProgram_.use();
  renderContext.bindTexture(0, bloomA_.texture.id, GL_TEXTURE_2D);
  setInt(blurProgram_, "uSrc", 0);
  // Above the default "Glow" the blur spreads wider, to twice at 1: a halo outside bright parts.
  const float spread = 1.5f * (1.0f + std::clamp((paramValue(params_.glow) - 0.5f) * 2.0f, 0.0f, 1.0f));
  setVec2(blurProgram_, "uStep", spread / static_cast<float>(bloomA_.texture.width), 0.0f);
  renderContext.drawFullscreen();

  unbindUnits0To3();
  renderContext.bindTarget(bloomA_);
  blurProgram_.use();
  renderContext.bindTexture(0, bloomB_.texture.id, GL_TEXTURE_2D);
  setInt(blurProgram_, "uSrc", 0);
  setVec2(blurProgram_, "uStep", 0.0f, spread / static_cast<float>(bloomB_.texture.height));
  renderContext.drawFullscreen();
}

void Spyglass::plainCopy(const fx::FrameContext& frame) {
  unbindUnits0To3();
  renderContext.bindOutput(frame.outputWidth, frame.outputHeight);
  copyProgram_.use();
  renderContext.bindTexture(0, frame.inputTexture, GL_TEXTURE_2D);
  setInt(copyProgram_, "uIn", 0);
  setInputUV(copyProgram_, frame);
  setInt(copyProgram_, "uTopLeftOutput", frame.topLeft);
  renderContext.drawFullscreen();
}

void Spyglass::composite(const fx::FrameContext& frame, const CameraLook& look, float mix, bool haveBloom) {
  unbindUnits0To3();
  renderContext.bindOutput(frame.outputWidth, frame.outputHeight);
  // The variant for this frame's case; the general program for the reference drawing.
  const bool pixel = look.pixelate;
  const bool glitch = !glitchCertainlyOff(paramValue(params_.glitch), shaderTime(effectTime_));
  gl::ShaderProgram& cam = referenceDrawing_ ? camPrograms_.general() : camPrograms_.get(look.kind, pixel, glitch);
  cam.use();
  renderContext.bindTexture(0, frame.inputTexture, GL_TEXTURE_2D);
  renderContext.bindTexture(1, haveBloom ? bloomA_.texture.id : 0, GL_TEXTURE_2D);
  setInt(cam, "uIn", 0);
  setInt(cam, "uBloom", 1);
  setInputUV(cam, frame);
  setInt(cam, "uTopLeftOutput", frame.topLeft);
  setVec2(cam, "uRes", static_cast<float>(frame.outputWidth), static_cast<float>(frame.outputHeight));
  setVec2(cam, "uOrigin", static_cast<float>(renderContext.outputX), static_cast<float>(renderContext.outputY));
  setInt(cam, "uKind", static_cast<int>(look.kind));
  setVec3(cam, "uC0", look.c0);
  setVec3(cam, "uC1", look.c1);
  setVec3(cam, "uC2", look.c2);
  setFloat(cam, "uScan", paramValue(params_.scanlines));
  setFloat(cam, "uNoise", paramValue(params_.noise));
  setFloat(cam, "uGlow", paramValue(params_.glow));
  setFloat(cam, "uGlitch", paramValue(params_.glitch));
  setFloat(cam, "uTime", shaderTime(effectTime_));
  setInt(cam, "uPixel", pixel ? 1 : 0);
  setFloat(cam, "uMix", mix);
  setFloat(cam, "uGain", pictureGain_);
  renderContext.drawFullscreen();
}

void Spyglass::drawUiRuns(int first, int count, const fx::FrameContext& frame, float unit) {
  const std::vector<hud::HudVertex>& v = hud_.ui.vertices;
  int start = first;
  while (start < first + count) {
    // A run: the following quads of the same shape (the general program draws everything at once).
    const int mode = hud::modeOf(v[static_cast<size_t>(start)]);
    int end = start + 6;
    while (!referenceDrawing_ && end < first + count && hud::modeOf(v[static_cast<size_t>(end)]) == mode) end += 6;
    if (referenceDrawing_) end = first + count;
    gl::ShaderProgram& ui = referenceDrawing_ ? uiPrograms_.general() : uiPrograms_.get(mode);
    if (&ui != currentUiProgram_) {
      ui.use();
      renderContext.bindTexture(0, portraitsUsed_ ? portraits_.texture() : frame.inputTexture, GL_TEXTURE_2D);
      currentUiProgram_ = &ui;
    }
    // A program keeps its uniforms: each is set once a frame, at its first run.
    const int slot = referenceDrawing_ ? hud::UiPrograms::kModes : std::clamp(mode, 0, hud::UiPrograms::kModes);
    if (!uiUniformsSet_[slot]) {
      uiUniformsSet_[slot] = true;
      setInt(ui, "uIn", 0);
      setVec2(ui, "uViewport", static_cast<float>(frame.outputWidth), static_cast<float>(frame.outputHeight));
      setVec2(ui, "uMaxUV", frame.maxU, frame.maxV);
      setInt(ui, "uTopLeftOutput", frame.topLeft);
      setFloat(ui, "uTime", shaderTime(effectTime_));
      setFloat(ui, "uUnit", unit);
      setFloat(ui, "uHalo", hud::haloWidth(unit));
      setFloat(ui, "uGain", pictureGain_);
    }
    uiBatch_.drawRange(start, end - start);
    ++hudDrawCalls_;
    start = end;
  }
}

void Spyglass::useTextProgram(const hud::MsdfFont& font, const fx::FrameContext& frame, float unit) {
  textProgram_.use();
  renderContext.bindTexture(0, font.atlasTexture, GL_TEXTURE_2D);
  setInt(textProgram_, "uAtlas", 0);
  setVec2(textProgram_, "uViewport", static_cast<float>(frame.outputWidth), static_cast<float>(frame.outputHeight));
  setVec2(textProgram_, "uAtlasSize", static_cast<float>(font.atlasWidth), static_cast<float>(font.atlasHeight));
  setFloat(textProgram_, "uPxRange", font.distanceRange);
  setFloat(textProgram_, "uHalo", hud::haloWidth(unit));
  setInt(textProgram_, "uTopLeftOutput", frame.topLeft);
}

// Layer groups in order; in each, the UI quads and then the texts of both
// fonts. Programs and uniforms are set when a group first needs them.
void Spyglass::flushHud(const fx::FrameContext& frame, float unit) {
  uiBatch_.upload(hud_.ui);
  orbitronBatch_.upload(hud_.orbitron);
  shareTechBatch_.upload(hud_.shareTech);
  drawRangesOf(hud_, drawRanges_);
  hudDrawCalls_ = 0;
  currentUiProgram_ = nullptr;
  std::fill(std::begin(uiUniformsSet_), std::end(uiUniformsSet_), false);
  renderContext.bindOutput(frame.outputWidth, frame.outputHeight);
  renderContext.enablePremultipliedBlend();
  for (const HudDrawRange& r : drawRanges_) {
    if (r.uiCount > 0) drawUiRuns(r.uiBegin, r.uiCount, frame, unit);
    if (r.orbitronCount > 0 && orbitron_.atlasTexture != 0) {
      useTextProgram(orbitron_, frame, unit);
      currentUiProgram_ = nullptr;  // unit 0 now holds the atlas
      orbitronBatch_.drawRange(r.orbitronBegin, r.orbitronCount);
      ++hudDrawCalls_;
    }
    if (r.shareTechCount > 0 && shareTech_.atlasTexture != 0) {
      useTextProgram(shareTech_, frame, unit);
      currentUiProgram_ = nullptr;
      shareTechBatch_.drawRange(r.shareTechBegin, r.shareTechCount);
      ++hudDrawCalls_;
    }
  }
  renderContext.disableBlend();
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  unbindUnits0To3();
}

}  // namespace spyglass
