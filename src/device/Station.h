// A production station: one configuration written into module after module,
// in several slots at once. Each slot is a port with a LineRunner of its own
// running one long job: wait quietly for a module (the connection search at a
// slow pace, no traffic log), check its model against the configuration,
// refuse it while a channel runs an autotune, write every block, read every
// block back through a new connection and compare, record the result, then
// wait until the module is gone (no answer for a few cycles, or the port
// itself gone) before taking the next one. A module left in its slot is
// never programmed twice.
//
// Threads: the Station is made and driven by one thread (the front end's).
// Each slot's line objects (state, port, clock, link) belong to its runner's
// thread. The setup is read-only once the station runs and is shared by the
// slots. What crosses threads: SlotEvent values handed to StationEvents (on
// the slot's thread: the receiver must take them over, e.g. into a queue),
// the records (appended to the StationLog under its lock), and the stop
// level (an atomic the front end raises).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ParameterTable.h"
#include "QEL_Declarations.h"
#include "QELLanguages.h"

namespace qel {

class StationLog;

// What every slot works from; fixed before the station starts.
struct StationSetup {
  ConfigRecord Record;      // what every module gets (its model checked)
  uint16_t NetIn = 0;       // the NetIn test word the download sends
  std::string ConfigName;   // the configuration file's name, for the record
  std::string ConfigCrc32;  // its checksum, 8 hex digits
  std::string ProgramVersion;
  bool Once = false;        // each slot takes one module and ends at its result
  // Pacing of the waits (tests and benchmarks shorten them).
  std::chrono::milliseconds SearchPause{500};   // between two searches of an empty slot
  std::chrono::milliseconds AbsentPause{1000};  // between two looks for a missing port
  std::chrono::milliseconds GonePause{300};     // between two presence probes of a finished module
  int GoneCycles = 3;                           // probes without an answer that make a module gone
};

struct StationSlot {
  std::string Name;    // "A", "left", as the operator knows the slot
  std::string Port;    // as given (a stable /dev/serial/by-path name, COM3...)
  std::string Device;  // what is opened
  int Address = 0;     // the module's own address to search at (1..247); 0: address 0, as usual
};

enum class SlotState {
  NoAdapter,    // the port is not there (an adapter unplugged): looked for again
  Waiting,      // no module in the slot: searching
  Programming,  // writing block Block of Blocks
  Verifying,    // reading back block Block of Blocks
  Pass,         // the module holds the configuration; recorded
  Fail,         // the module failed; recorded with the reason
  Stopped,      // the slot's job ended
};

// Why a module failed.
enum class FailKind {
  None,
  WrongModel,    // another model than the configuration's: nothing written
  UnknownModel,  // a device type outside the catalogue: nothing written
  Busy,          // a channel runs an autotune: nothing written
  NotReached,    // found, but its address or live state could not be read: nothing written
  Block,         // the write of Item failed (a module pulled out, a refused block)
  ReadBack,      // the read-back of Item failed
  Parameter,     // the module holds another value of Which than was written
  Word,          // the module holds another word Item, register Register, than was written
  Interrupted,   // stopped by the operator (a second Ctrl+C) at Item
};

struct StationFailure {
  FailKind Kind = FailKind::None;
  std::string Item;                 // the block ("SET_1 & SET_2 for CH:1") for Block, ReadBack, Word, Interrupted
  std::optional<Parameter> Which;   // for Parameter
  int Register = 0;                 // for Word
  int16_t Written = 0;              // for Parameter and Word: what was written, and what the module holds
  int16_t Held = 0;
  std::string WrittenText;          // for Parameter: both values as the window shows them
  std::string HeldText;
  uint16_t FoundDeviceId = 0;       // for WrongModel, UnknownModel
};

enum class ModuleResult { Pass, Fail, Interrupted };

// One module's record: a line of the station's log.
struct ModuleRecord {
  std::string TimeUtc;  // when the result came, "2026-12-15T01:02:03.456Z"
  std::string Slot;
  std::string Port;
  uint16_t DeviceId = 0;  // as the module reported it (0: none identified)
  uint16_t Revision = 0;
  int Address = 0;        // the module's own address as found
  ModuleResult Result = ModuleResult::Fail;
  StationFailure Failure;
  double Seconds = 0;     // from the module found to its result
};

// A slot's news, handed over by value.
struct SlotEvent {
  size_t SlotIndex = 0;
  SlotState State = SlotState::Waiting;
  int Block = 0;   // Programming, Verifying: 1..Blocks
  int Blocks = 0;
  std::optional<ModuleRecord> Record;  // Pass, Fail: the record (already durable)
  bool LogFailed = false;              // Pass, Fail: the record could not be written
};

class StationEvents {
 public:
  virtual ~StationEvents() = default;
  // Called on a slot's thread; must return soon and keep nothing by reference.
  virtual void OnSlotEvent(SlotEvent event) = 0;
};

// The failure as a text, in the language of `texts` (the log uses English):
// "wrong model: device ID 2", "block: SET_1 & SET_2 for CH:1",
// "parameter: Channel 1 / SET 1 (°C): 250 -> 260"...
std::string FailureText(const StationFailure& failure, uint16_t deviceId, const QELLanguages& texts);

// "Model 4 (HVRA-...)"-like title of a device ID, or "device ID N" outside the catalogue.
std::string StationModelText(uint16_t deviceId);

// "2026-12-15T01:02:03.456Z": now, in UTC.
std::string StationTimeUtc();

class Station {
 public:
  // `logs` (any of them null) receive every record before its event is handed over.
  Station(StationSetup setup, std::vector<StationSlot> slots, StationEvents& events,
          std::vector<StationLog*> logs);
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Starts every slot's job.
  void Start();
  // First stop: waiting slots stop now; a slot in the middle of a module
  // finishes it (and records it), then stops.
  void Finish();
  // Second stop: every slot stops at the next exchange; a module being
  // written or read back is recorded as interrupted.
  void Abort();
  // True when every slot's job has ended.
  bool Done() const;

  const StationSetup& Setup() const { return setup_; }
  const std::vector<StationSlot>& Slots() const { return slots_; }

 private:
  struct SlotLine;
  StationSetup setup_;
  std::vector<StationSlot> slots_;
  StationEvents& events_;
  std::vector<StationLog*> logs_;
  std::atomic<int> stopLevel_{0};  // 0 run, 1 finish, 2 abort
  std::vector<std::unique_ptr<SlotLine>> lines_;  // last: joined first
};

}  // namespace qel
