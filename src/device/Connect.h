// Finding and identifying a module. Every device operation starts with the
// connection search: it probes line settings at slave address 0 (the module
// answers there whatever its own address; at the module's own address when
// the user gave one, LinkState::GivenAddress, as every module on a shared
// line answers at 0), learns the device type and firmware
// revision, reads the module's own address and closes the port again; the
// operation then reopens the port with the settings found.
//
// All functions take the shared state and the operator that the link was built
// on, and the link; they run on the caller's thread and block for the search.
#pragma once

#include "ModbusLink.h"
#include "Outcome.h"
#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel {

// Results of the search and of one probe.
inline constexpr int kPortFailed = 0;  // the port did not open (or the address read failed)
inline constexpr int kNoAnswer = 1;    // no module answered
inline constexpr int kConnected = 2;   // connected and identified

inline constexpr int kLineModeCount = 4;  // 8E1, 8O1, 8N1, 8N2

// Number of probes of a full search: the configuration's own settings first,
// then every baud index 0..MaxBaudIndex with every line mode.
int ConnectAttemptCount(const SharedState& state);

// The search. Frame logging is off for its whole run (its notes still go to the
// log) and restored afterwards; the status label shows "Trying to connect to
// device... k / n" at each attempt (Operator::SetStatusText) and is hidden
// again (the empty text) before returning. Shows "Can not open COM port..." or
// "Can not connect to device..." when it fails. On 2, LastBaudIndex and
// LastLineModeIndex hold the settings found, ConnectedDeviceId and
// ConnectedRevision what the module reported, and DeviceAddress the module's
// own address. The port is closed on return.
int ConnectToDevice(SharedState& state, ModbusLink& link, Operator& op);

// The search's result as an outcome: Done when connected; NoModule when none
// answered; PortNotOpened when the port did not open, AddressUnreadable when a
// module was found but its address read failed.
Outcome ConnectOutcomeOf(int result, const SharedState& state);

// One probe with the identification request already in the link's transmit
// buffer: opens the port with the table settings of the three indices, sends,
// reads, closes, and logs one note. A pair outside the tables cannot be
// opened on the line and counts as no answer.
int ProbeConnection(SharedState& state, ModbusLink& link, int baudIndex, int parityIndex, int stopBitsIndex);

// A module on a line already open (a line shared with other modules, the
// port borrowed from the link that opened it): the identification and the
// address read at the module's own address (GivenAddress, else 0) on the
// open port, which stays open. kConnected with ConnectedDeviceId,
// ConnectedRevision, DeviceAddress and LastBaudIndex/LastLineModeIndex (the
// line's settings) set; kNoAnswer when nothing answered; kPortFailed when
// the port is not open or the address read failed. No box is shown.
int ConnectOnOpenLine(SharedState& state, ModbusLink& link);

// Reopens the port with the settings the last search found and 350 ms
// time-outs; false when the search found none or the port does not open.
bool OpenWithLastSettings(SharedState& state, ModbusLink& link);

// The box for a port that did not open: "Can not open COM port...", followed,
// when the user may not open the device, by the device's name and the fix
// (membership of the group that owns it, then a new login).
std::string OpenPortErrorText(const ModbusLink& link, const Operator& op);
void ShowOpenPortError(const ModbusLink& link, Operator& op);

// "Check Device Type and Revision": connects and shows the module's model,
// features and firmware revision. Changes nothing in the configuration.
void MI_Device_ID_RevClick(SharedState& state, ModbusLink& link, Operator& op);

}  // namespace qel
