// The top-left texture orientation through plugMain: a host enables it per
// instance, then hands in its picture top row first and reads the frame the
// same way. Two instances side by side, one in each orientation, with the
// detector on the render thread and a fixed frame step, must draw the same
// picture (one turned over) and follow the same faces.
#include "gl/gl_api.h"
#include "gl_test_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/plugin_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

class TopLeft : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    // Read once per loaded library; ctest runs every case in its own process.
    setenv("FXQOR_FACE_SYNC", "1", 1);
    setenv("FXQOR_FIXED_DT", "0.016666668", 1);
    // The HUD's clock runs with the frames, not the wall: the two instances'
    // last frames would show different seconds when one ticks between them.
    setenv("FXQOR_WALL_CLOCK", "1767258000", 1);
    ASSERT_TRUE(plugin.load(SPYGLASS_PLUGIN_PATH)) << plugin.error();
    ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample4.jpg", photo));
  }
  void TearDown() override { plugin.unload(); }

  std::uint32_t param(const char* name) {
    for (const headless::ParamListing& p : plugin.listParams()) {
      if (p.name == name) return p.index;
    }
    ADD_FAILURE() << name;
    return 0;
  }

  headless::PluginLibrary plugin;
  headless::Image photo;
};

TEST_F(TopLeft, EnabledPerInstanceForItsCapabilityOnly) {
  EXPECT_EQ(plugin.capability(ffgl::kCapTopLeftTextureOrientation), 1u);
  void* instance = plugin.createInstance(64, 36);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(plugin.callUInt(ffgl::kEnablePluginCap, ffgl::kCapSetTime, instance), ffgl::kFail);
  EXPECT_EQ(plugin.callUInt(ffgl::kEnablePluginCap, 12345, instance), ffgl::kFail);
  EXPECT_EQ(plugin.callUInt(ffgl::kEnablePluginCap, ffgl::kCapTopLeftTextureOrientation, nullptr), ffgl::kFail);
  EXPECT_TRUE(plugin.enableTopLeft(instance));
  EXPECT_TRUE(plugin.enableTopLeft(instance)) << "enabling twice is no error";
  EXPECT_TRUE(plugin.destroyInstance(instance));
}

// The same frames in both orientations, in a padded hardware texture, with
// the look's grain and scanlines, boxes, labels, cards with face portraits
// and the HUD; and with "Mix" 0 (the plain copy).
TEST_F(TopLeft, DrawsTheBottomLeftPictureTurnedOver) {
  const int w = 960, h = 724;
  const headless::Image picture = headless::resizeArea(photo, w, h);
  headless::InputTexture inputs[2];
  headless::OutputSurface outputs[2];
  void* instances[2] = {};
  for (int o = 0; o < 2; ++o) {
    const bool topLeft = o == 1;
    ASSERT_TRUE(inputs[o].create(picture, 1024, 1024, topLeft));
    ASSERT_TRUE(outputs[o].create(w, h, topLeft));
    instances[o] = plugin.createInstance(w, h);
    ASSERT_NE(instances[o], nullptr);
    if (topLeft) {
      ASSERT_TRUE(plugin.enableTopLeft(instances[o]));
    }
  }
  struct Step {
    const char* what;
    int frames;
    std::vector<std::pair<const char*, float>> set;
    bool exact;
  };
  // 2.5 s: the faces are found in the first frame, cards load and reveal.
  // Not every byte can match: a picture sampled between texels (the bloom's
  // smaller picture, the card portraits) blends the same two texels at
  // mirrored coordinates whose float rounding differs, and a pixel centre on
  // the diagonal of a HUD quad goes to one or the other of its triangles by
  // the rasteriser's tie-break, which turns over with the picture. Where a
  // shader rounds such a coordinate to a band or a cell, a pixel may differ
  // more. A few bytes in ten thousand at most; a picture read or drawn the
  // wrong way up differs almost everywhere. The plain copy matches to the bit.
  const Step steps[] = {
      {"the look, boxes, cards and HUD", 150, {}, false},
      {"the look alone", 2, {{"HUD Layout", 1.0f}, {"Box Style", 1.0f}, {"ID Card", 0}, {"Face Strip", 0}, {"Sparkle", 0}}, false},
      {"\"Mix\" 0", 2, {{"Mix", 0.0f}}, true}};
  for (const Step& step : steps) {
    for (const auto& [name, value] : step.set) {
      for (void* instance : instances) plugin.setFloat(instance, param(name), value);
    }
    for (int i = 0; i < step.frames; ++i) {
      for (int o = 0; o < 2; ++o) ASSERT_TRUE(plugin.process(instances[o], inputs[o].record(), outputs[o].framebuffer()));
    }
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Both read top row first: the bottom-left one turned over by the host, the top-left one as it is.
    const headless::Image bottomLeft = outputs[0].read(), topLeft = outputs[1].read();
    ASSERT_EQ(bottomLeft.rgba.size(), topLeft.rgba.size());
    long differing = 0;
    int most = 0;
    std::string where;
    for (size_t i = 0; i < topLeft.rgba.size(); ++i) {
      const int d = std::abs(static_cast<int>(bottomLeft.rgba[i]) - static_cast<int>(topLeft.rgba[i]));
      if (d > 0 && differing < 12) {
        where += " (" + std::to_string(i / 4 % w) + ", " + std::to_string(i / 4 / w) + ")";
      }
      differing += d > 0;
      most = std::max(most, d);
    }
    if (differing > 0) {
      headless::savePng(std::string(SPYGLASS_ARTIFACTS_DIR) + "/top_left_bottom_left.png", bottomLeft);
      headless::savePng(std::string(SPYGLASS_ARTIFACTS_DIR) + "/top_left_top_left.png", topLeft);
    }
    if (step.exact) {
      EXPECT_EQ(differing, 0) << step.what << ": largest difference " << most << " at" << where;
    } else {
      EXPECT_LE(differing, static_cast<long>(topLeft.rgba.size() / 10000))
          << step.what << ": largest difference " << most << " at" << where;
    }
  }
  for (void* instance : instances) EXPECT_TRUE(plugin.destroyInstance(instance));
}

}  // namespace
