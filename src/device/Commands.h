// Single commands to a module that runs the configuration being edited: the
// guarded command sequence on register 0xFF05 (restart, calibration mode),
// autotune start and cancel per channel, and the NetIn contact states.
#pragma once

#include <cstdint>

#include "ModbusLink.h"
#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel {

// The guarded sequence on a port the caller has opened: the four unlock words,
// each written alone to the command register, then the command word (marker
// in the high byte, `code` in the low byte); each write only if every one
// before it succeeded. Frame logging is off for the whole run, so neither the
// unlock words nor the command reach the traffic log (a failed write still
// leaves its LogNote::Error), and is put back as it was. An unknown
// connected device type shows its box and sends nothing. True only if all five
// writes succeeded.
bool SendDeviceCommand(SharedState& state, ModbusLink& link, Operator& op, uint8_t code);

// Start/Cancel Autotune buttons of channel 1..4: preamble, command, result box.
void BT_HVRxxxStartStopAutotune(SharedState& state, ModbusLink& link, Operator& op, int channel, bool start);

// Restart Device: the restart command through the guarded sequence, with
// frame logging off for the whole run. The module reboots; nothing waits for it.
void MI_RestartDeviceClick(SharedState& state, ModbusLink& link, Operator& op);

// READ NetIns in Device: on success the window is refreshed, no box.
void TB_READNetInsInDeviceClick(SharedState& state, ModbusLink& link, Operator& op, FormOperations& form);
// SET NetIns in Device: no box on success.
void TB_SETNetInsInDeviceClick(SharedState& state, ModbusLink& link, Operator& op);

}  // namespace qel
