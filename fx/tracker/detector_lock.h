// The process-wide lock around the face detector, shared by every tracker of
// every instance. First come, first served, so that trackers sharing the
// detector take turns; a waiter can give up, so that a tracker being released
// never waits for the others' detections.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace fx {

class DetectorLock {
 public:
  /// Waits for its turn (BasicLockable, for std::lock_guard).
  void lock();
  void unlock();
  /// Waits for its turn unless `cancel` is seen true first (it is looked at
  /// whenever the lock changes hands and after wakeAll). True when locked.
  bool lockUnless(const std::atomic<bool>& cancel);
  /// Makes every waiter look at its cancel flag.
  void wakeAll();
  /// Threads waiting for their turn (tests).
  int waiting();

 private:
  bool acquire(const std::atomic<bool>* cancel);

  // Tickets in arrival order, in a fixed ring: the lock owns no heap memory,
  // so that it can outlive everything (see detectorLock) without a leak.
  static constexpr int kMaxWaiters = 256;
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t queue_[kMaxWaiters] = {};
  int head_ = 0, count_ = 0;
  std::uint64_t nextTicket_ = 0;
  bool held_ = false;
};

/// One turn at a DetectorLock for the life of a scope: taken unless `cancel`
/// (when given) turns true first, given back on every way out, an exception
/// of the detector included.
class DetectorTurn {
 public:
  DetectorTurn(DetectorLock& lock, const std::atomic<bool>* cancel)
      : lock_(lock), held_(cancel ? lock.lockUnless(*cancel) : (lock.lock(), true)) {}
  ~DetectorTurn() {
    if (held_) lock_.unlock();
  }
  DetectorTurn(const DetectorTurn&) = delete;
  DetectorTurn& operator=(const DetectorTurn&) = delete;
  /// False when the wait was cancelled: the detector must not run.
  bool held() const { return held_; }

 private:
  DetectorLock& lock_;
  const bool held_;
};

/// The one lock every detector call in the process holds. Never destroyed
/// (it lives in static storage, without a destructor run): detection workers
/// may still wait on it while the process exits.
DetectorLock& detectorLock();

}  // namespace fx
