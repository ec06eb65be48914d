#include "Commands.h"

#include <string>

#include "Connect.h"
#include "QELLanguages.h"
#include "model/ModuleConstants.h"

namespace qel {

namespace {

// Every write to a command register gives the module 1 ms more before its echo.
constexpr int kCommandExtraDelayMs = 1;
constexpr int kCommandTimeoutMs = 1000;
constexpr int kNetInReadTimeoutMs = 350;
constexpr char kErrorNote[] = "---> Error...";

bool KnownDevice(const SharedState& state) { return DeviceIndexOf(state.Link.ConnectedDeviceId) != 0; }

}  // namespace

bool SendDeviceCommand(SharedState& state, ModbusLink& link, Operator& op, uint8_t code) {
  const bool logging = state.Link.TrafficLogEnabled;
  state.Link.TrafficLogEnabled = false;
  bool ok = false;
  if (!KnownDevice(state)) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_unknowndevicetype));
  } else {
    ok = true;
    for (const uint16_t unlock : kUnlockWords) {
      ok = link.WriteRegisters(&unlock, kRegCommand, 1, kCommandExtraDelayMs);
      if (!ok) break;
    }
    if (ok) {
      const uint16_t command = CommandWord(code);
      ok = link.WriteRegisters(&command, kRegCommand, 1, kCommandExtraDelayMs);
    }
  }
  state.Link.TrafficLogEnabled = logging;
  return ok;
}

bool CommandPreamble(SharedState& state, ModbusLink& link, Operator& op) {
  if (state.Link.PortOpen) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_commportbeingusedstr));
    return false;
  }
  const int connected = ConnectToDevice(state, link, op);
  const bool sameModel = state.Record.DeviceId == state.Link.ConnectedDeviceId;
  if (connected == kConnected && sameModel && !state.ConfigNotSynchronised) return true;
  if (connected == kConnected && !sameModel) op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_deviceidmismatch));
  if (state.ConfigNotSynchronised) op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_editoranddevicenotsync));
  op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_operationfailed));
  return false;
}

bool OpenForCommand(SharedState& state, ModbusLink& link, int timeoutMs) {
  if (!OpenWithLastSettings(state, link)) return false;
  link.SetCommTimeoutMs(timeoutMs);
  return true;
}

bool SendAutotuneCommand(SharedState& state, ModbusLink& link, int channel, bool start) {
  if (!OpenForCommand(state, link, kCommandTimeoutMs)) return false;
  bool ok = false;
  if (KnownDevice(state) && channel >= 1 && channel <= 255) {
    const uint16_t word = AutotuneWord(channel);
    link.LogLine(std::string(start ? "Send Autotune start command for Channel " : "Send Autotune cancel command for Channel ") +
                 std::to_string(channel));
    ok = link.WriteRegisters(&word, start ? kRegAutotuneStart : kRegAutotuneCancel, 1, kCommandExtraDelayMs);
  }
  link.CloseCommPort();
  return ok;
}

void BT_HVRxxxStartStopAutotune(SharedState& state, ModbusLink& link, Operator& op, int channel, bool start) {
  if (!CommandPreamble(state, link, op)) return;
  if (SendAutotuneCommand(state, link, channel, start))
    op.ShowMessage(BoxKind::Information,
                   op.Text(start ? Txt::dialog_autotunestartcommandsent : Txt::dialog_autotunecancelcommandsent));
  else
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_operationfailed));
}

bool RestartDevice(SharedState& state, ModbusLink& link, Operator& op) {
  const bool logging = state.Link.TrafficLogEnabled;
  state.Link.TrafficLogEnabled = false;
  bool ok = false;
  if (OpenForCommand(state, link, kCommandTimeoutMs)) {
    ok = SendDeviceCommand(state, link, op, kCommandRestart);
    link.CloseCommPort();
  }
  state.Link.TrafficLogEnabled = logging;
  return ok;
}

void MI_RestartDeviceClick(SharedState& state, ModbusLink& link, Operator& op) {
  if (!CommandPreamble(state, link, op)) return;
  if (RestartDevice(state, link, op))
    op.ShowMessage(BoxKind::Information, op.Text(Txt::dialog_restartcommandsent));
  else
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_operationfailed));
}

bool ReadNetInStates(SharedState& state, ModbusLink& link) {
  if (!OpenForCommand(state, link, kNetInReadTimeoutMs)) return false;
  bool ok = false;
  if (KnownDevice(state)) {
    link.LogLine("Load NetIn Contact States");
    const int address = state.Link.DeviceAddress;
    if (address < kMinDeviceAddress || address > kMaxDeviceAddress) {
      link.LogLine(kErrorNote);
    } else if (link.ReadRegisters(kFnReadHolding, static_cast<uint8_t>(address), kRegNetIn, 1)) {
      state.NetInBits = link.ReplyWords[0];
      ok = true;
    }
  }
  link.CloseCommPort();
  return ok;
}

bool WriteNetInStates(SharedState& state, ModbusLink& link) {
  if (!OpenForCommand(state, link, kCommandTimeoutMs)) return false;
  bool ok = false;
  if (KnownDevice(state)) {
    link.LogLine("Send NetIn Contact States");
    const uint16_t bits = state.NetInBits;
    ok = link.WriteRegisters(&bits, kRegNetIn, 1, kCommandExtraDelayMs);
  }
  link.CloseCommPort();
  return ok;
}

void TB_READNetInsInDeviceClick(SharedState& state, ModbusLink& link, Operator& op, FormOperations& form) {
  if (!CommandPreamble(state, link, op)) return;
  if (ReadNetInStates(state, link))
    form.Update_Content();
  else
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_operationfailed));
}

void TB_SETNetInsInDeviceClick(SharedState& state, ModbusLink& link, Operator& op) {
  if (!CommandPreamble(state, link, op)) return;
  if (!WriteNetInStates(state, link)) op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_operationfailed));
}

}  // namespace qel
