// The adapter between one detection picture and the CNN face detector: RGBA
// in, FaceDetection records in the tracker's coordinates out. Runs on the
// detection worker or, in synchronous mode, on the render thread.
#pragma once

#include "fx/tracker/detector_lock.h"
#include "fx/tracker/face_detection.h"
#include "fx/tracker/light_levels.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace fx {

/// Bytes of a tracker's detector result buffer.
constexpr std::size_t kDetectResultBytes = 0x9000;
/// Faces looked at per detection at most (the best scores): a crowd's every face.
constexpr int kMaxDetections = 256;

/// The detector's entry point, with facedetect_cnn's contract.
using DetectorFunction = int* (*)(unsigned char* resultBuffer, unsigned char* bgr, int width, int height, int step);

/// How a detection picture is prepared for the CNN.
struct DetectionPrep {
  /// Per-channel tables each pixel goes through on the way to the detector
  /// (the picture itself is not changed); none: the levels as they are.
  const LightLevels* levels = nullptr;
  /// Width in pixels of a mirrored border around the picture: a face half
  /// out of the picture is seen whole and found, its box reaching past the
  /// picture's edge. Whole steps of 32 pixels (the detector's coarsest
  /// stride) keep every pixel of the picture where the network sampled it
  /// without the border, so that the faces inside are found as before.
  int border = 0;
  /// 2 or more: the picture is detected a second time shrunk by this factor,
  /// for faces too large for the detector at the picture's size, and the
  /// two lists are merged.
  int largeFaceShrink = 0;
};

/// Faces up to this many pixels high (of the picture's own size) are the
/// first pass's; larger ones the large-face pass's.
constexpr float kFinePassLimit = 96.0f;

/// The border the plugin's detection uses: faces up to 64 pixels high (the
/// detection picture's) find their other half in it, larger ones enough.
constexpr int kEdgeBorder = 32;

/// Detects faces in `pixels` (width x height RGBA, row 0 the top). `bgr` is the
/// caller's scratch buffer, `resultBuffer` its kDetectResultBytes buffer;
/// `detections` is cleared and filled; `milliseconds` gets the time of the
/// detector call including any wait for the detector lock. When `cancel`
/// turns true while waiting for the lock, the detector is not run; when it
/// turns true while the detector runs, the detector stops within a layer of
/// its network. Either way the list stays empty and false is returned: true
/// says the detection ran to its end.
/// `detector` replaces facedetect_cnn (tests); an exception it throws passes
/// through, with the detector lock given back. Boxes are in the picture's
/// coordinates and may reach past its edges when `prep` has a border.
bool detectFaces(const std::uint8_t* pixels, int width, int height, std::vector<std::uint8_t>& bgr,
                 std::uint8_t* resultBuffer, std::vector<FaceDetection>& detections, float& milliseconds,
                 const std::atomic<bool>* cancel = nullptr, DetectorFunction detector = nullptr,
                 const DetectionPrep& prep = {});

/// Converts the detector's result records (count, then 16 int16 per face) of a
/// width x height picture that was given to the detector with `border` pixels
/// around it (a box less than 45 % inside is dropped, and the score of
/// one cut by the edge raised); used by detectFaces, and by tests on made-up
/// buffers.
void convertDetections(const std::uint8_t* resultBuffer, int width, int height,
                       std::vector<FaceDetection>& detections, int border = 0);

}  // namespace fx
