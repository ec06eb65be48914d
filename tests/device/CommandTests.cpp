// The single commands against the simulated module on an in-process line and
// a virtual clock: the guarded command sequence, autotune, restart and the
// NetIn contact states, with their boxes in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "Commands.h"
#include "Connect.h"
#include "DeviceTestSupport.h"
#include "model/ModuleConstants.h"

namespace qel::test {
namespace {

// Runs device commands against a simulated module and compares what each leaves behind: the
// operator's boxes, the module's request log, the text log and the shared state. SendDeviceCommand
// is called directly and needs a connection and an open port first, which ConnectAndOpen provides.
// The click handlers behind RunCommand make their own connection search, so their tests start from
// a fresh SimRig. Preamble covers the refusals before anything is addressed to the module itself,
// and Commands covers what is sent and reported after the search. A successful search costs two
// requests, so faults and expected requests there are counted from the third.
LoggedRequest CommandWrite(uint8_t address, uint16_t word) { return {address, 16, kRegCommand, 1, {word}}; }

// Builds the request log expected of a guarded command: one write per unlock word, then the word
// carrying the code, cut to the first `writes` entries. With writes = 3 only three unlock words
// remain, which is what the module has received when the third goes unanswered and the sender
// stops. The full five are four unlock words and the command word.
std::vector<LoggedRequest> GuardedSequence(uint8_t address, uint8_t code, size_t writes = 5) {
  std::vector<LoggedRequest> sequence;
  for (uint16_t unlock : kUnlockWords) sequence.push_back(CommandWrite(address, unlock));
  sequence.push_back(CommandWrite(address, CommandWord(code)));
  sequence.resize(writes);
  return sequence;
}

// Connected to the module (at address 11), the port opened again as a command
// does, the log and the module's request log cleared.
void ConnectAndOpen(SimRig& rig) {
  // The search has to come first, because OpenWithLastSettings refuses until a search has stored a
  // pair of line settings.
  ASSERT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kConnected);
  ASSERT_TRUE(OpenWithLastSettings(rig.state, rig.link));
  // Opening sets the timeout to 350 ms, so the longer one for commands must be set after the open
  // or it would be overwritten.
  rig.link.SetCommTimeoutMs(1000);
  rig.log.Lines.clear();
  rig.TakeRequests();
}

struct GuardedCase {
  const char* Name;
  int FailingWrite;  // 0: none; 1..5 the write the module does not answer
  bool Logging;      // the switch as the caller left it
  bool Result;
  // Counts the unanswered write as well, since the module logs a request even when it stays
  // silent: FailingWrite 3 goes with Sent 3.
  size_t Sent;
  std::vector<std::string> Log;
};

class GuardedCommand : public ::testing::TestWithParam<GuardedCase> {};

TEST_P(GuardedCommand, UnlocksThenCommandsWithoutFrameLines) {
  const GuardedCase& c = GetParam();
  SimRig rig;
  ConnectAndOpen(rig);
  // Armed after the search, so the number counts guarded writes directly. The Commands test arms
  // before the search and has to add 2.
  if (c.FailingWrite) rig.module.ArmFault({FaultKind::NoReply, FaultRepeat::Once, c.FailingWrite});
  rig.state.Link.TrafficLogEnabled = c.Logging;
  // Taken after the connection, because the guarded sequence must leave the frame counter where it
  // found it, whether or not it succeeds.
  const int counter = rig.state.Link.TxCounter;

  EXPECT_EQ(SendDeviceCommand(rig.state, rig.link, rig.op, kCommandRestart), c.Result);

  EXPECT_EQ(rig.TakeRequests(), GuardedSequence(11, kCommandRestart, c.Sent));
  // With the switch on, five writes would otherwise leave frame lines here. A successful sequence
  // leaves the log empty and a failed one leaves a single error line.
  EXPECT_EQ(rig.log.Lines, c.Log);
  EXPECT_EQ(rig.state.Link.TxCounter, counter);
  // The switch must return to the caller's value and not simply to on; the LoggingOffStaysOff case
  // tells the two apart.
  EXPECT_EQ(rig.state.Link.TrafficLogEnabled, c.Logging);
  // A failed write is reported through the result and the log alone. The box is left to the
  // caller, as the restart handler's "Operation failed..." shows in the Commands cases.
  EXPECT_TRUE(rig.op.Boxes.empty());
  EXPECT_EQ(rig.module.RestartCount(), c.Result ? 1 : 0);
  EXPECT_TRUE(rig.state.Link.PortOpen);  // the caller's port stays open
}

// The failing cases take the first, a middle and the last write. In the last one all five requests
// reach the module, yet the result is false and no restart is counted, because the command word
// itself went unanswered.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuardedCommand,
    ::testing::Values(GuardedCase{"AllFiveWrites", 0, true, true, 5, {}},
                      GuardedCase{"LoggingOffStaysOff", 0, false, true, 5, {}},
                      GuardedCase{"FirstUnlockFails", 1, true, false, 1, {"---> Error..."}},
                      GuardedCase{"ThirdUnlockFailsNothingMoreSent", 3, true, false, 3, {"---> Error..."}},
                      GuardedCase{"CommandWordFails", 5, true, false, 5, {"---> Error..."}}),
    qel::test::CaseName());

// A second code shows that the unlock words stay the same and only the fifth word changes with the
// command.
TEST(GuardedCommandCodes, CarriesTheCodeBehindTheMarker) {
  SimRig rig;
  ConnectAndOpen(rig);
  ASSERT_TRUE(SendDeviceCommand(rig.state, rig.link, rig.op, kCommandEnterCalibration));
  EXPECT_EQ(rig.TakeRequests(), GuardedSequence(11, kCommandEnterCalibration));
  EXPECT_TRUE(rig.module.InCalibrationMode());
}

TEST(GuardedCommandCodes, UnknownDeviceSendsNothing) {
  // The module reports type 7 while the workspace holds model 1. The search still connects without
  // a box, so the refusal comes from SendDeviceCommand, before its first unlock word.
  SimRig rig(7, 115, 1);
  ConnectAndOpen(rig);
  EXPECT_FALSE(SendDeviceCommand(rig.state, rig.link, rig.op, kCommandRestart));
  EXPECT_EQ(rig.op.Boxes,
            std::vector<Box>{ErrorBox("Detected an unknown device type. Try a newer version of software...")});
  EXPECT_TRUE(rig.TakeRequests().empty());
  EXPECT_TRUE(rig.state.Link.TrafficLogEnabled);
}

}  // namespace
}  // namespace qel::test

namespace qel::test {
namespace {

// Closes each refusal that follows a search, and is the only box when the search succeeds but the
// command itself fails.
const Box kOperationFailed = ErrorBox("Operation failed...");
const Box kNotSynchronised = ErrorBox(
    "Configuration in device may not be synchronized with editor. Download or Upload before starting a "
    "communication...");
const Box kMismatch = ErrorBox("Wrong device. Device ID mismatch...");

// The window's side of the commands: only the NetIn read refreshes it.
struct TransferFormStub : FormOperations {
  // Names of the calls in order. A refused command must leave this empty, and a successful NetIn
  // read must leave exactly one Update_Content.
  std::vector<std::string> Calls;
  void ReGenarateForm() override { Calls.push_back("ReGenarateForm"); }
  void ResetForm() override { Calls.push_back("ResetForm"); }
  void SelectMDevicexxx(uint16_t, uint16_t) override { Calls.push_back("SelectMDevicexxx"); }
  void Update_Content() override { Calls.push_back("Update_Content"); }
  void UIParamsSaved() override { Calls.push_back("UIParamsSaved"); }
  void ShowWatchValues() override { Calls.push_back("ShowWatchValues"); }
};

// The order matters: PreambleName uses the value as an index into its list of names, so a new
// command needs its name at the same position there.
enum class Command { Start1, Start2, Cancel1, Restart, NetInRead, NetInWrite };

// Gives the handlers one entry point so that tables can select them. The autotune number is the
// channel, and the flag chooses start (true) or cancel (false).
void RunCommand(Command command, SimRig& rig, TransferFormStub& form) {
  switch (command) {
    case Command::Start1:
      return BT_HVRxxxStartStopAutotune(rig.state, rig.link, rig.op, 1, true);
    case Command::Start2:
      return BT_HVRxxxStartStopAutotune(rig.state, rig.link, rig.op, 2, true);
    case Command::Cancel1:
      return BT_HVRxxxStartStopAutotune(rig.state, rig.link, rig.op, 1, false);
    case Command::Restart:
      return MI_RestartDeviceClick(rig.state, rig.link, rig.op);
    case Command::NetInRead:
      return TB_READNetInsInDeviceClick(rig.state, rig.link, rig.op, form);
    case Command::NetInWrite:
      return TB_SETNetInsInDeviceClick(rig.state, rig.link, rig.op);
  }
}

struct PreambleCase {
  const char* Name;
  uint16_t Module;
  // PortBusy means the test has already opened the port. Silent puts the module on a baud index
  // the search does not try, so it never answers.
  enum { Normal, PortBusy, Silent } Line;
  bool NotSynchronised;
  std::vector<Box> Boxes;
  int Searches;  // connection searches made: 0 or 1
};

// Joins both parameters into a test name such as "Restart_NoModule", which keeps the names of the
// combined cases distinct.
std::string PreambleName(const ::testing::TestParamInfo<std::tuple<Command, PreambleCase>>& info) {
  static const char* names[] = {"Start1", "Start2", "Cancel1", "Restart", "NetInRead", "NetInWrite"};
  return std::string(names[static_cast<int>(std::get<0>(info.param))]) + "_" + std::get<1>(info.param).Name;
}

class Preamble : public ::testing::TestWithParam<std::tuple<Command, PreambleCase>> {};

TEST_P(Preamble, RefusesWithItsBoxesInOrder) {
  const auto& [command, c] = GetParam();
  SimRig rig(c.Module, 115, 1);
  TransferFormStub form;
  // Set after the rig is built, because ChooseModel in its constructor clears the flag.
  rig.state.ConfigNotSynchronised = c.NotSynchronised;
  // The search covers baud indexes 0 to 2, so index 3 keeps the module out of reach.
  if (c.Line == PreambleCase::Silent) rig.module.SetLine(3, 0);
  if (c.Line == PreambleCase::PortBusy) {
    ASSERT_TRUE(rig.link.OpenCommPort(19200, 2, 0));
  }
  const uint16_t netIn = rig.state.NetInBits;

  RunCommand(command, rig, form);

  EXPECT_EQ(rig.op.Boxes, c.Boxes);
  // The search speaks to slave 0, so a request at another address would mean that the command went
  // on after its refusal.
  const auto requests = rig.TakeRequests();
  // Nothing beyond the search reaches the module: no request at its own address.
  for (const auto& r : requests) EXPECT_EQ(r.Address, 0);
  // The search writes its progress captions even when it finds nothing, so an empty list shows
  // that it was not started, as when the port is busy.
  EXPECT_EQ(rig.op.StatusTexts.empty(), c.Searches == 0);
  EXPECT_EQ(rig.state.NetInBits, netIn);
  EXPECT_TRUE(form.Calls.empty());
  EXPECT_EQ(rig.state.ConfigNotSynchronised, c.NotSynchronised);
  EXPECT_EQ(rig.module.RestartCount(), 0);
}

// Five commands times six situations give 30 tests. The rows with two causes fix the order: the
// search's or the mismatch box first, then the synchronisation box, then the closing one. One
// failed check therefore does not hide the next. A port in use ends the command with a single box
// and no search.
INSTANTIATE_TEST_SUITE_P(
    Cases, Preamble,
    ::testing::Combine(
        ::testing::Values(Command::Start1, Command::Cancel1, Command::Restart, Command::NetInRead, Command::NetInWrite),
        ::testing::Values(
            PreambleCase{"PortInUse", 1, PreambleCase::PortBusy, false,
                         {ErrorBox("COM Port is already being used now...")}, 0},
            PreambleCase{"NoModule", 1, PreambleCase::Silent, false,
                         {ErrorBox("Can not connect to device..."), kOperationFailed}, 1},
            PreambleCase{"NoModuleNotSynchronised", 1, PreambleCase::Silent, true,
                         {ErrorBox("Can not connect to device..."), kNotSynchronised, kOperationFailed}, 1},
            PreambleCase{"OtherModel", 2, PreambleCase::Normal, false, {kMismatch, kOperationFailed}, 1},
            PreambleCase{"OtherModelNotSynchronised", 2, PreambleCase::Normal, true,
                         {kMismatch, kNotSynchronised, kOperationFailed}, 1},
            PreambleCase{"NotSynchronised", 1, PreambleCase::Normal, true, {kNotSynchronised, kOperationFailed}, 1})),
    PreambleName);

struct CommandCase {
  const char* Name;
  Command Which;
  uint16_t Model;
  int FailingRequest;  // over the module's requests after the search; 0: none
  std::vector<Box> Boxes;
  std::vector<LoggedRequest> Sent;  // after the search
  std::vector<std::string> Notes;   // log lines after the search, frame lines left out
  int FrameLines;                   // "Tx > " lines after the search
};

class Commands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Commands, SendAndReport) {
  const CommandCase& c = GetParam();
  // The module and the workspace get the same model, so the preamble passes and the command itself
  // is under test.
  SimRig rig(c.Model, 115, c.Model);
  TransferFormStub form;
  // The editor and the module start with different words, so the direction of a transfer shows in
  // the result. Bit 15 lies above the eight contacts of model 1, which makes the write case also
  // show that the word is sent unmasked.
  rig.state.NetInBits = 0x8001;
  rig.module.SetNetInBits(0x0155);
  // Identification and the address read are requests 1 and 2, so FailingRequest 1 arms the third
  // request and the restart's third unlock word is the fifth.
  if (c.FailingRequest) rig.module.ArmFault({FaultKind::NoReply, FaultRepeat::Once, 2 + c.FailingRequest});

  RunCommand(c.Which, rig, form);

  EXPECT_EQ(rig.op.Boxes, c.Boxes);
  auto requests = rig.TakeRequests();
  // Guards the erase below, which would run past the end if the search had made fewer than two
  // requests.
  ASSERT_GE(requests.size(), 2u);
  requests.erase(requests.begin(), requests.begin() + 2);
  EXPECT_EQ(requests, c.Sent);
  std::vector<std::string> notes;
  int frames = 0;
  bool afterSearch = false;
  for (const auto& line : rig.log.Lines) {
    // Must match the logged text letter for letter. Lines up to this one belong to the search and
    // are skipped.
    if (line == "---> Info: ConnectionEstablihed") {
      afterSearch = true;
      continue;
    }
    if (!afterSearch) continue;
    if (line.rfind("Tx > ", 0) == 0) ++frames;
    // Lines that end in a colon are left out of the notes along with the frame lines.
    if (line.rfind("Tx > ", 0) != 0 && line.rfind("Rx < ", 0) != 0 && line.back() != ':') notes.push_back(line);
  }
  EXPECT_EQ(notes, c.Notes);
  EXPECT_EQ(frames, c.FrameLines);
  // The counter stands at 1 after a search and rises with each logged frame: one autotune write
  // gives 2, while the guarded restart leaves it at 1.
  EXPECT_EQ(rig.state.Link.TxCounter, 1 + c.FrameLines);
  EXPECT_TRUE(rig.state.Link.TrafficLogEnabled);
  // The handlers close the port they opened after a failure as well as after a success.
  EXPECT_FALSE(rig.state.Link.PortOpen);
  EXPECT_FALSE(rig.line.IsOpen());
  EXPECT_FALSE(rig.state.ConfigNotSynchronised);
  // A successful read shows no box, so an empty box list marks success here. Only then may the
  // editor's word change and the form be refreshed.
  const bool readOk = c.Which == Command::NetInRead && c.Boxes.empty();
  EXPECT_EQ(rig.state.NetInBits, readOk ? 0x0155 : 0x8001);
  EXPECT_EQ(form.Calls, readOk ? std::vector<std::string>{"Update_Content"} : std::vector<std::string>{});
  if (c.Which == Command::NetInWrite && c.Boxes.empty()) {
    EXPECT_EQ(rig.module.NetInBits(), 0x8001);
  }
  if (c.Which == Command::Restart) {
    EXPECT_EQ(rig.module.RestartCount(), c.Boxes.front().Kind == "Information" ? 1 : 0);
  }
}

// Expects a single-register write at address 11, the module's own address that the search has
// read, and no longer at slave 0.
LoggedRequest Write1(uint16_t reg, uint16_t word) { return {11, 16, reg, 1, {word}}; }

// The autotune word carries the channel in both bytes: channel 1 sends 0x0101 and channel 2 sends
// 0x0202, with start and cancel using different registers. An absent channel ends with the same
// box as a missing reply, but the exception adds a warning line before the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, Commands,
    ::testing::Values(
        CommandCase{"StartAutotuneChannel2",
                    Command::Start2,
                    4,
                    0,
                    {InfoBox("Autotune Start message sent successfully...")},
                    {Write1(3840, 0x0202)},
                    {"Send Autotune start command for Channel 2"},
                    1},
        CommandCase{"CancelAutotuneChannel1",
                    Command::Cancel1,
                    1,
                    0,
                    {InfoBox("Autotune Cancel message sent successfully...")},
                    {Write1(4096, 0x0101)},
                    {"Send Autotune cancel command for Channel 1"},
                    1},
        CommandCase{"AutotuneWriteFails",
                    Command::Start1,
                    1,
                    1,
                    {kOperationFailed},
                    {Write1(3840, 0x0101)},
                    {"Send Autotune start command for Channel 1", "---> Error..."},
                    1},
        CommandCase{"StartAutotuneOnAbsentChannel",
                    Command::Start2,
                    1,
                    0,
                    {kOperationFailed},
                    {Write1(3840, 0x0202)},
                    {"Send Autotune start command for Channel 2", "---> Warning: An exception received...",
                     "---> Error..."},
                    1},
        CommandCase{"Restart", Command::Restart, 2, 0, {InfoBox("Restart message sequence sent successfully...")},
                    GuardedSequence(11, kCommandRestart), {}, 0},
        CommandCase{"RestartThirdUnlockFails", Command::Restart, 1, 3, {kOperationFailed},
                    GuardedSequence(11, kCommandRestart, 3), {"---> Error..."}, 0},
        CommandCase{"NetInReadShowsNoBox", Command::NetInRead, 3, 0, {}, {{11, 3, 3584, 1, {}}},
                    {"Load NetIn Contact States"}, 1},
        CommandCase{"NetInReadFails", Command::NetInRead, 3, 1, {kOperationFailed}, {{11, 3, 3584, 1, {}}},
                    {"Load NetIn Contact States", "---> Error..."}, 1},
        CommandCase{"NetInWriteShowsNoBox", Command::NetInWrite, 1, 0, {}, {Write1(3584, 0x8001)},
                    {"Send NetIn Contact States"}, 1},
        CommandCase{"NetInWriteFails", Command::NetInWrite, 1, 1, {kOperationFailed}, {Write1(3584, 0x8001)},
                    {"Send NetIn Contact States", "---> Error..."}, 1}),
    qel::test::CaseName());

TEST(CommandTimeouts, OneSecondForWritesAndTheRestart) {
  struct Case {
    Command Which;
    int TimeoutMs;
  };
  for (const Case c : {Case{Command::Start1, 1000}, Case{Command::Restart, 1000}, Case{Command::NetInWrite, 1000},
                       Case{Command::NetInRead, 350}}) {
    // A new rig for each command keeps one command's timeout from carrying over to the next. The
    // value can still be read from the line after the command has closed the port.
    SimRig rig;
    TransferFormStub form;
    RunCommand(c.Which, rig, form);
    EXPECT_EQ(rig.line.TimeoutMs(), c.TimeoutMs) << static_cast<int>(c.Which);
  }
}

TEST(CommandRestart, ModuleAnswersAgainAfterItsPauseWithItsNewSettings) {
  SimRig rig;
  rig.module.SetRestartSilenceMs(1500);
  // A download changed its settings: it now listens at 38400 baud, address 20.
  rig.module.SetAddress(20);
  rig.module.SetLine(2, 0);
  // The configuration follows the module's new baud rate, so the first probe of both searches
  // already meets the module.
  rig.state.Record.Image.ModbusParams.BaudRateIndex = 2;
  MI_RestartDeviceClick(rig.state, rig.link, rig.op);
  ASSERT_EQ(rig.op.Boxes, std::vector<Box>{InfoBox("Restart message sequence sent successfully...")});
  // Cleared so that the check at the end covers the second search alone.
  rig.op.Boxes.clear();
  EXPECT_EQ(rig.module.RestartCount(), 1);
  // At once: silent.
  ASSERT_TRUE(OpenWithLastSettings(rig.state, rig.link));
  // The port is open with the pair that was just found, so the missing reply comes from the
  // restart pause and not from wrong line settings.
  EXPECT_FALSE(rig.link.ReadRegisters(kFnReadInput, 0, kRegDeviceId, 2));
  rig.link.CloseCommPort();
  // Moves the virtual clock by the full pause, so the test does not wait in real time.
  rig.clock.Advance(1500);
  EXPECT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kConnected);
  EXPECT_TRUE(rig.op.Boxes.empty());
  EXPECT_EQ(rig.state.Link.DeviceAddress, 20);
  EXPECT_EQ(rig.state.Link.LastBaudIndex, 2);
}

}  // namespace
}  // namespace qel::test
