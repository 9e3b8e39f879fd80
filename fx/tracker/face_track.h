// One tracked face as the effect reads it.
#pragma once

#include "fx/tracker/appearance.h"

namespace fx {

struct FaceTrack {
  int id = 0;               ///< 1 for the first track after init, counting up, never reused
  float cx = 0.0f, cy = 0.0f;  ///< smoothed box centre, normalised, origin bottom-left, y up
  float w = 0.0f, h = 0.0f;    ///< smoothed box size, normalised
  float vx = 0.0f, vy = 0.0f;  ///< centre velocity, normalised units per second
  float confidence = 0.0f;  ///< score of the last matched detection
  double age = 0.0;         ///< seconds since birth (a face may stay for days)
  float sinceSeen = 0.0f;   ///< seconds since the last match
  float alpha = 0.0f;       ///< visibility 0..1
  float landmarks[10] = {}; ///< smoothed eye 0, eye 1, nose tip, mouth corners (x, y)
  float roll = 0.0f;        ///< radians; 0 for level eyes, positive when eye 1 is higher
  float yaw = 0.0f;         ///< -1..1; positive when the nose tip lies toward eye 1
  int hits = 0;             ///< detections matched, the one it was born from included
  bool confirmed = false;   ///< true from the second hit on
  int missedRounds = 0;     ///< fresh detection lists since the last match that did not match it
  bool evicted = false;     ///< beyond "Max Faces": fades out, takes no detections, then goes
  float pendingX = 0.0f, pendingY = 0.0f;  ///< correction of the last match not yet applied to cx, cy
  float pendingVx = 0.0f, pendingVy = 0.0f;  ///< the same for vx, vy
  float lastX = 0.0f, lastY = 0.0f;  ///< centre of the last matched detection
  float motion = 0.0f;      ///< speed in face heights a second, followed over about half a second of matches
  bool vanished = false;    ///< the picture no longer shows the face where it was: fades out fast
  bool returned = false;    ///< took the number of a face seen before (confirmed or not)
  Appearance look;          ///< how the face looked at its last match (invalid without a picture)
  /// The last match showed the face as it looked before (its box's pattern
  /// like the one kept in `clearPattern`): nothing has come over it, and
  /// its portrait may follow the picture.
  bool clearView = true;
  float clearPattern[Appearance::kSide * Appearance::kSide] = {};  ///< the pattern a clear view is judged by
  float clearPatternAge = -1.0f;  ///< seconds since it was taken; -1: none yet
};

}  // namespace fx
