// What the plugin holds, counted from outside: GL objects by kind (asked of
// the context), threads (/proc/self/task) and resident memory, across
// hundreds of instance lifetimes and a long run with faces coming and going.
#include "gl_census.h"
#include "gl_test_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/plugin_library.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int threadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

double residentMiB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Fewer rounds under the sanitizers (SPYGLASS_QUICK_ACCOUNTING): the same
// object and thread checks, a shorter run, and no resident-memory check (the
// address sanitizer holds freed memory back in its quarantine). SPYGLASS_SOAK_FRAMES and SPYGLASS_SOAK_SIZE (WxH)
// make the long run a soak: 20000 frames at 1280x720 for the release figures.
bool quick() { return std::getenv("SPYGLASS_QUICK_ACCOUNTING") != nullptr; }
int rounds(int full) { return quick() ? full / 5 : full; }

int soakFrames() {
  const char* v = std::getenv("SPYGLASS_SOAK_FRAMES");
  return v ? std::atoi(v) : rounds(1500);
}

void soakSize(int& w, int& h) {
  w = 640;
  h = 360;
  if (const char* v = std::getenv("SPYGLASS_SOAK_SIZE")) std::sscanf(v, "%dx%d", &w, &h);
}

class PluginAccounting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    ASSERT_TRUE(plugin.load(SPYGLASS_PLUGIN_PATH)) << plugin.error();
    ASSERT_TRUE(plugin.initialise());
    headless::Image photo;
    ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample4.jpg", photo));
    soakSize(width, height);
    faces = headless::resizeArea(photo, width, height);
    empty = headless::solidImage(width, height, 40, 60, 80);
    ASSERT_TRUE(input.create(faces));
    ASSERT_TRUE(output.create(width, height));
  }
  void TearDown() override {
    input.release();
    output.release();
    plugin.unload();
  }
  headless::PluginLibrary plugin;
  headless::InputTexture input;
  headless::OutputSurface output;
  headless::Image faces, empty;
  int width = 640, height = 360;
};

TEST_F(PluginAccounting, CreateDestroyCyclesEndWhereTheyStarted) {
  const int cycles = rounds(300);
  // One cycle first: the driver starts threads of its own with the first
  // shaders it compiles (its shader cache's writer), and keeps them.
  void* first = plugin.createInstance(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(plugin.process(first, input.record(), output.framebuffer()));
  ASSERT_TRUE(plugin.destroyInstance(first));
  const test::GLCensus census0 = test::takeCensus();
  const int threads0 = threadCount();
  double residentAtQuarter = 0.0;
  for (int c = 0; c < cycles; ++c) {
    void* instance = plugin.createInstance(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    ASSERT_NE(instance, nullptr) << "cycle " << c;
    for (int f = 0; f < 4; ++f) ASSERT_TRUE(plugin.process(instance, input.record(), output.framebuffer()));
    ASSERT_TRUE(plugin.destroyInstance(instance));
    if (c == cycles / 4) residentAtQuarter = residentMiB();
  }
  plugin.unload();  // deinitialise: workers left detecting are joined
  const double residentAtEnd = residentMiB();
  EXPECT_EQ(test::takeCensus(), census0) << test::takeCensus().describe() << " against " << census0.describe();
  EXPECT_EQ(threadCount(), threads0);
  if (!quick()) {
    EXPECT_LT(residentAtEnd - residentAtQuarter, 8.0) << "resident memory grew from " << residentAtQuarter << " MiB";
  }
  std::printf("%d cycles: %s; %d threads; resident %.1f MiB after %d cycles, %.1f MiB at the end\n", cycles,
              census0.describe().c_str(), threads0, residentAtQuarter, cycles / 4, residentAtEnd);
}

// A long run with faces coming and going every two seconds: after the
// warm-up nothing grows.
TEST_F(PluginAccounting, LongRunWithFacesComingAndGoingStaysFlat) {
  const int frames = soakFrames();
  void* instance = plugin.createInstance(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  ASSERT_NE(instance, nullptr);
  test::GLCensus warmCensus;
  int warmThreads = 0;
  double warmResident = 0.0;
  for (int f = 0; f < frames; ++f) {
    if (f % 120 == 0) input.upload((f / 120) % 2 ? empty : faces);
    ASSERT_TRUE(plugin.process(instance, input.record(), output.framebuffer())) << "frame " << f;
    if (f == frames / 5) {
      warmCensus = test::takeCensus();
      warmThreads = threadCount();
      warmResident = residentMiB();
    }
  }
  EXPECT_EQ(test::takeCensus(), warmCensus) << test::takeCensus().describe();
  EXPECT_EQ(threadCount(), warmThreads);
  if (!quick()) {
    EXPECT_LT(residentMiB() - warmResident, 8.0) << "resident memory grew from " << warmResident << " MiB";
  }
  std::printf("%d frames at %dx%d: %s, %d threads; resident %.1f MiB after warm-up, %.1f MiB at the end\n", frames,
              width, height, warmCensus.describe().c_str(), warmThreads, warmResident, residentMiB());
  ASSERT_TRUE(plugin.destroyInstance(instance));
}

}  // namespace
