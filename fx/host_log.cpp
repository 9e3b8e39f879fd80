#include "fx/host_log.h"

#include <atomic>

namespace fx {

namespace {

std::atomic<HostLogFunction> gHostLog{nullptr};

}  // namespace

void setHostLog(HostLogFunction function) { gHostLog.store(function); }

HostLogFunction hostLog() { return gHostLog.load(); }

}  // namespace fx
