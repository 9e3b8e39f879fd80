// A plugin file loaded the way a video host loads it: dlopen, then every
// request through plugMain. Typed helpers wrap the function codes; raw call()
// reaches any code with any input.
#pragma once

#include "host/ffgl_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

/// One row of the parameter table as a host lists it.
struct ParamListing {
  std::uint32_t index = 0;
  std::string name;
  std::uint32_t type = 0;
  float defaultValue = 0.0f;
  std::string defaultText;  ///< text types only
  float minValue = 0.0f;
  float maxValue = 1.0f;
  std::string group;
  std::vector<std::pair<std::string, float>> elements;  ///< option elements
};

class PluginLibrary {
 public:
  PluginLibrary() = default;
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;
  ~PluginLibrary() { unload(); }

  /// dlopen()s the file and finds plugMain. False with a reason in error().
  bool load(const std::string& path);
  /// Deinitialises (code 2) and closes the library. Safe in any state.
  void unload();
  /// Closes the library without deinitialising it, as some hosts do.
  void close();
  bool loaded() const { return plugMain_ != nullptr; }
  /// True while the process has the file at `path` loaded, by this object's
  /// hold or any other (the plugin's hold on itself included).
  static bool inProcess(const std::string& path);
  const std::string& error() const { return error_; }

  /// Hands `callback` to the plugin's SetLogCallback export; false when it has none.
  bool setLogCallback(void (*callback)(const char* message)) const;

  /// plugMain(code, input, instance).
  ffgl::FFMixed call(std::uint32_t code, ffgl::FFMixed input, void* instance = nullptr) const;
  std::uint32_t callUInt(std::uint32_t code, std::uint32_t input, void* instance = nullptr) const;
  std::uint32_t callPtr(std::uint32_t code, const void* input, void* instance = nullptr) const;

  // ---- plugin-wide queries ----
  const ffgl::PluginInfoStruct* info() const;
  const ffgl::PluginExtendedInfoStruct* extendedInfo() const;
  bool initialise() const;
  std::uint32_t paramCount() const;
  std::uint32_t capability(std::uint32_t number) const;
  /// The whole table as a host lists it, from the plugin-wide queries.
  std::vector<ParamListing> listParams() const;

  // ---- instances ----
  /// Code 18; null when the plugin refuses.
  void* createInstance(std::uint32_t width, std::uint32_t height) const;
  /// Code 18 with the whole viewport record (origin included).
  void* createInstance(const ffgl::FFGLViewportStruct& viewport) const;
  bool destroyInstance(void* instance) const;
  /// Code 49 for capability 16: the instance's textures hold the picture's top row first.
  bool enableTopLeft(void* instance) const;
  bool setFloat(void* instance, std::uint32_t index, float value) const;
  bool setText(void* instance, std::uint32_t index, const char* text) const;
  float getFloat(void* instance, std::uint32_t index) const;
  const char* getText(void* instance, std::uint32_t index) const;
  const char* display(void* instance, std::uint32_t index) const;
  bool setBeatInfo(void* instance, float bpm, float barPhase) const;
  bool setTime(void* instance, double seconds) const;
  bool resize(void* instance, std::uint32_t width, std::uint32_t height) const;
  /// Code 17 with one input texture drawn into `hostFbo`.
  bool process(void* instance, const ffgl::FFGLTextureStruct& input, std::uint32_t hostFbo) const;

 private:
  using PlugMain = ffgl::FFMixed (*)(std::uint32_t, ffgl::FFMixed, void*);
  void* handle_ = nullptr;
  PlugMain plugMain_ = nullptr;
  std::string error_;
};

/// The host's name for an FFGL parameter type ("standard", "option", ...).
const char* paramTypeName(std::uint32_t type);

}  // namespace headless
