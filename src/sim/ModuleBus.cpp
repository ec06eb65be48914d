#include "ModuleBus.h"

#include <algorithm>

#include "ModbusFrames.h"

namespace qel {

std::optional<ModuleReply> ModuleBus::Handle(const std::vector<uint8_t>& request, int64_t nowMs,
                                             const std::function<bool(const LineSettings&)>& hears) {
  std::vector<ModuleReply> replies;
  for (SimulatedModule* module : modules_) {
    const auto line = module->Line();
    if (!line || !hears(*line)) continue;  // it hears only noise
    if (auto reply = module->Handle(request, nowMs)) replies.push_back(std::move(*reply));
  }
  if (replies.empty()) return std::nullopt;
  if (replies.size() == 1) return std::move(replies.front());
  ++collisions_;
  // Two drivers at once: each bit is whichever wins, here the AND of the
  // bytes (a driven 0 beats a 1), from the earliest start to the longest end.
  ModuleReply garbled;
  garbled.DelayMs = replies.front().DelayMs;
  for (const ModuleReply& r : replies) {
    garbled.DelayMs = std::min(garbled.DelayMs, r.DelayMs);
    if (garbled.Bytes.size() < r.Bytes.size()) garbled.Bytes.resize(r.Bytes.size(), 0xFF);
  }
  for (const ModuleReply& r : replies)
    for (size_t i = 0; i < r.Bytes.size(); ++i) garbled.Bytes[i] &= r.Bytes[i];
  // Identical replies would AND to a good frame; a collision never does.
  if (garbled.Bytes.size() >= 2 && CheckReplyCrc(garbled.Bytes.data(), garbled.Bytes.size()))
    garbled.Bytes.back() ^= 0x5A;
  return garbled;
}

}  // namespace qel
