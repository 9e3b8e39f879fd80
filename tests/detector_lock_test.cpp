// The shared detector's lock: turns in arrival order, and a waiter that gives
// up leaves the queue without taking a turn.
#include "fx/tracker/detector_adapter.h"
#include "fx/tracker/detector_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

void waitFor(fx::DetectorLock& lock, int waiting) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (lock.waiting() != waiting && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(lock.waiting(), waiting);
}

TEST(DetectorLock, TurnsGoInArrivalOrderAndAWaiterCanGiveUp) {
  fx::DetectorLock lock;
  std::mutex orderMutex;
  std::vector<int> order;
  lock.lock();
  std::vector<std::thread> threads;
  std::atomic<bool> giveUp{false};
  bool gaveUp = false;
  for (int i = 0; i < 4; ++i) {
    if (i == 2) {  // the third in line gives up before its turn
      threads.emplace_back([&] { gaveUp = !lock.lockUnless(giveUp); });
    } else {
      threads.emplace_back([&, i] {
        std::lock_guard<fx::DetectorLock> turn(lock);
        std::lock_guard<std::mutex> hold(orderMutex);
        order.push_back(i);
      });
    }
    waitFor(lock, i + 1);  // queued in this order
  }
  giveUp = true;
  lock.wakeAll();
  waitFor(lock, 3);
  lock.unlock();
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(gaveUp);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(lock.waiting(), 0);
  EXPECT_FALSE(lock.lockUnless(giveUp)) << "a released tracker starts no detection, even on a free lock";
  giveUp = false;
  EXPECT_TRUE(lock.lockUnless(giveUp));
  lock.unlock();
}

// The detector throwing (out of memory, say) gives the process-wide lock back:
// the exception passes to the caller, and the next detection gets its turn.
TEST(DetectorLock, AnExceptionInTheDetectorGivesTheTurnBack) {
  const std::vector<std::uint8_t> pixels(16 * 16 * 4, 128);
  std::vector<std::uint8_t> bgr;
  std::vector<std::uint8_t> result(fx::kDetectResultBytes);
  std::vector<fx::FaceDetection> detections;
  float ms = 0.0f;
  auto throwing = [](unsigned char*, unsigned char*, int, int, int) -> int* { throw std::bad_alloc(); };
  EXPECT_THROW(fx::detectFaces(pixels.data(), 16, 16, bgr, result.data(), detections, ms, nullptr, throwing),
               std::bad_alloc);
  std::atomic<bool> gotTurn{false};
  std::thread next([&] {
    std::lock_guard<fx::DetectorLock> turn(fx::detectorLock());
    gotTurn = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gotTurn && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool turned = gotTurn;
  if (!turned) fx::detectorLock().unlock();  // let the waiter go, so that the test can end
  next.join();
  EXPECT_TRUE(turned) << "the lock stayed held after the exception";
}

}  // namespace
