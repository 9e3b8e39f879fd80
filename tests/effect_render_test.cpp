// End-to-end frames through plugMain at 1920 x 1080, saved as PNGs under
// build/artifacts for people to look at: the demo target and a group photo
// with really tracked faces, in every box style and both layouts.
#include "gl_test_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/plugin_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

enum : std::uint32_t { kLayout = 1, kBoxStyle = 8, kWhenNoFace = 24 };

void renderSet(const headless::Image& picture, const char* name, bool demo) {
  ASSERT_GL_CONTEXT();
  // Read once by the plugin when it is loaded: 0.1 s a frame, detections in the capturing frame.
  setenv("FXQOR_FIXED_DT", "0.1", 1);
  setenv("FXQOR_FACE_SYNC", "1", 1);
  headless::PluginLibrary plugin;
  ASSERT_TRUE(plugin.load(SPYGLASS_PLUGIN_PATH)) << plugin.error();
  headless::InputTexture input;
  headless::OutputSurface output;
  ASSERT_TRUE(input.create(picture, 2048, 2048));
  ASSERT_TRUE(output.create(1920, 1080));
  void* instance = plugin.createInstance(1920, 1080);
  ASSERT_NE(instance, nullptr);
  if (demo) {
    ASSERT_TRUE(plugin.setFloat(instance, kWhenNoFace, 2));
  }
  // 2.5 s: faces locked, cards revealed and typed.
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(plugin.process(instance, input.record(), output.framebuffer()));
  for (int layout = 0; layout < 2; ++layout) {
    for (int style = 0; style < 5; ++style) {
      ASSERT_TRUE(plugin.setFloat(instance, kLayout, static_cast<float>(layout)));
      ASSERT_TRUE(plugin.setFloat(instance, kBoxStyle, static_cast<float>(style)));
      ASSERT_TRUE(plugin.process(instance, input.record(), output.framebuffer()));
      const std::string path = std::string(SPYGLASS_ARTIFACTS_DIR) + "/hud_" + name + "_layout" + std::to_string(layout) +
                               "_style" + std::to_string(style) + ".png";
      const headless::Image out = output.read();
      ASSERT_EQ(out.width, 1920);
      EXPECT_TRUE(headless::savePng(path, out));
    }
  }
  EXPECT_TRUE(plugin.destroyInstance(instance));
  input.release();
  output.release();
}

TEST(EffectRender, DemoTargetInEveryStyle) {
  renderSet(headless::solidImage(1920, 1080, 40, 44, 42), "demo", true);
}

TEST(EffectRender, GroupPhotoInEveryStyle) {
  headless::Image photo;
  ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample2.jpg", photo));
  renderSet(headless::resizeArea(photo, 1920, 1080), "photo", false);
}

}  // namespace
