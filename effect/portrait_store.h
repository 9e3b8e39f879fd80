// The faces' portraits for the cards and the face strip, kept in one texture
// of slots: each shown face's slot is drawn from the input picture while the
// detector sees the face, and keeps its last portrait while the face is
// covered or missed, so that a card never shows what came over its face.
// Render thread only, context current.
#pragma once

#include "effect/hud_stage.h"
#include "fx/frame_context.h"
#include "gl/render_context.h"
#include "gl/shader_program.h"

#include <vector>

namespace spyglass {

class PortraitStore {
 public:
  static constexpr int kColumns = 5, kRows = 4;
  static constexpr int kSlots = kColumns * kRows;  ///< "Max Faces" at its most, and the demo target

  bool create();
  void release();

  /// Gives every track of alpha above 0.01 a slot (the longest unused one
  /// when it has none) and, once its pictures may show ("Reveal Time"),
  /// draws the slots of the faces the detector saw clear in its last round,
  /// and those not yet drawn for their face, from the frame's input.
  /// Leaves the store's framebuffer bound. False when the store cannot be used this
  /// frame (no GL objects): the HUD then shows the input picture.
  bool update(gl::RenderContext& rc, const fx::FrameContext& frame, const std::vector<fx::FaceTrack>& tracks,
              float revealTime);

  /// The slots of the last update, for the HUD.
  const std::vector<PortraitSlot>& slots() const { return shown_; }
  unsigned texture() const { return target_.texture.id; }

 private:
  struct Slot {
    int id = 0;           ///< 0: free
    long lastUsed = -1;   ///< the update that last used it
    bool filled = false;  ///< drawn for its face at least once
  };
  gl::ShaderProgram program_;  ///< "fs_portrait"
  gl::RenderTarget target_;
  Slot slots_[kSlots];
  std::vector<PortraitSlot> shown_;
  long updates_ = 0;
};

}  // namespace spyglass
