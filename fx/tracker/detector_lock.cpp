#include "fx/tracker/detector_lock.h"

#include <new>

namespace fx {

bool DetectorLock::acquire(const std::atomic<bool>* cancel) {
  std::unique_lock<std::mutex> hold(mutex_);
  turn_.wait(hold, [this] { return count_ < kMaxWaiters; });
  const std::uint64_t ticket = nextTicket_++;
  queue_[(head_ + count_++) % kMaxWaiters] = ticket;
  for (;;) {
    if (cancel && cancel->load()) {
      // Leave the line: the tickets behind this one move up.
      int at = 0;
      while (queue_[(head_ + at) % kMaxWaiters] != ticket) ++at;
      for (; at + 1 < count_; ++at) queue_[(head_ + at) % kMaxWaiters] = queue_[(head_ + at + 1) % kMaxWaiters];
      --count_;
      hold.unlock();
      turn_.notify_all();  // the next in line may be first now
      return false;
    }
    if (!held_ && queue_[head_] == ticket) break;
    turn_.wait(hold);
  }
  head_ = (head_ + 1) % kMaxWaiters;
  --count_;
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
  return count_;
}

DetectorLock& detectorLock() {
  alignas(DetectorLock) static unsigned char storage[sizeof(DetectorLock)];
  static DetectorLock* lock = new (storage) DetectorLock();
  return *lock;
}

}  // namespace fx
