// A two-channel module whose channels hold different set points and which
// answers some requests late, past the link's time-out: a read cycle that
// took one channel's late reply for the other channel's answer would show
// the other channel's set point.
#pragma once

#include <cstdint>
#include <random>

#include "ModbusLink.h"
#include "SimulatedModule.h"
#include "WatchScan.h"
#include "model/QEL_Declarations.h"

namespace qel::test {

inline constexpr uint16_t kTwoChannelModel = 2;
// The working SET each channel reports (word 2 of its live block).
inline constexpr int16_t kChannelSet[2] = {111, 222};
inline constexpr int kLiveSetWord = 2;

// Late replies between `fromMs` and `toMs` (equal for a fixed delay): each of
// the next `requests` requests is late with probability one in `oneIn`.
struct LatePlan {
  int FromMs = 740;
  int ToMs = 740;
  int Requests = 60;
  int OneIn = 4;
  unsigned Seed = 19;
  int FirstLate = 1;  // the first request that may be late, counted from arming
};

inline void ArmLateReplies(SimulatedModule& module, const LatePlan& plan) {
  for (int n = 1; n <= 2; ++n) BlockWords(module.Image(), Block::SetPair, n)[0] = kChannelSet[n - 1];
  std::mt19937 random(plan.Seed);
  std::uniform_int_distribution<int> delay(plan.FromMs, plan.ToMs);
  std::uniform_int_distribution<int> pick(1, plan.OneIn);
  for (int nth = plan.FirstLate; nth <= plan.Requests; ++nth) {
    if (pick(random) != 1) continue;
    FaultPlan fault;
    fault.Kind = FaultKind::LateReply;
    fault.Repeat = FaultRepeat::Once;
    fault.Nth = nth;
    fault.LateByMs = delay(random);
    module.ArmFault(fault);
  }
}

struct LateCycleOutcome {
  int GoodCycles = 0;
  int ChannelReads = 0;  // channel blocks accepted, in good cycles and failed ones
  int Wrong = 0;         // accepted with the other channel's set point
};

// Runs `cycles` read cycles on the open, connected link. Every channel block a
// cycle accepted is checked, also in a cycle that failed later.
inline LateCycleOutcome RunLateCycles(SharedState& state, ModbusLink& link, Operator& op, int cycles) {
  LateCycleOutcome out;
  for (int c = 0; c < cycles; ++c) {
    ClearLiveState(state);
    if (ReadLiveState(state, link, op)) ++out.GoodCycles;
    for (int ch = 1; ch <= 2; ++ch) {
      const auto& live = state.LiveChannelState[ch - 1];
      if (live[8] == 0) continue;  // not read in this cycle
      ++out.ChannelReads;
      if (static_cast<int16_t>(live[kLiveSetWord]) != kChannelSet[ch - 1]) ++out.Wrong;
    }
  }
  return out;
}

}  // namespace qel::test
