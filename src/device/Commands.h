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
// leaves its "---> Error..." note), and is put back as it was. An unknown
// connected device type shows its box and sends nothing. True only if all five
// writes succeeded.
bool SendDeviceCommand(SharedState& state, ModbusLink& link, Operator& op, uint8_t code);


// The preamble every command shares: refuses while the port is held (that box
// alone), runs the connection search, and lets the command run only when a
// module of the record's model answered and the editor is synchronised with
// it. Otherwise shows, in this order, the model mismatch, the not-synchronised
// box where they apply, and "Operation failed...".
bool CommandPreamble(SharedState& state, ModbusLink& link, Operator& op);

// Reopens the port with the settings of the last search and this time-out;
// false without a message when there are none or the open fails.
bool OpenForCommand(SharedState& state, ModbusLink& link, int timeoutMs);

// Writes the autotune start (register 3840) or cancel (4096) word of a
// channel, n in both bytes, with its note in the log.
bool SendAutotuneCommand(SharedState& state, ModbusLink& link, int channel, bool start);
// Start/Cancel Autotune buttons of channel 1..4: preamble, command, result box.
void BT_HVRxxxStartStopAutotune(SharedState& state, ModbusLink& link, Operator& op, int channel, bool start);

// The restart command through the guarded sequence, with frame logging off
// for the whole run. The module reboots; nothing waits for it.
bool RestartDevice(SharedState& state, ModbusLink& link, Operator& op);
void MI_RestartDeviceClick(SharedState& state, ModbusLink& link, Operator& op);

// The NetIn contact states (register 3584): read into NetInBits, or NetInBits
// written unchanged as one register.
bool ReadNetInStates(SharedState& state, ModbusLink& link);
bool WriteNetInStates(SharedState& state, ModbusLink& link);
// READ NetIns in Device: on success the window is refreshed, no box.
void TB_READNetInsInDeviceClick(SharedState& state, ModbusLink& link, Operator& op, FormOperations& form);
// SET NetIns in Device: no box on success.
void TB_SETNetInsInDeviceClick(SharedState& state, ModbusLink& link, Operator& op);

}  // namespace qel
