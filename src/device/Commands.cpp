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

bool KnownDevice(const SharedState& state) { return DeviceIndexOf(state.Link.ConnectedDeviceId) != 0; }

// The preamble every command shares: refuses while the port is held (that box
// alone), runs the connection search, and lets the command run only when a
// module of the record's model answered and the editor is synchronised with
// it. Otherwise shows, in this order, the model mismatch, the not-synchronised
// box where they apply, and "Operation failed...".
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

// Reopens the port with the settings of the last search and this time-out;
// false without a message when there are none or the open fails.
bool OpenForCommand(SharedState& state, ModbusLink& link, int timeoutMs) {
  if (!OpenWithLastSettings(state, link)) return false;
  link.SetCommTimeoutMs(timeoutMs);
  return true;
}

// Writes the autotune start (register 3840) or cancel (4096) word of a
// channel, n in both bytes, with its note in the log.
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

bool RestartDevice(SharedState& state, ModbusLink& link, Operator& op) {
  const FrameLoggingOff quiet(state.Link);
  bool ok = false;
  if (OpenForCommand(state, link, kCommandTimeoutMs)) {
    ok = SendDeviceCommand(state, link, op, kCommandRestart);
    link.CloseCommPort();
  }
  return ok;
}

// The NetIn contact states (register 3584): read into NetInBits, or NetInBits
// written unchanged as one register.
bool ReadNetInStates(SharedState& state, ModbusLink& link) {
  if (!OpenForCommand(state, link, kNetInReadTimeoutMs)) return false;
  bool ok = false;
  if (KnownDevice(state)) {
    link.LogLine("Load NetIn Contact States");
    const auto address = ModuleAddress(state.Link.DeviceAddress);
    if (!address) {
      link.LogLine(LogNote::Error);
    } else if (link.ReadRegisters(kFnReadHolding, *address, kRegNetIn, 1)) {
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

}  // namespace

bool SendDeviceCommand(SharedState& state, ModbusLink& link, Operator& op, uint8_t code) {
  const FrameLoggingOff quiet(state.Link);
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

void MI_RestartDeviceClick(SharedState& state, ModbusLink& link, Operator& op) {
  if (!CommandPreamble(state, link, op)) return;
  if (RestartDevice(state, link, op))
    op.ShowMessage(BoxKind::Information, op.Text(Txt::dialog_restartcommandsent));
  else
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_operationfailed));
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
