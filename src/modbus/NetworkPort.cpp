#include "NetworkPort.h"

#include <array>
#include <chrono>

namespace qel {

bool NetworkPort::Open(const std::string& deviceName, const LineSettings& settings) {
  Close();
  const auto address = ParseNetAddress(deviceName);
  if (!address || address->Scheme != scheme_) return false;
  const auto deadline = NetClock::now() + std::chrono::milliseconds(kNetOpenBudgetMs);
  if (!socket_.Connect(address->Host, address->Port, deadline)) return false;
  if (!Handshake(*address, settings, deadline)) {
    Close();
    return false;
  }
  incoming_.clear();
  return true;
}

bool NetworkPort::Handshake(const NetAddress&, const LineSettings&, NetClock::time_point) { return true; }

int NetworkPort::Pump(NetClock::time_point deadline) {
  std::array<uint8_t, 1024> chunk{};
  const int n = socket_.Receive(chunk.data(), chunk.size(), deadline);
  if (n <= 0) return n;
  Decode(chunk.data(), static_cast<size_t>(n));
  if (!outgoing_.empty()) {
    // Protocol answers are a few bytes: a short grace is plenty.
    const std::vector<uint8_t> answers = std::move(outgoing_);
    outgoing_.clear();
    if (!SendWire(answers, NetClock::now() + std::chrono::milliseconds(timeoutMs_ + 50))) return -1;
  }
  return n;
}

bool NetworkPort::SendWire(const std::vector<uint8_t>& wire, NetClock::time_point deadline) {
  return socket_.Send(wire.data(), wire.size(), deadline) == static_cast<int>(wire.size());
}

void NetworkPort::Purge() {
  if (!IsOpen()) return;
  // What has already arrived goes through the decoder, so a protocol keeps
  // its place in the stream, and is then dropped. A failure shows at the next
  // read or write.
  while (Pump(NetClock::now()) > 0) {
  }
  incoming_.clear();
  OnPurge();
}

int NetworkPort::Write(const uint8_t* bytes, size_t count) {
  if (!IsOpen()) return -1;
  std::vector<uint8_t> wire;
  if (!Encode(bytes, count, wire)) return 0;
  const int sent = socket_.Send(wire.data(), wire.size(), NetClock::now() + std::chrono::milliseconds(timeoutMs_));
  if (sent < 0) return -1;
  return sent == static_cast<int>(wire.size()) ? static_cast<int>(count) : 0;
}

int NetworkPort::Read(uint8_t* bytes, size_t count) {
  if (!IsOpen()) return -1;
  const auto deadline = NetClock::now() + std::chrono::milliseconds(timeoutMs_);
  size_t done = 0;
  for (;;) {
    while (done < count && !incoming_.empty()) {
      bytes[done++] = incoming_.front();
      incoming_.pop_front();
    }
    if (done == count) break;
    const int n = Pump(deadline);
    if (n < 0) return -1;
    if (n == 0) break;  // total time-out: report what arrived
  }
  return static_cast<int>(done);
}

void NetworkPort::Close() {
  socket_.Close();
  incoming_.clear();
  outgoing_.clear();
  OnClose();
}

bool RawTcpPort::Encode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& wire) {
  wire.assign(bytes, bytes + count);
  return true;
}

void RawTcpPort::Decode(const uint8_t* bytes, size_t count) { Incoming().insert(Incoming().end(), bytes, bytes + count); }

}  // namespace qel
