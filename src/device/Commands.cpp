#include "Commands.h"

#include "QELLanguages.h"
#include "model/ModuleConstants.h"

namespace qel {

namespace {

// Every write to a command register gives the module 1 ms more before its echo.
constexpr int kCommandExtraDelayMs = 1;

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

}  // namespace qel
