#include "ModbusLink.h"

#include <algorithm>
#include <cstring>

#include "PortMap.h"
#include "QELLanguages.h"
#include "model/ModuleConstants.h"

namespace qel {

namespace {

// The marker requests: reads the module answers at slave address 0 whatever
// its own address (those of the connection search). Their replies carry
// address 0 and differ from each other in function and byte count.
struct MarkerKind {
  uint8_t Function;
  uint16_t Start;
  uint16_t Count;
  size_t ReplyLength() const { return 5u + 2u * Count; }
};
constexpr std::array<MarkerKind, 2> kMarkerKinds = {{{kFnReadInput, kRegDeviceId, 2}, {kFnReadHolding, 0, 1}}};
// With the module's own address given (a line shared with other modules, all
// of which answer at address 0) the markers go to that address instead. Their
// replies then carry the address every reply of the module carries, so they
// are told apart by function and byte count alone: input-register reads of
// one word (the device type) and of three words (the first status words).
// Nothing else the program sends reads input registers in those counts (the
// live channel words are read eight at a time, the status words six or
// seven, the calibration readings six, the challenge and the identification
// two), so no late reply to another request can pass for a marker's.
constexpr std::array<MarkerKind, 2> kOwnAddressMarkerKinds = {{{kFnReadInput, kRegDeviceId, 1}, {kFnReadInput, kRegIoStatus, 3}}};
const std::array<MarkerKind, 2>& MarkerKindsAt(uint8_t address) {
  return address != 0 ? kOwnAddressMarkerKinds : kMarkerKinds;
}
constexpr uint32_t kMarkerRequestLength = 8;
constexpr size_t kShortestMarkerReply = 7;
}  // namespace

static_assert(kMarkerKinds.size() == 2 && kOwnAddressMarkerKinds.size() == 2,
              "ModbusLink keeps the owed markers of two kinds");

uint8_t ModbusLink::MarkerAddress() const { return ModuleAddress(state_.Link.GivenAddress).value_or(0); }

ModbusLink::ModbusLink(SharedState& state, SerialPort& port, Clock& clock, Operator& op, TrafficLogSink& log)
    : state_(state),
      port_(port),
      clock_(clock),
      operator_(op),
      log_(log),
      resolveDeviceName_([](int portNumber) { return DeviceNameForPort(portNumber, std::string()); }) {}

void ModbusLink::SetDeviceNameResolver(DeviceNameResolver resolver) {
  if (resolver) resolveDeviceName_ = std::move(resolver);
}

bool ModbusLink::OpenCommPort(int baud, int parity, int stopBits) {
  if (state_.Link.PortOpen) {
    operator_.ShowMessage(BoxKind::Error, operator_.Text(Txt::dialog_commportbeingusedstr));
    return false;
  }
  // The serial layer applies the settings, drops both queues and drives DTR
  // and RTS inactive as part of opening.
  deviceName_ = resolveDeviceName_(state_.ComPortNumber);
  borrowed_ = false;
  lineSettings_ = LineSettings{baud, parity, stopBits};
  ResetStep();
  deviceLost_ = false;
  if (!port_.Open(deviceName_, lineSettings_)) {
    state_.Link.PortOpen = false;
    return false;
  }
  state_.Link.PortOpen = true;
  SetCommTimeoutMs(kDefaultTimeoutMs);
  state_.Link.LinkBaud = baud;
  return true;
}

void ModbusLink::SetCommTimeoutMs(int ms) {
  timeoutMs_ = ms;
  port_.SetTimeoutMs(ms);
}

void ModbusLink::BorrowOpenPort(const std::string& deviceName, const LineSettings& settings) {
  deviceName_ = deviceName;
  lineSettings_ = settings;
  ResetStep();
  deviceLost_ = false;
  borrowed_ = true;
  state_.Link.PortOpen = true;
  state_.Link.LinkBaud = settings.Baud;
  SetCommTimeoutMs(kDefaultTimeoutMs);
}

void ModbusLink::CloseCommPort() {
  if (!state_.Link.PortOpen) return;
  if (!borrowed_) port_.Close();
  borrowed_ = false;
  state_.Link.PortOpen = false;
  ResetStep();
}

bool ModbusLink::ReopenCommPort() {
  if (!state_.Link.PortOpen) return false;
  // A link out of step stays so: the module may still owe answers, and the
  // markers already sent count until their lifetime ends.
  port_.Close();
  resyncBytes_.clear();
  // The name is opened again as it was given, so a link such as
  // /dev/serial/by-id/... finds the adapter under whatever node it now has.
  if (!port_.Open(deviceName_, lineSettings_)) return false;
  port_.SetTimeoutMs(timeoutMs_);
  deviceLost_ = false;
  return true;
}

int ModbusLink::FrameDelayMs(uint32_t frameLength) const {
  const int baud = state_.Link.LinkBaud;
  if (baud <= 0) return kMinFrameDelayMs;  // no port open: nothing to time
  const auto t = static_cast<uint16_t>(static_cast<uint64_t>(frameLength) * 15u * 1000u / static_cast<uint64_t>(baud) + 1u);
  return std::max<int>(t, kMinFrameDelayMs);
}

void ModbusLink::LogFrame(const uint8_t* bytes, size_t count, FrameDirection direction) {
  if (!state_.Link.TrafficLogEnabled) return;
  std::string line;
  if (direction == FrameDirection::Transmit) {
    const auto number = static_cast<uint32_t>(state_.Link.TxCounter);
    log_.AppendLine(std::to_string(number) + ":");
    state_.Link.TxCounter = static_cast<int>(number + 1u);
    line = "Tx > ";
  } else {
    line = "Rx < ";
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  line.reserve(line.size() + 3 * count);
  for (size_t i = 0; i < count; ++i) {
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 0x0F];
    line += ' ';
  }
  log_.AppendLine(line);
}

void ModbusLink::LogLine(const std::string& text) { log_.AppendLine(text); }

void ModbusLink::ClearBuffers() {
  TxBuffer.fill(0);
  RxBuffer.fill(0);
}

int ModbusLink::SendAndReceive(int extraDelayMs) {
  // Lengths set by hand must still fit the buffers.
  if (TxLength == 0 || TxLength > TxBuffer.size() || RxExpected > RxBuffer.size()) return -1;

  requestSent_ = false;
  if (outOfStep_ && !Resynchronise()) return -1;
  port_.Purge();
  clock_.SleepMs(kPurgeGapMs);
  const int written = port_.Write(TxBuffer.data(), TxLength);
  requestSent_ = written > 0;
  if (written >= 0) LogFrame(TxBuffer.data(), std::min<size_t>(static_cast<size_t>(written), TxLength), FrameDirection::Transmit);
  if (written < 0) deviceLost_ = true;
  if (written != static_cast<int>(TxLength)) return -1;

  // The module starts answering once the whole frame is on the line; the
  // frame's time, the reply gap and any extra delay are one wait (a sleep is a
  // wake-up, and a scan makes several a second).
  clock_.SleepMs(FrameDelayMs(TxLength) + kReplyGapMs + std::max(extraDelayMs, 0));

  const int received = port_.Read(RxBuffer.data(), RxExpected);
  if (received < 0) {
    deviceLost_ = true;
    return -1;
  }
  const int kept = std::min<int>(received, static_cast<int>(RxExpected));
  LogFrame(RxBuffer.data(), static_cast<size_t>(kept), FrameDirection::Receive);
  return kept;
}

ReplyCheck ModbusLink::CheckReply(int received) const {
  if (received < kExceptionReplyLength || received > static_cast<int>(RxBuffer.size())) return ReplyCheck::Rejected;
  const auto length = static_cast<uint32_t>(received);
  if (length != RxExpected && length != kExceptionReplyLength) return ReplyCheck::Rejected;
  if (!CheckReplyCrc(RxBuffer.data(), length)) return ReplyCheck::Rejected;
  // A frame from another request (a late answer to an earlier one) or from
  // another module is no reply to this one.
  if ((RxBuffer[1] & 0x7F) != TxBuffer[1]) return ReplyCheck::Rejected;
  if (TxBuffer[0] != 0 && RxBuffer[0] != TxBuffer[0]) return ReplyCheck::Rejected;
  if (RxBuffer[1] & 0x80) return ReplyCheck::Exception;
  // A short frame without the exception bit is no reply to this request: its
  // "words" would be the CRC and zeros.
  if (length != RxExpected) return ReplyCheck::Rejected;

  if (TxBuffer[1] == kFnWriteMultiple) {
    // The echo repeats address, function, start register and count.
    return std::memcmp(RxBuffer.data(), TxBuffer.data(), 6) == 0 ? ReplyCheck::Accepted : ReplyCheck::Rejected;
  }
  // A read reply's byte count must agree with the words asked for.
  const uint32_t asked = (static_cast<uint32_t>(TxBuffer[4]) << 8) | TxBuffer[5];
  return RxBuffer[2] == ((2u * asked) & 0xFFu) ? ReplyCheck::Accepted : ReplyCheck::Rejected;
}

bool ModbusLink::Fail() {
  LogLine(LogNote::Error);
  return false;
}

void ModbusLink::ResetStep() {
  outOfStep_ = false;
  for (auto& times : owed_) times.clear();
  tainted_.fill(false);
  resyncBytes_.clear();
}

bool ModbusLink::OwesProvingMarker() const {
  for (size_t k = 0; k < kMarkerKindCount; ++k)
    if (!tainted_[k] && !owed_[k].empty()) return true;
  return false;
}

void ModbusLink::SendMarker() {
  // A kind owed nothing first, else one whose owed markers all prove.
  size_t kind = kMarkerKindCount;
  for (size_t k = 0; k < kMarkerKindCount; ++k)
    if (!tainted_[k] && (kind == kMarkerKindCount || owed_[k].size() < owed_[kind].size())) kind = k;
  if (kind == kMarkerKindCount) return;  // every kind may still bring an old reply
  std::array<uint8_t, kMarkerRequestLength> frame{};
  const uint8_t address = MarkerAddress();
  const MarkerKind& k = MarkerKindsAt(address)[kind];
  BuildReadRequest(frame.data(), k.Function, address, k.Start, k.Count);
  // Nothing is purged: the bytes already heard may hold a marker owed.
  const int written = port_.Write(frame.data(), frame.size());
  if (written < 0) {
    deviceLost_ = true;
    return;
  }
  LogFrame(frame.data(), static_cast<size_t>(written), FrameDirection::Transmit);
  // Part of a frame is noise to the module: it answers nothing.
  if (written == static_cast<int>(frame.size())) owed_[kind].push_back(clock_.NowMs());
}

bool ModbusLink::TakeMarkers() {
  std::vector<uint8_t>& b = resyncBytes_;
  const uint8_t address = MarkerAddress();
  const auto& kinds = MarkerKindsAt(address);
  size_t p = 0;
  bool proved = false;
  while (p < b.size()) {
    if (b[p] != address) {
      ++p;
      continue;
    }
    if (p + 2 >= b.size()) break;  // a marker may start here
    size_t kind = 0;
    while (kind < kMarkerKindCount &&
           !(kinds[kind].Function == b[p + 1] && 2 * kinds[kind].Count == b[p + 2] && !owed_[kind].empty()))
      ++kind;
    if (kind == kMarkerKindCount) {
      ++p;
      continue;
    }
    const size_t length = kinds[kind].ReplyLength();
    if (b.size() - p < length) break;
    if (!CheckReplyCrc(b.data() + p, length)) {
      ++p;
      continue;
    }
    // Everything the module owed before this marker has come (or never will).
    LogFrame(b.data() + p, length, FrameDirection::Receive);
    owed_[kind].erase(owed_[kind].begin());
    if (!tainted_[kind]) proved = true;
    if (owed_[kind].empty()) tainted_[kind] = false;
    p += length;
  }
  b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(p));
  return proved;
}

bool ModbusLink::Resynchronise() {
  const int64_t now = clock_.NowMs();
  for (size_t k = 0; k < kMarkerKindCount; ++k) {
    if (!tainted_[k]) continue;
    std::erase_if(owed_[k], [&](int64_t sentAt) { return now - sentAt >= kStaleMarkerLifetimeMs; });
    if (owed_[k].empty()) tainted_[k] = false;
  }
  // A marker sent since the failure and not yet answered may still come; a
  // new one goes out when none was sent within two time-outs.
  bool expected = false;
  for (size_t k = 0; k < kMarkerKindCount; ++k)
    if (!tainted_[k] && !owed_[k].empty() && now - owed_[k].back() < 2 * static_cast<int64_t>(timeoutMs_))
      expected = true;
  if (!expected) SendMarker();

  const int64_t deadline = clock_.NowMs() + FrameDelayMs(kMarkerRequestLength) + kReplyGapMs + timeoutMs_;
  bool inStep = TakeMarkers();
  std::array<uint8_t, kFrameBufferSize> chunk{};
  // Once in step, the other markers sent since the failure are awaited as
  // well within the same time, so that their replies are not left in the way
  // of the next request.
  const auto owesAny = [this] {
    return std::any_of(owed_.begin(), owed_.end(), [](const auto& times) { return !times.empty(); });
  };
  while ((inStep ? OwesProvingMarker() : owesAny()) && !deviceLost_) {
    const int64_t left = deadline - clock_.NowMs();
    if (left <= 0) break;
    // Exactly the bytes that could complete a marker, so nothing after one is taken.
    size_t wanted = kShortestMarkerReply - std::min(resyncBytes_.size(), kShortestMarkerReply - 1);
    if (resyncBytes_.size() >= 3)
      for (const MarkerKind& k : MarkerKindsAt(MarkerAddress()))
        if (k.Function == resyncBytes_[1] && 2 * k.Count == resyncBytes_[2] && k.ReplyLength() > resyncBytes_.size())
          wanted = k.ReplyLength() - resyncBytes_.size();
    port_.SetTimeoutMs(static_cast<int>(left));
    const int n = port_.Read(chunk.data(), wanted);
    if (n < 0) {
      deviceLost_ = true;
      break;
    }
    resyncBytes_.insert(resyncBytes_.end(), chunk.begin(), chunk.begin() + n);
    if (TakeMarkers()) inStep = true;
  }
  port_.SetTimeoutMs(timeoutMs_);
  if (inStep) {
    outOfStep_ = false;
    resyncBytes_.clear();
  }
  return inStep;
}

bool ModbusLink::Exchange(int extraDelayMs) {
  const int received = SendAndReceive(extraDelayMs);
  ReplyCheck check = ReplyCheck::Rejected;
  if (received >= 0) check = CheckReply(received);
  if (check == ReplyCheck::Accepted) return true;
  if (check == ReplyCheck::Exception) {
    // A whole exception reply to this request: the line is in step.
    LogLine(LogNote::Exception);
    return Fail();
  }
  // Nothing, part of a reply or someone else's frame: the module may still
  // answer this request (or an earlier one), so no reply counts until the
  // line is resynchronised, and no marker sent before now proves that. A line
  // that pairs replies with requests itself drops late replies on its own.
  if (requestSent_ && !port_.PairsRepliesWithRequests()) {
    outOfStep_ = true;
    for (size_t k = 0; k < kMarkerKindCount; ++k) tainted_[k] = !owed_[k].empty();
  }
  return Fail();
}

bool ModbusLink::ReadRegisters(uint8_t function, uint8_t address, uint16_t start, uint16_t count) {
  if (count > kMaxReadWords) return Fail();  // the reply would not fit the receive buffer
  ClearBuffers();
  const FrameLengths lengths = BuildReadRequest(TxBuffer.data(), function, address, start, count);
  TxLength = lengths.TxLength;
  RxExpected = lengths.RxExpected;

  if (!Exchange(0)) return false;
  ReplyWords.fill(0);
  UnpackReplyWords(RxBuffer.data(), ReplyWords.data(), count);
  return true;
}

bool ModbusLink::WriteRegisters(const uint16_t* words, uint16_t start, uint16_t count, int extraDelayMs) {
  // Nothing goes out to an address not learned at connect, nor an empty or
  // oversized block (the request would not fit the transmit buffer).
  const auto address = ModuleAddress(state_.Link.DeviceAddress);
  if (words == nullptr || count == 0 || count > kMaxWriteWords || !address) return Fail();
  ClearBuffers();
  const FrameLengths lengths = BuildWriteRequest(TxBuffer.data(), words, kFnWriteMultiple, *address, start, count);
  TxLength = lengths.TxLength;
  RxExpected = lengths.RxExpected;

  return Exchange(extraDelayMs);
}

bool ModbusLink::WriteRegisters(const int16_t* words, uint16_t start, uint16_t count, int extraDelayMs) {
  // Register images hold signed words; the wire carries their bit patterns.
  return WriteRegisters(reinterpret_cast<const uint16_t*>(words), start, count, extraDelayMs);
}

}  // namespace qel
