// Spyglass: the parameter table, in the order the host lists it.
#include "effect/camera_looks.h"
#include "effect/hud_choices.h"
#include "effect/spyglass.h"
#include "fx/tracker/capture_size.h"

#include <cmath>
#include <vector>

namespace spyglass {

namespace {

constexpr const char* kGroupLook = "Look";
constexpr const char* kGroupFaces = "Faces";
constexpr const char* kGroupDetection = "Detection";
constexpr const char* kGroupOutput = "Output";

}  // namespace

int optionIndex(float value) { return static_cast<int>(value + 0.5f); }

int maxFacesOf(float value) {
  const long n = std::lround(value);
  return static_cast<int>(n < 1 ? 1 : (n > 16 ? 16 : n));
}

fx::TrackerSettings Spyglass::trackerSettings(bool inputTopLeft) const {
  fx::TrackerSettings s;
  s.inputTopLeft = inputTopLeft;
  s.detectSize = fx::detectionSizeOf(optionIndex(paramValue(params_.detectionSize)));
  s.minConfidence = paramValue(params_.minConfidence);
  s.smoothing = paramValue(params_.smoothing);
  s.detectRate = 20.0f;
  s.maxFaces = maxFacesOf(paramValue(params_.maxFaces));
  return s;
}

void Spyglass::registerParams() {
  std::vector<const char*> looks, layouts, boxStyles;
  for (const CameraLook& look : kCameraLooks) looks.push_back(look.name);
  for (const HudLayoutChoice& layout : kHudLayouts) layouts.push_back(layout.name);
  for (const BoxStyleChoice& style : kBoxStyles) boxStyles.push_back(style.name);

  ParamIndices& p = params_;
  p.cameraLook = addOptionParam("Camera Look", looks, 0, kGroupLook);
  p.hudLayout = addOptionParam("HUD Layout", layouts, 0, kGroupLook);
  p.cameraName = addTextParam("Camera Name", "CAMERA 127", kGroupLook);
  p.statusText = addTextParam("Status Text", "SYSTEM ONLINE", kGroupLook);
  p.scanlines = addFloatParam("Scanlines", 0.35f, 0.0f, 1.0f, kGroupLook);
  p.noise = addFloatParam("Noise", 0.35f, 0.0f, 1.0f, kGroupLook);
  p.glow = addFloatParam("Glow", 0.5f, 0.0f, 1.0f, kGroupLook);
  p.glitch = addFloatParam("Glitch", 0.3f, 0.0f, 1.0f, kGroupLook);

  p.boxStyle = addOptionParam("Box Style", boxStyles, 0, kGroupFaces);
  p.boxColor = addColorParam("Box Color", 0.95f, 0.08f, 0.08f, kGroupFaces);
  p.idCard = addBoolParam("ID Card", true, kGroupFaces);
  p.cardSize = addFloatParam("Card Size", 1.0f, 0.5f, 2.0f, kGroupFaces);
  p.revealTime = addFloatParam("Reveal Time", 1.6f, 0.3f, 5.0f, kGroupFaces);
  p.codePrefix = addTextParam("Code Prefix", "CODE NO.", kGroupFaces);
  p.infoLines =
      addTextParam("Info Lines", "SUBJECT ACQUIRED|FACE MATCH|ACCESS LEVEL 3", kGroupFaces);
  p.faceStrip = addBoolParam("Face Strip", true, kGroupFaces);
  p.sparkle = addBoolParam("Sparkle", true, kGroupFaces);
  p.rescan = addEventParam("Rescan", kGroupFaces);

  std::vector<const char*> sizes;
  for (const fx::DetectionSizeChoice& c : fx::kDetectionSizes) sizes.push_back(c.name);
  p.detectionSize = addOptionParam("Detection Size", sizes, 1, kGroupDetection);
  p.minConfidence = addFloatParam("Min Confidence", 0.55f, 0.3f, 0.95f, kGroupDetection);
  p.smoothing = addFloatParam("Smoothing", 0.5f, 0.0f, 1.0f, kGroupDetection);
  p.maxFaces = addFloatParam("Max Faces", 8.0f, 1.0f, 16.0f, kGroupDetection);
  p.whenNoFace =
      addOptionParam("When No Face", {"Scan Sweep", "Nothing", "Demo Target"}, 0, kGroupDetection);

  p.mix = addFloatParam("Mix", 1.0f, 0.0f, 1.0f, kGroupOutput);
  // After "Mix", so that stored values of the earlier parameters keep their places.
  p.autoGain = addBoolParam("Auto Gain", true, kGroupOutput);
  finishParams();
}

}  // namespace spyglass
