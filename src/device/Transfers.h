// The two whole-configuration transfers: download (the record's blocks into a
// module with function 16) and upload (a module's blocks into the record with
// function 3). Both go block by block in one fixed order, the module's own
// Modbus settings last, so every other block travels while the module still
// listens at its old address and line settings. The first failed exchange ends
// a transfer.
//
// The menu handlers take the shared state, the link, the operator and the
// window's form operations; DownloadBlocks and UploadBlocks need no window and
// serve a command-line front end as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ModbusLink.h"
#include "Outcome.h"
#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel {

// One block of a transfer: the note logged before it, what it is and where it
// lives in the module.
struct TransferBlock {
  std::string LogText;  // "SET_1 & SET_2 for CH:1" (upload: "Load " in front)
  Block Kind = Block::OutputParams;
  int Entry = 1;  // channel (SetPair, SensorChannelParams) or alarm number; 1 for the single blocks
  uint16_t FirstRegister = 0;
  uint16_t WordCount = 0;  // for OutputParams the model's output count
  bool operator==(const TransferBlock&) const = default;
};

enum class TransferDirection { Download, Upload };

// The blocks of a transfer for a model, in order: outputs, set points and
// channel parameters per channel, the four alarm blocks, the NetIn word, the
// Modbus settings. Empty for a device type outside the catalogue.
std::vector<TransferBlock> TransferPlan(uint16_t deviceId, TransferDirection direction);

// How a transfer ended, and the block that failed when one did.
struct TransferOutcome {
  Outcome What = Outcome::Done;
  std::optional<TransferBlock> FailedBlock;  // set for BlockFailed
  bool Succeeded() const { return What == Outcome::Done; }
};

// Reopens the port with the settings the last connection search found and
// 1000 ms time-outs, writes every block of the connected model from the record
// (and the NetIn test word), shows the firmware-revision warning if any, and
// closes the port. After a failed write nothing more is written: the channel
// groups and the groups not yet begun drop their notes too, the alarm group
// keeps the notes of its remaining blocks. True only if every write succeeded;
// `outcome` (when given) says how it ended.
bool DownloadBlocks(SharedState& state, ModbusLink& link, Operator& op, TransferOutcome* outcome = nullptr);

// The same with 350 ms time-outs and reads. The words go into the record (and
// NetInBits) only when every read succeeded, so a failed upload leaves the
// record as it was.
bool UploadBlocks(SharedState& state, ModbusLink& link, Operator& op, TransferOutcome* outcome = nullptr);

// Data Transfer > Download to Device: connect, check the model, one live-state
// read (refused while a channel runs an autotune), DownloadBlocks, the result
// box. ConfigNotSynchronised is cleared only on success; the record and
// UnsavedChanges are never touched.
TransferOutcome MI_DownloadToDeviceClick(SharedState& state, ModbusLink& link, Operator& op, FormOperations& form);

// Data Transfer > Upload from Device: asks before discarding unsaved changes,
// connects, switches the editor to the module's model, one live-state read
// (a running autotune only warns), UploadBlocks, the sensor repair, the
// refresh and the result box. A failure from the live-state read on
// regenerates the editor to its initial state.
TransferOutcome MI_UploadFromDeviceClick(SharedState& state, ModbusLink& link, Operator& op, FormOperations& form);

// After an upload: a sensor type the record's model cannot have (or a value
// outside the sensor list) is set back to 0 ("T/C J") in the record, the edit
// is marked, the channel's controls follow, and a warning names the channel.
// True when the channel was repaired.
bool HVRAxxxCheckUploadedSensorType(SharedState& state, Operator& op, FormOperations& form, int channel);

}  // namespace qel
