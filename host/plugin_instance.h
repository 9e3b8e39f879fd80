// The per-instance object that plugMain drives: the FFGL operations in the
// order hosts reach them, with the defaults a plugin gets when it does not
// override them. fx::FxPlugin derives from it.
#pragma once

#include "host/ffgl_types.h"
#include "host/param_table.h"

#include <cstdint>
#include <string>

namespace ffgl {

class PluginInstance {
 public:
  PluginInstance() = default;
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;
  virtual ~PluginInstance() = default;

  virtual std::uint32_t InitGL(const FFGLViewportStruct& viewport) = 0;
  virtual std::uint32_t DeInitGL() = 0;
  virtual const char* GetParameterDisplay(std::uint32_t index) = 0;
  virtual std::uint32_t SetFloatParameter(std::uint32_t index, float value) = 0;
  virtual std::uint32_t SetTextParameter(std::uint32_t index, const char* text) = 0;
  virtual float GetFloatParameter(std::uint32_t index) = 0;
  virtual const char* GetTextParameter(std::uint32_t index) = 0;
  virtual std::uint32_t ProcessOpenGL(const ProcessOpenGLStruct* frame) = 0;
  virtual std::uint32_t SetTime(double time) = 0;
  virtual void SetBeatInfo(float bpm, float barPhase) = 0;

  /// Stores both strings; nothing reads them.
  virtual void SetHostInfo(const char* name, const char* version);
  /// Stores the rate; nothing reads it.
  virtual void SetSampleRate(std::uint32_t rate);
  /// 1 (in use) for an input below the maximum input count, else failure.
  virtual std::uint32_t GetInputStatus(std::uint32_t index);
  /// No short name.
  virtual const char* GetShortName();
  virtual std::uint32_t Connect();
  virtual std::uint32_t Disconnect();
  /// Stores the new viewport, which becomes the output size.
  virtual std::uint32_t Resize(const FFGLViewportStruct& viewport);

  ParamTable hostParams;          ///< what the host lists
  std::uint32_t minInputs = 0;    ///< capability answers
  std::uint32_t maxInputs = 0;
  bool supportsSetTime = false;
  bool supportsTopLeft = false;   ///< top-left texture orientation may be enabled
  bool topLeftTextures = false;   ///< the host enabled it: input and output have the picture's top row first
  FFGLViewportStruct viewport = {0, 0, 0, 0};  ///< current viewport (InitGL, Resize)
  bool connected = false;         ///< the start notification was sent

 protected:
  std::string hostName_;
  std::string hostVersion_;
  std::uint32_t sampleRate_ = 0;
};

}  // namespace ffgl
