// Spyglass's entry: its information records and instance factory, and the
// end of its detections when the host deinitialises the library.
#include "base/module_pin.h"
#include "base/version.h"
#include "detector/facedetect_cnn.h"
#include "effect/spyglass.h"
#include "fx/tracker/detector_lock.h"
#include "fx/tracker/face_tracker.h"
#include "host/plugin_entry.h"

#include <mutex>

namespace ffgl {

namespace {

const PluginInfoStruct kInfo = {
    2, 1, {'Q', 'O', 'S', 'P'}, "Qor FX Spyglass", kPluginTypeEffect,
};

const PluginExtendedInfoStruct kExtendedInfo = {
    SPYGLASS_VERSION_MAJOR,
    SPYGLASS_VERSION_MINOR,
    "Surveillance camera look: finds every face, red crosshair boxes and ID cards that load with "
    "a glitch. 8 camera looks, 3 HUDs.",
    "Qor FX Spyglass: CNN face tracking with a surveillance HUD, by the Spyglass developers.",
    0,
    nullptr,
};

PluginInstance* createSpyglass() { return new spyglass::Spyglass(); }

// Detections left running by destroyed instances finish before the host may
// unload the library: their code must still be mapped. A detection takes
// well under a second; the wait is bounded all the same. With every worker
// ended the detector's memory goes too (an unloaded library leaks nothing),
// and so does the library's hold on itself: the host's unload then unloads
// it. While an instance lives on (or a worker would not end), both stay.
void endDetections() {
  if (fx::joinAbandonedWorkers(std::chrono::seconds(5)) && fx::liveWorkerCount() == 0) {
    {
      std::lock_guard<fx::DetectorLock> hold(fx::detectorLock());
      detector::releaseSharedDetector();
    }
    base::releaseOwnModule();
  }
}

}  // namespace

PluginEntry& pluginEntry() {
  static PluginEntry entry = {&kInfo, &kExtendedInfo, &createSpyglass, nullptr, &endDetections};
  return entry;
}

}  // namespace ffgl
