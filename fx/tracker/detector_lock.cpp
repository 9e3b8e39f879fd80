#include "fx/tracker/detector_lock.h"

#include <algorithm>

namespace fx {

bool DetectorLock::acquire(const std::atomic<bool>* cancel) {
  std::unique_lock<std::mutex> hold(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  queue_.push_back(ticket);
  for (;;) {
    if (cancel && cancel->load()) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
      hold.unlock();
      turn_.notify_all();  // the next in line may be first now
      return false;
    }
    if (!held_ && queue_.front() == ticket) break;
    turn_.wait(hold);
  }
  queue_.pop_front();
  held_ = true;
  return true;
}

void DetectorLock::lock() { acquire(nullptr); }

bool DetectorLock::lockUnless(const std::atomic<bool>& cancel) { return acquire(&cancel); }

void DetectorLock::unlock() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    held_ = false;
  }
  turn_.notify_all();
}

void DetectorLock::wakeAll() {
  { std::lock_guard<std::mutex> hold(mutex_); }
  turn_.notify_all();
}

int DetectorLock::waiting() {
  std::lock_guard<std::mutex> hold(mutex_);
  return static_cast<int>(queue_.size());
}

DetectorLock& detectorLock() {
  static DetectorLock* lock = new DetectorLock();
  return *lock;
}

}  // namespace fx
