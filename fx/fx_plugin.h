// fx::FxPlugin: base class of every effect of the framework.
//
// Parameter half: registration calls for the effect's constructor, the value
// store the effect reads every frame, and the host-facing set/get/display
// operations. Frame half: InitGL/DeInitGL/ProcessOpenGL turned into three
// hooks, a frame clock and a beat clock, and a RenderContext that resets the
// GL state after every frame. Everything runs on the host's render thread.
#pragma once

#include "fx/clock.h"
#include "fx/frame_context.h"
#include "gl/render_context.h"
#include "host/host_text.h"
#include "host/plugin_instance.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fx {

enum class ParamKind : std::int32_t {
  Float = 0,
  Option = 1,
  Bool = 2,
  Event = 3,
  Text = 4,
  ColorRed = 5,
  ColorGreen = 6,
  ColorBlue = 7,
};

struct ParamDef {
  ParamKind kind = ParamKind::Float;
  std::string name;                  ///< as the host shows it (colour components with suffix)
  float minValue = 0.0f;             ///< Float: registered range; Option: 0; others 0
  float maxValue = 1.0f;             ///< Float: registered range; Option: n - 1; others 1
  std::vector<std::string> options;  ///< element names of an Option, empty otherwise
};

/// Longest text a Text parameter keeps, in bytes.
constexpr size_t kMaxParamTextBytes = ffgl::kMaxHostTextBytes;

class FxPlugin : public ffgl::PluginInstance {
 public:
  FxPlugin();
  ~FxPlugin() override;

  // ---- reads for the effect (render thread, any time after construction) ----
  /// The stored value; 0 for an index out of range.
  float paramValue(int index) const;
  /// The stored text of a Text parameter; empty for other kinds or a bad index.
  const std::string& paramText(int index) const;
  /// True once per batch of rising edges since the previous call.
  bool consumeEvent(int index);

  int paramCount() const { return static_cast<int>(paramDefs.size()); }
  const ParamDef& paramDef(int index) const { return paramDefs[static_cast<size_t>(index)]; }

  // ---- host-facing operations ----
  /// Creates the GL objects; false (with everything made released) when
  /// onInitGL fails or throws. The viewport is clamped to what GL allows.
  std::uint32_t InitGL(const ffgl::FFGLViewportStruct& viewport) override;
  std::uint32_t DeInitGL() override;
  /// Stores the viewport, clamped to GL_MAX_VIEWPORT_DIMS.
  std::uint32_t Resize(const ffgl::FFGLViewportStruct& viewport) override;
  const char* GetParameterDisplay(std::uint32_t index) override;
  std::uint32_t SetFloatParameter(std::uint32_t index, float value) override;
  std::uint32_t SetTextParameter(std::uint32_t index, const char* text) override;
  float GetFloatParameter(std::uint32_t index) override;
  const char* GetTextParameter(std::uint32_t index) override;
  std::uint32_t ProcessOpenGL(const ffgl::ProcessOpenGLStruct* frame) override;
  std::uint32_t SetTime(double time) override;
  void SetBeatInfo(float bpm, float barPhase) override;

 protected:
  // ---- registration (constructor only, in host order); each returns the first index ----
  int addFloatParam(const char* name, float def, float minValue, float maxValue, const char* group);
  int addColorParam(const char* name, float r, float g, float b, const char* group);
  int addBoolParam(const char* name, bool on, const char* group);
  int addEventParam(const char* name, const char* group);
  int addTextParam(const char* name, const char* text, const char* group);
  int addOptionParam(const char* name, const std::vector<const char*>& names, int def,
                     const char* group);
  /// Fixes the parameter set; the last statement of the effect's constructor.
  void finishParams();

  // ---- hooks every effect implements ----
  /// Creates the effect's GL resources; false refuses the GL context.
  virtual bool onInitGL() = 0;
  /// Frees them; also called after a failed onInitGL.
  virtual void onDeInitGL() = 0;
  /// Draws one frame.
  virtual void onRender(const FrameContext& frame) = 0;

  gl::RenderContext renderContext;  ///< per-instance GL bookkeeping, used directly by effects
  bool glReady = false;             ///< InitGL succeeded
  bool hooksReady = false;          ///< onInitGL succeeded, so onDeInitGL is owed
  double hostTime = -1.0;           ///< stored by SetTime, read by nothing
  FrameClock frameClock;
  BeatClock beatClock;
  std::uint32_t frameCounter = 0;
  int maxTextureSize_ = 0;          ///< GL_MAX_TEXTURE_SIZE, read by InitGL
  int maxViewport_[2] = {0, 0};     ///< GL_MAX_VIEWPORT_DIMS, read by InitGL

  std::vector<ParamDef> paramDefs;
  std::vector<float> paramValues;
  std::vector<std::string> paramTexts;
  std::vector<std::int32_t> eventCounts;
  std::vector<std::int32_t> eventSeen;
  std::vector<std::string> displayTexts;

 private:
  // The end of every frame, on every way out of it (an exception of onRender
  // included): the render context's reset, then the host's viewport.
  struct FrameScope {
    FrameScope(gl::RenderContext& context, int width, int height);  ///< saves the viewport
    ~FrameScope();
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
    gl::RenderContext& rc;
    int saved[4];
  };

  ffgl::FFGLViewportStruct clampedViewport(const ffgl::FFGLViewportStruct& vp) const;
  int appendParam(ParamKind kind, const char* name, float minValue, float maxValue, float value,
                  const char* group, std::uint32_t hostType);
};

}  // namespace fx
