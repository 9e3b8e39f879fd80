#include "host/host_log.h"

#include <atomic>

namespace ffgl {

namespace {

std::atomic<LogCallback> gHostLog{nullptr};

}  // namespace

void setHostLog(LogCallback function) { gHostLog.store(function); }

LogCallback hostLog() { return gHostLog.load(); }

}  // namespace ffgl
