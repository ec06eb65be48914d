#include "ModbusLink.h"

#include <algorithm>
#include <cstring>

#include "PortMap.h"
#include "QELLanguages.h"

namespace qel {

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
  lineSettings_ = LineSettings{baud, parity, stopBits};
  settlePending_ = false;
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

void ModbusLink::CloseCommPort() {
  if (!state_.Link.PortOpen) return;
  port_.Close();
  state_.Link.PortOpen = false;
  settlePending_ = false;
}

bool ModbusLink::ReopenCommPort() {
  if (!state_.Link.PortOpen) return false;
  port_.Close();
  settlePending_ = false;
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

  SettleLine();
  port_.Purge();
  clock_.SleepMs(kPurgeGapMs);
  const int written = port_.Write(TxBuffer.data(), TxLength);
  if (written >= 0) LogFrame(TxBuffer.data(), std::min<size_t>(static_cast<size_t>(written), TxLength), FrameDirection::Transmit);
  if (written < 0) deviceLost_ = true;
  if (written != static_cast<int>(TxLength)) return -1;

  // The module starts answering once the whole frame is on the line.
  clock_.SleepMs(FrameDelayMs(TxLength));
  clock_.SleepMs(kReplyGapMs);
  if (extraDelayMs > 0) clock_.SleepMs(extraDelayMs);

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

void ModbusLink::SettleLine() {
  if (!settlePending_) return;
  settlePending_ = false;
  const int64_t deadline = failedAtMs_ + timeoutMs_;
  const int64_t hardStop = deadline + kSettleSilenceMs;
  int64_t lastActivity = failedAtMs_;
  bool heard = false;
  std::array<uint8_t, kFrameBufferSize> scratch{};
  port_.SetTimeoutMs(0);
  for (;;) {
    // Take what has arrived so far without waiting.
    int n = 0;
    while ((n = port_.Read(scratch.data(), scratch.size())) > 0) {
      heard = true;
      lastActivity = clock_.NowMs();
    }
    if (n < 0) {
      deviceLost_ = true;  // the exchange that follows fails at once
      break;
    }
    const int64_t now = clock_.NowMs();
    const bool quiet = now - lastActivity >= kSettleSilenceMs;
    // A late reply that has ended, or a whole time-out with nothing heard.
    if ((quiet && (heard || now >= deadline)) || now >= hardStop) break;
    const int64_t untilQuiet = lastActivity + kSettleSilenceMs - now;
    const int64_t untilDeadline = heard ? untilQuiet : deadline - now;
    const int64_t wait = std::clamp<int64_t>(std::max(untilQuiet, untilDeadline), 1, kSettleStepMs);
    clock_.SleepMs(static_cast<int>(wait));
  }
  port_.SetTimeoutMs(timeoutMs_);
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
  // Nothing, part of a reply or someone else's frame: the module may still be
  // answering, so the next request waits for the line to settle.
  settlePending_ = true;
  failedAtMs_ = clock_.NowMs();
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
