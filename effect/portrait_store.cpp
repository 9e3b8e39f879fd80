#include "effect/portrait_store.h"

#include "effect/look_shaders.h"
#include "gl/gl_api.h"

#include <algorithm>
#include <cmath>

namespace spyglass {

namespace {

const char* const kPortraitFragment = R"GLSL(#version 410 core
//#include common
in vec2 vUV;
uniform sampler2D uIn;
uniform vec4 uInputUV;  // inputUV's transform
uniform vec4 uWindow;   // the window's centre and half extents in the picture's 0..1
out vec4 fragColor;
void main() {
    vec2 p = uWindow.xy + (vUV * 2.0 - 1.0) * uWindow.zw;
    // What a window larger than the picture cannot show is dark.
    if (any(lessThan(p, vec2(0.0))) || any(greaterThan(p, vec2(1.0)))) {
        fragColor = vec4(0.03, 0.03, 0.03, 1.0);
        return;
    }
    fragColor = texture(uIn, inputUV(p, uInputUV));  // premultiplied, as it comes
}
)GLSL";

// The face strip shows a face's picture from this part of "Reveal Time" on
// (face_strip.cpp), the card later; a slot is drawn from a frame before.
constexpr float kStripReveal = 0.6f;
constexpr float kEarly = 0.05f;

// A slot's side in texels: about the size a card's portrait is drawn at.
int slotSideFor(float unit) { return unit > 1.25f ? 512 : 256; }

// One axis of a window: one that fits is moved inside the picture (the face
// stays in it, being smaller than the window); a larger one stays centred.
float fitCentre(float c, float half) { return 2 * half <= 1 ? std::clamp(c, half, 1 - half) : c; }

}  // namespace

bool PortraitStore::create() { return program_.build(kPortraitFragment, "fs_portrait"); }

void PortraitStore::release() {
  program_.release();
  target_.release();
  for (Slot& s : slots_) s = Slot{};
  shown_.clear();
}

bool PortraitStore::update(gl::RenderContext& rc, const fx::FrameContext& frame,
                           const std::vector<fx::FaceTrack>& tracks, float revealTime) {
  shown_.clear();
  if (program_.id == 0) return false;
  const float width = static_cast<float>(frame.outputWidth), height = static_cast<float>(frame.outputHeight);
  const int side = slotSideFor(hudUnitFor(width, height));
  if (target_.ensure(kColumns * side, kRows * side, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE)) {
    for (Slot& s : slots_) s = Slot{};  // a new texture holds no portrait
  }
  if (!target_.framebuffer) return false;
  ++updates_;
  const float aspect = height > 0 ? width / height : 1.0f;
  const float texW = static_cast<float>(kColumns * side), texH = static_cast<float>(kRows * side);
  bool bound = false;
  for (const fx::FaceTrack& t : tracks) {
    if (t.alpha < 0.01f) continue;
    int slot = -1;
    for (int i = 0; i < kSlots && slot < 0; ++i) slot = slots_[i].id == t.id ? i : -1;
    if (slot < 0) {
      for (int i = 0; i < kSlots; ++i) {
        if (slots_[i].lastUsed == updates_) continue;  // taken this frame
        if (slot < 0 || slots_[i].lastUsed < slots_[slot].lastUsed) slot = i;
      }
      if (slot < 0) continue;
      slots_[slot] = Slot{t.id, -1, false};
    }
    slots_[slot].lastUsed = updates_;
    const int x = (slot % kColumns) * side, y = (slot / kColumns) * side;
    // Half a texel in from the slot's edges: its neighbours never bleed in.
    shown_.push_back({t.id, (static_cast<float>(x) + 0.5f) / texW, (static_cast<float>(y) + 0.5f) / texH,
                      (static_cast<float>(x + side) - 0.5f) / texW, (static_cast<float>(y + side) - 0.5f) / texH});
    // Drawn once the face's pictures may show (the strip's from 0.6 of
    // "Reveal Time", the card's later; a face back with its number at once).
    // A face the last round missed or saw with something over it keeps what
    // its slot shows.
    if (!t.returned && t.age < kStripReveal * revealTime - kEarly) continue;
    const bool seen = t.missedRounds == 0 && !t.vanished && t.clearView;
    if (!seen && slots_[slot].filled) continue;
    slots_[slot].filled = true;
    if (!bound) {
      rc.bindTarget(target_);
      program_.use();
      rc.bindTexture(0, frame.inputTexture, GL_TEXTURE_2D);
      glUniform1i(program_.uniformLocation("uIn"), 0);
      setInputUV(program_, frame);
      bound = true;
    }
    const PictureWindow w = portraitWindow(t, aspect);
    glViewport(x, y, side, side);
    glUniform4f(program_.uniformLocation("uWindow"), fitCentre(w.cx, w.halfW), fitCentre(w.cy, w.halfH), w.halfW,
                w.halfH);
    rc.drawFullscreen();
  }
  return true;
}

}  // namespace spyglass
