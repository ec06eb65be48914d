#include "Connect.h"

#include <string>
#include <string_view>

#include "QELLanguages.h"
#include "ModbusFrames.h"
#include "NetAddress.h"
#include "model/ModuleConstants.h"

namespace qel {

namespace {

// Holding register 0 is word 0 of the module's Modbus settings: its own address.
constexpr uint16_t kRegOwnAddress = 0;

bool InTable(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// Where the search asks: the module's own address when the user gave one,
// else slave address 0.
uint8_t SearchAddress(const SharedState& state) { return ModuleAddress(state.Link.GivenAddress).value_or(0); }

// Reads the module's own address (at slave 0, or at the address given) on
// the open port. Every later frame carries it as its address byte, so only
// an address the module can really have (1..247) is taken, and with an
// address given only that one; anything else fails the read.
bool ReadAddressOnOpenPort(SharedState& state, ModbusLink& link) {
  const uint8_t asked = SearchAddress(state);
  if (!link.ReadRegisters(kFnReadHolding, asked, kRegOwnAddress, 1)) return false;
  const auto address = ModuleAddress(link.ReplyWords[0]);
  if (!address || (asked != 0 && *address != asked)) {
    link.LogLine(LogNote::Error);
    return false;
  }
  state.Link.DeviceAddress = *address;
  return true;
}

// The same with the settings just found, on a port opened for it.
bool ReadDeviceAddress(SharedState& state, ModbusLink& link) {
  const auto line = LineSettingsFor(state.Link.LastBaudIndex, state.Link.LastLineModeIndex);
  if (!line || !link.OpenCommPort(line->Baud, line->Parity, line->StopBits)) return false;
  link.SetCommTimeoutMs(kDefaultTimeoutMs);
  const bool ok = ReadAddressOnOpenPort(state, link);
  link.CloseCommPort();
  return ok;
}

// The identification request (device type and revision) at the search's
// address into the link's transmit buffer.
void BuildIdentificationRequest(const SharedState& state, ModbusLink& link) {
  const FrameLengths lengths = BuildReadRequest(link.TxBuffer.data(), kFnReadInput, SearchAddress(state), kRegDeviceId, 2);
  link.TxLength = lengths.TxLength;
  link.RxExpected = lengths.RxExpected;
}

// Sends the identification request already built and takes the reply:
// kConnected with ConnectedDeviceId and ConnectedRevision set, else kNoAnswer.
int Identify(SharedState& state, ModbusLink& link) {
  const int received = link.SendAndReceive(0);
  if (received < 0) return kNoAnswer;
  switch (link.CheckReply(received)) {
    case ReplyCheck::Accepted:
      link.ReplyWords.fill(0);
      UnpackReplyWords(link.RxBuffer.data(), link.ReplyWords.data(), 2);
      state.Link.ConnectedDeviceId = link.ReplyWords[0];
      state.Link.ConnectedRevision = link.ReplyWords[1];
      return kConnected;
    case ReplyCheck::Exception:
      link.LogLine(LogNote::Exception);
      break;
    case ReplyCheck::Rejected:
      break;
  }
  return kNoAnswer;
}

}  // namespace

std::string OpenPortErrorText(const ModbusLink& link, const Operator& op) {
  std::string text = op.Text(Txt::dialog_opencommporterrorstr);
  const OpenFailure failure = link.LastOpenFailure();
  if (failure.UnitOutOfRange) return text + " " + FillPlaceholders(op.Text(Txt::dialog_gatewayunitrange), {link.DeviceName()});
  if (!failure.PermissionDenied) return text;
  // Serial devices belong to "dialout" on Debian and its kin.
  const std::string group = failure.Group.empty() || failure.Group == "root" ? "dialout" : failure.Group;
  return text + " " + FillPlaceholders(op.Text(Txt::dialog_portpermissiondenied), {link.DeviceName(), group});
}

void ShowOpenPortError(const ModbusLink& link, Operator& op) { op.ShowMessage(BoxKind::Error, OpenPortErrorText(link, op)); }

int ConnectAttemptCount(const SharedState& state) { return (state.MaxBaudIndex + 1) * kLineModeCount + 1; }

int ProbeConnection(SharedState& state, ModbusLink& link, int baudIndex, int parityIndex, int stopBitsIndex) {
  int result = kPortFailed;
  if (!InTable(baudIndex, BaudRateTable.size()) || !InTable(parityIndex, ParityTable.size()) ||
      !InTable(stopBitsIndex, StopBitsTable.size())) {
    // Settings no line can carry (a configuration word out of range): no
    // module can be listening there.
    result = kNoAnswer;
  } else if (link.OpenCommPort(BaudRateTable[baudIndex], ParityTable[parityIndex], StopBitsTable[stopBitsIndex])) {
    link.SetCommTimeoutMs(kDefaultTimeoutMs);
    result = Identify(state, link);
    link.CloseCommPort();
  } else if (link.LastOpenFailure().SettingsRefused) {
    // A network line's server that cannot run these settings: nothing
    // answers here, as on a wire set to them.
    result = kNoAnswer;
  }
  link.LogLine(result == kPortFailed ? LogNote::OpenCommPortError : result == kNoAnswer ? LogNote::NoConnection : LogNote::Connected);
  return result;
}

int ConnectToDevice(SharedState& state, ModbusLink& link, Operator& op) {
  const FrameLoggingOff quiet(state.Link);
  const std::string caption = op.Text(Txt::l_info_main_caption_synching);
  op.SetStatusText(caption);

  state.Link.LastBaudIndex = -1;
  state.Link.LastLineModeIndex = -1;
  link.ClearBuffers();

  int attempt = 1;
  const int total = ConnectAttemptCount(state);
  // One identification request serves every probe: device type and revision
  // at slave address 0 (at the module's own address when one was given).
  BuildIdentificationRequest(state, link);

  const auto probe = [&](int baudIndex, int lineMode) {
    op.SetStatusText(caption + " " + std::to_string(attempt) + " / " + std::to_string(total));
    ++attempt;
    const int result = ProbeConnection(state, link, baudIndex, lineMode, lineMode);
    if (result == kConnected) {
      state.Link.LastBaudIndex = baudIndex;
      state.Link.LastLineModeIndex = lineMode;
    }
    return result;
  };

  // The configuration's own settings first: a module that still has them is
  // found at once.
  int result = probe(state.Record.Image.ModbusParams.BaudRateIndex, state.Record.Image.ModbusParams.StopBitParityIndex);
  // An address that cannot be reached has cost its open budget once: the
  // next setting would meet the same address.
  const bool unreachable = result == kPortFailed && IsNetworkPortName(link.DeviceName());
  if (result != kConnected && !unreachable) {
    bool searching = true;
    for (int baud = 0; searching && baud <= state.MaxBaudIndex; ++baud) {
      for (int mode = 0; searching && mode < kLineModeCount; ++mode) {
        result = probe(baud, mode);
        searching = result == kNoAnswer;
      }
    }
  }

  switch (result) {
    case kPortFailed:
      ShowOpenPortError(link, op);
      break;
    case kNoAnswer:
      op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_noconnectiontodevice));
      break;
    default:
      if (!ReadDeviceAddress(state, link)) result = kPortFailed;
      break;
  }

  op.SetStatusText(std::string());
  return result;
}

Outcome ConnectOutcomeOf(int result, const SharedState& state) {
  switch (result) {
    case kConnected: return Outcome::Done;
    case kNoAnswer: return Outcome::NoModule;
    default: break;
  }
  // The search keeps the settings it found even when the address read after it failed.
  return state.Link.LastBaudIndex == -1 ? Outcome::PortNotOpened : Outcome::AddressUnreadable;
}

int ConnectOnOpenLine(SharedState& state, ModbusLink& link) {
  const FrameLoggingOff quiet(state.Link);
  state.Link.LastBaudIndex = -1;
  state.Link.LastLineModeIndex = -1;
  state.Link.DeviceAddress = -1;
  if (!state.Link.PortOpen) return kPortFailed;
  link.ClearBuffers();
  BuildIdentificationRequest(state, link);
  int result = Identify(state, link);
  if (result == kConnected && !ReadAddressOnOpenPort(state, link)) result = kPortFailed;
  link.LogLine(result == kConnected ? LogNote::Connected : LogNote::NoConnection);
  if (result != kConnected) return result;
  // The line's settings as the search would have found them.
  const LineSettings& line = link.OpenLineSettings();
  for (int b = 0; b < static_cast<int>(BaudRateTable.size()); ++b)
    for (int m = 0; m < kLineModeCount; ++m)
      if (const auto s = LineSettingsFor(b, m); s && s->Baud == line.Baud && s->Parity == line.Parity &&
                                                 s->StopBits == line.StopBits && state.Link.LastBaudIndex < 0) {
        state.Link.LastBaudIndex = b;
        state.Link.LastLineModeIndex = m;
      }
  return result;
}

bool OpenWithLastSettings(SharedState& state, ModbusLink& link) {
  if (state.Link.LastBaudIndex == -1 || state.Link.LastLineModeIndex == -1) return false;
  const auto line = LineSettingsFor(state.Link.LastBaudIndex, state.Link.LastLineModeIndex);
  if (!line || !link.OpenCommPort(line->Baud, line->Parity, line->StopBits)) return false;
  link.SetCommTimeoutMs(kDefaultTimeoutMs);
  return true;
}

void MI_Device_ID_RevClick(SharedState& state, ModbusLink& link, Operator& op) {
  if (state.Link.PortOpen) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_commportbeingusedstr));
    return;
  }
  if (ConnectToDevice(state, link, op) != kConnected) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_operationfailed));
    return;
  }
  if (const DeviceModel* model = ModelAt(DeviceIndexOf(state.Link.ConnectedDeviceId))) {
    op.ShowMessage(BoxKind::Information,
                   DeviceTitleOf(*model) + "  -  " + RevisionText(state.Link.ConnectedRevision));
  } else {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_unknowndevicetype));
  }
}

}  // namespace qel
