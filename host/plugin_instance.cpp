#include "host/plugin_instance.h"

namespace ffgl {

void PluginInstance::SetHostInfo(const char* name, const char* version) {
  hostName_ = name ? name : "";
  hostVersion_ = version ? version : "";
}

void PluginInstance::SetSampleRate(std::uint32_t rate) { sampleRate_ = rate; }

std::uint32_t PluginInstance::GetInputStatus(std::uint32_t index) {
  return index < maxInputs ? 1u : kFail;
}

const char* PluginInstance::GetShortName() { return nullptr; }

std::uint32_t PluginInstance::Connect() { return kSuccess; }

std::uint32_t PluginInstance::Disconnect() { return kSuccess; }

std::uint32_t PluginInstance::Resize(const FFGLViewportStruct& vp) {
  viewport = vp;
  return kSuccess;
}

}  // namespace ffgl
