// The tracker's association as it was before it followed motion, to measure
// the present one against in the same run.
#pragma once

#include "fx/tracker/track_update.h"

namespace bench {

/// updateTracks with a fixed gate around each track's present place, the
/// best pair first and one hold for every lost track; the picture is unused.
void baselineUpdateTracks(fx::TrackState& state, float dt, const fx::TrackerSettings& settings, bool fresh,
                          const fx::FaceDetection* detections, int count, float aspect, float latency,
                          const fx::Thumbnail* picture);

}  // namespace bench
