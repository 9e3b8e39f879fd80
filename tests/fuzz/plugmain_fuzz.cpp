// libFuzzer target: plugMain driven by call sequences made from the fuzzer's
// bytes, on a real GL context (EGL, Mesa llvmpipe), as a careless or hostile
// host might drive it: every function code, parameter indices in and out of
// range, NaN/inf/huge floats, texts up to 8 KiB that need not be UTF-8, null
// pointers wherever the ABI allows them, viewports and input sizes from 0 to
// 16384 and beyond, handles that name no texture, instances created and
// destroyed in any order, frames on live instances, inputs that are
// rectangle, array or 3D textures, and the host's own pixel-store values,
// pixel buffers, samplers, viewport origin, scissor, culling, depth and
// stencil tests, blending, colour mask, polygon mode, logic op, sRGB, sample coverage
// and rasterizer discard left set (which every call must leave as it found them). The host side stays valid (no dangling instance pointers,
// buffers of the size it announces); after every call no GL error may be
// pending. Build and run: scripts/fuzz.sh.
#include "gl/gl_api.h"
#include "gl/gl_loader.h"
#include "headless/egl_context.h"
#include "headless/host_gl_state.h"
#include "headless/host_surfaces.h"
#include "host/ffgl_types.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

extern "C" ffgl::FFMixed plugMain(std::uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace {

// The bytes, read front to back; zeros once they run out.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ >= end_; }
  std::uint8_t u8() { return p_ < end_ ? *p_++ : 0; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(u8()) << (8 * i);
    return v;
  }
  // Sizes a host might send: small, the edges, GL's limits and beyond.
  std::uint32_t size() {
    static const std::uint32_t special[] = {0, 1, 2, 3, 16, 64, 255, 640, 1080, 1920, 4096, 8192, 16383, 16384, 16385,
                                            70000, 0x7FFFFFFFu, 0x80000000u, 400000000u, 0xFFFFFFFFu};
    const std::uint8_t k = u8();
    if (k < 128) return special[k % (sizeof special / sizeof special[0])];
    return u32() % 16385;
  }
  // Parameter indices: every real one, the edges around them, and wild ones.
  std::uint32_t index() {
    const std::uint8_t k = u8();
    if (k < 200) return k % 30;
    return k < 240 ? 0xFFFFFFFFu - (k % 4) : u32();
  }
  float real() {
    static const float special[] = {0.0f, 1.0f, 0.5f, -0.0f, -1.0f, 2.0f, 1e30f, -1e30f, 1e-40f,
                                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                                    std::numeric_limits<float>::lowest(), std::numeric_limits<float>::denorm_min()};
    const std::uint8_t k = u8();
    if (k < 96) return special[k % (sizeof special / sizeof special[0])];
    if (k < 192) return static_cast<float>(u8()) / 255.0f;
    const std::uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // A text of up to 8 KiB from the bytes (any bytes, no terminator inside).
  std::string text() {
    const std::uint8_t k = u8();
    size_t n = k < 200 ? k % 64 : (k < 250 ? 64 + u32() % 1024 : 8192 - u8());
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      char c = static_cast<char>(empty() ? (0x80 | (i & 0x3F)) : u8());
      s.push_back(c == '\0' ? '\xC3' : c);
    }
    return s;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

struct Host {
  headless::EglContext context;
  headless::InputTexture input;
  headless::OutputSurface output;
  GLuint buffer = 0;   ///< 16 bytes, left bound as a pixel buffer
  GLuint sampler = 0;  ///< mipmapping, left bound on texture units
  bool ready = false;
};

// The host's own pixel-store values, set from the bytes.
constexpr GLenum kPixelStore[] = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                                  GL_UNPACK_ALIGNMENT,  GL_UNPACK_IMAGE_HEIGHT, GL_PACK_ROW_LENGTH,
                                  GL_PACK_SKIP_ROWS,    GL_PACK_SKIP_PIXELS,   GL_PACK_ALIGNMENT,
                                  GL_PACK_IMAGE_HEIGHT};

// Sets some of the host's state from the bytes.
void setHostState(Bytes& in, const Host& h) {
  static const GLint lengths[] = {0, 0, 1, 3, 7, 64, 2048, 8192};
  static const GLint alignments[] = {1, 2, 4, 8};
  for (GLenum name : kPixelStore) {
    const std::uint8_t k = in.u8();
    if (k >= 64) continue;
    const bool alignment = name == GL_UNPACK_ALIGNMENT || name == GL_PACK_ALIGNMENT;
    glPixelStorei(name, alignment ? alignments[k % 4] : lengths[k % 8]);
  }
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, in.u8() < 64 ? h.buffer : 0);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, in.u8() < 64 ? h.buffer : 0);
  for (GLuint unit = 0; unit < 4; ++unit) glBindSampler(unit, in.u8() < 64 ? h.sampler : 0);
  // Switches that clip, cull, test or discard what the plugin draws.
  static const GLenum switches[] = {GL_SCISSOR_TEST,      GL_CULL_FACE,      GL_DEPTH_TEST,
                                    GL_STENCIL_TEST,      GL_FRAMEBUFFER_SRGB, GL_RASTERIZER_DISCARD,
                                    GL_COLOR_LOGIC_OP,    GL_SAMPLE_ALPHA_TO_COVERAGE,
                                    GL_SAMPLE_COVERAGE,   GL_SAMPLE_MASK};
  for (GLenum cap : switches) {
    const std::uint8_t k = in.u8();
    if (k < 32) glEnable(cap);
    if (k >= 224) glDisable(cap);
  }
  const std::uint8_t k = in.u8();
  glScissor(k % 40, k / 40, in.u8() % 100, in.u8() % 60);
  static const GLenum faces[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
  glCullFace(faces[in.u8() % 3]);
  glFrontFace(in.u8() < 128 ? GL_CCW : GL_CW);
  glDepthFunc(in.u8() < 128 ? GL_LESS : GL_NEVER);
  glStencilFunc(in.u8() < 128 ? GL_ALWAYS : GL_NEVER, 1, 0xFF);
  glLogicOp(in.u8() < 128 ? GL_COPY : GL_XOR);
  const std::uint8_t mask = in.u8();
  glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
  glPolygonMode(GL_FRONT_AND_BACK, in.u8() < 64 ? GL_LINE : GL_FILL);
  const std::uint8_t blend = in.u8();
  if (blend < 32) glEnable(GL_BLEND);
  if (blend >= 224) glDisable(GL_BLEND);
  static const GLenum factors[] = {GL_ONE, GL_ZERO, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
  glBlendFunc(factors[in.u8() % 4], factors[in.u8() % 4]);
  glBlendEquation(in.u8() < 128 ? GL_FUNC_ADD : GL_FUNC_REVERSE_SUBTRACT);
}

Host& host() {
  static Host* h = [] {
    auto* h = new Host();
    h->ready = h->context.create() && gl::loadGLFunctions() == 0;
    if (h->ready) {
      headless::Image picture = headless::testPattern(64, 48);
      h->ready = h->input.create(picture, 100, 64) && h->output.create(96, 54);
      glGenBuffers(1, &h->buffer);
      glBindBuffer(GL_ARRAY_BUFFER, h->buffer);
      glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STREAM_DRAW);
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      h->sampler = headless::mipmapSampler();
    }
    return h;
  }();
  return *h;
}

ffgl::FFMixed value(std::uint32_t v) {
  ffgl::FFMixed m;
  m.PointerValue = nullptr;
  m.UIntValue = v;
  return m;
}

ffgl::FFMixed pointer(const void* p) {
  ffgl::FFMixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}

// A returned string must be readable to its terminator.
void readString(const void* p) {
  if (p) (void)std::strlen(static_cast<const char*>(p));
}

void requireNoGLError(std::uint32_t code) {
  const GLenum e = glGetError();
  if (e != GL_NO_ERROR) {
    std::fprintf(stderr, "plugMain code %u left GL error 0x%x\n", code, e);
    std::abort();
  }
}

void requireHostState(const std::vector<int>& before, std::uint32_t code) {
  if (headless::hostStateSnapshot() != before) {
    std::fprintf(stderr, "plugMain code %u changed the host's GL state\n", code);
    std::abort();
  }
}

// One call of any code with an input of the right kind (or null).
void callAnyCode(Bytes& in, std::vector<void*>& instances) {
  static const std::uint32_t codes[] = {0, 2, 4, 5, 6, 7, 8, 9, 10, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 31,
                                        32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51};
  const std::uint8_t pick = in.u8();
  const std::uint32_t code = pick < 240 ? codes[pick % (sizeof codes / sizeof codes[0])] : in.u32();
  // Instance calls reach a live instance or none; instance lifetime has its own operations.
  if (code == ffgl::kInstantiateGL || code == ffgl::kDeinstantiateGL || code == ffgl::kDeinitialise) return;
  void* instance = nullptr;
  if (!instances.empty() && in.u8() < 220) instance = instances[in.u8() % instances.size()];
  const bool null = in.u8() < 24;

  ffgl::FFGLViewportStruct viewport = {in.size(), in.size(), in.size(), in.size()};
  ffgl::SetParameterStruct setParam = {in.index(), value(0)};
  std::string text = in.text();
  ffgl::SetBeatinfoStruct beat = {in.real(), in.real()};
  double seconds = static_cast<double>(in.real()) * 1000.0;
  ffgl::GetParameterElementStruct element = {in.index(), in.index()};
  ffgl::SetParameterElementValueStruct setElement = {in.index(), in.index(), value(0)};
  ffgl::GetRangeStruct range = {in.index(), 0.0f, 0.0f};
  ffgl::GetParamEventsStruct events = {0, nullptr};
  std::string hostName = in.text(), hostVersion = in.text();
  ffgl::SetHostinfoStruct hostInfo = {in.u8() < 30 ? nullptr : hostName.c_str(), in.u8() < 30 ? nullptr : hostVersion.c_str()};
  ffgl::GetFileParameterExtensionStruct extension = {in.index(), in.u32()};
  // The group buffer has exactly the room announced (at least 1 byte).
  const std::uint32_t room = in.u8() % 40;
  std::vector<char> groupBytes(room ? room : 1);
  ffgl::GetParamGroupStruct group = {in.index(), {room ? groupBytes.data() : nullptr, room}};
  const float f = in.real();
  std::uint32_t floatBits;
  std::memcpy(&floatBits, &f, sizeof floatBits);
  if (in.u8() < 128) {
    setParam.NewParameterValue = in.u8() < 40 ? pointer(nullptr) : pointer(text.c_str());
  } else {
    setParam.NewParameterValue = value(floatBits);
  }
  setElement.NewParameterValue = value(floatBits);

  ffgl::FFMixed input = value(in.u8() < 128 ? in.index() : floatBits);
  switch (code) {
    case ffgl::kSetParameter: input = pointer(&setParam); break;
    case ffgl::kSetTime: input = pointer(&seconds); break;
    case ffgl::kResize: input = pointer(&viewport); break;
    case ffgl::kGetParameterElementName:
    case ffgl::kGetParameterElementValue: input = pointer(&element); break;
    case ffgl::kSetParameterElementValue: input = pointer(&setElement); break;
    case ffgl::kSetBeatInfo: input = pointer(&beat); break;
    case ffgl::kSetHostInfo: input = pointer(&hostInfo); break;
    case ffgl::kGetRange: input = pointer(&range); break;
    case ffgl::kGetParameterEvents: input = pointer(&events); break;
    case ffgl::kGetParameterGroup: input = pointer(&group); break;
    case ffgl::kGetFileParameterExtension: input = pointer(&extension); break;
    case ffgl::kProcessOpenGL: return;  // frames have their own operation
    default: break;
  }
  if (null && code != ffgl::kGetInfo) input = pointer(nullptr);
  const ffgl::FFMixed r = plugMain(code, input, instance);
  switch (code) {
    case ffgl::kGetParameterName:
    case ffgl::kGetParameterDisplay:
    case ffgl::kGetPluginShortName:
    case ffgl::kGetParameterElementName:
    case ffgl::kGetFileParameterExtension:
    case ffgl::kGetParameterDisplayName:
      readString(r.PointerValue);
      break;
    case ffgl::kGetParameter:
    case ffgl::kGetParameterDefault:
      // Text parameters answer a string; a host knows which from the type.
      if (plugMain(ffgl::kGetParameterType, value(input.UIntValue), nullptr).UIntValue == ffgl::kTypeText &&
          r.UIntValue != ffgl::kFail) {
        readString(r.PointerValue);
      }
      break;
    case ffgl::kGetInfo:
      if (r.PointerValue) (void)static_cast<const ffgl::PluginInfoStruct*>(r.PointerValue)->PluginName[15];
      break;
    case ffgl::kGetExtendedInfo:
      if (r.PointerValue) readString(static_cast<const ffgl::PluginExtendedInfoStruct*>(r.PointerValue)->Description);
      break;
    default: break;
  }
  requireNoGLError(code);
}

void frame(Bytes& in, std::vector<void*>& instances) {
  if (instances.empty()) return;
  void* instance = instances[in.u8() % instances.size()];
  Host& h = host();
  // 0, a name that is no texture, a texture of another target, or the host's texture
  const std::uint8_t handle = in.u8();
  static const GLenum otherTargets[] = {GL_TEXTURE_RECTANGLE, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_3D};
  const GLuint name = handle < 30   ? 0u
                      : handle < 50 ? 424242u
                      : handle < 70 ? headless::textureOfTarget(otherTargets[handle % 3])
                                    : h.input.record().Handle;
  ffgl::FFGLTextureStruct texture = {in.size(), in.size(), in.size(), in.size(), name};
  if (in.u8() < 160) texture = h.input.record();  // mostly a sane picture, so that the frame runs deep
  ffgl::FFGLTextureStruct* inputs[2] = {&texture, &texture};
  const std::uint8_t shape = in.u8();
  ffgl::ProcessOpenGLStruct process = {static_cast<std::uint32_t>(shape % 3), shape < 20 ? nullptr : inputs,
                                       h.output.framebuffer()};
  if (shape >= 20 && shape < 30) inputs[0] = nullptr;
  glBindFramebuffer(GL_FRAMEBUFFER, h.output.framebuffer());
  const int x = in.u8() < 200 ? 0 : 17, y = in.u8() < 200 ? 0 : 9;
  glViewport(x, y, h.output.width() - x, h.output.height() - y);
  const std::vector<int> before = headless::hostStateSnapshot();
  plugMain(ffgl::kProcessOpenGL, in.u8() < 10 ? pointer(nullptr) : pointer(&process), instance);
  requireNoGLError(ffgl::kProcessOpenGL);
  requireHostState(before, ffgl::kProcessOpenGL);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!host().ready) {
    std::fprintf(stderr, "plugmain_fuzz: no OpenGL 4.1 core context\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  Bytes in(data, size);
  std::vector<void*> instances;
  plugMain(ffgl::kInitialise, value(0), nullptr);
  for (int op = 0; op < 48 && !in.empty(); ++op) {
    switch (in.u8() % 9) {
      case 0: {  // a new instance (a few at most: each builds its programs)
        if (instances.size() >= 3) break;
        ffgl::FFGLViewportStruct viewport = {in.size(), in.size(), in.size(), in.size()};
        const std::vector<int> before = headless::hostStateSnapshot();
        const ffgl::FFMixed r = plugMain(ffgl::kInstantiateGL, in.u8() < 10 ? pointer(nullptr) : pointer(&viewport), nullptr);
        if (r.UIntValue != ffgl::kFail && r.PointerValue) instances.push_back(r.PointerValue);
        requireNoGLError(ffgl::kInstantiateGL);
        requireHostState(before, ffgl::kInstantiateGL);
        break;
      }
      case 1:  // one instance goes, any of them
        if (!instances.empty()) {
          const size_t k = in.u8() % instances.size();
          plugMain(ffgl::kDeinstantiateGL, value(0), instances[k]);
          instances.erase(instances.begin() + static_cast<long>(k));
          requireNoGLError(ffgl::kDeinstantiateGL);
        }
        break;
      case 2:
      case 3:
        frame(in, instances);
        break;
      case 4:  // deinitialise and initialise again, instances or not
        if (in.u8() < 40) {
          plugMain(ffgl::kDeinitialise, value(0), nullptr);
          plugMain(ffgl::kInitialise, value(0), nullptr);
        }
        break;
      case 5:  // the host leaves some state of its own set
        setHostState(in, host());
        break;
      default:
        callAnyCode(in, instances);
        break;
    }
  }
  for (void* instance : instances) plugMain(ffgl::kDeinstantiateGL, value(0), instance);
  plugMain(ffgl::kDeinitialise, value(0), nullptr);
  requireNoGLError(ffgl::kDeinitialise);
  return 0;
}
