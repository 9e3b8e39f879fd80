// One face found by the detector, in the tracker's coordinates.
#pragma once

namespace fx {

struct FaceDetection {
  /// Box edges normalised to 0..1 over the detection picture (the whole
  /// frame), origin bottom-left, y up; x0 < x1, y0 < y1. The box of a face
  /// cut by the picture's edge reaches past it (below 0 or above 1).
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  float confidence = 0.0f;  ///< detector score, 0..1
  /// Five points (x, y) in the same coordinates: eye 0, eye 1, nose tip,
  /// mouth corner, mouth corner.
  float landmarks[10] = {};
};

/// Whether `part` lies mostly (60 % of it) inside the box x0..x1, y0..y1
/// of at least `ratio` (six) times its area: a part of that face (an eye, a
/// cheek, the teeth, a chin the frame's edge cuts), not a face of its own.
inline bool isPartOfFace(const FaceDetection& part, float x0, float y0, float x1, float y1, float ratio = 6.0f) {
  const float area = (part.x1 - part.x0) * (part.y1 - part.y0);
  if (!((x1 - x0) * (y1 - y0) >= ratio * area)) return false;
  const float w = (part.x1 < x1 ? part.x1 : x1) - (part.x0 > x0 ? part.x0 : x0);
  const float h = (part.y1 < y1 ? part.y1 : y1) - (part.y0 > y0 ? part.y0 : y0);
  return w > 0.0f && h > 0.0f && w * h >= 0.6f * area;
}

/// The part of a detection's box inside the picture (a face half out of it
/// has a box reaching past the edge).
inline FaceDetection clippedToPicture(FaceDetection d) {
  const auto inside = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
  d.x0 = inside(d.x0);
  d.x1 = inside(d.x1);
  d.y0 = inside(d.y0);
  d.y1 = inside(d.y1);
  return d;
}

}  // namespace fx
