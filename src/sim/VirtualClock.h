// A clock that only moves when told: every sleep is recorded and advances it at
// once, and a simulated line advances it by the time a read waited. Tests of
// every layer use it, so time-outs are exact and no test waits on real time.
#pragma once

#include <cstdint>
#include <vector>

#include "Ports.h"

namespace qel {

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(int64_t startMs = 0) : nowMs_(startMs) {}

  void SleepMs(int ms) override {
    sleeps_.push_back(ms);
    if (ms > 0) nowMs_ += ms;
  }
  int64_t NowMs() override { return nowMs_; }

  // Time passing without a sleep (a read waiting for its bytes).
  void Advance(int64_t ms) {
    if (ms > 0) nowMs_ += ms;
  }
  const std::vector<int>& Sleeps() const { return sleeps_; }
  void ClearSleeps() { sleeps_.clear(); }

 private:
  int64_t nowMs_;
  std::vector<int> sleeps_;
};

}  // namespace qel
