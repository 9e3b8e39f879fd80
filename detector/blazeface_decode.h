// From the network's head outputs to faces: one anchor per output cell at
// stride 4 (centre ((x + 0.5) * 4, (y + 0.5) * 4) in input pixels), every
// regressor in input pixels, score = sigmoid of the clipped logit, and
// overlapping boxes merged by score-weighted averaging.
#pragma once

#include "detector/shape.h"

#include <vector>

namespace detector {

/// One face in input pixels, y down.
struct RawFace {
  float score = 0.0f;
  float cx = 0.0f, cy = 0.0f, w = 0.0f, h = 0.0f;
  /// The model's six keypoints (x, y): eye at the smaller image x of an upright
  /// face, the other eye, nose tip, mouth centre, and the two ear tragions.
  float keypoints[12] = {};
};

constexpr int kAnchorStride = 4;

/// Logistic of a logit clipped to +-100.
float scoreOfLogit(float logit);

/// Decodes every cell whose score is at least `minScore`; `out` is cleared first.
void decodeCells(const float* scores, Shape scoreShape, const float* boxes, float minScore,
                 std::vector<RawFace>& out);

/// Intersection over union of two faces' boxes.
float iouOf(const RawFace& a, const RawFace& b);

/// Weighted non-maximum suppression: repeatedly takes the best remaining face,
/// averages it with every remaining face overlapping it by more than
/// `iouThreshold` (weights = scores; the merged score is the best one), and
/// drops those. `candidates` is sorted in place; `merged` comes out best first.
/// `scratch` holds working flags so steady use allocates nothing.
void mergeOverlapping(std::vector<RawFace>& candidates, float iouThreshold, std::vector<RawFace>& merged,
                      std::vector<unsigned char>& scratch);

}  // namespace detector
