#include "headless/plugin_library.h"

#include <cstring>
#include <string>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace headless {

namespace {

ffgl::FFMixed mixedUInt(std::uint32_t v) {
  ffgl::FFMixed m;
  m.PointerValue = nullptr;
  m.UIntValue = v;
  return m;
}

ffgl::FFMixed mixedPtr(const void* p) {
  ffgl::FFMixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}

ffgl::FFMixed mixedFloat(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return mixedUInt(bits);
}

float floatOf(ffgl::FFMixed m) {
  float f = 0.0f;
  std::memcpy(&f, &m.UIntValue, sizeof f);
  return f;
}

// The platform's shared-library calls, as a host makes them.
#if defined(_WIN32)
void* openLibrary(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) error = "LoadLibrary failed on " + path + " (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(module);
}
void* librarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
// By the file's name: a path with forward slashes matches no module's.
bool libraryInProcess(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return GetModuleHandleA(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str()) != nullptr;
}
#else
// A name without a slash is a file here, not one for dlopen to search the
// system's library folders for.
std::string filePath(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}
void* openLibrary(const std::string& path, std::string& error) {
  void* handle = dlopen(filePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    error = reason ? reason : "dlopen failed";
  }
  return handle;
}
void* librarySymbol(void* library, const char* name) { return dlsym(library, name); }
void closeLibrary(void* library) { dlclose(library); }
bool libraryInProcess(const std::string& path) {
  void* handle = dlopen(filePath(path).c_str(), RTLD_LAZY | RTLD_NOLOAD);  // finds, never loads
  if (handle) dlclose(handle);
  return handle != nullptr;
}
#endif

}  // namespace

bool PluginLibrary::load(const std::string& path) {
  unload();
  handle_ = openLibrary(path, error_);
  if (!handle_) return false;
  plugMain_ = reinterpret_cast<PlugMain>(librarySymbol(handle_, "plugMain"));
  if (!plugMain_) {
    error_ = path + " exports no plugMain";
    closeLibrary(handle_);
    handle_ = nullptr;
    return false;
  }
  return true;
}

bool PluginLibrary::inProcess(const std::string& path) { return libraryInProcess(path); }

void PluginLibrary::unload() {
  if (plugMain_) call(ffgl::kDeinitialise, mixedUInt(0));
  close();
}

void PluginLibrary::close() {
  if (handle_) closeLibrary(handle_);
  handle_ = nullptr;
  plugMain_ = nullptr;
}

bool PluginLibrary::setLogCallback(void (*callback)(const char* message)) const {
  if (!handle_) return false;
#if defined(_WIN32)
  using SetLog = void(__stdcall*)(void (*)(const char*));
#else
  using SetLog = void (*)(void (*)(const char*));
#endif
  const auto set = reinterpret_cast<SetLog>(librarySymbol(handle_, "SetLogCallback"));
  if (!set) return false;
  set(callback);
  return true;
}

ffgl::FFMixed PluginLibrary::call(std::uint32_t code, ffgl::FFMixed input, void* instance) const {
  if (!plugMain_) return mixedUInt(ffgl::kFail);
  return plugMain_(code, input, instance);
}

std::uint32_t PluginLibrary::callUInt(std::uint32_t code, std::uint32_t input, void* instance) const {
  return call(code, mixedUInt(input), instance).UIntValue;
}

std::uint32_t PluginLibrary::callPtr(std::uint32_t code, const void* input, void* instance) const {
  return call(code, mixedPtr(input), instance).UIntValue;
}

const ffgl::PluginInfoStruct* PluginLibrary::info() const {
  return static_cast<const ffgl::PluginInfoStruct*>(call(ffgl::kGetInfo, mixedUInt(0)).PointerValue);
}

const ffgl::PluginExtendedInfoStruct* PluginLibrary::extendedInfo() const {
  return static_cast<const ffgl::PluginExtendedInfoStruct*>(
      call(ffgl::kGetExtendedInfo, mixedUInt(0)).PointerValue);
}

bool PluginLibrary::initialise() const {
  return callUInt(ffgl::kInitialise, 0) == ffgl::kSuccess;
}

std::uint32_t PluginLibrary::paramCount() const {
  const std::uint32_t n = callUInt(ffgl::kGetNumParameters, 0);
  return n == ffgl::kFail ? 0 : n;
}

std::uint32_t PluginLibrary::capability(std::uint32_t number) const {
  return callUInt(ffgl::kGetPluginCaps, number);
}

std::vector<ParamListing> PluginLibrary::listParams() const {
  std::vector<ParamListing> rows;
  const std::uint32_t n = paramCount();
  for (std::uint32_t i = 0; i < n; ++i) {
    ParamListing row;
    row.index = i;
    const auto* name = static_cast<const char*>(call(ffgl::kGetParameterName, mixedUInt(i)).PointerValue);
    row.name = name ? name : "";
    row.type = callUInt(ffgl::kGetParameterType, i);
    const ffgl::FFMixed def = call(ffgl::kGetParameterDefault, mixedUInt(i));
    if (ffgl::isTextType(row.type)) {
      const auto* text = static_cast<const char*>(def.PointerValue);
      row.defaultText = text ? text : "";
    } else {
      row.defaultValue = floatOf(def);
    }
    ffgl::GetRangeStruct range = {i, 0.0f, 1.0f};
    if (callPtr(ffgl::kGetRange, &range) == ffgl::kSuccess) {
      row.minValue = range.min;
      row.maxValue = range.max;
    }
    char group[256] = {};
    ffgl::GetParamGroupStruct query = {};
    query.parameterNumber = i;
    query.stringBuffer.address = group;
    query.stringBuffer.maxToWrite = sizeof group;
    if (callPtr(ffgl::kGetParameterGroup, &query) == ffgl::kSuccess) row.group = group;
    const std::uint32_t elements = callUInt(ffgl::kGetNumParameterElements, i);
    for (std::uint32_t k = 0; elements != ffgl::kFail && k < elements; ++k) {
      ffgl::GetParameterElementStruct e = {i, k};
      const auto* elementName =
          static_cast<const char*>(call(ffgl::kGetParameterElementName, mixedPtr(&e)).PointerValue);
      const float value = floatOf(call(ffgl::kGetParameterElementValue, mixedPtr(&e)));
      row.elements.emplace_back(elementName ? elementName : "", value);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void* PluginLibrary::createInstance(std::uint32_t width, std::uint32_t height) const {
  return createInstance(ffgl::FFGLViewportStruct{0, 0, width, height});
}

void* PluginLibrary::createInstance(const ffgl::FFGLViewportStruct& viewport) const {
  const ffgl::FFMixed r = call(ffgl::kInstantiateGL, mixedPtr(&viewport));
  if (r.UIntValue == ffgl::kFail || r.PointerValue == nullptr) return nullptr;
  return r.PointerValue;
}

bool PluginLibrary::destroyInstance(void* instance) const {
  return callUInt(ffgl::kDeinstantiateGL, 0, instance) == ffgl::kSuccess;
}

bool PluginLibrary::enableTopLeft(void* instance) const {
  return callUInt(ffgl::kEnablePluginCap, ffgl::kCapTopLeftTextureOrientation, instance) == ffgl::kSuccess;
}

bool PluginLibrary::setFloat(void* instance, std::uint32_t index, float value) const {
  ffgl::SetParameterStruct s = {index, mixedFloat(value)};
  return callPtr(ffgl::kSetParameter, &s, instance) == ffgl::kSuccess;
}

bool PluginLibrary::setText(void* instance, std::uint32_t index, const char* text) const {
  ffgl::SetParameterStruct s = {index, mixedPtr(text)};
  return callPtr(ffgl::kSetParameter, &s, instance) == ffgl::kSuccess;
}

float PluginLibrary::getFloat(void* instance, std::uint32_t index) const {
  return floatOf(call(ffgl::kGetParameter, mixedUInt(index), instance));
}

const char* PluginLibrary::getText(void* instance, std::uint32_t index) const {
  return static_cast<const char*>(call(ffgl::kGetParameter, mixedUInt(index), instance).PointerValue);
}

const char* PluginLibrary::display(void* instance, std::uint32_t index) const {
  return static_cast<const char*>(
      call(ffgl::kGetParameterDisplay, mixedUInt(index), instance).PointerValue);
}

bool PluginLibrary::setBeatInfo(void* instance, float bpm, float barPhase) const {
  ffgl::SetBeatinfoStruct s = {bpm, barPhase};
  return callPtr(ffgl::kSetBeatInfo, &s, instance) == ffgl::kSuccess;
}

bool PluginLibrary::setTime(void* instance, double seconds) const {
  return callPtr(ffgl::kSetTime, &seconds, instance) == ffgl::kSuccess;
}

bool PluginLibrary::resize(void* instance, std::uint32_t width, std::uint32_t height) const {
  const ffgl::FFGLViewportStruct viewport = {0, 0, width, height};
  return callPtr(ffgl::kResize, &viewport, instance) == ffgl::kSuccess;
}

bool PluginLibrary::process(void* instance, const ffgl::FFGLTextureStruct& input,
                            std::uint32_t hostFbo) const {
  ffgl::FFGLTextureStruct texture = input;
  ffgl::FFGLTextureStruct* inputs[1] = {&texture};
  ffgl::ProcessOpenGLStruct frame = {};
  frame.numInputTextures = 1;
  frame.inputTextures = inputs;
  frame.HostFBO = hostFbo;
  return callPtr(ffgl::kProcessOpenGL, &frame, instance) == ffgl::kSuccess;
}

const char* paramTypeName(std::uint32_t type) {
  switch (type) {
    case ffgl::kTypeBoolean: return "boolean";
    case ffgl::kTypeEvent: return "event";
    case ffgl::kTypeRed: return "red";
    case ffgl::kTypeGreen: return "green";
    case ffgl::kTypeBlue: return "blue";
    case ffgl::kTypeStandard: return "standard";
    case ffgl::kTypeOption: return "option";
    case ffgl::kTypeFile: return "file";
    case ffgl::kTypeText: return "text";
    default: return "unknown";
  }
}

}  // namespace headless
