// The two symbols the library exports. Everything else is hidden.
#include "host/host_log.h"
#include "host/plugin_entry.h"

#if defined(_WIN32)
#define SPY_EXPORT __declspec(dllexport)
#define SPY_CALL __stdcall
#else
#define SPY_EXPORT __attribute__((visibility("default")))
#define SPY_CALL
#endif

extern "C" {

SPY_EXPORT ffgl::FFMixed SPY_CALL plugMain(std::uint32_t functionCode, ffgl::FFMixed input,
                                           void* instance) {
  return ffgl::dispatch(ffgl::pluginEntry(), functionCode, input, instance);
}

SPY_EXPORT void SPY_CALL SetLogCallback(ffgl::LogCallback callback) {
  ffgl::setHostLog(callback);
}

}  // extern "C"
