// A clock that only moves when told: every sleep is recorded and advances it at
// once, and a simulated line advances it by the time a read waited. Tests of
// every layer use it, so time-outs are exact and no test waits on real time.
// The line's thread moves it while the window's thread reads it (the trend's
// time, the encoder's arming), so its time is atomic and its record of
// sleeps locked.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Ports.h"

namespace qel {

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(int64_t startMs = 0) : nowMs_(startMs) {}

  void SleepMs(int ms) override {
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(ms);
    }
    if (ms > 0) nowMs_ += ms;
  }
  int64_t NowMs() override { return nowMs_; }

  // Time passing without a sleep (a read waiting for its bytes).
  void Advance(int64_t ms) {
    if (ms > 0) nowMs_ += ms;
  }
  // Read once the thread that sleeps has finished.
  const std::vector<int>& Sleeps() const { return sleeps_; }
  void ClearSleeps() {
    std::lock_guard lock(mutex_);
    sleeps_.clear();
  }

 private:
  std::atomic<int64_t> nowMs_;
  std::mutex mutex_;
  std::vector<int> sleeps_;
};

}  // namespace qel
