#include "Rfc2217Port.h"

#include <array>

namespace qel {

namespace {

constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr uint8_t kOptBinary = 0, kOptSuppressGoAhead = 3, kOptComPort = 44;

// Client-to-server commands; the server answers each with the code plus 100.
constexpr uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4, kSetControl = 5,
                  kPurgeData = 12;
constexpr uint8_t kServerOffset = 100;
constexpr uint8_t kControlNoFlow = 1, kControlDtrOff = 9, kControlRtsOff = 12;
constexpr uint8_t kPurgeBoth = 3;
constexpr size_t kMaxSubLength = 64;

// IAC SB COM-PORT-OPTION command value... IAC SE, with IAC in the value doubled.
std::vector<uint8_t> ComPortCommand(uint8_t command, std::initializer_list<uint8_t> value) {
  std::vector<uint8_t> wire{kIac, kSb, kOptComPort, command};
  for (const uint8_t b : value) {
    wire.push_back(b);
    if (b == kIac) wire.push_back(kIac);
  }
  wire.push_back(kIac);
  wire.push_back(kSe);
  return wire;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace

uint8_t Rfc2217Parity(int parity) {
  switch (parity) {
    case 1: return 2;  // odd
    case 2: return 3;  // even
    case 3: return 4;  // mark
    case 4: return 5;  // space
    default: return 1;
  }
}

int Rfc2217Port::WaitUntil(bool (Rfc2217Port::*done)() const, NetClock::time_point deadline) {
  while (!(this->*done)()) {
    if (const int n = Pump(deadline); n <= 0) return n;
  }
  return 1;
}

bool Rfc2217Port::AllConfirmed() const {
  return confirmed_.Baud && confirmed_.DataSize && confirmed_.Parity && confirmed_.StopSize;
}

bool Rfc2217Port::AnyConfirmed() const {
  return confirmed_.Baud || confirmed_.DataSize || confirmed_.Parity || confirmed_.StopSize;
}

bool Rfc2217Port::Handshake(const NetAddress&, const LineSettings& settings, NetClock::time_point deadline) {
  const std::vector<uint8_t> offer{kIac, kWill, kOptBinary, kIac, kDo,   kOptBinary,          kIac, kWill,
                                   kOptSuppressGoAhead,     kIac, kDo,   kOptSuppressGoAhead, kIac, kWill, kOptComPort};
  if (!SendWire(offer, deadline) || WaitUntil(&Rfc2217Port::OptionAnswered, deadline) <= 0 || comPortRefused_)
    return false;

  const auto baud = static_cast<uint32_t>(settings.Baud);
  const uint8_t parity = Rfc2217Parity(settings.Parity);
  const uint8_t stopSize = settings.StopBits != 0 ? 2 : 1;
  std::vector<uint8_t> set = ComPortCommand(kSetBaudRate, {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
                                                           static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud)});
  Append(set, ComPortCommand(kSetDataSize, {8}));
  Append(set, ComPortCommand(kSetParity, {parity}));
  Append(set, ComPortCommand(kSetStopSize, {stopSize}));
  Append(set, ComPortCommand(kSetControl, {kControlNoFlow}));
  Append(set, ComPortCommand(kSetControl, {kControlDtrOff}));
  Append(set, ComPortCommand(kSetControl, {kControlRtsOff}));
  if (!SendWire(set, deadline)) return false;
  if (const int confirmed = WaitUntil(&Rfc2217Port::AllConfirmed, deadline); confirmed <= 0) {
    // A server that confirmed some settings by the deadline and not the
    // others is there and runs the line, only not at these settings; one that
    // confirmed none, or went, is no COM port.
    settingsRefused_ = confirmed == 0 && AnyConfirmed();
    return false;
  }
  // The server answers with what the UART now runs: anything else than asked
  // means the line is not set as the link believes.
  settingsRefused_ = *confirmed_.Baud != baud || *confirmed_.DataSize != 8 || *confirmed_.Parity != parity ||
                     *confirmed_.StopSize != stopSize;
  return !settingsRefused_;
}

bool Rfc2217Port::Encode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& wire) {
  wire.clear();
  wire.reserve(count + 4);
  for (size_t i = 0; i < count; ++i) {
    wire.push_back(bytes[i]);
    if (bytes[i] == kIac) wire.push_back(kIac);
  }
  return true;
}

void Rfc2217Port::Decode(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    switch (state_) {
      case State::Data:
        if (b == kIac) state_ = State::Iac;
        else Incoming().push_back(b);
        break;
      case State::Iac:
        if (b == kIac) {
          Incoming().push_back(b);
          state_ = State::Data;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::Option;
        } else if (b == kSb) {
          sub_.clear();
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // NOP, go-ahead and the like carry nothing for the line
        }
        break;
      case State::Option:
        HandleOption(verb_, b);
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == kIac) state_ = State::SubIac;
        else if (sub_.size() < kMaxSubLength) sub_.push_back(b);
        break;
      case State::SubIac:
        if (b == kIac) {
          if (sub_.size() < kMaxSubLength) sub_.push_back(b);
          state_ = State::Sub;
        } else {
          if (b == kSe) HandleSub();
          state_ = State::Data;
        }
        break;
    }
  }
}

void Rfc2217Port::HandleOption(uint8_t verb, uint8_t option) {
  const bool wanted = option == kOptBinary || option == kOptSuppressGoAhead || option == kOptComPort;
  if (option == kOptComPort) {
    if (verb == kDo) comPortAccepted_ = true;
    if (verb == kDont) comPortRefused_ = true;
  }
  // Options this line offered or asked for are confirmations; any other
  // request is refused, once until the server changes its request: a server
  // that repeats it must not make this line answer at its pace.
  if (wanted) return;
  const bool asksUs = verb == kDo || verb == kDont;
  uint8_t& last = asksUs ? theirDo_[option] : theirWill_[option];
  const bool changed = last != verb;
  last = verb;
  if (!changed) return;
  if (verb == kDo) Outgoing().insert(Outgoing().end(), {kIac, kWont, option});
  if (verb == kWill) Outgoing().insert(Outgoing().end(), {kIac, kDont, option});
}

void Rfc2217Port::HandleSub() {
  if (sub_.size() < 3 || sub_[0] != kOptComPort) return;
  const uint8_t command = sub_[1];
  const uint8_t value = sub_[2];
  switch (command) {
    case kServerOffset + kSetBaudRate:
      if (sub_.size() >= 6)
        confirmed_.Baud = (static_cast<uint32_t>(sub_[2]) << 24) | (static_cast<uint32_t>(sub_[3]) << 16) |
                          (static_cast<uint32_t>(sub_[4]) << 8) | sub_[5];
      break;
    case kServerOffset + kSetDataSize: confirmed_.DataSize = value; break;
    case kServerOffset + kSetParity: confirmed_.Parity = value; break;
    case kServerOffset + kSetStopSize: confirmed_.StopSize = value; break;
    default: break;  // line and modem state notes, control and purge confirmations
  }
}

void Rfc2217Port::OnPurge() {
  // The server's queues too: a late reply still in its buffer must not reach
  // the next exchange.
  SendWire(ComPortCommand(kPurgeData, {kPurgeBoth}), NetClock::now() + std::chrono::milliseconds(100));
}

void Rfc2217Port::OnClose() {
  state_ = State::Data;
  sub_.clear();
  comPortAccepted_ = false;
  comPortRefused_ = false;
  settingsRefused_ = false;
  confirmed_ = Confirmed{};
  theirDo_.fill(0);
  theirWill_.fill(0);
}

}  // namespace qel
