/*
 * Moves a module's whole configuration between the shared record and the module over Modbus. Plan
 * turns a device type into an ordered list of blocks, and RunBlocks walks that list for both
 * directions, with a small exchange function doing the write or the read. The menu handlers put
 * the connection search, one live-state read and the operator's boxes around it. They close the
 * port after the live read because RunBlocks opens it again for itself. Results travel back in a
 * TransferOutcome that starts as Done, so a path that fails has to overwrite it.
 */
#include "Transfers.h"

#include <algorithm>
#include <cstring>

#include "Connect.h"
#include "ParameterTable.h"
#include "QELLanguages.h"
#include "WatchScan.h"
#include "model/ModuleConstants.h"

namespace qel {

namespace {

constexpr int kBlockWriteTimeoutMs = 1000;
constexpr int kBlockReadTimeoutMs = 350;
constexpr int kBlockExtraDelayMs = 1;
constexpr int kAlarmBlocksSent = 4;  // every model sends alarm blocks 1..4, never 5..16
constexpr int kSupportedFirmwareTens = 11;  // version 1.1

// Tags a planned block so that RunBlocks can tell which notes to go on logging after a failure;
// TransferPlan drops the tag.
enum class Group { Outputs, SetPoints, Channels, Alarms, NetIn, Modbus };

struct PlannedBlock {
  TransferBlock Block;
  Group InGroup;
};

// The order of the add calls is the order on the wire. An unknown device type gives an empty plan,
// and a block for which BlockLocationOf finds no place in the module is left out without a note.
std::vector<PlannedBlock> Plan(uint16_t deviceId, TransferDirection direction) {
  std::vector<PlannedBlock> plan;
  const DeviceModel* model = ModelAt(DeviceIndexOf(deviceId));
  if (model == nullptr) return plan;
  const std::string prefix = direction == TransferDirection::Upload ? "Load " : "";
  // For OutputParams the output count is passed for the lookup only; the stored entry stays 1,
  // which is what BlockWords later receives.
  const auto add = [&](Group group, const std::string& text, Block kind, int entry) {
    // OutputParams is one block whose length is the model's output count.
    const auto where = BlockLocationOf(kind, kind == Block::OutputParams ? model->Outputs : entry);
    if (!where) return;
    plan.push_back({TransferBlock{prefix + text, kind, entry, where->FirstRegister, where->WordCount}, group});
  };
  const int channels = std::clamp(model->Channels, 0, kMaxEntries);
  add(Group::Outputs, direction == TransferDirection::Upload ? "OutputParams" : "Send OutputParams", Block::OutputParams,
      1);
  for (int n = 1; n <= channels; ++n)
    add(Group::SetPoints, "SET_1 & SET_2 for CH:" + std::to_string(n), Block::SetPair, n);
  for (int n = 1; n <= channels; ++n)
    add(Group::Channels, "Sensor Channel Params for CH:" + std::to_string(n), Block::SensorChannelParams, n);
  for (int a = 1; a <= kAlarmBlocksSent; ++a)
    add(Group::Alarms, "Alarm Block Params for CH:" + std::to_string(a), Block::AlarmBlockParams, a);
  add(Group::NetIn, direction == TransferDirection::Upload ? "NetIn Contact States" : "Send NetIn Contact States",
      Block::NetInBits, 1);
  add(Group::Modbus, "MODBUS Params", Block::ModbusParams, 1);
  return plan;
}

// Where a block's words live: in the register image, or the NetIn test word
// beside it.
uint16_t* WordsOf(RegisterImage& image, uint16_t& netIn, const TransferBlock& block) {
  // The NetIn word is not part of the register image, so the pointer leads to the caller's own
  // copy, which must outlive the exchange.
  if (block.Kind == Block::NetInBits) return &netIn;
  return reinterpret_cast<uint16_t*>(BlockWords(image, block.Kind, block.Entry));
}

bool KnownModel(const SharedState& state) { return DeviceIndexOf(state.Link.ConnectedDeviceId) != 0; }

// The division drops the last digit: revisions 110 to 119 give 11 and pass silently, 120 gives 12
// and counts as newer, 109 gives 10 and counts as older. The box is a warning and does not change
// the transfer's result.
void ShowRevisionWarning(const SharedState& state, Operator& op) {
  const int tens = state.Link.ConnectedRevision / 10;
  if (tens > kSupportedFirmwareTens)
    op.ShowMessage(BoxKind::Warning, op.Text(Txt::dialog_newerdevicerevstr));
  else if (tens < kSupportedFirmwareTens)
    op.ShowMessage(BoxKind::Warning, op.Text(Txt::dialog_olderdevicerevstr));
}

// Replaces the whole outcome, so a failed block noted earlier does not survive a later report.
// Callers of the block functions may pass no outcome at all.
void Report(TransferOutcome* outcome, Outcome what, std::optional<TransferBlock> block = std::nullopt) {
  if (outcome) *outcome = TransferOutcome{what, std::move(block)};
}

// The common frame of both transfers: reopen with the settings found, run the
// blocks with `exchange`, the revision warnings, close. `exchange` moves one
// block between `image`/`netIn` and the module.
template <typename Exchange>
bool RunBlocks(SharedState& state, ModbusLink& link, Operator& op, TransferDirection direction, int timeoutMs,
               RegisterImage& image, uint16_t& netIn, TransferOutcome* outcome, Exchange exchange) {
  // Done is assumed first and overwritten by whatever fails, so success needs no report of its own
  // at the end.
  Report(outcome, Outcome::Done);
  // An index of -1 means that no line settings are known. This return and the next come before the
  // port is open, so neither has to close it.
  if (state.Link.LastBaudIndex == -1 || state.Link.LastLineModeIndex == -1) {
    Report(outcome, Outcome::NoLineSettings);
    return false;
  }
  const auto line = LineSettingsFor(state.Link.LastBaudIndex, state.Link.LastLineModeIndex);
  if (!line || !link.OpenCommPort(line->Baud, line->Parity, line->StopBits)) {
    Report(outcome, Outcome::PortNotOpened);
    return false;
  }
  link.SetCommTimeoutMs(timeoutMs);

  bool ok = false;
  if (KnownModel(state)) {
    ok = true;
    bool alarmsBegun = false;
    for (const PlannedBlock& planned : Plan(state.Link.ConnectedDeviceId, direction)) {
      // The flag is set only while all is well, so a failure before the alarm group leaves it
      // false and silences everything after. If alarm block 2 fails, the notes of blocks 3 and 4
      // are still logged, but those of NetIn and Modbus are not.
      if (planned.InGroup == Group::Alarms && ok) alarmsBegun = true;
      // After a failure only the alarm group, once begun, still logs its notes.
      if (!ok && !(planned.InGroup == Group::Alarms && alarmsBegun)) continue;
      link.LogLine(planned.Block.LogText);
      // After a failure the note above is all that happens: no further exchange runs, and the
      // reported block stays the first one that failed.
      if (!ok) continue;
      if (!exchange(planned.Block, WordsOf(image, netIn, planned.Block))) {
        ok = false;
        Report(outcome, Outcome::BlockFailed, planned.Block);
      }
    }
    // Reached after a failed block too, so the operator sees the revision warning either way.
    ShowRevisionWarning(state, op);
  } else {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_unknowndevicetype));
    Report(outcome, Outcome::UnknownModel);
  }
  link.CloseCommPort();
  return ok;
}

// Judges by the live words, so it has a meaning only between a successful ReadLiveState and
// ClearLiveState.
bool AutotuneRunning(const SharedState& state) {
  const int channels = std::clamp(state.ChannelCount, 0, kMaxEntries);
  for (int n = 1; n <= channels; ++n)
    if (state.LiveChannelState[n - 1][LiveWord::AutotuneOn] != 0) return true;
  return false;
}

}  // namespace

// Built from the same Plan that RunBlocks follows, so the list shown to a caller matches what a
// transfer does.
std::vector<TransferBlock> TransferPlan(uint16_t deviceId, TransferDirection direction) {
  std::vector<TransferBlock> blocks;
  for (const PlannedBlock& p : Plan(deviceId, direction)) blocks.push_back(p.Block);
  return blocks;
}

bool DownloadBlocks(SharedState& state, ModbusLink& link, Operator& op, TransferOutcome* outcome) {
  // Writes go from a copy: nothing in the record changes during a download.
  RegisterImage image = state.Record.Image;
  uint16_t netIn = state.NetInBits;
  return RunBlocks(state, link, op, TransferDirection::Download, kBlockWriteTimeoutMs, image, netIn, outcome,
                   [&](const TransferBlock& block, const uint16_t* words) {
                     return link.WriteRegisters(words, block.FirstRegister, block.WordCount, kBlockExtraDelayMs);
                   });
}

bool UploadBlocks(SharedState& state, ModbusLink& link, Operator& op, TransferOutcome* outcome) {
  // Read into a copy and take it only when every block came: the record never
  // holds half of a module's configuration.
  RegisterImage image = state.Record.Image;
  uint16_t netIn = state.NetInBits;
  // Without a usable address the transfer still opens the port; the exchange then refuses the
  // first block, which is reported as BlockFailed.
  const auto address = ModuleAddress(state.Link.DeviceAddress);
  const bool ok = RunBlocks(
      state, link, op, TransferDirection::Upload, kBlockReadTimeoutMs, image, netIn, outcome,
      [&](const TransferBlock& block, uint16_t* words) {
        if (!address) {
          link.LogLine(LogNote::Error);
          return false;
        }
        if (!link.ReadRegisters(kFnReadHolding, *address, block.FirstRegister, block.WordCount))
          return false;
        // The words land in the local image, at the place WordsOf chose for this block; the record
        // is not touched yet.
        std::copy_n(link.ReplyWords.begin(), block.WordCount, words);
        return true;
      });
  // The image and the NetIn word are taken over together, after the last block has arrived.
  if (ok) {
    state.Record.Image = image;
    state.NetInBits = netIn;
  }
  return ok;
}

// Runs its checks from the cheapest to the most intrusive: values in the record, a free port, the
// connection, the model, the live state, and only then the writes. Each check that fails sets the
// outcome, which decides on the closing failure box.
TransferOutcome MI_DownloadToDeviceClick(SharedState& state, ModbusLink& link, Operator& op, FormOperations& form) {
  TransferOutcome outcome;
  // A value the module would refuse is found before anything goes out: the
  // module refuses only the block holding it, after it has taken the blocks
  // before, and is then left holding half a configuration.
  if (const std::optional<Parameter> refused = FirstUnacceptedParameter(state.Record)) {
    op.ShowMessage(BoxKind::Error,
                   FillPlaceholders(op.Text(Txt::dialog_valueoutofrange),
                                    {ParameterLabel(*refused, state.Record.DeviceId, op.Texts()),
                                     ParameterText(state.Record, *refused)}));
    outcome.What = Outcome::ValueRefused;
    return outcome;
  }
  if (state.Link.PortOpen) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_commportbeingusedstr));
    outcome.What = Outcome::PortHeld;
  } else {
    const int connected = ConnectToDevice(state, link, op);
    outcome.What = ConnectOutcomeOf(connected, state);
    // The plan is laid out for the connected model while the words come from the record, so the
    // two types must agree before a block is written.
    if (connected == kConnected && state.Record.DeviceId == state.Link.ConnectedDeviceId) {
      if (OpenWithLastSettings(state, link)) {
        const bool read = ReadLiveState(state, link, op);
        link.CloseCommPort();
        if (!read) {
          // The same failed read has two causes: a device type outside the catalogue, or a known
          // module whose live state did not come through.
          outcome.What = KnownModel(state) ? Outcome::LiveStateFailed : Outcome::UnknownModel;
        } else if (AutotuneRunning(state)) {
          op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_autotuneactivefordownload));
          // DownloadBlocks fills the outcome itself, so a failed block reaches the caller without
          // further work here.
          outcome.What = Outcome::ModuleBusy;
        } else if (DownloadBlocks(state, link, op, &outcome)) {
          op.ShowMessage(BoxKind::Information, op.Text(Txt::dialog_downloadok));
          state.ConfigNotSynchronised = false;
        }
        // Done on success and failure alike once the port was reopened, so the live values of this
        // single read do not stay behind as if a scan were running.
        ClearLiveState(state);
        form.ShowWatchValues();
      } else {
        outcome.What = Outcome::PortNotOpened;
      }
    } else if (connected == kConnected) {
      op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_deviceidmismatch));
      outcome.What = Outcome::WrongModel;
    }
  }
  // Often the second box: the one before names the cause, this one says that the download as a
  // whole failed.
  if (!outcome.Succeeded()) op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_downloadfailed));
  return outcome;
}

bool HVRAxxxCheckUploadedSensorType(SharedState& state, Operator& op, FormOperations& form, int channel) {
  int16_t* words = BlockWords(state.Record.Image, Block::SensorChannelParams, channel);
  // A channel without a parameter block has nothing to repair.
  if (words == nullptr) return false;
  // A view onto the record's own words, so the assignment below changes the record directly.
  auto& params = *reinterpret_cast<SensorChannelParamsBlock*>(words);
  // SensorSupported knows only the ten types of the list: anything else a
  // module reports is repaired the same way and never used to look anything up.
  if (SensorSupported(state.Record.DeviceId, params.SensorType)) return false;
  params.SensorType = 0;
  state.UnsavedChanges = true;
  state.ConfigNotSynchronised = true;
  form.UIParamsChanged();
  form.TCSensorChangedUpdate(channel);
  op.ShowMessage(BoxKind::Warning, op.Text(Txt::l_hvrchanneltitlecaption) + " " + std::to_string(channel) + "; " +
                                       op.Text(Txt::dialog_incompatiblesensortypedetected));
  return true;
}

// The two early returns bypass the closing failure box: a held port shows that box itself, and a
// declined question ends without one.
TransferOutcome MI_UploadFromDeviceClick(SharedState& state, ModbusLink& link, Operator& op, FormOperations& form) {
  TransferOutcome outcome;
  if (state.Link.PortOpen) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_commportbeingusedstr));
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_uploadfailed));
    return {Outcome::PortHeld, std::nullopt};
  }
  if (state.UnsavedChanges && !op.AskYesCancel(op.Text(Txt::dialog_clearworkallstr)))
    return {Outcome::Declined, std::nullopt};

  const int connected = ConnectToDevice(state, link, op);
  outcome.What = ConnectOutcomeOf(connected, state);
  if (connected == kConnected) {
    // The editor changes model before any block is read. A failure from the live read on therefore
    // cannot simply leave the old form standing, and those branches regenerate it.
    form.SelectMDevicexxx(state.Link.ConnectedDeviceId, state.Link.ConnectedRevision);
    if (OpenWithLastSettings(state, link)) {
      const bool read = ReadLiveState(state, link, op);
      // The port goes back before any regeneration forgets that it is open.
      link.CloseCommPort();
      if (!read) {
        outcome.What = KnownModel(state) ? Outcome::LiveStateFailed : Outcome::UnknownModel;
        form.ReGenarateForm();
        form.UIParamsSaved();
      } else {
        // A warning is enough here, since the block transfer that follows reads from the module
        // and writes nothing to it.
        if (AutotuneRunning(state))
          op.ShowMessage(BoxKind::Warning, op.Text(Txt::dialog_autotuneactiveforupload));
        if (UploadBlocks(state, link, op, &outcome)) {
          const int channels = std::clamp(state.ChannelCount, 0, kMaxEntries);
          // Runs after UploadBlocks has copied the image into the record, because the check reads
          // and repairs the record itself.
          for (int n = 1; n <= channels; ++n) HVRAxxxCheckUploadedSensorType(state, op, form, n);
          form.ResetForm();
          form.SelectMDevicexxx(state.Record.DeviceId, state.Record.FirmwareRev);
          form.UIParamsSaved();
          op.ShowMessage(BoxKind::Information, op.Text(Txt::dialog_uploadok));
          state.ConfigNotSynchronised = false;
        } else {
          form.ReGenarateForm();
          form.UIParamsSaved();
        }
      }
      ClearLiveState(state);
      form.ShowWatchValues();
    } else {
      outcome.What = Outcome::PortNotOpened;
    }
  }
  if (!outcome.Succeeded()) op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_uploadfailed));
  return outcome;
}

}  // namespace qel
