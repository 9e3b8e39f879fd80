// The plugin file in the headless host tracking the faces of a photo, read
// through the FXQOR_FACE_DEBUG log as a user would read it. Runs once with
// the worker (waiting for the faces to show, however long detection takes)
// and once in synchronous mode (where they show in the first frame).
#include "gl_test_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/plugin_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct LoggedTrack {
  int id;
  float cx, cy, h, alpha;
};

struct LoggedFrame {
  long frame;
  int tracks, detections;
  std::vector<LoggedTrack> list;
};

std::vector<LoggedFrame> parseLog(const std::string& log, int* badLines) {
  static const std::regex header(R"(\[spyglass\] frame (\d+) tracks (\d+) det (\d+) \((\d+\.\d) ms\))");
  static const std::regex track(
      R"(   id (\d+) c (-?\d+\.\d{3}) (-?\d+\.\d{3}) h (-?\d+\.\d{3}) a (\d\.\d{2}) roll (-?\d+\.\d{2}) yaw (-?\d+\.\d{2}))");
  std::vector<LoggedFrame> frames;
  std::istringstream in(log);
  std::string line;
  *badLines = 0;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, header)) {
      frames.push_back({std::stol(m[1]), std::stoi(m[2]), std::stoi(m[3]), {}});
    } else if (std::regex_match(line, m, track) && !frames.empty()) {
      frames.back().list.push_back({std::stoi(m[1]), std::stof(m[2]), std::stof(m[3]), std::stof(m[4]), std::stof(m[5])});
    } else {
      ++*badLines;
    }
  }
  return frames;
}

// The plugin reads these once per loaded library, so each case sets them
// before it loads the plugin file (ctest runs every case in its own process).
void runTracking(bool sync) {
  ASSERT_GL_CONTEXT();
  setenv("FXQOR_FIXED_DT", "0.016666668", 1);
  setenv("FXQOR_FACE_SYNC", sync ? "1" : "0", 1);
  setenv("FXQOR_FACE_DEBUG", "", 1);  // present and empty: logs every 30th frame
  headless::Image photo;
  ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample4.jpg", photo));
  const headless::Image picture = headless::resizeArea(photo, 960, 724);
  headless::PluginLibrary plugin;
  ASSERT_TRUE(plugin.load(SPYGLASS_PLUGIN_PATH)) << plugin.error();
  headless::InputTexture input;
  headless::OutputSurface output;
  ASSERT_TRUE(input.create(picture, 1024, 1024));
  ASSERT_TRUE(output.create(960, 724));
  void* instance = plugin.createInstance(960, 724);
  ASSERT_NE(instance, nullptr);

  // Frames at a 60 Hz host's pace (the fixed step assumes it), 30 at a time,
  // with the tracking log of each batch.
  int frameCount = 0;
  auto next = std::chrono::steady_clock::now();
  std::string log;
  auto runBatch = [&](std::vector<LoggedFrame>& into) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 30; ++i, ++frameCount) {
      if (!plugin.process(instance, input.record(), output.framebuffer())) break;
      next += std::chrono::microseconds(16667);
      if (!sync) std::this_thread::sleep_until(next);
    }
    const std::string batch = testing::internal::GetCapturedStderr();
    log += batch;
    int bad = 0;
    const std::vector<LoggedFrame> parsed = parseLog(batch, &bad);
    EXPECT_EQ(bad, 0) << batch;
    into.insert(into.end(), parsed.begin(), parsed.end());
  };
  auto allShowing = [](const LoggedFrame& f) {
    bool all = f.list.size() == 4;
    for (const LoggedTrack& t : f.list) all = all && t.alpha == 1.0f;
    return all;
  };

  // Until the four faces show: at once in synchronous mode; with the worker,
  // whenever its detections come (a busy machine only makes this longer).
  std::vector<LoggedFrame> warmUp;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  do {
    runBatch(warmUp);
  } while (!sync && (warmUp.empty() || !allShowing(warmUp.back())) && std::chrono::steady_clock::now() < deadline);
  ASSERT_FALSE(warmUp.empty()) << log;
  EXPECT_EQ(warmUp[0].frame, 0);
  // Synchronous mode: the faces are in the track list of the very first frame.
  if (sync) {
    EXPECT_EQ(warmUp[0].tracks, 4) << log;
    EXPECT_EQ(warmUp[0].detections, 1);
  }
  if (sync) {
    while (frameCount <= 90) runBatch(warmUp);  // logged at 1.5 s: fade-in done
  }
  ASSERT_TRUE(allShowing(warmUp.back())) << log;

  // Then for 2 s: the four faces, fully visible, with the same ids and places.
  std::vector<LoggedFrame> logged;
  for (int b = 0; b < 4; ++b) runBatch(logged);
  EXPECT_TRUE(plugin.destroyInstance(instance));
  unsetenv("FXQOR_FACE_DEBUG");
  ASSERT_EQ(logged.size(), 4u) << log;  // one line every 30 frames
  for (size_t i = 0; i < logged.size(); ++i) {
    EXPECT_EQ(logged[i].frame % 30, 0);
    EXPECT_EQ(logged[i].tracks, static_cast<int>(logged[i].list.size()));
  }
  std::map<int, LoggedTrack> first;
  for (size_t i = 0; i < logged.size(); ++i) {
    ASSERT_EQ(logged[i].list.size(), 4u) << log;
    for (const LoggedTrack& t : logged[i].list) {
      EXPECT_FLOAT_EQ(t.alpha, 1.0f);
      if (i == 0) {
        first[t.id] = t;
      } else {
        ASSERT_TRUE(first.count(t.id)) << "id " << t.id << " changed\n" << log;
        EXPECT_NEAR(t.cx, first[t.id].cx, 0.01f);
        EXPECT_NEAR(t.cy, first[t.id].cy, 0.01f);
      }
    }
  }
  // The tracks sit on the labelled faces (sample4: centres y-down, converted to y-up).
  const float faces[4][2] = {{0.181f, 0.229f}, {0.382f, 0.142f}, {0.545f, 0.217f}, {0.699f, 0.195f}};
  for (const auto& f : faces) {
    bool hit = false;
    for (const auto& [id, t] : first) hit = hit || (std::abs(t.cx - f[0]) < 0.04f && std::abs(t.cy - (1.0f - f[1])) < 0.04f);
    EXPECT_TRUE(hit) << "no track at " << f[0] << ", " << f[1] << "\n" << log;
  }
  EXPECT_GT(logged.back().detections, sync ? 50 : 2);
}

TEST(PluginTracking, WithTheDetectionWorker) { runTracking(false); }

TEST(PluginTracking, InSynchronousMode) { runTracking(true); }

}  // namespace
