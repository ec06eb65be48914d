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

}  // namespace qel
