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
/// Faces looked at per detection at most (the best scores).
constexpr int kMaxDetections = 64;

/// The detector's entry point, with facedetect_cnn's contract.
using DetectorFunction = int* (*)(unsigned char* resultBuffer, unsigned char* bgr, int width, int height, int step);

/// Detects faces in `pixels` (width x height RGBA, row 0 the top). `bgr` is the
/// caller's scratch buffer, `resultBuffer` its kDetectResultBytes buffer;
/// `detections` is cleared and filled; `milliseconds` gets the time of the
/// detector call including any wait for the detector lock. When `cancel`
/// turns true while waiting for the lock, the detector is not run and the
/// list stays empty; the return value says whether the detector ran.
/// `detector` replaces facedetect_cnn (tests); an exception it throws passes
/// through, with the detector lock given back. With `levels`, each channel
/// goes through its table on the way to the detector (the picture itself is
/// not changed).
bool detectFaces(const std::uint8_t* pixels, int width, int height, std::vector<std::uint8_t>& bgr,
                 std::uint8_t* resultBuffer, std::vector<FaceDetection>& detections, float& milliseconds,
                 const std::atomic<bool>* cancel = nullptr, DetectorFunction detector = nullptr,
                 const LightLevels* levels = nullptr);

/// Converts the detector's result records (count, then 16 int16 per face) of a
/// width x height picture; used by detectFaces, and by tests on made-up buffers.
void convertDetections(const std::uint8_t* resultBuffer, int width, int height,
                       std::vector<FaceDetection>& detections);

}  // namespace fx
