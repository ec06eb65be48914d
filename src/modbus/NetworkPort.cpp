#include "NetworkPort.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace qel {

namespace {

// Answers a protocol owes (a few bytes) may take this long past the caller's
// deadline.
constexpr auto kAnswerGrace = std::chrono::milliseconds(20);

}  // namespace

bool NetworkPort::Open(const std::string& deviceName, const LineSettings& settings) {
  Close();
  failure_ = OpenFailure{};
  NetAddressError why = NetAddressError::None;
  const auto address = ParseNetAddress(deviceName, &why);
  if (!address || address->Scheme != scheme_) {
    failure_.UnitOutOfRange = why == NetAddressError::UnitOutOfRange;
    return false;
  }
  address_ = *address;
  settings_ = settings;
  if (!Connect()) return false;
  open_ = true;
  return true;
}

bool NetworkPort::Connect() {
  reconnectDue_ = false;
  const auto deadline = NetClock::now() + std::chrono::milliseconds(kNetOpenBudgetMs);
  if (!socket_.Connect(address_.Host, address_.Port, deadline)) return false;
  ++connections_;
  if (!Handshake(address_, settings_, deadline)) {
    failure_.SettingsRefused = SettingsRefused();
    DropConnection();
    return false;
  }
  incoming_.clear();
  return true;
}

void NetworkPort::DropConnection() {
  socket_.Close();
  incoming_.clear();
  outgoing_.clear();
  OnClose();
}

bool NetworkPort::Handshake(const NetAddress&, const LineSettings&, NetClock::time_point) { return true; }

bool NetworkPort::Take(const uint8_t* bytes, int n, NetClock::time_point deadline) {
  Decode(bytes, static_cast<size_t>(n));
  if (incoming_.size() > kNetIncomingCap) {
    // The first bytes after a request are its reply; the rest of a flood is noise.
    noiseBytes_ += incoming_.size() - kNetIncomingCap;
    incoming_.resize(kNetIncomingCap);
  }
  if (outgoing_.empty()) return true;
  const std::vector<uint8_t> answers = std::move(outgoing_);
  outgoing_.clear();
  return SendWire(answers, std::max(deadline, NetClock::now() + kAnswerGrace));
}

int NetworkPort::Pump(NetClock::time_point deadline) {
  std::array<uint8_t, 1024> chunk{};
  const int n = socket_.Receive(chunk.data(), chunk.size(), deadline);
  if (n <= 0) return n;
  return Take(chunk.data(), n, deadline) ? n : -1;
}

bool NetworkPort::SendWire(const std::vector<uint8_t>& wire, NetClock::time_point deadline) {
  return Send(wire.data(), wire.size(), deadline) == static_cast<int>(wire.size());
}

int NetworkPort::Send(const uint8_t* bytes, size_t count, NetClock::time_point deadline) {
  const int sent = socket_.Send(bytes, count, deadline);
  if (sent > 0 && sent < static_cast<int>(count)) {
    // The server holds part of a frame, a command or an answer: whatever
    // comes next would be read as its rest. The next write starts a new
    // connection; until then the line reads as gone.
    DropConnection();
    reconnectDue_ = true;
  }
  return sent;
}

void NetworkPort::Purge() {
  if (!IsOpen()) return;
  // What has already arrived goes through the decoder, so a protocol keeps
  // its place in the stream, and is then dropped; a server that keeps sending
  // leaves the rest for the next read to meet. A failure shows at the next
  // read or write.
  const auto deadline = NetClock::now() + std::chrono::milliseconds(kNetPurgeBudgetMs);
  std::array<uint8_t, 1024> chunk{};
  size_t taken = 0;
  while (taken < kNetPurgeByteBound && NetClock::now() < deadline) {
    const int n = socket_.ReceiveArrived(chunk.data(), std::min(chunk.size(), kNetPurgeByteBound - taken));
    if (n <= 0 || !Take(chunk.data(), n, deadline)) break;
    taken += static_cast<size_t>(n);
  }
  noiseBytes_ += incoming_.size();
  incoming_.clear();
  OnPurge();
}

int NetworkPort::Write(const uint8_t* bytes, size_t count) {
  if (!IsOpen()) return -1;
  // After a send cut off part-way a new connection starts clean; failing
  // that, the line is gone.
  if (reconnectDue_ && !Connect()) return -1;
  if (!socket_.IsOpen()) return -1;
  std::vector<uint8_t> wire;
  if (!Encode(bytes, count, wire)) return 0;
  const int sent = Send(wire.data(), wire.size(), NetClock::now() + std::chrono::milliseconds(timeoutMs_));
  if (sent < 0) return -1;
  return sent == static_cast<int>(wire.size()) ? static_cast<int>(count) : 0;
}

int NetworkPort::Read(uint8_t* bytes, size_t count) {
  if (!IsOpen() || !socket_.IsOpen()) return -1;
  const auto deadline = NetClock::now() + std::chrono::milliseconds(timeoutMs_);
  size_t done = 0;
  for (;;) {
    while (done < count && !incoming_.empty()) {
      bytes[done++] = incoming_.front();
      incoming_.pop_front();
    }
    if (done == count) break;
    // Bytes that decode to nothing (protocol commands, other transactions'
    // frames) do not extend the read.
    const int n = Pump(deadline);
    if (n < 0) return -1;
    if (n == 0) break;  // total time-out: report what arrived
  }
  return static_cast<int>(done);
}

void NetworkPort::Close() {
  DropConnection();
  reconnectDue_ = false;
  open_ = false;
}

bool RawTcpPort::Encode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& wire) {
  wire.assign(bytes, bytes + count);
  return true;
}

void RawTcpPort::Decode(const uint8_t* bytes, size_t count) { Incoming().insert(Incoming().end(), bytes, bytes + count); }

}  // namespace qel
