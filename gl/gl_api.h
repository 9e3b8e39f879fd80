// OpenGL declarations for the whole plugin: basic types, the enums we use, the
// OpenGL 1.1 entry points, and the process-wide table of the 69 newer entry
// points that the loader fills (gl_loader.h).
//
// Every call site writes plain GL names (glUseProgram, glBindTexture, ...).
// The 1.1 functions resolve to the system GL library at link time (on macOS
// they join the table); the others are macros that call through the table.
// The table is written once by loadGLFunctions() and only read afterwards.
//
// This header is self-contained on purpose: no system GL header is needed, so
// every platform sees the same declarations.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// On 32-bit Windows the GL functions remove their own arguments from the stack, so a declaration
// or a table pointer without this convention would unbalance the stack at each call. 64-bit
// Windows has a single convention and ignores the word.
#define SPY_GLAPIENTRY __stdcall
#else
#define SPY_GLAPIENTRY
#endif

using GLenum = unsigned int;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLint = int;
using GLuint = unsigned int;
using GLsizei = int;
using GLfloat = float;
using GLdouble = double;
using GLchar = char;
using GLubyte = unsigned char;
using GLintptr = std::ptrdiff_t;
using GLsizeiptr = std::ptrdiff_t;
using GLuint64 = std::uint64_t;
using GLsync = struct __GLsync*;

// ---- enums (values from the OpenGL registry) ----
enum : GLenum {
  // Three names in this enum share the value 0: GL_NO_ERROR, GL_NONE and GL_ZERO. The parameter
  // decides which is meant, and a switch statement can't have two of them as cases.
  GL_NO_ERROR = 0,
  // GL keeps an error until glGetError reads it, so one seen after a call may come from a much
  // earlier call, the host's included.
  GL_INVALID_ENUM = 0x0500,
  GL_NONE = 0,
  GL_ZERO = 0,
  GL_ONE = 1,
  GL_TRIANGLES = 0x0004,
  // As a source factor this suits straight colour. Premultiplied colour takes GL_ONE instead, or
  // alpha counts twice: white at alpha 0.5 is stored as 0.5 and would add only 0.25.
  GL_SRC_ALPHA = 0x0302,
  GL_ONE_MINUS_SRC_ALPHA = 0x0303,
  // Core profiles accept no other face for glPolygonMode, which is why FixedState passes this one
  // both ways.
  GL_FRONT_AND_BACK = 0x0408,
  GL_BLEND = 0x0BE2,
  GL_DEPTH_TEST = 0x0B71,
  GL_SCISSOR_TEST = 0x0C11,
  GL_CULL_FACE = 0x0B44,
  // glGetIntegerv writes four integers for this name: x, y, width and height.
  GL_VIEWPORT = 0x0BA2,
  GL_MAX_TEXTURE_SIZE = 0x0D33,
  // Two integers come back, the largest width and the largest height.
  GL_MAX_VIEWPORT_DIMS = 0x0D3A,
  // The unpack values tell GL how the source rows of an upload lie in memory. They belong to the
  // context, so values left by a host would skew or shift the plugin's uploads. Row length 0 means
  // rows as long as the upload is wide.
  GL_UNPACK_ROW_LENGTH = 0x0CF2,
  GL_UNPACK_SKIP_ROWS = 0x0CF3,
  GL_UNPACK_SKIP_PIXELS = 0x0CF4,
  // Each row starts at a multiple of this many bytes, 4 by default. A row of 5 RGB byte pixels
  // takes 15 bytes, so the next is looked for at byte 16; tightly packed data needs 1.
  GL_UNPACK_ALIGNMENT = 0x0CF5,
  GL_UNPACK_IMAGE_HEIGHT = 0x806E,
  // The pack values do for reads such as glReadPixels what the unpack values do for uploads;
  // setting one group leaves the other as it was.
  GL_PACK_ROW_LENGTH = 0x0D02,
  GL_PACK_SKIP_ROWS = 0x0D03,
  GL_PACK_SKIP_PIXELS = 0x0D04,
  GL_PACK_ALIGNMENT = 0x0D05,
  GL_PACK_IMAGE_HEIGHT = 0x806C,
  GL_TEXTURE_2D = 0x0DE1,
  // This and GL_BLEND_SRC name a single factor each. Where colour and alpha have different
  // factors, the four separate RGB and ALPHA queries are needed to save them all.
  GL_BLEND_DST = 0x0BE0,
  GL_BLEND_SRC = 0x0BE1,
  GL_VENDOR = 0x1F00,
  GL_RENDERER = 0x1F01,
  GL_VERSION = 0x1F02,
  // Core profiles refuse this name in glGetString; there the extensions are read one at a time
  // with glGetStringi, from 0 up to GL_NUM_EXTENSIONS.
  GL_EXTENSIONS = 0x1F03,
  GL_UNSIGNED_BYTE = 0x1401,
  GL_UNSIGNED_SHORT = 0x1403,
  GL_UNSIGNED_INT = 0x1405,
  GL_FLOAT = 0x1406,
  GL_HALF_FLOAT = 0x140B,
  // GL_RED, GL_RG, GL_RGB and GL_RGBA say which channels the client's memory holds. Sized names
  // such as GL_R8 or GL_RGBA16F say how the texture stores them, and glTexImage2D takes one of
  // each kind.
  GL_RED = 0x1903,
  GL_RGB = 0x1907,
  GL_RGBA = 0x1908,
  GL_NEAREST = 0x2600,
  GL_LINEAR = 0x2601,
  // Valid for minification only, and it needs a complete chain of mipmap levels; without one the
  // texture counts as incomplete and doesn't give its picture.
  GL_LINEAR_MIPMAP_LINEAR = 0x2703,
  GL_TEXTURE_MAG_FILTER = 0x2800,
  // A new texture starts with a filter that uses mipmaps, so one that has only level 0 needs
  // GL_NEAREST or GL_LINEAR set here before it can be sampled.
  GL_TEXTURE_MIN_FILTER = 0x2801,
  GL_TEXTURE_WRAP_S = 0x2802,
  GL_TEXTURE_WRAP_T = 0x2803,
  // Repeating is the default, and with linear filtering it blends opposite edges at the border;
  // GL_CLAMP_TO_EDGE avoids that.
  GL_REPEAT = 0x2901,
  GL_COLOR_BUFFER_BIT = 0x00004000,
  GL_RGBA8 = 0x8058,
  // The answer is for the active texture unit alone, so saving another unit's binding means
  // selecting that unit first.
  GL_TEXTURE_BINDING_2D = 0x8069,
  GL_BLEND_EQUATION_RGB = 0x8009,
  GL_FUNC_ADD = 0x8006,
  GL_FUNC_REVERSE_SUBTRACT = 0x800B,
  GL_BLEND_DST_RGB = 0x80C8,
  GL_BLEND_SRC_RGB = 0x80C9,
  GL_BLEND_DST_ALPHA = 0x80CA,
  GL_BLEND_SRC_ALPHA = 0x80CB,
  GL_CLAMP_TO_EDGE = 0x812F,
  GL_RG = 0x8227,
  GL_R8 = 0x8229,
  GL_RG8 = 0x822B,
  // The float formats keep values below 0 and above 1, which the 8-bit formats clamp on writing.
  GL_R16F = 0x822D,
  GL_R32F = 0x822E,
  GL_RG16F = 0x822F,
  GL_RG32F = 0x8230,
  // Unit n is GL_TEXTURE0 + n, so unit 3 is 0x84C3. glActiveTexture takes this form; glBindSampler
  // and sampler uniforms take the plain 3.
  GL_TEXTURE0 = 0x84C0,
  GL_ACTIVE_TEXTURE = 0x84E0,
  GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS = 0x8B4D,
  GL_BLEND_EQUATION_ALPHA = 0x883D,
  GL_RGBA32F = 0x8814,
  GL_RGBA16F = 0x881A,
  GL_ARRAY_BUFFER = 0x8892,
  // This binding is stored in the bound vertex array, not in the context, so binding an index
  // buffer while the host's vertex array is current changes the host's object.
  GL_ELEMENT_ARRAY_BUFFER = 0x8893,
  // While a buffer is bound here, the pointer given to glReadPixels is a byte offset into it, and
  // the read can finish later without stalling the caller.
  GL_PIXEL_PACK_BUFFER = 0x88EB,
  // The same holds for uploads: with a buffer left bound here, glTexSubImage2D would take a client
  // pointer as an offset into that buffer.
  GL_PIXEL_UNPACK_BUFFER = 0x88EC,
  // The usage names are hints about access; they don't limit what may be done with the buffer.
  GL_STREAM_DRAW = 0x88E0,
  GL_STREAM_READ = 0x88E1,
  GL_STATIC_DRAW = 0x88E4,
  GL_DYNAMIC_DRAW = 0x88E8,
  GL_ARRAY_BUFFER_BINDING = 0x8894,
  GL_ELEMENT_ARRAY_BUFFER_BINDING = 0x8895,
  GL_PIXEL_PACK_BUFFER_BINDING = 0x88ED,
  GL_PIXEL_UNPACK_BUFFER_BINDING = 0x88EF,
  // A sampler bound to a unit overrides the filters and wrapping of the texture there, so one left
  // by a host changes how the plugin's textures are read.
  GL_SAMPLER_BINDING = 0x8919,
  GL_FRAGMENT_SHADER = 0x8B30,
  GL_VERTEX_SHADER = 0x8B31,
  GL_COMPILE_STATUS = 0x8B81,
  GL_LINK_STATUS = 0x8B82,
  // The length includes the closing zero and is 0 when there is no log.
  GL_INFO_LOG_LENGTH = 0x8B84,
  GL_CURRENT_PROGRAM = 0x8B8D,
  // Storage for this target comes from glTexImage3D with the depth as the number of layers;
  // glFramebufferTextureLayer attaches a single layer for drawing.
  GL_TEXTURE_2D_ARRAY = 0x8C1A,
  GL_TEXTURE_BINDING_2D_ARRAY = 0x8C1D,
  // Equal to GL_DRAW_FRAMEBUFFER_BINDING: both ask for the draw side. The read side has its own
  // query and may hold another framebuffer.
  GL_FRAMEBUFFER_BINDING = 0x8CA6,
  GL_DRAW_FRAMEBUFFER_BINDING = 0x8CA6,
  GL_READ_FRAMEBUFFER_BINDING = 0x8CAA,
  GL_READ_FRAMEBUFFER = 0x8CA8,
  GL_DRAW_FRAMEBUFFER = 0x8CA9,
  GL_FRAMEBUFFER_COMPLETE = 0x8CD5,
  GL_COLOR_ATTACHMENT0 = 0x8CE0,
  // Binding to this target sets the draw and the read side together. To restore a host that had
  // two different framebuffers, bind each side by its own target.
  GL_FRAMEBUFFER = 0x8D40,
  // Names the buffer for glClearBufferfv; glClear and glBlitFramebuffer take the bit mask
  // GL_COLOR_BUFFER_BIT instead.
  GL_COLOR = 0x1800,
  GL_VERTEX_ARRAY_BINDING = 0x85B5,
  GL_NUM_EXTENSIONS = 0x821D,
  GL_MAJOR_VERSION = 0x821B,
  GL_MINOR_VERSION = 0x821C,
  GL_MAP_READ_BIT = 0x0001,
  // The one condition glFenceSync accepts; its flags must be 0.
  GL_SYNC_GPU_COMMANDS_COMPLETE = 0x9117,
  // Without a flush the fence may still wait in the client's queue, and waiting for it could run
  // until the timeout.
  GL_SYNC_FLUSH_COMMANDS_BIT = 0x00000001,
  // One of the four answers of glClientWaitSync. This one and GL_CONDITION_SATISFIED both mean
  // that the work is finished; GL_TIMEOUT_EXPIRED means not yet, which is the normal answer when
  // polling with a timeout of 0.
  GL_ALREADY_SIGNALED = 0x911A,
  GL_TIMEOUT_EXPIRED = 0x911B,
  GL_CONDITION_SATISFIED = 0x911C,
  GL_WAIT_FAILED = 0x911D,
  // fixed-function state a host may leave set
  GL_INVALID_OPERATION = 0x0502,
  GL_NEVER = 0x0200,
  GL_LESS = 0x0201,
  GL_ALWAYS = 0x0207,
  GL_FRONT = 0x0404,
  GL_BACK = 0x0405,
  GL_CW = 0x0900,
  GL_CCW = 0x0901,
  // Give glGetIntegerv room for two integers here, as FixedState::saveAndReset does, since some
  // drivers write one mode for each face.
  GL_POLYGON_MODE = 0x0B40,
  GL_CULL_FACE_MODE = 0x0B45,
  GL_FRONT_FACE = 0x0B46,
  GL_DEPTH_FUNC = 0x0B74,
  GL_STENCIL_TEST = 0x0B90,
  GL_STENCIL_FUNC = 0x0B92,
  GL_LOGIC_OP_MODE = 0x0BF0,
  GL_COLOR_LOGIC_OP = 0x0BF2,
  GL_SCISSOR_BOX = 0x0C10,
  // Four values come back, for red, green, blue and alpha, each zero or not.
  GL_COLOR_WRITEMASK = 0x0C23,
  GL_COPY = 0x1503,
  GL_XOR = 0x1506,
  GL_LINE = 0x1B01,
  GL_FILL = 0x1B02,
  // With this on, a pixel's alpha decides how many of its samples are written, so translucent
  // output would lose coverage in a multisampled target.
  GL_SAMPLE_ALPHA_TO_COVERAGE = 0x809E,
  GL_SAMPLE_COVERAGE = 0x80A0,
  GL_SAMPLE_MASK = 0x8E51,
  // With this on, no primitive reaches the framebuffer and clears do nothing either, so a pass
  // leaves its target as it was.
  GL_RASTERIZER_DISCARD = 0x8C89,
  // With this on, writes to a target in an sRGB format are encoded by GL, which would lighten
  // colours that the shader has already encoded.
  GL_FRAMEBUFFER_SRGB = 0x8DB9,
  GL_DEPTH_BUFFER_BIT = 0x00000100,
  GL_STENCIL_BUFFER_BIT = 0x00000400,
  GL_DEPTH_STENCIL = 0x84F9,
  GL_UNSIGNED_INT_24_8 = 0x84FA,
  // Depth and stencil share 32 bits, 24 and 8, so one texture of this format serves
  // GL_DEPTH_STENCIL_ATTACHMENT.
  GL_DEPTH24_STENCIL8 = 0x88F0,
  GL_DEPTH_STENCIL_ATTACHMENT = 0x821A,
  // texture targets a host's handle may name
  GL_TEXTURE_3D = 0x806F,
  // Such textures are addressed in pixels rather than 0..1 and need their own sampler type in
  // GLSL, so a shader written for GL_TEXTURE_2D can't read them.
  GL_TEXTURE_RECTANGLE = 0x84F5,
};

// ---- OpenGL 1.1 ----
// X(return type, name without the "gl" prefix, parameter list)
#define SPY_GL_CORE_11_FUNCTIONS(X)                                                                \
  X(void, BindTexture, (GLenum target, GLuint texture))                                           \
  X(void, BlendFunc, (GLenum sfactor, GLenum dfactor))                                            \
  X(void, Clear, (GLbitfield mask))                                                               \
  X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                               \
  X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a))                        \
  X(void, CullFace, (GLenum mode))                                                                \
  X(void, DeleteTextures, (GLsizei n, const GLuint* textures))                                    \
  X(void, DepthFunc, (GLenum func))                                                               \
  X(void, Disable, (GLenum cap))                                                                  \
  X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count))                                  \
  X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices))           \
  X(void, Enable, (GLenum cap))                                                                   \
  X(void, Finish, (void))                                                                         \
  X(void, Flush, (void))                                                                          \
  X(void, FrontFace, (GLenum mode))                                                               \
  X(void, GenTextures, (GLsizei n, GLuint * textures))                                            \
  X(GLenum, GetError, (void))                                                                     \
  X(void, GetIntegerv, (GLenum pname, GLint * data))                                              \
  X(const GLubyte*, GetString, (GLenum name))                                                     \
  X(GLboolean, IsEnabled, (GLenum cap))                                                           \
  X(GLboolean, IsTexture, (GLuint texture))                                                       \
  X(void, LogicOp, (GLenum opcode))                                                               \
  X(void, PixelStorei, (GLenum pname, GLint param))                                               \
  X(void, PolygonMode, (GLenum face, GLenum mode))                                                \
  X(void, ReadPixels,                                                                             \
    (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels))  \
  X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height))                             \
  X(void, StencilFunc, (GLenum func, GLint ref, GLuint mask))                                     \
  X(void, TexImage2D,                                                                             \
    (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,             \
     GLint border, GLenum format, GLenum type, const void* pixels))                               \
  X(void, TexSubImage2D,                                                                          \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,     \
     GLenum format, GLenum type, const void* pixels))                                             \
  X(void, TexParameteri, (GLenum target, GLenum pname, GLint param))                              \
  X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height))

// Linux and Windows link the 1.1 functions from the system GL library. macOS
// has no GL library to link without Apple's SDK: there every function, 1.1
// included, comes through the table from the OpenGL framework opened at run
// time. SPY_GL_LOAD_ALL=1 does the same elsewhere (a plugin with no GL at
// link time, as the macOS one is).
#if !defined(SPY_GL_LOAD_ALL)
#if defined(__APPLE__)
#define SPY_GL_LOAD_ALL 1
#else
// The setting must be the same in each source file that includes this header. It changes the
// layout of gl::FunctionTable: at 1 the 1.1 functions take the first 31 slots and push the other
// 69 back, so files that disagree would call through the wrong slots.
#define SPY_GL_LOAD_ALL 0
#endif
#endif
#if !SPY_GL_LOAD_ALL
extern "C" {
// For BindTexture this expands to void glBindTexture(GLenum target, GLuint texture); with the
// calling convention before the name. The semicolon belongs to the macro because the list puts
// nothing between its entries.
#define SPY_GL_DECLARE_LINKED(ret, name, params) ret SPY_GLAPIENTRY gl##name params;
// The extern "C" block around this keeps the names unmangled, as the system library exports them.
SPY_GL_CORE_11_FUNCTIONS(SPY_GL_DECLARE_LINKED)
#undef SPY_GL_DECLARE_LINKED
}
#endif

// ---- the loaded entry points, in load order ----
// X(return type, name without the "gl" prefix, parameter list)
#define SPY_GL_LOADED_FUNCTIONS(X)                                                                \
  /* texture units, blending */                                                                   \
  X(void, ActiveTexture, (GLenum texture))                                                        \
  X(void, BlendEquation, (GLenum mode))                                                           \
  X(void, BlendEquationSeparate, (GLenum modeRGB, GLenum modeAlpha))                              \
  X(void, BlendFuncSeparate, (GLenum srcRGB, GLenum dstRGB, GLenum srcA, GLenum dstA))            \
  X(void, BlendColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                               \
  /* 3D textures */                                                                               \
  X(void, TexImage3D,                                                                             \
    (GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLsizei d,           \
     GLint border, GLenum format, GLenum type, const void* pixels))                               \
  X(void, TexSubImage3D,                                                                          \
    (GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d,      \
     GLenum format, GLenum type, const void* pixels))                                             \
  /* buffers */                                                                                   \
  X(void, GenBuffers, (GLsizei n, GLuint * buffers))                                              \
  X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers))                                      \
  X(void, BindBuffer, (GLenum target, GLuint buffer))                                             \
  X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))           \
  X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data))     \
  X(void*, MapBufferRange, (GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)) \
  X(GLboolean, UnmapBuffer, (GLenum target))                                                      \
  /* shaders */                                                                                   \
  X(GLuint, CreateShader, (GLenum type))                                                          \
  X(void, ShaderSource,                                                                           \
    (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length))             \
  X(void, CompileShader, (GLuint shader))                                                         \
  X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint * params))                             \
  X(void, GetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * log))     \
  X(void, DeleteShader, (GLuint shader))                                                          \
  /* programs */                                                                                  \
  X(GLuint, CreateProgram, (void))                                                                \
  X(void, AttachShader, (GLuint program, GLuint shader))                                          \
  X(void, DetachShader, (GLuint program, GLuint shader))                                          \
  X(void, LinkProgram, (GLuint program))                                                          \
  X(void, GetProgramiv, (GLuint program, GLenum pname, GLint * params))                           \
  X(void, GetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * log))   \
  X(void, DeleteProgram, (GLuint program))                                                        \
  X(void, UseProgram, (GLuint program))                                                           \
  X(GLint, GetUniformLocation, (GLuint program, const GLchar* name))                              \
  X(GLint, GetAttribLocation, (GLuint program, const GLchar* name))                               \
  X(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar* name))                 \
  X(void, BindFragDataLocation, (GLuint program, GLuint color, const GLchar* name))               \
  /* uniforms */                                                                                  \
  X(void, Uniform1f, (GLint loc, GLfloat v0))                                                     \
  X(void, Uniform2f, (GLint loc, GLfloat v0, GLfloat v1))                                         \
  X(void, Uniform3f, (GLint loc, GLfloat v0, GLfloat v1, GLfloat v2))                             \
  X(void, Uniform4f, (GLint loc, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3))                 \
  X(void, Uniform1i, (GLint loc, GLint v0))                                                       \
  X(void, Uniform2i, (GLint loc, GLint v0, GLint v1))                                             \
  X(void, Uniform1fv, (GLint loc, GLsizei count, const GLfloat* v))                               \
  X(void, Uniform2fv, (GLint loc, GLsizei count, const GLfloat* v))                               \
  X(void, Uniform3fv, (GLint loc, GLsizei count, const GLfloat* v))                               \
  X(void, Uniform4fv, (GLint loc, GLsizei count, const GLfloat* v))                               \
  X(void, Uniform1iv, (GLint loc, GLsizei count, const GLint* v))                                 \
  X(void, UniformMatrix3fv, (GLint loc, GLsizei count, GLboolean transpose, const GLfloat* v))    \
  X(void, UniformMatrix4fv, (GLint loc, GLsizei count, GLboolean transpose, const GLfloat* v))    \
  /* vertex arrays, instancing */                                                                 \
  X(void, GenVertexArrays, (GLsizei n, GLuint * arrays))                                          \
  X(void, DeleteVertexArrays, (GLsizei n, const GLuint* arrays))                                  \
  X(void, BindVertexArray, (GLuint array))                                                        \
  X(void, EnableVertexAttribArray, (GLuint index))                                                \
  X(void, DisableVertexAttribArray, (GLuint index))                                               \
  X(void, VertexAttribPointer,                                                                    \
    (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,                 \
     const void* pointer))                                                                        \
  X(void, VertexAttribDivisor, (GLuint index, GLuint divisor))                                    \
  X(void, DrawArraysInstanced, (GLenum mode, GLint first, GLsizei count, GLsizei instances))      \
  X(void, DrawElementsInstanced,                                                                  \
    (GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances))            \
  /* framebuffers */                                                                              \
  X(void, GenFramebuffers, (GLsizei n, GLuint * framebuffers))                                    \
  X(void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers))                            \
  X(void, BindFramebuffer, (GLenum target, GLuint framebuffer))                                   \
  X(void, FramebufferTexture2D,                                                                   \
    (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level))            \
  X(void, FramebufferTextureLayer,                                                                \
    (GLenum target, GLenum attachment, GLuint texture, GLint level, GLint layer))                 \
  X(GLenum, CheckFramebufferStatus, (GLenum target))                                              \
  X(void, BlitFramebuffer,                                                                        \
    (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,      \
     GLbitfield mask, GLenum filter))                                                             \
  X(void, DrawBuffers, (GLsizei n, const GLenum* bufs))                                           \
  X(void, GenerateMipmap, (GLenum target))                                                        \
  X(void, BindSampler, (GLuint unit, GLuint sampler))                                             \
  X(void, ClearBufferfv, (GLenum buffer, GLint drawbuffer, const GLfloat* value))                 \
  /* sync, queries */                                                                             \
  X(GLsync, FenceSync, (GLenum condition, GLbitfield flags))                                      \
  X(GLenum, ClientWaitSync, (GLsync sync, GLbitfield flags, GLuint64 timeout))                    \
  X(void, DeleteSync, (GLsync sync))                                                              \
  X(const GLubyte*, GetStringi, (GLenum name, GLuint index))

// Every entry point of the table, in load order.
#if SPY_GL_LOAD_ALL
#define SPY_GL_TABLE_FUNCTIONS(X) SPY_GL_CORE_11_FUNCTIONS(X) SPY_GL_LOADED_FUNCTIONS(X)
#else
// With the 1.1 functions linked, they must stay out of the table.
#define SPY_GL_TABLE_FUNCTIONS(X) SPY_GL_LOADED_FUNCTIONS(X)
#endif

namespace gl {

/// The table of loaded entry points; every slot is null until loadGLFunctions().
struct FunctionTable {
// For ActiveTexture this gives a member void (*ActiveTexture)(GLenum texture). The slots have no
// initialisers: they start null in gl::functions because it is a global, whereas a local
// FunctionTable would hold undefined pointers.
#define SPY_GL_DECLARE_SLOT(ret, name, params) ret(SPY_GLAPIENTRY* name) params;
  // One list produces all the members, so their order is the list's order. A new entry gets its
  // slot here, but its gl name has to be added by hand to the macros below.
  SPY_GL_TABLE_FUNCTIONS(SPY_GL_DECLARE_SLOT)
#undef SPY_GL_DECLARE_SLOT
};

/// Written once by loadGLFunctions() on the render thread, read-only afterwards.
extern FunctionTable functions;

}  // namespace gl

// From here on the preprocessor replaces these names wherever they appear, so a system GL header
// included later would have its own declarations rewritten. The members carry no gl prefix and are
// therefore left alone. A call made before the table is filled goes through a null pointer.
#define glActiveTexture gl::functions.ActiveTexture
#define glBlendEquation gl::functions.BlendEquation
// Colour and alpha get their own equations here; glBlendEquation sets both at once, so saving only
// one of the two loses part of a host's state.
#define glBlendEquationSeparate gl::functions.BlendEquationSeparate
#define glBlendFuncSeparate gl::functions.BlendFuncSeparate
#define glBlendColor gl::functions.BlendColor
#define glTexImage3D gl::functions.TexImage3D
#define glTexSubImage3D gl::functions.TexSubImage3D
#define glGenBuffers gl::functions.GenBuffers
#define glDeleteBuffers gl::functions.DeleteBuffers
#define glBindBuffer gl::functions.BindBuffer
// Gives the buffer new storage each time, and null data leaves its contents undefined.
// glBufferSubData writes into the existing storage and can't make it larger.
#define glBufferData gl::functions.BufferData
#define glBufferSubData gl::functions.BufferSubData
// Returns null on failure. The buffer must be unmapped before GL uses it again.
#define glMapBufferRange gl::functions.MapBufferRange
// A false result means that the contents were lost while mapped and have to be written again.
#define glUnmapBuffer gl::functions.UnmapBuffer
#define glCreateShader gl::functions.CreateShader
// Takes several strings and joins them; null lengths mean that each one ends at its zero.
#define glShaderSource gl::functions.ShaderSource
// Reports nothing itself: success is read with glGetShaderiv and GL_COMPILE_STATUS, and the reason
// for a failure with glGetShaderInfoLog.
#define glCompileShader gl::functions.CompileShader
#define glGetShaderiv gl::functions.GetShaderiv
#define glGetShaderInfoLog gl::functions.GetShaderInfoLog
// A shader still attached to a program is only marked, and goes once it is detached or the program
// is deleted.
#define glDeleteShader gl::functions.DeleteShader
#define glCreateProgram gl::functions.CreateProgram
#define glAttachShader gl::functions.AttachShader
#define glDetachShader gl::functions.DetachShader
#define glLinkProgram gl::functions.LinkProgram
#define glGetProgramiv gl::functions.GetProgramiv
#define glGetProgramInfoLog gl::functions.GetProgramInfoLog
#define glDeleteProgram gl::functions.DeleteProgram
#define glUseProgram gl::functions.UseProgram
// Gives -1 for a name the linked program doesn't use, even if the source declares it. The uniform
// calls ignore location -1 without an error, so a misspelt name goes unnoticed.
#define glGetUniformLocation gl::functions.GetUniformLocation
#define glGetAttribLocation gl::functions.GetAttribLocation
// Takes effect at the next glLinkProgram, as glBindFragDataLocation does; calling it on a linked
// program changes nothing until then.
#define glBindAttribLocation gl::functions.BindAttribLocation
#define glBindFragDataLocation gl::functions.BindFragDataLocation
// The uniform calls write to the program in use, so glUseProgram has to come first. The values
// stay with that program until they are set again or it is relinked.
#define glUniform1f gl::functions.Uniform1f
#define glUniform2f gl::functions.Uniform2f
#define glUniform3f gl::functions.Uniform3f
#define glUniform4f gl::functions.Uniform4f
// Also sets samplers, which take the plain unit number; setting one with glUniform1f is an error.
#define glUniform1i gl::functions.Uniform1i
#define glUniform2i gl::functions.Uniform2i
#define glUniform1fv gl::functions.Uniform1fv
// The count is in array elements, not floats: glUniform2fv with a count of 3 reads 6 floats.
#define glUniform2fv gl::functions.Uniform2fv
#define glUniform3fv gl::functions.Uniform3fv
#define glUniform4fv gl::functions.Uniform4fv
#define glUniform1iv gl::functions.Uniform1iv
// Reads 9 floats per matrix, column by column unless transpose is set.
#define glUniformMatrix3fv gl::functions.UniformMatrix3fv
#define glUniformMatrix4fv gl::functions.UniformMatrix4fv
#define glGenVertexArrays gl::functions.GenVertexArrays
#define glDeleteVertexArrays gl::functions.DeleteVertexArrays
// Core profiles draw nothing while vertex array 0 is bound, so even a pass without attributes
// needs one.
#define glBindVertexArray gl::functions.BindVertexArray
#define glEnableVertexAttribArray gl::functions.EnableVertexAttribArray
#define glDisableVertexAttribArray gl::functions.DisableVertexAttribArray
// Records the buffer bound to GL_ARRAY_BUFFER at this moment, so that must be bound first; the
// pointer is then a byte offset into it.
#define glVertexAttribPointer gl::functions.VertexAttribPointer
// A divisor of 1 advances the attribute once per instance, 0 once per vertex. The vertex array
// keeps the value.
#define glVertexAttribDivisor gl::functions.VertexAttribDivisor
#define glDrawArraysInstanced gl::functions.DrawArraysInstanced
#define glDrawElementsInstanced gl::functions.DrawElementsInstanced
#define glGenFramebuffers gl::functions.GenFramebuffers
#define glDeleteFramebuffers gl::functions.DeleteFramebuffers
// Framebuffer 0 is the window's. A host may draw into one of its own, so going back to it means
// binding the saved number, not 0.
#define glBindFramebuffer gl::functions.BindFramebuffer
#define glFramebufferTexture2D gl::functions.FramebufferTexture2D
#define glFramebufferTextureLayer gl::functions.FramebufferTextureLayer
#define glCheckFramebufferStatus gl::functions.CheckFramebufferStatus
// Swapping two corners of one rectangle turns the picture over. The scissor test still limits what
// is written.
#define glBlitFramebuffer gl::functions.BlitFramebuffer
#define glDrawBuffers gl::functions.DrawBuffers
// Builds the smaller levels from level 0 as it is now, so it has to be called again after each
// change to that level.
#define glGenerateMipmap gl::functions.GenerateMipmap
#define glBindSampler gl::functions.BindSampler
// Clears one draw buffer to the four floats given and leaves glClearColor's value alone; the
// scissor and the colour mask still apply.
#define glClearBufferfv gl::functions.ClearBufferfv
#define glFenceSync gl::functions.FenceSync
// The timeout is in nanoseconds, so one millisecond is 1000000.
#define glClientWaitSync gl::functions.ClientWaitSync
#define glDeleteSync gl::functions.DeleteSync
#define glGetStringi gl::functions.GetStringi
#if SPY_GL_LOAD_ALL
// These 31 names become macros only when their functions are table slots. In the other setting
// they must remain plain names, or the linked declarations above would be rewritten.
#define glBindTexture gl::functions.BindTexture
#define glBlendFunc gl::functions.BlendFunc
#define glClear gl::functions.Clear
#define glClearColor gl::functions.ClearColor
#define glColorMask gl::functions.ColorMask
#define glCullFace gl::functions.CullFace
#define glDeleteTextures gl::functions.DeleteTextures
#define glDepthFunc gl::functions.DepthFunc
#define glDisable gl::functions.Disable
#define glDrawArrays gl::functions.DrawArrays
// With an index buffer bound, the last argument is a byte offset: starting at the seventh 16-bit
// index means passing 12.
#define glDrawElements gl::functions.DrawElements
#define glEnable gl::functions.Enable
// Blocks until the GPU has finished everything; glFlush only sends the commands off and returns.
#define glFinish gl::functions.Finish
#define glFlush gl::functions.Flush
#define glFrontFace gl::functions.FrontFace
#define glGenTextures gl::functions.GenTextures
#define glGetError gl::functions.GetError
// Has no size argument, so the caller must know how many integers a name yields.
#define glGetIntegerv gl::functions.GetIntegerv
#define glGetString gl::functions.GetString
#define glIsEnabled gl::functions.IsEnabled
#define glIsTexture gl::functions.IsTexture
#define glLogicOp gl::functions.LogicOp
#define glPixelStorei gl::functions.PixelStorei
#define glPolygonMode gl::functions.PolygonMode
#define glReadPixels gl::functions.ReadPixels
#define glScissor gl::functions.Scissor
#define glStencilFunc gl::functions.StencilFunc
#define glTexImage2D gl::functions.TexImage2D
// Writes into storage that glTexImage2D has already made; a region beyond its edges is an error.
#define glTexSubImage2D gl::functions.TexSubImage2D
#define glTexParameteri gl::functions.TexParameteri
// Context state that doesn't follow the framebuffer: after binding a target of another size it
// must be set again.
#define glViewport gl::functions.Viewport
#endif
