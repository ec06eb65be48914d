// A module that answers some requests after the link's time-out: reads of
// three registers holding different words, every third answered
// late. A late answer taken as the reply to the next request would show the
// neighbour's word.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ModbusLink.h"
#include "SimulatedModule.h"

namespace qel {

struct LateReplyOutcome {
  int Accepted = 0;
  int Wrong = 0;  // accepted with a word that belongs to another register
};

class LateReplyTrial {
 public:
  static constexpr int kRegisters = 3;

  // `module` must have two channels: the words are the set points of both.
  LateReplyTrial(SimulatedModule& module, int lateByMs, int requests) : requests_(requests) {
    int16_t* first = BlockWords(module.Image(), Block::SetPair, 1);
    int16_t* second = BlockWords(module.Image(), Block::SetPair, 2);
    const uint16_t firstReg = BlockLocationOf(Block::SetPair, 1)->FirstRegister;
    registers_ = {firstReg, static_cast<uint16_t>(firstReg + 1), BlockLocationOf(Block::SetPair, 2)->FirstRegister};
    first[0] = 1000;
    first[1] = 1001;
    second[0] = 1002;
    for (int nth = 2; nth <= requests; nth += kRegisters) {
      FaultPlan plan;
      plan.Kind = FaultKind::LateReply;
      plan.Repeat = FaultRepeat::Once;
      plan.Nth = nth;
      plan.LateByMs = lateByMs;
      module.ArmFault(plan);
    }
  }

  int LateRequests() const { return (requests_ + kRegisters - 2) / kRegisters; }

  LateReplyOutcome Run(ModbusLink& link, uint8_t address) const {
    LateReplyOutcome out;
    for (int k = 0; k < requests_; ++k) {
      const int reg = k % kRegisters;
      if (!link.ReadRegisters(kFnReadHolding, address, registers_[reg], 1)) continue;
      ++out.Accepted;
      if (link.ReplyWords[0] != 1000 + reg) ++out.Wrong;
    }
    return out;
  }

 private:
  int requests_;
  std::array<uint16_t, kRegisters> registers_{};
};

}  // namespace qel
