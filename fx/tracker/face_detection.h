// One face found by the detector, in the tracker's coordinates.
#pragma once

namespace fx {

struct FaceDetection {
  /// Box edges normalised to 0..1 over the detection picture (the whole
  /// frame), origin bottom-left, y up; x0 < x1, y0 < y1.
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  float confidence = 0.0f;  ///< detector score, 0..1
  /// Five points (x, y) in the same coordinates: eye 0, eye 1, nose tip,
  /// mouth corner, mouth corner.
  float landmarks[10] = {};
};

}  // namespace fx
