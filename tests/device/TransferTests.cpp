// Download and upload against the simulated module on an in-process line and a
// virtual clock: the failure tables with their boxes in order and the state
// they leave, the blocks in their order, the log lines after a failure, and
// the sensor repair after an upload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "Connect.h"
#include "DeviceTestSupport.h"
#include "ParameterTable.h"
#include "Transfers.h"
#include "model/ModuleConstants.h"

namespace qel::test {
namespace {

// Box texts are compared whole, so these constants must match the program's messages letter for
// letter, dots included. A reworded message has to be changed here as well.
const std::string kDownloadFailed = "Download failed. Try again...";
const std::string kDownloadOk = "Download successfully completed...";
const std::string kUploadFailed = "Upload failed. Try again...";
const std::string kUploadOk = "Upload successfully completed...";
const std::string kNewer =
    "This device has a newer version firmware. Program may not support the possible newer features. Only the "
    "parameters supported by this version of the program are transferred. Please check for compatibility.";
const std::string kOlder =
    "This device has an older version firmware. Only the parameters supported by this device are transferred. "
    "Please check for compatibility.";
// The tail of the sensor warning. The expected box puts "Channel n; " in front, so this text
// starts in lower case.
const std::string kIncompatible =
    "incompatible sensor setting detected, and automatically changed to default selection. Please review "
    "settings...";

// The window's side of a transfer as the window keeps it: the model switch
// sets the model's counts, a regeneration puts every default back.
class TransferForm : public FormOperations {
 public:
  explicit TransferForm(SharedState& state) : state_(state) {}
  // Every call in the order it came, with arguments joined by spaces, as in "SelectMDevicexxx 2
  // 115". Tests compare this list to check both which operations ran and their sequence.
  std::vector<std::string> Calls;

  // Resets the whole shared state, not just the record. This is why a regenerated case can be
  // compared with a fresh state passed through ResetSharedState, link fields included.
  void ReGenarateForm() override {
    Calls.push_back("ReGenarateForm");
    ResetSharedState(state_);
  }
  void ResetForm() override { Calls.push_back("ResetForm"); }
  // Really switches the model in the shared state, because later steps of a transfer depend on
  // which model is selected. Values already in the image are expected to survive the switch, as
  // the Switched cases check.
  void SelectMDevicexxx(uint16_t deviceId, uint16_t firmwareRev) override {
    Calls.push_back("SelectMDevicexxx " + std::to_string(deviceId) + " " + std::to_string(firmwareRev));
    SelectModel(state_, deviceId);
  }
  void Update_Content() override { Calls.push_back("Update_Content"); }
  // Clears only the unsaved flag. ConfigNotSynchronised is left alone, so a test that finds that
  // flag cleared knows the transfer code did it and not this form.
  void UIParamsSaved() override {
    Calls.push_back("UIParamsSaved");
    state_.UnsavedChanges = false;
  }
  void ShowWatchValues() override { Calls.push_back("ShowWatchValues"); }
  // Recorded without touching any flag, so the flags seen after a sensor repair come from the
  // transfer code and from UIParamsSaved.
  void UIParamsChanged() override { Calls.push_back("UIParamsChanged"); }
  void TCSensorChangedUpdate(int channel) override { Calls.push_back("TCSensorChangedUpdate " + std::to_string(channel)); }

 private:
  // Refers to the state owned by the rig, so the form must not outlive it.
  SharedState& state_;
};

// A rig with the record's model selected, an edited configuration not yet in
// the module, and the form stand-in.
struct TransferRig : SimRig {
  // The base class is built before the members, so its state already exists when the form takes a
  // reference to it. Both flags start set: a test that expects either one clear then proves that
  // the transfer cleared it, and an upload asks its question unless the test clears UnsavedChanges
  // first.
  TransferRig(uint16_t moduleId, uint16_t revision, uint16_t recordModel)
      : SimRig(moduleId, revision, recordModel), form(state) {
    state.ConfigNotSynchronised = true;
    state.UnsavedChanges = true;
  }
  TransferForm form;
};

// A frame takes several log lines: a number such as "12:", then "Tx > " and "Rx < " lines. For the
// number, the first character that is not a digit must be the last one: in "12:" that is index 2
// of a length of 3. A note like "Alarm Block Params for CH:2" contains a colon but does not end in
// one, so it is not mistaken for a number line.
bool IsFrameLine(const std::string& line) {
  return line.rfind("Tx > ", 0) == 0 || line.rfind("Rx < ", 0) == 0 ||
         (!line.empty() && line.back() == ':' && line.find_first_not_of("0123456789") == line.size() - 1);
}

// Drops the frame lines and keeps the order of the rest, so tests can compare the messages without
// knowing frame bytes or counters.
std::vector<std::string> Notes(const std::vector<std::string>& lines) {
  std::vector<std::string> notes;
  for (const auto& l : lines)
    if (!IsFrameLine(l)) notes.push_back(l);
  return notes;
}

// Requests the module received for configuration blocks (function 3 or 16
// outside the identification and the live state), as (function, register, count).
std::vector<std::tuple<int, int, int>> BlockRequests(const std::vector<LoggedRequest>& requests) {
  std::vector<std::tuple<int, int, int>> out;
  for (const auto& r : requests)
    if (r.Function != kFnReadInput && r.Address != 0) out.emplace_back(r.Function, r.Register, r.Count);
  return out;
}

// Request number (from 1, over the module's requests) of the transfer's block
// at `position` of its plan: identification, address, the live-state reads,
// then the blocks.
int BlockRequestNumber(uint16_t model, int position) {
  // Two connection requests, one live-state read per channel plus one more, then the blocks; the
  // final 1 turns the zero-based position into a count. Model 1 has one channel, so position 4
  // gives 2 + 1 + 1 + 4 + 1 = 9, its second alarm block. With two channels position 4 falls on
  // another block (register 1792 for model 4), so the alarm cases use one-channel models. It holds
  // for the click handlers only: DownloadBlocks and UploadBlocks called directly make no
  // live-state reads.
  return 2 + ModelAt(DeviceIndexOf(model))->Channels + 1 + position + 1;
}

// An edited configuration: every block differs from the factory's.
void EditEverything(SharedState& state) {
  // Both channels are filled even when the selected model has one; the transfer plan decides what
  // is moved. The communication settings are not edited here, so tests that want a change in them
  // set ResponseDelay themselves.
  RegisterImage& im = state.Record.Image;
  for (int n = 1; n <= 2; ++n) {
    // The channel or alarm number is part of each value, as in 101 and 102 for the first set
    // point, so a block sent to the wrong channel shows up as a difference.
    im.SetPair[n - 1] = {static_cast<int16_t>(100 + n), static_cast<int16_t>(50 + n)};
    im.SensorChannelParams[n - 1].SensorType = 1;
    im.SensorChannelParams[n - 1].Pbc = static_cast<int16_t>(20 + n);
    im.SensorChannelParams[n - 1].ti = static_cast<int16_t>(300 + n);
  }
  for (int a = 1; a <= 4; ++a) im.AlarmBlockParams[a - 1].AbsAlr_SET = static_cast<int16_t>(200 + a);
  // Cycles through 0, 1, 2 so that neighbouring outputs differ and a shift by one register is
  // noticed.
  for (int k = 0; k < 10; ++k) im.OutputParams[k] = static_cast<int16_t>(k % 3);
  // These bits live beside the record, not in its image, so comparing records does not cover them
  // and tests check them separately.
  state.NetInBits = 0x00A5;
}

// The revision listed for the model in the program's own table, as text. It can differ from the
// revision the module reports, and an upload ends by selecting the model with this one.
std::string CatalogueRev(uint16_t model) { return std::to_string(ModelAt(DeviceIndexOf(model))->FirmwareRevision); }

// The words of every block a transfer of this model moves are the same in both images.
bool SameBlocks(uint16_t model, RegisterImage a, RegisterImage b) {
  // Follows the plan instead of comparing whole images, because an image also has room for
  // channels and outputs the model lacks, and those may differ after a correct transfer.
  for (const TransferBlock& block : TransferPlan(model, TransferDirection::Upload)) {
    // The contact states have no words in the image to compare.
    if (block.Kind == Block::NetInBits) continue;
    // The count is in 16-bit words and memcmp wants bytes, hence the factor of two.
    if (std::memcmp(BlockWords(a, block.Kind, block.Entry), BlockWords(b, block.Kind, block.Entry),
                    block.WordCount * 2u) != 0)
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Download
// ---------------------------------------------------------------------------

struct DownloadCase {
  const char* Name;
  // What the simulated module reports: its device number and firmware revision. Record below is
  // the model selected in the editor, and a download with the two unequal is refused.
  uint16_t Module = 1;
  uint16_t Revision = 115;
  uint16_t Record = 1;
  enum { Normal, PortBusy, PortAbsent, Silent, ReopenFails, LiveReadFails, AutotuneCh2, AlarmWriteFails } Setup =
      Normal;
  // All boxes expected, in order, warnings included.
  std::vector<Box> Boxes;
  bool Succeeded = false;
  bool WatchCleared = false;  // the live state cleared and the displays shown
  // Block writes that reach the module, counting one that then fails. With a failure at the second
  // alarm block this is 5: outputs, set points, sensor parameters and two alarm blocks.
  size_t BlocksWritten = 0;
};

class Download : public ::testing::TestWithParam<DownloadCase> {};

// Runs a complete download for each row and then checks boxes, flags, record, form calls, port and
// the writes the module saw. The setup is done after the edit and before the click, so each fault
// hits the download itself.
TEST_P(Download, FailureTable) {
  const DownloadCase& c = GetParam();
  TransferRig rig(c.Module, c.Revision, c.Record);
  EditEverything(rig.state);
  // A download only reads the record, so this copy must still match byte for byte afterwards,
  // whether it succeeded or failed.
  const ConfigRecord before = rig.state.Record;
  const std::vector<TransferBlock> plan = TransferPlan(c.Record, TransferDirection::Download);
  switch (c.Setup) {
    case DownloadCase::PortBusy:
      // The port is taken before the click and nothing here closes it, so the download must refuse
      // and leave it open for its holder.
      ASSERT_TRUE(rig.link.OpenCommPort(19200, 2, 0));
      break;
    case DownloadCase::PortAbsent:
      rig.line.SetPortAbsent(true);
      break;
    case DownloadCase::Silent:
      rig.module.SetLine(3, 0);
      break;
    case DownloadCase::ReopenFails:
      rig.port.FailingOpen = 3;  // probe, address read, then the reopen
      break;
    case DownloadCase::LiveReadFails:
      // Requests 1 and 2 are the identification and the address read, so the third is the first
      // read of the live state.
      rig.module.ArmFault({FaultKind::NoReply, FaultRepeat::Once, 3});
      break;
    case DownloadCase::AutotuneCh2: {
      // Autotune is started with a direct write on the link. No search has run yet, so the device
      // address has to be set by hand first. The port must be closed again, or the download would
      // stop at the busy port and never reach the autotune check.
      const uint16_t word = AutotuneWord(2);
      rig.state.Link.DeviceAddress = 11;
      ASSERT_TRUE(rig.link.OpenCommPort(19200, 2, 0));
      ASSERT_TRUE(rig.link.WriteRegisters(&word, kRegAutotuneStart, 1, 1));
      rig.link.CloseCommPort();
      rig.log.Lines.clear();
      // Discards the autotune write. It went to a nonzero address, so BlockRequests would
      // otherwise count it as a block of the download.
      rig.TakeRequests();
      break;
    }
    case DownloadCase::AlarmWriteFails:
      rig.module.ArmFault({FaultKind::NoReply, FaultRepeat::Once, BlockRequestNumber(c.Record, 4)});
      break;
    case DownloadCase::Normal:
      break;
  }

  MI_DownloadToDeviceClick(rig.state, rig.link, rig.op, rig.form);

  EXPECT_EQ(rig.op.Boxes, c.Boxes);
  // The two flags mean different things: a successful download puts the module in step with the
  // editor, but the configuration is still not saved, so UnsavedChanges stays set in every row.
  EXPECT_EQ(rig.state.ConfigNotSynchronised, !c.Succeeded);
  EXPECT_TRUE(rig.state.UnsavedChanges);
  EXPECT_EQ(std::memcmp(&before, &rig.state.Record, sizeof before), 0);
  EXPECT_EQ(rig.form.Calls, c.WatchCleared ? std::vector<std::string>{"ShowWatchValues"} : std::vector<std::string>{});
  if (c.WatchCleared) {
    EXPECT_FALSE(rig.state.IoStatusValid);
  }
  // Each path closes the port it opened; only a port opened before the click is still open.
  EXPECT_EQ(rig.state.Link.PortOpen, c.Setup == DownloadCase::PortBusy);

  const auto written = BlockRequests(rig.TakeRequests());
  // Guards the loop below, which indexes the plan up to this count.
  ASSERT_LE(c.BlocksWritten, plan.size());
  std::vector<std::tuple<int, int, int>> expected;
  for (size_t i = 0; i < c.BlocksWritten; ++i)
    expected.emplace_back(16, plan[i].FirstRegister, plan[i].WordCount);
  // The address read at connect is the only function-3 request, at slave 0: not counted.
  EXPECT_EQ(written, expected);
}

// The block counts follow the channels: 9 for models 1 and 3, 11 for models 2 and 4, whose second
// channel adds a set point block and a sensor block. Revision 125 brings the newer-firmware
// warning and 105 the older one, while 115 and 119 bring none. A warning does not stop the
// transfer, so it comes before the final success or failure box.
INSTANTIATE_TEST_SUITE_P(
    Cases, Download,
    ::testing::Values(
        DownloadCase{"PortInUse", 1, 115, 1, DownloadCase::PortBusy,
                     {ErrorBox("COM Port is already being used now..."), ErrorBox(kDownloadFailed)}},
        DownloadCase{"PortMissing", 1, 115, 1, DownloadCase::PortAbsent,
                     {ErrorBox("Can not open COM port..."), ErrorBox(kDownloadFailed)}},
        DownloadCase{"NoModule", 1, 115, 1, DownloadCase::Silent,
                     {ErrorBox("Can not connect to device..."), ErrorBox(kDownloadFailed)}},
        DownloadCase{"OtherModel", 2, 115, 1, DownloadCase::Normal,
                     {ErrorBox("Wrong device. Device ID mismatch..."), ErrorBox(kDownloadFailed)}},
        DownloadCase{"ReopenFails", 1, 115, 1, DownloadCase::ReopenFails, {ErrorBox(kDownloadFailed)}},
        DownloadCase{"LiveStateReadFails", 1, 115, 1, DownloadCase::LiveReadFails, {ErrorBox(kDownloadFailed)}, false,
                     true},
        DownloadCase{"AutotuneOnChannel2", 4, 115, 4, DownloadCase::AutotuneCh2,
                     {ErrorBox("Autotune is active in device. Either stop autotune or wait autotune to finish. "
                               "Download canceled..."),
                      ErrorBox(kDownloadFailed)},
                     false, true},
        DownloadCase{"AlarmBlock2WriteFails", 1, 115, 1, DownloadCase::AlarmWriteFails, {ErrorBox(kDownloadFailed)},
                     false, true, 5},
        DownloadCase{"AlarmBlock2WriteFailsNewerFirmware", 1, 125, 1, DownloadCase::AlarmWriteFails,
                     {WarningBox(kNewer), ErrorBox(kDownloadFailed)}, false, true, 5},
        DownloadCase{"Model1", 1, 115, 1, DownloadCase::Normal, {InfoBox(kDownloadOk)}, true, true, 9},
        DownloadCase{"Model4", 4, 115, 4, DownloadCase::Normal, {InfoBox(kDownloadOk)}, true, true, 11},
        DownloadCase{"Revision125", 2, 125, 2, DownloadCase::Normal, {WarningBox(kNewer), InfoBox(kDownloadOk)}, true,
                     true, 11},
        DownloadCase{"Revision105", 3, 105, 3, DownloadCase::Normal, {WarningBox(kOlder), InfoBox(kDownloadOk)}, true,
                     true, 9},
        DownloadCase{"Revision119NoWarning", 1, 119, 1, DownloadCase::Normal, {InfoBox(kDownloadOk)}, true, true, 9}),
    qel::test::CaseName());

// A configuration holding a word the module does not take (a file with a
// valid checksum whose words are all 0xFFFF, or one bad word): refused before
// anything goes out, not even the connection search, with the first such
// parameter in the window's order named; the module keeps what it held.
struct RefusedValueCase {
  const char* Name;
  // Damages one parameter, or all of them, in an otherwise valid edited image. The lambdas in the
  // table capture nothing, which is what lets them convert to a plain function pointer.
  void (*Spoil)(RegisterImage&);
  // Group, parameter and value as the box shows them. A value with no entry in a selection list
  // appears as a question mark with the raw number, such as "? (5)".
  const char* Named;
};

class DownloadRefusesValue : public ::testing::TestWithParam<RefusedValueCase> {};

TEST_P(DownloadRefusesValue, BeforeTheFirstWrite) {
  const RefusedValueCase& c = GetParam();
  TransferRig rig(1, 115, 1);
  EditEverything(rig.state);
  c.Spoil(rig.state.Record.Image);
  // A copy, not a reference, since the module's image is compared with it after the click.
  const RegisterImage held = rig.module.Image();

  const TransferOutcome outcome = MI_DownloadToDeviceClick(rig.state, rig.link, rig.op, rig.form);

  EXPECT_EQ(outcome.What, Outcome::ValueRefused);
  EXPECT_EQ(rig.op.Boxes, std::vector<Box>{ErrorBox(std::string("The configuration holds a value the module does not "
                                                                 "accept: ") +
                                                     c.Named + ". Nothing was written.")});
  // An empty request list together with an empty log shows that the check comes before the port is
  // used at all.
  EXPECT_TRUE(rig.TakeRequests().empty()) << "the line was used";
  EXPECT_TRUE(rig.log.Lines.empty());
  EXPECT_EQ(std::memcmp(&held, &rig.module.Image(), sizeof held), 0);
  EXPECT_TRUE(rig.state.ConfigNotSynchronised);
}

// The numeric cases sit just outside a limit: 0 and 248 around the Modbus slave addresses 1 to
// 247, and 251 for the delay. With all bytes 0xFF each signed word reads as -1, and the device
// address is named because it is checked first. Array index 3 is shown as Alarm 4, as the window
// counts from 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadRefusesValue,
    ::testing::Values(
        RefusedValueCase{"EveryWord0xFFFF", [](RegisterImage& im) { std::memset(&im, 0xFF, sizeof im); },
                         "MODBUS / Device Address = -1"},
        RefusedValueCase{"Address0", [](RegisterImage& im) { im.ModbusParams.DeviceAddressSetting = 0; },
                         "MODBUS / Device Address = 0"},
        RefusedValueCase{"Address248", [](RegisterImage& im) { im.ModbusParams.DeviceAddressSetting = 248; },
                         "MODBUS / Device Address = 248"},
        RefusedValueCase{"BaudIndex5", [](RegisterImage& im) { im.ModbusParams.BaudRateIndex = 5; },
                         "MODBUS / Baud Rate = ? (5)"},
        RefusedValueCase{"ResponseDelay251", [](RegisterImage& im) { im.ModbusParams.ResponseDelay = 251; },
                         "MODBUS / Response Delay (milliseconds) = 251"},
        RefusedValueCase{"SensorType10", [](RegisterImage& im) { im.SensorChannelParams[0].SensorType = 10; },
                         "Channel 1 / Sensor Type = ? (10)"},
        RefusedValueCase{"AlarmType10", [](RegisterImage& im) { im.AlarmBlockParams[3].ALRType = 10; },
                         "Alarm 4 / Alarm Type = ? (10)"},
        RefusedValueCase{"LineMode4", [](RegisterImage& im) { im.ModbusParams.StopBitParityIndex = 4; },
                         "MODBUS / Stop Bit/Parity = ? (4)"},
        RefusedValueCase{"Function2", [](RegisterImage& im) { im.SensorChannelParams[0].Function = 2; },
                         "Channel 1 / Function = ? (2)"}),
    qel::test::CaseName());

// The rates a module runs at beyond the three the list offers still go out.
TEST(DownloadRefusesValue, TakesEveryBaudRateAModuleRunsAt) {
  TransferRig rig(1, 115, 1);
  // Index 4 is taken while the table above has 5 refused, so the two together fix the upper limit.
  rig.state.Record.Image.ModbusParams.BaudRateIndex = 4;
  EXPECT_FALSE(FirstUnacceptedParameter(rig.state.Record).has_value());
}

// Repeated blocks lie 256 registers apart: set points at 512 and 768, alarms at 2560, 2816, 3072
// and 3328. Register 0 comes last although it is the lowest, so the plan's order matters and must
// not be sorted. The first block carries the outputs, ten words for model 4 and eight for model 1.
// An unknown model gets an empty plan, not an error.
TEST(DownloadPlan, StartRegistersInOrder) {
  const auto registers = [](uint16_t model) {
    std::vector<int> out;
    for (const auto& b : TransferPlan(model, TransferDirection::Download)) out.push_back(b.FirstRegister);
    return out;
  };
  EXPECT_EQ(registers(1), (std::vector<int>{256, 512, 1536, 2560, 2816, 3072, 3328, 3584, 0}));
  EXPECT_EQ(registers(4), (std::vector<int>{256, 512, 768, 1536, 1792, 2560, 2816, 3072, 3328, 3584, 0}));
  EXPECT_EQ(TransferPlan(4, TransferDirection::Download).front().WordCount, 10);
  EXPECT_EQ(TransferPlan(1, TransferDirection::Download).front().WordCount, 8);
  EXPECT_TRUE(TransferPlan(7, TransferDirection::Download).empty());
}

// Checks the contents that arrived, where the failure table checks only registers and counts. Each
// model gets a fresh rig, so nothing is left over from the model before.
TEST(DownloadBlocksTest, ModuleHoldsTheRecordAfterwards) {
  for (uint16_t model : {1, 2, 3, 4}) {
    SCOPED_TRACE(model);
    TransferRig rig(model, 115, model);
    EditEverything(rig.state);
    // Gives the communication block a value of its own, which EditEverything does not do.
    rig.state.Record.Image.ModbusParams.ResponseDelay = 3;

    MI_DownloadToDeviceClick(rig.state, rig.link, rig.op, rig.form);
    ASSERT_EQ(rig.op.Boxes, std::vector<Box>{InfoBox(kDownloadOk)});

    RegisterImage& sent = rig.state.Record.Image;
    const RegisterImage& held = rig.module.Image();
    // Only the channels the model has are compared. For model 1 the record also holds an edited
    // second channel, which is never sent and so may differ from the module's.
    const int channels = ModelAt(model)->Channels;
    EXPECT_EQ(std::memcmp(&held.ModbusParams, &sent.ModbusParams, sizeof sent.ModbusParams), 0);
    EXPECT_EQ(std::memcmp(held.SetPair.data(), sent.SetPair.data(), channels * sizeof(SetPairBlock)), 0);
    EXPECT_EQ(std::memcmp(held.SensorChannelParams.data(), sent.SensorChannelParams.data(),
                          channels * sizeof(SensorChannelParamsBlock)),
              0);
    EXPECT_EQ(std::memcmp(held.AlarmBlockParams.data(), sent.AlarmBlockParams.data(), 4 * sizeof(AlarmBlockParamsBlock)),
              0);
    EXPECT_EQ(std::memcmp(held.OutputParams.data(), sent.OutputParams.data(), ModelAt(model)->Outputs * 2), 0);
    EXPECT_EQ(rig.module.NetInBits(), 0x00A5);
  }
}

// Once an alarm write has failed, the loop still logs the notes for alarms 3 and 4 but sends no
// frames for them. The notes for the contact states and the communication settings do not appear
// at all.
TEST(DownloadBlocksTest, FailedAlarmBlock2KeepsTheAlarmNotesAndSendsNothingMore) {
  TransferRig rig(1, 115, 1);
  rig.module.ArmFault({FaultKind::NoReply, FaultRepeat::Once, BlockRequestNumber(1, 4)});

  MI_DownloadToDeviceClick(rig.state, rig.link, rig.op, rig.form);

  const auto& lines = rig.log.Lines;
  // Skips the lines of the connection and the live-state reads, which come before the first
  // block's note.
  const auto first = std::find(lines.begin(), lines.end(), "Send OutputParams");
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(Notes(std::vector<std::string>(first, lines.end())),
            (std::vector<std::string>{"Send OutputParams", "SET_1 & SET_2 for CH:1", "Sensor Channel Params for CH:1",
                                      "Alarm Block Params for CH:1", "Alarm Block Params for CH:2", "---> Error...",
                                      "Alarm Block Params for CH:3", "Alarm Block Params for CH:4"}));
  // The failed write is the last frame sent.
  const auto failedAt = std::find(lines.begin(), lines.end(), "Alarm Block Params for CH:2");
  const auto lastTx = std::find_if(lines.rbegin(), lines.rend(), [](const auto& l) { return l.rfind("Tx > ", 0) == 0; });
  // The base of a reverse iterator points one past its element, so subtracting 1 gives the index
  // of the last sent frame. A block logs its note, then the frame number, then the request, so
  // that index must be the note's plus 2.
  EXPECT_EQ(std::distance(lines.begin(), lastTx.base()) - 1, std::distance(lines.begin(), failedAt) + 2);
  const auto requests = rig.TakeRequests();
  EXPECT_EQ(requests.back().Register, 2816);
}

TEST(DownloadBlocksTest, ChannelLoopDropsItsNotesAfterAFailure) {
  // Model 4: the set points of channel 1 fail; channel 2's note and every later group are skipped.
  TransferRig rig(4, 115, 4);
  TransferOutcome failure;
  // DownloadBlocks relies on the line settings found by a search, so the connection is made first
  // and its log lines are dropped.
  ASSERT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kConnected);
  rig.log.Lines.clear();
  rig.module.ClearFaults();
  // Here the count covers only requests after the connection. The outputs are the first block and
  // the set points of channel 1 the second, at register 512.
  rig.module.ArmFault({FaultKind::Exception, FaultRepeat::Once, 2});

  EXPECT_FALSE(DownloadBlocks(rig.state, rig.link, rig.op, &failure));

  EXPECT_EQ(Notes(rig.log.Lines), (std::vector<std::string>{"Send OutputParams", "SET_1 & SET_2 for CH:1",
                                                            "---> Warning: An exception received...", "---> Error..."}));
  EXPECT_EQ(failure.What, Outcome::BlockFailed);
  ASSERT_TRUE(failure.FailedBlock.has_value());
  EXPECT_EQ(failure.FailedBlock->FirstRegister, 512);
  EXPECT_EQ(failure.FailedBlock->Kind, Block::SetPair);
  // DownloadBlocks reports a failed block through the outcome alone and still closes the port; the
  // failure box is left to the click handler.
  EXPECT_TRUE(rig.op.Boxes.empty());
  EXPECT_FALSE(rig.state.Link.PortOpen);
  EXPECT_EQ(rig.line.TimeoutMs(), 1000);
}

// With no ConnectToDevice before it, the call must give up before opening the port. The reason is
// given only in the outcome, without a box.
TEST(DownloadBlocksTest, NeedsTheSettingsOfASearch) {
  TransferRig rig(1, 115, 1);
  TransferOutcome failure;
  EXPECT_FALSE(DownloadBlocks(rig.state, rig.link, rig.op, &failure));
  EXPECT_EQ(failure.What, Outcome::NoLineSettings);
  EXPECT_TRUE(rig.line.Opens().empty());
  EXPECT_TRUE(rig.op.Boxes.empty());
}

// Connecting succeeds even with a device number the program does not know, so the refusal has to
// come from the transfer.
TEST(DownloadBlocksTest, UnknownDeviceWritesNothing) {
  TransferRig rig(7, 115, 1);
  ASSERT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kConnected);
  // Drops the connection's own requests, so the empty list checked below speaks for DownloadBlocks
  // alone.
  rig.TakeRequests();
  TransferOutcome failure;
  EXPECT_FALSE(DownloadBlocks(rig.state, rig.link, rig.op, &failure));
  EXPECT_EQ(failure.What, Outcome::UnknownModel);
  EXPECT_EQ(rig.op.Boxes,
            std::vector<Box>{ErrorBox("Detected an unknown device type. Try a newer version of software...")});
  EXPECT_TRUE(rig.TakeRequests().empty());
  EXPECT_FALSE(rig.state.Link.PortOpen);
}

// The rig starts with ConfigNotSynchronised set. The download clears it, and the scan must then
// start without showing a box.
TEST(DownloadThenScan, ScanNoLongerRefusesAfterASuccess) {
  TransferRig rig(1, 115, 1);
  MI_DownloadToDeviceClick(rig.state, rig.link, rig.op, rig.form);
  ASSERT_EQ(rig.op.Boxes, std::vector<Box>{InfoBox(kDownloadOk)});
  rig.op.Boxes.clear();
  // The scan button is pressed again from inside the running scan, on the second round of event
  // handling. That second click ends the scan, which is why exactly two scans are counted.
  rig.op.OnEvents = [&](int call) {
    if (call == 2) rig.scan.TP_HVRWatchScanButtonClick();
  };
  rig.scan.TP_HVRWatchScanButtonClick();
  EXPECT_TRUE(rig.op.Boxes.empty());
  EXPECT_EQ(rig.scan.ScanCount(), 2u);
}

// ---------------------------------------------------------------------------
// Upload
// ---------------------------------------------------------------------------

struct UploadCase {
  const char* Name;
  uint16_t Module = 1;
  uint16_t Revision = 115;
  uint16_t Record = 1;
  enum { Normal, PortBusy, Declined, Silent, ReopenFails, LiveReadFails, AutotuneCh1, AlarmReadFails } Setup = Normal;
  std::vector<Box> Boxes;
  // What the editor holds afterwards. Unchanged: nothing was touched. Switched: the module's model
  // is selected but the values are the old ones. Regenerated: everything is back at defaults.
  // Uploaded: the module's configuration is in place.
  enum { Unchanged, Switched, Regenerated, Uploaded } Editor = Unchanged;
};

class Upload : public ::testing::TestWithParam<UploadCase> {};

// Runs a complete upload for each row. How far it got decides the editor's fate: a failure before
// the connection changes nothing, a failed reopen leaves only the model switched, and a failed
// read after that resets everything.
TEST_P(Upload, FailureTable) {
  const UploadCase& c = GetParam();
  TransferRig rig(c.Module, c.Revision, c.Record);
  // The answer given to the question about unsaved data; only the Declined row says no.
  rig.op.Answers = {c.Setup != UploadCase::Declined};
  // The module holds a configuration of its own; the editor another one.
  {
    SharedState moduleConfig;
    SetRecordDefaults(moduleConfig);
    EditEverything(moduleConfig);
    RegisterImage& im = rig.module.Image();
    // The module's own communication settings are set aside and put back after the image is
    // overwritten, so that the edited configuration does not change how the module is reached.
    // ResponseDelay must be changed after that, or restoring the block would undo it.
    const ModbusParamsBlock line = im.ModbusParams;
    im = moduleConfig.Record.Image;
    im.ModbusParams = line;
    im.ModbusParams.ResponseDelay = 2;
    rig.module.SetNetInBits(moduleConfig.NetInBits);
  }
  const ConfigRecord before = rig.state.Record;
  switch (c.Setup) {
    case UploadCase::PortBusy:
      ASSERT_TRUE(rig.link.OpenCommPort(19200, 2, 0));
      break;
    case UploadCase::Silent:
      rig.module.SetLine(3, 0);
      break;
    case UploadCase::ReopenFails:
      rig.port.FailingOpen = 3;
      break;
    case UploadCase::LiveReadFails:
      rig.module.ArmFault({FaultKind::BadCrc, FaultRepeat::Once, 3});
      break;
    case UploadCase::AutotuneCh1: {
      const uint16_t word = AutotuneWord(1);
      rig.state.Link.DeviceAddress = 11;
      ASSERT_TRUE(rig.link.OpenCommPort(19200, 2, 0));
      ASSERT_TRUE(rig.link.WriteRegisters(&word, kRegAutotuneStart, 1, 1));
      rig.link.CloseCommPort();
      rig.log.Lines.clear();
      rig.TakeRequests();
      break;
    }
    case UploadCase::AlarmReadFails:
      // The plan follows the module's model and not the editor's, so the request number is worked
      // out from Module. For models 1 and 3 it is 9, the second alarm block.
      rig.module.ArmFault({FaultKind::ShortReply, FaultRepeat::Once, BlockRequestNumber(c.Module, 4)});
      break;
    default:
      break;
  }

  MI_UploadFromDeviceClick(rig.state, rig.link, rig.op, rig.form);

  // The question about unsaved data comes first, unless the port is held.
  std::vector<Box> boxes = c.Boxes;
  // With the port held, the upload stops before it asks anything. The rows therefore list only the
  // boxes that follow the question.
  if (c.Setup != UploadCase::PortBusy)
    boxes.insert(boxes.begin(), YesCancelBox("There is unsaved data. Do you really want to clear your unsaved data?"));
  EXPECT_EQ(rig.op.Boxes, boxes);
  EXPECT_EQ(rig.state.Link.PortOpen, c.Setup == UploadCase::PortBusy);
  if (c.Setup != UploadCase::PortBusy) {
    EXPECT_FALSE(rig.line.IsOpen());
  }

  SharedState defaults;
  ResetSharedState(defaults);
  switch (c.Editor) {
    case UploadCase::Unchanged:
      EXPECT_EQ(std::memcmp(&before, &rig.state.Record, sizeof before), 0);
      EXPECT_TRUE(rig.state.UnsavedChanges);
      EXPECT_TRUE(rig.state.ConfigNotSynchronised);
      break;
    case UploadCase::Switched:
      // Only the image is compared, because the device number in the record has changed to the
      // module's.
      EXPECT_EQ(std::memcmp(&before.Image, &rig.state.Record.Image, sizeof before.Image), 0);
      EXPECT_EQ(rig.state.Record.DeviceId, c.Module);
      EXPECT_EQ(rig.form.Calls, (std::vector<std::string>{"SelectMDevicexxx " + std::to_string(c.Module) + " " +
                                                          std::to_string(c.Revision)}));
      break;
    case UploadCase::Regenerated:
      // Not half-uploaded: the whole record at its defaults.
      EXPECT_EQ(std::memcmp(&defaults.Record, &rig.state.Record, sizeof defaults.Record), 0);
      EXPECT_FALSE(rig.state.UnsavedChanges);
      EXPECT_TRUE(rig.state.ConfigNotSynchronised);
      // The reset reaches the link too: no remembered baud index and the frame counter back at 1.
      EXPECT_EQ(rig.state.Link.LastBaudIndex, -1);
      EXPECT_EQ(rig.state.Link.TxCounter, 1);
      // Must be a fatal check, since the next step goes back three entries from the end. Only
      // those last three calls are compared, because the model switch comes before them.
      ASSERT_GE(rig.form.Calls.size(), 3u);
      EXPECT_EQ(std::vector<std::string>(rig.form.Calls.end() - 3, rig.form.Calls.end()),
                (std::vector<std::string>{"ReGenarateForm", "UIParamsSaved", "ShowWatchValues"}));
      break;
    case UploadCase::Uploaded: {
      // The editor was never edited in this test, so matching blocks must have come from the
      // module. The contact states are checked on their own, as SameBlocks passes over them.
      EXPECT_TRUE(SameBlocks(c.Module, rig.module.Image(), rig.state.Record.Image));
      EXPECT_EQ(rig.state.Record.DeviceId, c.Module);
      EXPECT_EQ(rig.state.NetInBits, 0x00A5);
      EXPECT_FALSE(rig.state.UnsavedChanges);
      EXPECT_FALSE(rig.state.ConfigNotSynchronised);
      const std::string model = std::to_string(c.Module);
      // The model is selected twice: first with the revision the module reported, then, after the
      // form reset, with the program's own revision for that model.
      EXPECT_EQ(rig.form.Calls, (std::vector<std::string>{"SelectMDevicexxx " + model + " " + std::to_string(c.Revision),
                                                          "ResetForm", "SelectMDevicexxx " + model + " " + CatalogueRev(c.Module),
                                                          "UIParamsSaved", "ShowWatchValues"}));
      break;
    }
  }
}

// Has to stay below kUploadFailed, because objects at namespace scope in one source file are
// initialised in the order they are defined.
const Box kUploadFailedBox = ErrorBox(kUploadFailed);

// Active autotune only warns here and the upload goes on, while a download is cancelled by it.
// Where module and editor models differ, the upload takes over the module's model instead of
// refusing, and the ReopenFails row uses such a pair to make the switch visible.
INSTANTIATE_TEST_SUITE_P(
    Cases, Upload,
    ::testing::Values(
        UploadCase{"PortInUse", 1, 115, 1, UploadCase::PortBusy,
                   {ErrorBox("COM Port is already being used now..."), kUploadFailedBox}},
        UploadCase{"UserDeclines", 1, 115, 1, UploadCase::Declined, {}},
        UploadCase{"NoModule", 1, 115, 1, UploadCase::Silent,
                   {ErrorBox("Can not connect to device..."), kUploadFailedBox}},
        UploadCase{"ReopenFails", 2, 115, 1, UploadCase::ReopenFails, {kUploadFailedBox}, UploadCase::Switched},
        UploadCase{"LiveStateReadFails", 1, 115, 1, UploadCase::LiveReadFails, {kUploadFailedBox},
                   UploadCase::Regenerated},
        UploadCase{"AutotuneWarnsAndGoesOn", 1, 115, 1, UploadCase::AutotuneCh1,
                   {WarningBox("Autotune is active in device. Please consider that parameters in device may change "
                               "after upload..."),
                    InfoBox(kUploadOk)},
                   UploadCase::Uploaded},
        UploadCase{"AlarmReadFails", 1, 115, 1, UploadCase::AlarmReadFails, {kUploadFailedBox},
                   UploadCase::Regenerated},
        UploadCase{"AlarmReadFailsOlderFirmware", 3, 105, 1, UploadCase::AlarmReadFails,
                   {WarningBox(kOlder), kUploadFailedBox}, UploadCase::Regenerated},
        UploadCase{"Model2WhileEditingModel1", 2, 115, 1, UploadCase::Normal, {InfoBox(kUploadOk)},
                   UploadCase::Uploaded},
        UploadCase{"Model4Revision125", 4, 125, 2, UploadCase::Normal, {WarningBox(kNewer), InfoBox(kUploadOk)},
                   UploadCase::Uploaded}),
    qel::test::CaseName());

// No answer is prepared, and the success box must be the only one.
TEST(UploadTest, NoQuestionWithoutUnsavedChanges) {
  TransferRig rig(1, 115, 1);
  rig.state.UnsavedChanges = false;
  MI_UploadFromDeviceClick(rig.state, rig.link, rig.op, rig.form);
  EXPECT_EQ(rig.op.Boxes, std::vector<Box>{InfoBox(kUploadOk)});
}

TEST(UploadTest, LogOfAFullModel1Upload) {
  TransferRig rig(1, 115, 1);
  // The rig starts with unsaved changes, so the question has to be answered with yes for the
  // upload to run.
  rig.op.Answers = {true};
  MI_UploadFromDeviceClick(rig.state, rig.link, rig.op, rig.form);
  const auto& lines = rig.log.Lines;
  const auto first = std::find(lines.begin(), lines.end(), "Load OutputParams");
  ASSERT_NE(first, lines.end());
  const std::vector<std::string> expected = {
      "Load OutputParams",          "Load SET_1 & SET_2 for CH:1",     "Load Sensor Channel Params for CH:1",
      "Load Alarm Block Params for CH:1", "Load Alarm Block Params for CH:2", "Load Alarm Block Params for CH:3",
      "Load Alarm Block Params for CH:4", "Load NetIn Contact States",       "Load MODBUS Params"};
  // Each note followed by its frame number, request and reply.
  std::vector<std::string> tail(first, lines.end());
  // Four lines for each of the nine blocks, 36 in all. The exact size also shows that nothing else
  // is logged after the last block, and it must hold before the loop indexes up to 4 * i + 3.
  ASSERT_EQ(tail.size(), expected.size() * 4);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(tail[4 * i], expected[i]);
    EXPECT_TRUE(IsFrameLine(tail[4 * i + 1]) && tail[4 * i + 2].rfind("Tx > ", 0) == 0 &&
                tail[4 * i + 3].rfind("Rx < ", 0) == 0)
        << i;
  }
  EXPECT_EQ(rig.line.TimeoutMs(), 350);
}

struct SensorCase {
  const char* Name;
  uint16_t Model;
  // On a model with one channel the second value is never written to the module.
  std::array<int16_t, 2> Uploaded;  // sensor types the module reports
  std::vector<int> Repaired;        // channels warned about, in order
};

class UploadedSensor : public ::testing::TestWithParam<SensorCase> {};

TEST_P(UploadedSensor, RepairedWithOneWarningPerChannel) {
  const SensorCase& c = GetParam();
  TransferRig rig(c.Model, 115, c.Model);
  // Keeps the question about unsaved data out of the boxes, so only sensor warnings and the final
  // message remain.
  rig.state.UnsavedChanges = false;
  for (int n = 1; n <= rig.module.ChannelCount(); ++n)
    rig.module.Image().SensorChannelParams[n - 1].SensorType = c.Uploaded[n - 1];

  MI_UploadFromDeviceClick(rig.state, rig.link, rig.op, rig.form);

  std::vector<Box> boxes;
  std::vector<std::string> calls = {"SelectMDevicexxx " + std::to_string(c.Model) + " 115"};
  // Each repaired channel gives one warning and two form calls, all placed after the first model
  // switch and before the form reset. Two bad channels therefore mean two boxes, in channel order.
  for (int n : c.Repaired) {
    boxes.push_back(WarningBox("Channel " + std::to_string(n) + "; " + kIncompatible));
    calls.push_back("UIParamsChanged");
    calls.push_back("TCSensorChangedUpdate " + std::to_string(n));
  }
  boxes.push_back(InfoBox(kUploadOk));
  for (const char* call : {"ResetForm", "", "UIParamsSaved", "ShowWatchValues"})
    calls.push_back(*call ? call : "SelectMDevicexxx " + std::to_string(c.Model) + " " + CatalogueRev(c.Model));
  EXPECT_EQ(rig.op.Boxes, boxes);
  EXPECT_EQ(rig.form.Calls, calls);
  for (int n = 1; n <= rig.module.ChannelCount(); ++n) {
    const bool repaired = std::find(c.Repaired.begin(), c.Repaired.end(), n) != c.Repaired.end();
    // A repaired channel falls back to sensor type 0; the others keep exactly what the module
    // reported.
    EXPECT_EQ(rig.state.Record.Image.SensorChannelParams[n - 1].SensorType, repaired ? 0 : c.Uploaded[n - 1]) << n;
    // The module keeps its own.
    EXPECT_EQ(rig.module.Image().SensorChannelParams[n - 1].SensorType, c.Uploaded[n - 1]);
  }
  EXPECT_FALSE(rig.state.UnsavedChanges);
  EXPECT_FALSE(rig.state.ConfigNotSynchronised);
}

// Whether a type is accepted depends on the model: 5 and 6 are replaced on models 2 and 4, while 5
// passes on model 1 and 6 on model 3. A number beyond the list, such as 12, or below zero is
// replaced as well. In the first and last rows only one of two channels is bad, which shows that
// channels are judged separately.
INSTANTIATE_TEST_SUITE_P(Cases, UploadedSensor,
                         ::testing::Values(SensorCase{"Model4Pt100OnChannel1", 4, {5, 1}, {1}},
                                           SensorCase{"Model2BothPt100", 2, {6, 5}, {1, 2}},
                                           SensorCase{"Model1Pt100Supported", 1, {5, 0}, {}},
                                           SensorCase{"Model3AllSupported", 3, {6, 9}, {}},
                                           SensorCase{"TypeAboveTheList", 1, {12, 0}, {1}},
                                           SensorCase{"NegativeType", 4, {2, -1}, {2}}),
                         qel::test::CaseName());

// UploadBlocks on its own leaves the record exactly as it was when a read fails, even though five
// blocks had already arrived. Putting everything back to defaults is the work of the click
// handler.
TEST(UploadBlocksTest, FailedReadLeavesTheRecordAndNamesTheBlock) {
  TransferRig rig(2, 115, 2);
  EditEverything(rig.state);
  const ConfigRecord before = rig.state.Record;
  ASSERT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kConnected);
  rig.module.ArmFault({FaultKind::LateReply, FaultRepeat::Once, 6});  // alarm block 1: after the outputs and 2 + 2 channel blocks
  // Called after the connection, so the count below covers the block reads only.
  rig.TakeRequests();
  TransferOutcome failure;

  EXPECT_FALSE(UploadBlocks(rig.state, rig.link, rig.op, &failure));

  EXPECT_EQ(std::memcmp(&before, &rig.state.Record, sizeof before), 0);
  ASSERT_TRUE(failure.FailedBlock.has_value());
  EXPECT_EQ(failure.FailedBlock->Kind, Block::AlarmBlockParams);
  // Entries are counted from 1, so this is the first alarm block.
  EXPECT_EQ(failure.FailedBlock->Entry, 1);
  // The failed read is the sixth and last request: it is not repeated and no later block is asked
  // for.
  EXPECT_EQ(rig.TakeRequests().size(), 6u);
}

}  // namespace
}  // namespace qel::test
