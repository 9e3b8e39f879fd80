// A host that quits without destroying its instances, as hosts do when they
// crash out or are killed politely: loads the plugin, starts instances whose
// workers detect faces, and returns from main after FRAMES frames, while a
// detection may be running. Exit status 0 means a clean exit.
//
//   exit_child PLUGIN PHOTO FRAMES
#include "gl/gl_loader.h"
#include "headless/host_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/plugin_library.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  headless::HostContext context;
  if (!context.create() || gl::loadGLFunctions() != 0) return 3;
  headless::Image photo;
  if (!headless::loadImage(argv[2], photo)) return 4;
  const headless::Image picture = headless::resizeArea(photo, 640, 480);
  // Deliberately never unloaded, released or deinitialised.
  auto* plugin = new headless::PluginLibrary();
  if (!plugin->load(argv[1]) || !plugin->initialise()) return 5;
  auto* input = new headless::InputTexture();
  auto* output = new headless::OutputSurface();
  if (!input->create(picture) || !output->create(640, 480)) return 6;
  std::uint32_t detectionSize = 0;
  for (const headless::ParamListing& p : plugin->listParams()) {
    if (p.name == "Detection Size") detectionSize = p.index;
  }
  std::vector<void*> instances;
  for (int i = 0; i < 3; ++i) {
    void* instance = plugin->createInstance(640, 480);
    if (!instance) return 7;
    plugin->setFloat(instance, detectionSize, 1.0f);  // "Accurate": long detections
    instances.push_back(instance);
  }
  const int frames = std::atoi(argv[3]);
  for (int f = 0; f < frames; ++f) {
    for (void* instance : instances) plugin->process(instance, input->record(), output->framebuffer());
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  return 0;  // static destructors run now, with the workers still alive
}
