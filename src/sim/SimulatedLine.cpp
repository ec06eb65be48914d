#include "SimulatedLine.h"

#include <algorithm>

namespace qel {

namespace {
bool SameLine(const LineSettings& a, const LineSettings& b) {
  return a.Baud == b.Baud && a.Parity == b.Parity && a.StopBits == b.StopBits;
}
}  // namespace

bool SimulatedLine::Open(const std::string& deviceName, const LineSettings& settings) {
  const bool ok = !open_ && !absent_ && !unplugged_ && (deviceName_.empty() || deviceName == deviceName_);
  opens_.push_back({deviceName, settings, ok});
  if (!ok) return false;
  open_ = true;
  settings_ = settings;
  incoming_.clear();
  replyEndUs_ = 0;
  return true;
}

int64_t SimulatedLine::CharacterTimeUs() const {
  // Start bit, eight data bits, the parity bit if any, one or two stop bits.
  const int bits = 1 + 8 + (settings_.Parity != 0 ? 1 : 0) + (settings_.StopBits == 2 ? 2 : 1);
  return settings_.Baud > 0 ? int64_t{bits} * 1000000 / settings_.Baud : 1000000;
}

void SimulatedLine::Purge() {
  // Drops what has arrived; bytes still on their way arrive later, as on a real line.
  const int64_t nowUs = clock_.NowMs() * 1000;
  while (!incoming_.empty() && incoming_.front().first <= nowUs) incoming_.pop_front();
}

int SimulatedLine::Write(const uint8_t* bytes, size_t count) {
  if (!open_ || unplugged_) return -1;
  const int64_t charUs = CharacterTimeUs();
  const int64_t sentUs = clock_.NowMs() * 1000 + static_cast<int64_t>(count) * charUs;
  // A module with other settings hears only noise.
  const auto reply = bus_.Handle(std::vector<uint8_t>(bytes, bytes + count), (sentUs + 999) / 1000,
                                 [this](const LineSettings& line) { return SameLine(line, settings_); });
  if (!reply) return static_cast<int>(count);
  // The module keeps the line silent for 3.5 characters and its response
  // delay; it answers one request after another, so a reply never starts
  // before the one it is still sending (a late one) has ended.
  int64_t at = std::max(sentUs + charUs * 7 / 2 + int64_t{reply->DelayMs} * 1000, replyEndUs_);
  for (uint8_t b : reply->Bytes) incoming_.emplace_back(at += charUs, b);
  replyEndUs_ = at;
  std::stable_sort(incoming_.begin(), incoming_.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  return static_cast<int>(count);
}

int SimulatedLine::Read(uint8_t* bytes, size_t count) {
  if (!open_ || unplugged_) return -1;
  const int64_t startUs = clock_.NowMs() * 1000;
  const int64_t deadlineUs = startUs + int64_t{timeoutMs_} * 1000;
  size_t n = 0;
  while (n < count && n < incoming_.size() && incoming_[n].first <= deadlineUs) ++n;
  // The read ends with its last byte, or at the time-out when bytes are missing.
  const int64_t endUs = n == count && n > 0 ? std::max(startUs, incoming_[n - 1].first) : n == count ? startUs
                                                                                                     : deadlineUs;
  clock_.Advance((endUs - startUs + 999) / 1000);
  for (size_t i = 0; i < n; ++i) {
    bytes[i] = incoming_.front().second;
    incoming_.pop_front();
  }
  return static_cast<int>(n);
}

void SimulatedLine::Close() {
  open_ = false;
  incoming_.clear();
}

}  // namespace qel
