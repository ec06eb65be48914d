/*
 * Provides blocking sleeps and elapsed time; readings count from an unspecified epoch, so only
 * their differences mean anything.
 */
#include "SystemClock.h"

#include <chrono>
#include <thread>

namespace qel {

void SystemClock::SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t SystemClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace qel
