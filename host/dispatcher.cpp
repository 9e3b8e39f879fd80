#include "host/dispatcher.h"

#include "gl/gl_loader.h"
#include "host/host_text.h"

#include <cstring>
#include <new>
#include <string>

namespace ffgl {

// [SECTION] helpers
// [SECTION] global codes: information, prototype, parameter listing
// [SECTION] instance codes
// [SECTION] dispatch

namespace {

// -------------------------------------------------------------------------
// [SECTION] helpers

FFMixed uintResult(std::uint32_t v) {
  FFMixed m;
  m.PointerValue = nullptr;
  m.UIntValue = v;
  return m;
}

FFMixed pointerResult(const void* p) {
  FFMixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}

FFMixed floatResult(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return uintResult(bits);
}

float floatOf(std::uint32_t bits) {
  float f = 0.0f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Outcome of the first GL load of the process: -1 untried, 0 loaded, 1 failed.
int gGLLoadOutcome = -1;

PluginInstance* createInstance(PluginEntry& entry) {
  if (!entry.factory) return nullptr;
  try {
    return entry.factory();
  } catch (...) {
    return nullptr;
  }
}

PluginInstance* prototype(PluginEntry& entry) {
  if (!entry.prototype) entry.prototype = createInstance(entry);
  return entry.prototype;
}

const HostParam* prototypeParam(PluginEntry& entry, std::uint32_t index) {
  PluginInstance* p = prototype(entry);
  return p ? p->hostParams.find(index) : nullptr;
}

// -------------------------------------------------------------------------
// [SECTION] global codes: information, prototype, parameter listing

std::uint32_t pluginCaps(PluginEntry& entry, std::uint32_t capability) {
  PluginInstance* p = prototype(entry);
  switch (capability) {
    case kCapSetTime: return p && p->supportsSetTime ? kTrue : kFalse;
    case kCapMinimumInputFrames: return p ? p->minInputs : 0u;
    case kCapMaximumInputFrames: return p ? p->maxInputs : 0u;
    case kCapTopLeftTextureOrientation: return p && p->supportsTopLeft ? kTrue : kFalse;
    default: return kFalse;
  }
}

FFMixed parameterDefault(PluginEntry& entry, std::uint32_t index) {
  const HostParam* p = prototypeParam(entry, index);
  if (!p) return uintResult(kFail);
  if (isTextType(p->type)) return pointerResult(p->defaultText.c_str());
  return floatResult(p->defaultValue);
}

const ParamElement* element(PluginEntry& entry, const void* input) {
  if (!input) return nullptr;
  const auto* q = static_cast<const GetParameterElementStruct*>(input);
  const HostParam* p = prototypeParam(entry, q->ParameterNumber);
  if (!p || q->ElementNumber >= p->elements.size()) return nullptr;
  return &p->elements[q->ElementNumber];
}

std::uint32_t parameterRange(PluginEntry& entry, void* input) {
  if (!input) return kFail;
  auto* q = static_cast<GetRangeStruct*>(input);
  const HostParam* p = prototypeParam(entry, q->parameterNumber);
  if (!p) return kFail;
  q->min = p->minValue;
  q->max = p->maxValue;
  return kSuccess;
}

std::uint32_t parameterGroup(PluginEntry& entry, void* input) {
  if (!input) return kFail;
  auto* q = static_cast<GetParamGroupStruct*>(input);
  const HostParam* p = prototypeParam(entry, q->parameterNumber);
  if (!p || !q->stringBuffer.address || q->stringBuffer.maxToWrite == 0) return kFail;
  const std::uint32_t room = q->stringBuffer.maxToWrite;
  const size_t length = p->group.size();
  const size_t copy = length < room ? length : room - 1;  // always leave the terminator
  std::memcpy(q->stringBuffer.address, p->group.data(), copy);
  q->stringBuffer.address[copy] = '\0';
  return kSuccess;
}

// Per-parameter answers that are constant for a plugin that registers no
// usage, file extensions or separators: the value for a known index, failure
// for an unknown one.
std::uint32_t constantForKnownParam(PluginEntry& entry, std::uint32_t index, std::uint32_t value) {
  return prototypeParam(entry, index) ? value : kFail;
}

// -------------------------------------------------------------------------
// [SECTION] instance codes

// Every failure, an exception included, releases what was made: the
// instance's GL objects (DeInitGL is safe after a partial InitGL) and the
// instance itself.
FFMixed instantiateGL(PluginEntry& entry, const FFGLViewportStruct* viewport) {
  if (!viewport || !prototype(entry)) return uintResult(kFail);
  PluginInstance* instance = createInstance(entry);
  if (!instance) return uintResult(kFail);

  bool ready = false;
  try {
    const ParamTable& params = instance->hostParams;
    bool defaultsTaken = true;
    for (std::uint32_t i = 0; i < params.count() && defaultsTaken; ++i) {
      const HostParam* p = params.find(i);
      const std::uint32_t r = isTextType(p->type) ? instance->SetTextParameter(i, p->defaultText.c_str())
                                                   : instance->SetFloatParameter(i, p->defaultValue);
      defaultsTaken = r == kSuccess;
    }
    if (gGLLoadOutcome < 0) gGLLoadOutcome = gl::loadGLFunctions();
    ready = defaultsTaken && gGLLoadOutcome == 0 && instance->InitGL(*viewport) == kSuccess;
  } catch (...) {
    ready = false;
  }
  if (ready) return pointerResult(instance);
  try {
    instance->DeInitGL();
  } catch (...) {
  }
  delete instance;
  return uintResult(kFail);
}

std::uint32_t deinstantiateGL(PluginInstance* instance) {
  if (instance->connected) {
    instance->Disconnect();
    instance->connected = false;
  }
  instance->DeInitGL();
  delete instance;
  return kSuccess;
}

std::uint32_t processOpenGL(PluginInstance* instance, const void* input) {
  if (!input) return kFail;
  if (!instance->connected) {
    instance->Connect();
    instance->connected = true;
  }
  return instance->ProcessOpenGL(static_cast<const ProcessOpenGLStruct*>(input));
}

std::uint32_t setParameter(PluginInstance* instance, const void* input) {
  if (!input) return kFail;
  const auto* s = static_cast<const SetParameterStruct*>(input);
  const HostParam* p = instance->hostParams.find(s->ParameterNumber);
  if (p && isTextType(p->type)) {
    // The pointer is the host's word only: a host that sets every parameter
    // from a table of floats sends a float's bits here. Unreadable memory is
    // refused and never read.
    std::string text;
    const char* given = static_cast<const char*>(s->NewParameterValue.PointerValue);
    if (!copyHostText(given, kMaxHostTextBytes, text)) return kFail;
    return instance->SetTextParameter(s->ParameterNumber, given ? text.c_str() : nullptr);
  }
  return instance->SetFloatParameter(s->ParameterNumber, floatOf(s->NewParameterValue.UIntValue));
}

FFMixed getParameter(PluginInstance* instance, std::uint32_t index) {
  const HostParam* p = instance->hostParams.find(index);
  if (p && isTextType(p->type)) return pointerResult(instance->GetTextParameter(index));
  return floatResult(instance->GetFloatParameter(index));
}

std::uint32_t setElementValue(PluginInstance* instance, const void* input) {
  if (!input) return kFail;
  const auto* s = static_cast<const SetParameterElementValueStruct*>(input);
  HostParam* p = instance->hostParams.find(s->ParameterNumber);
  if (!p || s->ElementNumber >= p->elements.size()) return kFail;
  p->elements[s->ElementNumber].value = floatOf(s->NewParameterValue.UIntValue);
  return kSuccess;
}

std::uint32_t parameterEvents(const void* input) {
  if (!input) return kFail;
  static_cast<GetParamEventsStruct*>(const_cast<void*>(input))->numEvents = 0;
  return kSuccess;
}

// Codes that need an instance; null when `code` is not one of them.
bool needsInstance(std::uint32_t code) {
  switch (code) {
    case kGetParameterDisplay:
    case kSetParameter:
    case kGetParameter:
    case kGetInputStatus:
    case kProcessOpenGL:
    case kDeinstantiateGL:
    case kSetTime:
    case kConnect:
    case kDisconnect:
    case kResize:
    case kSetParameterElementValue:
    case kEnablePluginCap:
    case kSetBeatInfo:
    case kSetHostInfo:
    case kSetSampleRate:
    case kGetParameterEvents:
      return true;
    default:
      return false;
  }
}

FFMixed dispatchInstance(std::uint32_t code, FFMixed input, PluginInstance* instance) {
  switch (code) {
    case kGetParameterDisplay:
      return pointerResult(instance->GetParameterDisplay(input.UIntValue));
    case kSetParameter: return uintResult(setParameter(instance, input.PointerValue));
    case kGetParameter: return getParameter(instance, input.UIntValue);
    case kGetInputStatus: return uintResult(instance->GetInputStatus(input.UIntValue));
    case kProcessOpenGL: return uintResult(processOpenGL(instance, input.PointerValue));
    case kDeinstantiateGL: return uintResult(deinstantiateGL(instance));
    case kSetTime: {
      if (!input.PointerValue) return uintResult(kFail);
      return uintResult(instance->SetTime(*static_cast<const double*>(input.PointerValue)));
    }
    case kConnect: {
      const std::uint32_t r = instance->Connect();
      if (r == kSuccess) instance->connected = true;
      return uintResult(r);
    }
    case kDisconnect: {
      const std::uint32_t r = instance->Disconnect();
      if (r == kSuccess) instance->connected = false;
      return uintResult(r);
    }
    case kResize: {
      if (!input.PointerValue) return uintResult(kFail);
      return uintResult(instance->Resize(*static_cast<const FFGLViewportStruct*>(input.PointerValue)));
    }
    case kSetParameterElementValue: return uintResult(setElementValue(instance, input.PointerValue));
    case kSetBeatInfo: {
      if (!input.PointerValue) return uintResult(kFail);
      const auto* b = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
      instance->SetBeatInfo(b->bpm, b->barPhase);
      return uintResult(kSuccess);
    }
    case kSetHostInfo: {
      if (!input.PointerValue) return uintResult(kFail);
      const auto* h = static_cast<const SetHostinfoStruct*>(input.PointerValue);
      instance->SetHostInfo(h->name, h->version);
      return uintResult(kSuccess);
    }
    case kSetSampleRate:
      instance->SetSampleRate(input.UIntValue);
      return uintResult(kSuccess);
    case kGetParameterEvents: return uintResult(parameterEvents(input.PointerValue));
    case kEnablePluginCap: {
      // Only a capability the plugin answers as supported can be enabled.
      if (input.UIntValue != kCapTopLeftTextureOrientation || !instance->supportsTopLeft) return uintResult(kFail);
      instance->topLeftTextures = true;
      return uintResult(kSuccess);
    }
    default: return uintResult(kFail);
  }
}

// Pointer-valued codes answer null rather than the failure bits, so that a
// host that forgets to check never dereferences 0xFFFFFFFF.
bool answersPointer(std::uint32_t code) {
  return code == kGetParameterDisplay || code == kGetParameterName ||
         code == kGetPluginShortName || code == kGetParameterElementName ||
         code == kGetFileParameterExtension || code == kGetParameterDisplayName;
}

}  // namespace

// -------------------------------------------------------------------------
// [SECTION] dispatch

FFMixed dispatch(PluginEntry& entry, std::uint32_t code, FFMixed input, void* instanceId) {
  try {
    if (needsInstance(code)) {
      if (!instanceId) return answersPointer(code) ? pointerResult(nullptr) : uintResult(kFail);
      return dispatchInstance(code, input, static_cast<PluginInstance*>(instanceId));
    }
    switch (code) {
      case kGetInfo: return pointerResult(entry.info);
      case kInitialise: return uintResult(prototype(entry) ? kSuccess : kFail);
      case kDeinitialise:
        delete entry.prototype;
        entry.prototype = nullptr;
        if (entry.deinitialise) entry.deinitialise();
        return uintResult(kSuccess);
      case kGetNumParameters: {
        PluginInstance* p = prototype(entry);
        return uintResult(p ? p->hostParams.count() : kFail);
      }
      case kGetParameterName: {
        const HostParam* p = prototypeParam(entry, input.UIntValue);
        return pointerResult(p ? p->name.c_str() : nullptr);
      }
      case kGetParameterDefault: return parameterDefault(entry, input.UIntValue);
      case kGetPluginCaps: return uintResult(pluginCaps(entry, input.UIntValue));
      case kGetExtendedInfo: return pointerResult(entry.extendedInfo);
      case kGetParameterType: {
        const HostParam* p = prototypeParam(entry, input.UIntValue);
        return uintResult(p ? p->type : kFail);
      }
      case kInstantiateGL:
        return instantiateGL(entry, static_cast<const FFGLViewportStruct*>(input.PointerValue));
      case kGetNumParameterElements: {
        const HostParam* p = prototypeParam(entry, input.UIntValue);
        return uintResult(p ? static_cast<std::uint32_t>(p->elements.size()) : kFail);
      }
      case kGetParameterUsage: return uintResult(constantForKnownParam(entry, input.UIntValue, 0));
      case kGetPluginShortName: return pointerResult(nullptr);
      case kGetParameterElementName: {
        const ParamElement* e = element(entry, input.PointerValue);
        return pointerResult(e ? e->name.c_str() : nullptr);
      }
      case kGetParameterElementValue: {
        const ParamElement* e = element(entry, input.PointerValue);
        return e ? floatResult(e->value) : uintResult(kFail);
      }
      case kGetRange: return uintResult(parameterRange(entry, input.PointerValue));
      case kGetThumbnail: return uintResult(kFail);
      case kGetNumFileParameterExtensions:
        return uintResult(constantForKnownParam(entry, input.UIntValue, 0));
      case kGetFileParameterExtension: return pointerResult(nullptr);
      case kGetParameterVisibility:
        return uintResult(constantForKnownParam(entry, input.UIntValue, kTrue));
      case kGetNumElementSeparators:
        return uintResult(constantForKnownParam(entry, input.UIntValue, 0));
      case kGetSeparatorElementIndex: return uintResult(kFail);
      case kGetParameterGroup: return uintResult(parameterGroup(entry, input.PointerValue));
      case kGetParameterDisplayName: return pointerResult(nullptr);
      default: return uintResult(kFail);
    }
  } catch (...) {
    return answersPointer(code) ? pointerResult(nullptr) : uintResult(kFail);
  }
}

}  // namespace ffgl
