#include "effect/camera_looks.h"

#include <algorithm>

namespace spyglass {

namespace {

constexpr LookKind kRamp = LookKind::Ramp, kThermal = LookKind::Thermal, kNatural = LookKind::Natural;
constexpr Rgb kNone = {0.0f, 0.0f, 0.0f};  // ramp colours a kind does not read

}  // namespace

const CameraLook kCameraLooks[kCameraLookCount] = {
    // name, kind, pixelate, c0, c1, c2, accent
    {"Night Vision", kRamp, false, {0.0f, 0.035f, 0.01f}, {0.07f, 0.46f, 0.13f}, {0.8f, 1.0f, 0.74f},
     {0.45f, 1.0f, 0.5f}},
    {"Thermal", kThermal, false, kNone, kNone, kNone, {1.0f, 1.0f, 1.0f}},
    {"Blue Ops", kRamp, false, {0.0f, 0.02f, 0.07f}, {0.04f, 0.33f, 0.6f}, {0.72f, 0.95f, 1.0f}, {0.4f, 0.85f, 1.0f}},
    {"Red Alert", kRamp, false, {0.05f, 0.0f, 0.0f}, {0.55f, 0.04f, 0.04f}, {1.0f, 0.72f, 0.62f},
     {1.0f, 0.32f, 0.26f}},
    {"Mono CCTV", kRamp, false, {0.0f, 0.0f, 0.0f}, {0.37f, 0.38f, 0.4f}, {1.0f, 1.0f, 1.0f},
     {0.95f, 0.95f, 0.95f}},
    {"Amber Terminal", kRamp, false, {0.05f, 0.025f, 0.0f}, {0.66f, 0.46f, 0.0f}, {1.0f, 0.95f, 0.6f},
     {1.0f, 0.7f, 0.2f}},
    {"Hacker Pixel", kRamp, true, {0.0f, 0.0f, 0.0f}, {0.0f, 0.66f, 0.56f}, {0.7f, 1.0f, 1.0f}, {0.3f, 1.0f, 0.55f}},
    {"Original Colors", kNatural, false, kNone, kNone, kNone, {0.45f, 1.0f, 0.5f}},
};

const CameraLook& cameraLookOf(int index) { return kCameraLooks[std::clamp(index, 0, kCameraLookCount - 1)]; }

bool middleToneOf(const CameraLook& look, Rgb& out) {
  switch (look.kind) {
    case LookKind::Ramp:
      out = look.c1;
      return true;
    case LookKind::Thermal:
      out = {0.95f, 0.15f, 0.1f};  // the palette's middle stop (look_shaders.cpp)
      return true;
    case LookKind::Natural:
      break;
  }
  return false;
}

}  // namespace spyglass
