// The FFGL 2.x binary interface as a host sees it: the value union, the
// records passed through plugMain, function codes, parameter types and
// capability numbers. Layouts are those of the 64-bit little-endian ABI and
// are checked below; hosts and plugins must agree on every byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ffgl {

/// The 8-byte value of plugMain's input and result: an integer in the low 32
/// bits, or a whole pointer.
union FFMixed {
  std::uint32_t UIntValue;
  void* PointerValue;
};
static_assert(sizeof(FFMixed) == 8, "FFMixed is 8 bytes");

constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kFail = 0xFFFFFFFFu;
constexpr std::uint32_t kTrue = 1;
constexpr std::uint32_t kFalse = 0;

struct PluginInfoStruct {
  std::uint32_t APIMajorVersion;
  std::uint32_t APIMinorVersion;
  char PluginUniqueID[4];
  char PluginName[16];
  std::uint32_t PluginType;
};
static_assert(sizeof(PluginInfoStruct) == 32, "PluginInfoStruct is 32 bytes");

struct PluginExtendedInfoStruct {
  std::uint32_t PluginMajorVersion;
  std::uint32_t PluginMinorVersion;
  const char* Description;
  const char* About;
  std::uint32_t FreeFrameExtendedDataSize;
  void* FreeFrameExtendedDataBlock;
};
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "PluginExtendedInfoStruct is 40 bytes");
static_assert(offsetof(PluginExtendedInfoStruct, Description) == 8, "layout");
static_assert(offsetof(PluginExtendedInfoStruct, About) == 16, "layout");
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataSize) == 24, "layout");
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32, "layout");

struct FFGLViewportStruct {
  std::uint32_t x, y, width, height;
};
static_assert(sizeof(FFGLViewportStruct) == 16, "FFGLViewportStruct is 16 bytes");

struct FFGLTextureStruct {
  std::uint32_t Width;
  std::uint32_t Height;
  std::uint32_t HardwareWidth;
  std::uint32_t HardwareHeight;
  std::uint32_t Handle;
};
static_assert(sizeof(FFGLTextureStruct) == 20, "FFGLTextureStruct is 20 bytes");

struct ProcessOpenGLStruct {
  std::uint32_t numInputTextures;
  FFGLTextureStruct** inputTextures;
  std::uint32_t HostFBO;
};
static_assert(sizeof(ProcessOpenGLStruct) == 24, "ProcessOpenGLStruct is 24 bytes");
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8, "layout");
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16, "layout");

struct SetParameterStruct {
  std::uint32_t ParameterNumber;
  FFMixed NewParameterValue;
};
static_assert(sizeof(SetParameterStruct) == 16, "SetParameterStruct is 16 bytes");
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8, "layout");

struct GetRangeStruct {
  std::uint32_t parameterNumber;
  float min;
  float max;
};
static_assert(sizeof(GetRangeStruct) == 12, "GetRangeStruct is 12 bytes");

struct SetBeatinfoStruct {
  float bpm;
  float barPhase;
};
static_assert(sizeof(SetBeatinfoStruct) == 8, "SetBeatinfoStruct is 8 bytes");

struct SetHostinfoStruct {
  const char* name;
  const char* version;
};
static_assert(sizeof(SetHostinfoStruct) == 16, "SetHostinfoStruct is 16 bytes");

/// Input of the element name and element value queries.
struct GetParameterElementStruct {
  std::uint32_t ParameterNumber;
  std::uint32_t ElementNumber;
};
static_assert(sizeof(GetParameterElementStruct) == 8, "8 bytes");

struct SetParameterElementValueStruct {
  std::uint32_t ParameterNumber;
  std::uint32_t ElementNumber;
  FFMixed NewParameterValue;
};
static_assert(sizeof(SetParameterElementValueStruct) == 16, "16 bytes");
static_assert(offsetof(SetParameterElementValueStruct, NewParameterValue) == 8, "layout");

struct GetParamGroupStruct {
  std::uint32_t parameterNumber;
  struct {
    char* address;
    std::uint32_t maxToWrite;
  } stringBuffer;
};
static_assert(offsetof(GetParamGroupStruct, stringBuffer) == 8, "layout");
static_assert(offsetof(GetParamGroupStruct, stringBuffer.maxToWrite) == 16, "layout");

/// Input of the parameter-events query: the plugin writes numEvents.
struct GetParamEventsStruct {
  std::uint32_t numEvents;
  void* events;
};

/// Input of the file-extension query.
struct GetFileParameterExtensionStruct {
  std::uint32_t ParameterNumber;
  std::uint32_t ExtensionNumber;
};

// Function codes.
enum FunctionCode : std::uint32_t {
  kGetInfo = 0,
  kDeinitialise = 2,
  kGetNumParameters = 4,
  kGetParameterName = 5,
  kGetParameterDefault = 6,
  kGetParameterDisplay = 7,
  kSetParameter = 8,
  kGetParameter = 9,
  kGetPluginCaps = 10,
  kGetExtendedInfo = 13,
  kGetParameterType = 15,
  kGetInputStatus = 16,
  kProcessOpenGL = 17,
  kInstantiateGL = 18,
  kDeinstantiateGL = 19,
  kSetTime = 20,
  kConnect = 21,
  kDisconnect = 22,
  kResize = 23,
  kGetNumParameterElements = 31,
  kGetParameterUsage = 32,
  kGetPluginShortName = 33,
  kInitialise = 34,
  kGetParameterElementName = 35,
  kGetParameterElementValue = 36,
  kSetParameterElementValue = 37,
  kSetBeatInfo = 38,
  kSetHostInfo = 39,
  kSetSampleRate = 40,
  kGetRange = 41,
  kGetThumbnail = 42,
  kGetNumFileParameterExtensions = 43,
  kGetFileParameterExtension = 44,
  kGetParameterVisibility = 45,
  kGetParameterEvents = 46,
  kGetNumElementSeparators = 47,
  kGetSeparatorElementIndex = 48,
  kEnablePluginCap = 49,
  kGetParameterGroup = 50,
  kGetParameterDisplayName = 51,
};

// Parameter types.
enum ParamType : std::uint32_t {
  kTypeBoolean = 0,
  kTypeEvent = 1,
  kTypeRed = 2,
  kTypeGreen = 3,
  kTypeBlue = 4,
  kTypeStandard = 10,
  kTypeOption = 11,
  kTypeFile = 14,
  kTypeText = 100,
};

// Capability numbers.
enum Capability : std::uint32_t {
  kCapSetTime = 5,
  kCapMinimumInputFrames = 10,
  kCapMaximumInputFrames = 11,
  kCapTopLeftTextureOrientation = 16,
};

constexpr std::uint32_t kPluginTypeEffect = 0;

/// Text-valued types move values as C strings, all others as float bits.
inline bool isTextType(std::uint32_t type) { return type == kTypeText || type == kTypeFile; }

}  // namespace ffgl
