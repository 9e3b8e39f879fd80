// The detection settings the effect hands to the tracker every frame.
#pragma once

namespace fx {

struct TrackerSettings {
  int detectSize = 480;         ///< long side of the detection picture, pixels (320, 480, 640)
  float minConfidence = 0.55f;  ///< score a new track needs; 80 % of it keeps an existing one
  float smoothing = 0.5f;       ///< 0..1 (clamped by the tracker)
  float detectRate = 20.0f;     ///< detections per second
  int maxFaces = 8;             ///< tracks kept at most
  bool inputTopLeft = false;    ///< the input texture holds the picture's top row first
};

}  // namespace fx
