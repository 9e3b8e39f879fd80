// A second FFGL plugin built from the same framework: it draws its input
// unchanged. The headless host renders through it to show it is not tied to
// Spyglass, and the benchmark uses it as the cost of a bare frame.
#include "fx/fx_plugin.h"
#include "gl/gl_api.h"
#include "gl/shader_program.h"
#include "host/dispatcher.h"

namespace {

const char* const kCopy = R"GLSL(#version 410 core
in vec2 vUV;
uniform sampler2D uIn;
uniform vec2 uMaxUV;
out vec4 fragColor;
void main() { fragColor = texture(uIn, vUV * uMaxUV); }
)GLSL";

class PassThrough : public fx::FxPlugin {
 public:
  PassThrough() {
    amount_ = addFloatParam("Amount", 1.0f, 0.0f, 1.0f, nullptr);
    finishParams();
  }

 protected:
  bool onInitGL() override { return program_.build(kCopy, "fs_copy"); }
  void onDeInitGL() override { program_.release(); }
  void onRender(const fx::FrameContext& frame) override {
    renderContext.bindOutput(frame.outputWidth, frame.outputHeight);
    program_.use();
    renderContext.bindTexture(0, frame.inputTexture, GL_TEXTURE_2D);
    glUniform1i(program_.uniformLocation("uIn"), 0);
    glUniform2f(program_.uniformLocation("uMaxUV"), frame.maxU, frame.maxV);
    renderContext.drawFullscreen();
  }

 private:
  gl::ShaderProgram program_;
  int amount_ = 0;
};

const ffgl::PluginInfoStruct kInfo = {2, 1, {'Q', 'O', 'P', 'T'}, "Pass Through", ffgl::kPluginTypeEffect};
const ffgl::PluginExtendedInfoStruct kExtended = {1, 0, "Draws its input unchanged.", "Spyglass test plugin", 0,
                                                  nullptr};

ffgl::PluginInstance* create() { return new PassThrough(); }

ffgl::PluginEntry& entry() {
  static ffgl::PluginEntry e = {&kInfo, &kExtended, &create, nullptr};
  return e;
}

}  // namespace

extern "C" {
__attribute__((visibility("default"))) ffgl::FFMixed plugMain(std::uint32_t code, ffgl::FFMixed input, void* instance) {
  return ffgl::dispatch(entry(), code, input, instance);
}
__attribute__((visibility("default"))) void SetLogCallback(void (*)(const char*)) {}
}
