// The real clock: sleeps on the calling thread, time from a monotonic source.
#pragma once

#include "model/Ports.h"

namespace qel {

class SystemClock : public Clock {
 public:
  void SleepMs(int ms) override;
  int64_t NowMs() override;
};

}  // namespace qel
