// The face detector's entry point, with the calling convention of
// libfacedetection's facedetect_cnn.
#pragma once

#include "detector/kernel_path.h"

#include <atomic>
#include <cstddef>

/// Bytes of the caller's result buffer.
constexpr std::size_t kFaceDetectBufferBytes = 0x9000;
/// Faces written at most.
constexpr int kFaceDetectMaxFaces = 1024;
/// Largest picture side accepted; larger pictures fail (null).
constexpr int kFaceDetectMaxSide = 2048;

/// Finds faces in a BGR picture (`width` x `height`, rows of `step` bytes,
/// row 0 the top). Writes into `result_buffer` (kFaceDetectBufferBytes bytes,
/// owned by the caller) an int32 face count followed by 16 int16 per face:
/// score x 100; box x, y, width, height in pixels (y down); five landmark
/// points (x, y): eye at the smaller x of an upright face, the other eye, nose
/// tip, and two mouth corners estimated from the mouth centre; one unused.
/// Faces come best score first, at most kFaceDetectMaxFaces of them.
/// Returns result_buffer as int*, or null for bad arguments or a failed run.
///
/// Not thread-safe: the network is shared by the whole process and built on
/// the first call; callers serialise their calls (the tracker's detector lock).
int* facedetect_cnn(unsigned char* result_buffer, unsigned char* bgr, int width, int height, int step);

namespace detector {

/// facedetect_cnn that gives up once `*cancel` reads true (looked at before
/// each layer of the network) and returns null, the buffer unwritten: a
/// detection nobody waits for any more ends within a layer. Null `cancel`:
/// facedetect_cnn itself.
int* detectUnlessCancelled(unsigned char* result_buffer, unsigned char* bgr, int width, int height, int step,
                           const std::atomic<bool>* cancel);

/// Lowest score reported: under every threshold the tracker applies.
constexpr float kReportFloor = 0.2f;
/// Boxes overlapping by more than this are merged.
constexpr float kMergeIou = 0.3f;

/// Runs later calls on `path` (tests, benchmarks, spyglass-detect); false
/// when this processor cannot. Same thread rules as facedetect_cnn.
bool useKernelPath(KernelPath path);
/// Frees the network, its plans and buffers; the next call builds them again
/// (on the best kernel path). Only when no call can be running or start
/// meanwhile: the plugin calls it when deinitialised, every worker ended.
void releaseSharedDetector();
/// The kernels facedetect_cnn runs on: the best this processor supports
/// unless useKernelPath chose another. Builds the network on first use.
KernelPath activeKernelPath();

}  // namespace detector
