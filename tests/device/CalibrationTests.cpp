// Calibration against the simulated module in process on a virtual clock, and
// the unlocking by service codes. The run's loop lives inside the click; the
// recording operator's ProcessPendingEvents plays the technician between
// cycles. Its calls are numbered from 1: call 1 follows the start, call 2 the
// enter-calibration command, call 2 + n the n-th reading cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "../files/ServiceCodeTestSupport.h"
#include "Calibration.h"
#include "Connect.h"
#include "DeviceTestSupport.h"
#include "ModbusFrames.h"
#include "model/ModuleConstants.h"

namespace qel::test {
namespace {

// Follows from the numbering above: calls 1 and 2 pass before any reading, so cycle n ends at call
// 2 + n and the first at 3. A script that adjusts here has its amounts sent in the cycle that ends
// at call 4.
constexpr int kFirstCycle = 3;  // the event call after the first reading cycle

// Box texts are compared whole, so these constants have to match what the run shows character for
// character, punctuation and spelling included.
const std::string kNotSynchronised =
    "Configuration in device may not be synchronized with editor. Download or Upload before starting a "
    "communication...";
const std::string kCalibrationFailed = "Device COM Port error. Calibration failed...";
const std::string kSaved = "New calibration data is saved sucessfully...";

// The Calibration tab as the window keeps it.
class RecordingCalibrationView : public CalibrationView {
 public:
  // Keeps a reference, not a copy, so the state must outlive the view. In the rig it belongs to
  // the base class, which is built first and destroyed last.
  explicit RecordingCalibrationView(const SharedState& state) : state_(state) {}

  // The starting values equal what ExpectIdleAfterRun asks for, so a run that is refused before it
  // touches the view passes that check too.
  std::string Caption = "Start Calibration";
  WatchColour Colour = WatchColour::Neutral;
  bool DisplayEnabled = false;
  bool OhmRow = false;
  std::vector<std::array<std::string, 3>> Shown;  // mV, ohm, degree texts of each update

  void SetCalibrationButton(std::string_view caption, WatchColour colour) override {
    Caption = caption;
    Colour = colour;
  }
  void EnableHVRACalibrationDataDisplay(bool ohmRow) override {
    DisplayEnabled = true;
    OhmRow = ohmRow;
  }
  void DisableHVRACalibrationDataDisplay() override {
    DisplayEnabled = false;
    OhmRow = false;
  }
  // Takes no arguments and reads the shared state instead, so the run has to store the new
  // readings before it calls this. The entries are mV, ohm and degree in that order, and the point
  // is fixed here so that the texts don't depend on a locale.
  void UpdateHVRACalibrationDataDisplay() override {
    const auto& r = state_.CalibrationReadings;
    Shown.push_back({CalibrationReadingText(CalibrationQuantity::Millivolts, r[0], '.'),
                     CalibrationReadingText(CalibrationQuantity::Ohms, r[1], '.'),
                     CalibrationReadingText(CalibrationQuantity::Degrees, r[2], '.')});
  }

 private:
  const SharedState& state_;
};

// Joins the simulated module and line of the base with a view and a run. By default the editor and
// the module are both model 1, so the search finds a matching device.
struct CalibrationRig : SimRig {
  explicit CalibrationRig(uint16_t model = 1) : SimRig(model, 115, model), view(state), run(state, link, op, view) {}

  // Plays the technician: `at(n)` runs at event call n; the run is saved at
  // call `saveAt` (0: never, the scenario ends it).
  void Script(std::function<void(int)> at, int saveAt) {
    // The handler runs inside the click that started the run, so the click at `saveAt` is a nested
    // call on the same button, which then means save. `at` goes first, so an edit made at the same
    // call is in place before the save. The lambda holds `this`, so the rig must stay where it is.
    op.OnEvents = [this, at = std::move(at), saveAt](int n) {
      if (at) at(n);
      if (n == saveAt) run.P_HVRCalibrationStartSaveButtonClick();
      // Without this limit a run that never ends would hang the whole test program. The stop
      // request lets the click return, and the expectations of the test then report the failure.
      if (n > 200) state.CalibrationStopRequested = true;  // a runaway loop fails below
    };
  }

  // The guarded adjustment writes the module received, decoded with the
  // challenges it gave out: {mV, ohm, degree, mode} each.
  std::vector<std::array<int, 4>> AdjustmentsSent() const {
    // The words are returned as the module logged them, still masked with the guard keys. Tests
    // count the entries or compare them with keys they derive themselves. A write the module
    // refused is in the log as well, and both apply and store writes are counted.
    std::vector<std::array<int, 4>> sent;
    for (const LoggedRequest& r : module.RequestLog()) {
      if (r.Function != kFnWriteMultiple || r.Register != kRegCalibrationAdjust) continue;
      sent.push_back({r.Values[0], r.Values[1], r.Values[2], r.Values[3]});
    }
    return sent;
  }

  // The view is declared before the run because members are built in this order and the run's
  // constructor is given the view.
  RecordingCalibrationView view;
  CalibrationRun run;
};

// Each write to the command register that is a command word (after its unlock words).
std::vector<uint8_t> CommandsSent(const std::vector<LoggedRequest>& requests) {
  std::vector<uint8_t> codes;
  // A command word has the marker in its high byte and the code in its low byte. Unlock words go
  // to the same register without that marker and are dropped, so a sequence that stops at an
  // unlock word adds nothing to the result.
  for (const LoggedRequest& r : requests)
    if (r.Function == kFnWriteMultiple && r.Register == kRegCommand && r.Values[0] >> 8 == kCommandMarker)
      codes.push_back(static_cast<uint8_t>(r.Values[0] & 0xFF));
  return codes;
}

// The state every ending must reach, whether saved, failed or stopped: flags cleared, port closed,
// module out of calibration mode and the view as it began. These are EXPECT checks, so one
// mismatch doesn't hide the others.
void ExpectIdleAfterRun(const CalibrationRig& rig) {
  EXPECT_FALSE(rig.state.Calibrating);
  EXPECT_FALSE(rig.run.Running());
  EXPECT_FALSE(rig.line.IsOpen());
  EXPECT_FALSE(rig.state.Link.PortOpen);
  // The run keeps its frames out of the traffic log, so logging has to be on again afterwards or
  // later exchanges would go unrecorded.
  EXPECT_TRUE(rig.state.Link.TrafficLogEnabled);
  EXPECT_FALSE(rig.module.InCalibrationMode());
  EXPECT_EQ(rig.view.Caption, "Start Calibration");
  EXPECT_EQ(rig.view.Colour, WatchColour::Neutral);
  EXPECT_FALSE(rig.view.DisplayEnabled);
}

// The traffic log of a calibration run holds notes only: no frame of the
// search, the command sequences, the readings or the adjustments.
void ExpectNoFrameLines(const CalibrationRig& rig) {
  // The frame marks are searched for anywhere in the line, so text in front of them can't hide a
  // frame. Notes such as "---> Error..." pass.
  for (const std::string& line : rig.log.Lines) {
    EXPECT_EQ(line.find("Tx > "), std::string::npos) << line;
    EXPECT_EQ(line.find("Rx < "), std::string::npos) << line;
  }
}

TEST(CalibrationRun, AdjustsAllThreeReadingsAndStoresExactlyThoseAmounts) {
  CalibrationRig rig;
  // The edits come at call 3, after cycle 1. Cycle 2 sends them, cycle 3 has nothing to send, and
  // the save click follows at call 5. That gives three display updates and two adjustment writes,
  // one to apply and one to store.
  rig.Script(
      [&rig](int n) {
        if (n != kFirstCycle) return;
        // Three x10 up clicks on mV, one x1 down on ohms, x10 up and x1 down on degrees.
        for (int i = 0; i < 3; ++i) AdjustCalibration(rig.state, CalibrationQuantity::Millivolts, +10);
        AdjustCalibration(rig.state, CalibrationQuantity::Ohms, -1);
        AdjustCalibration(rig.state, CalibrationQuantity::Degrees, +10);
        AdjustCalibration(rig.state, CalibrationQuantity::Degrees, -1);
      },
      kFirstCycle + 2);

  // The whole run, with every scripted step, happens inside this call. It returns once the run has
  // ended, so the checks below see the final state.
  rig.run.P_HVRCalibrationStartSaveButtonClick();

  EXPECT_EQ(rig.op.Boxes, std::vector<Box>{InfoBox(kSaved)});
  // The clicks add up per quantity before they are sent: 3 x 10 = 30 for mV, -1 for ohms and 10 -
  // 1 = 9 for degrees.
  EXPECT_EQ(rig.module.StoredCalibrationOffsets(), (std::array<int32_t, 3>{30, -1, 9}));
  EXPECT_EQ(rig.module.CalibrationStoreCount(), 1);
  EXPECT_EQ(CommandsSent(rig.module.RequestLog()),
            (std::vector<uint8_t>{kCommandEnterCalibration, kCommandLeaveCalibration}));
  // One apply write carried the three clicks at once; the store went out with nothing pending.
  ASSERT_EQ(rig.AdjustmentsSent().size(), 2u);
  // Pending amounts must be zero once sent, or the store would add them to the module's offsets a
  // second time.
  EXPECT_EQ(rig.state.CalibrationAdjust, (std::array<int16_t, 4>{}));
  EXPECT_EQ(rig.module.CalibrationOffsets(), (std::array<int32_t, 3>{30, -1, 9}));
  EXPECT_EQ(rig.view.Shown.size(), 3u);  // one display update per reading cycle
  ExpectIdleAfterRun(rig);
  ExpectNoFrameLines(rig);
}

TEST(CalibrationRun, TheGuardedWordsDecodeWithTheChallengeAndMask) {
  CalibrationRig rig;
  // No button click here: the test connects and opens the line itself, so that it can send a
  // single adjustment while the module is still outside calibration mode.
  ASSERT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kConnected);
  ASSERT_TRUE(OpenWithLastSettings(rig.state, rig.link));
  rig.module.ClearRequestLog();
  // Taken before the write, so that the keys below come from the challenge in force when the
  // adjustment is sent.
  const uint16_t challenge = rig.module.Challenge();
  // Covers a negative amount, a small one and the largest positive word. The fourth entry stays 0
  // because the mode is passed to SendCalibrationAdjust as an argument.
  rig.state.CalibrationAdjust = {-300, 7, 32767, 0};

  // Outside calibration mode the module refuses the write, whatever its guard.
  EXPECT_FALSE(SendCalibrationAdjust(rig.state, rig.link, rig.op, kAdjustApply));
  EXPECT_EQ(rig.state.CalibrationChallenge, challenge);
  const auto keys = GuardedAdjustKeys(challenge);
  const auto sent = rig.AdjustmentsSent();
  ASSERT_EQ(sent.size(), 1u);
  // Each word is XORed with its own key. Signed amounts travel as two's complement, so -300
  // becomes 65536 - 300 = 65236 = 0xFED4, and 32767 is 0x7FFF. The mode takes the fourth word and
  // is masked like the rest.
  EXPECT_EQ(sent[0], (std::array<int, 4>{keys[0] ^ 0xFED4, keys[1] ^ 7, keys[2] ^ 0x7FFF, keys[3] ^ kAdjustApply}));
  EXPECT_TRUE(rig.state.Link.TrafficLogEnabled);
}

TEST(CalibrationRun, ThreeX10ClicksBetweenCyclesSendPlusThirtyOnce) {
  CalibrationRig rig;
  // The save waits until call 6, so cycles 3 and 4 both run with nothing pending. If the amount
  // were sent again in either of them, more than two adjustment writes would be logged.
  rig.Script(
      [&rig](int n) {
        if (n == kFirstCycle)
          for (int i = 0; i < 3; ++i) AdjustCalibration(rig.state, CalibrationQuantity::Degrees, +10);
      },
      kFirstCycle + 3);

  rig.run.P_HVRCalibrationStartSaveButtonClick();

  // Applied once in the next cycle, nothing in the cycle after it; then the store.
  EXPECT_EQ(rig.module.StoredCalibrationOffsets(), (std::array<int32_t, 3>{0, 0, 30}));
  EXPECT_EQ(rig.AdjustmentsSent().size(), 2u);
  EXPECT_EQ(rig.op.Boxes, std::vector<Box>{InfoBox(kSaved)});
}

TEST(CalibrationRun, AdjustmentsStopAtTheSignedWordLimits) {
  SharedState state;
  // 3300 clicks of 10 would make 33000, beyond a signed word. After 3276 clicks the sum is 32760,
  // and the next one stops at 32767 instead of wrapping to a negative amount. Ohms stop at -32768
  // in the same way.
  for (int i = 0; i < 3300; ++i) AdjustCalibration(state, CalibrationQuantity::Millivolts, +10);
  for (int i = 0; i < 3300; ++i) AdjustCalibration(state, CalibrationQuantity::Ohms, -10);
  for (int i = 0; i < 5; ++i) AdjustCalibration(state, CalibrationQuantity::Degrees, -1);
  EXPECT_EQ(state.CalibrationAdjust, (std::array<int16_t, 4>{32767, -32768, -5, 0}));
  EXPECT_TRUE(state.AdjustPending);
  // Clicks beyond the limit are dropped, not remembered, so a single step back takes effect at
  // once: 32767 - 1 = 32766.
  AdjustCalibration(state, CalibrationQuantity::Millivolts, -1);
  EXPECT_EQ(state.CalibrationAdjust[0], 32766);

  // The same limit through a whole run: the largest amount must reach the module's store as
  // +32767, without changing its sign on the way.
  CalibrationRig rig;
  rig.Script(
      [&rig](int n) {
        if (n == kFirstCycle)
          for (int i = 0; i < 3300; ++i) AdjustCalibration(rig.state, CalibrationQuantity::Millivolts, +10);
      },
      kFirstCycle + 2);
  rig.run.P_HVRCalibrationStartSaveButtonClick();
  EXPECT_EQ(rig.module.StoredCalibrationOffsets()[0], 32767);
}

TEST(CalibrationRun, ReadFailureMidRunStillLeavesCalibrationMode) {
  CalibrationRig rig;
  // Armed at call 4, after cycle 2, with the count at 1, so the very next request, the reading of
  // cycle 3, stays unanswered. `saveAt` is 0 because the failure itself has to end the run.
  rig.Script(
      [&rig](int n) {
        if (n == kFirstCycle + 1) rig.module.ArmFault({FaultKind::NoReply, FaultRepeat::Once, 1});
      },
      0);

  rig.run.P_HVRCalibrationStartSaveButtonClick();

  EXPECT_EQ(rig.op.Boxes, std::vector<Box>{ErrorBox(kCalibrationFailed)});
  const auto requests = rig.module.RequestLog();
  // The failed read is followed by the marker that puts the line back in step
  // and the whole leave sequence, and nothing is stored.
  ASSERT_GE(requests.size(), 7u);
  // Counted from the end of the log: the failed read, one identification read as the marker, then
  // the five requests of the leave sequence, 1 + 1 + 5 = 7. A change in the length of that
  // sequence shifts these two indexes.
  EXPECT_EQ(requests[requests.size() - 7], Read(11, kFnReadInput, kRegCalibrationReadings, 6));
  EXPECT_EQ(requests[requests.size() - 6], Read(0, kFnReadInput, kRegDeviceId, 2));
  EXPECT_EQ(CommandsSent(requests), (std::vector<uint8_t>{kCommandEnterCalibration, kCommandLeaveCalibration}));
  EXPECT_EQ(rig.module.CalibrationStoreCount(), 0);
  ExpectIdleAfterRun(rig);
  ExpectNoFrameLines(rig);
  EXPECT_NE(std::find(rig.log.Lines.begin(), rig.log.Lines.end(), "---> Error..."), rig.log.Lines.end());
}

// Where a run fails, which boxes follow, and what the module was told.
struct FailureCase {
  const char* Name;
  // The model the simulated module reports. The editor's side of the rig stays at model 1, so any
  // other value is a mismatch.
  uint16_t ModuleId;
  bool Unsynchronised;
  std::optional<FaultPlan> Fault;  // armed before the click
  // Expected boxes in the order shown. Where the search fails, its own box comes first and the
  // run's closing one second.
  std::vector<Box> Boxes;
  // Expected command codes as CommandsSent finds them. The list is empty when the run ends before
  // calibration mode is requested, and it holds the leave command alone when the enter sequence
  // stops at its unlock words.
  std::vector<uint8_t> Commands;
};

class CalibrationFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CalibrationFailure, ShowsItsBoxesInOrder) {
  const FailureCase& c = GetParam();
  CalibrationRig rig;
  // Has to come before ArmFault, because assigning a new module replaces the old one together with
  // anything armed on it.
  if (c.ModuleId != 1) rig.module = SimulatedModule(c.ModuleId, 115);
  rig.state.ConfigNotSynchronised = c.Unsynchronised;
  if (c.Fault) rig.module.ArmFault(*c.Fault);
  // No edits are scripted. The save at the first cycle matters to StoreWriteFails, whose fault
  // lies in the store; the other cases end before a reading cycle is complete.
  rig.Script(nullptr, kFirstCycle);

  rig.run.P_HVRCalibrationStartSaveButtonClick();

  EXPECT_EQ(rig.op.Boxes, c.Boxes);
  EXPECT_EQ(CommandsSent(rig.module.RequestLog()), c.Commands);
  // Holds for StoreWriteFails too: its challenge read gets no answer, so there is nothing to mask
  // a store write with and none goes out.
  EXPECT_EQ(rig.module.CalibrationStoreCount(), 0);
  ExpectIdleAfterRun(rig);
}

// The search's own requests (identification, address) come first; the enter
// sequence's five writes follow, then the readings.
INSTANTIATE_TEST_SUITE_P(
    Boxes, CalibrationFailure,
    ::testing::Values(
        FailureCase{"NotSynchronised", 1, true, std::nullopt, {ErrorBox(kNotSynchronised)}, {}},
        FailureCase{"OtherModel",
                    2,
                    false,
                    std::nullopt,
                    {ErrorBox("Wrong device. Device ID mismatch..."), ErrorBox(kCalibrationFailed)},
                    {}},
        FailureCase{"NoModule",
                    1,
                    false,
                    FaultPlan{FaultKind::NoReply, FaultRepeat::Always, 1},
                    {ErrorBox("Can not connect to device..."), ErrorBox(kCalibrationFailed)},
                    {}},
        // Request 3 is the first unlock word of the enter command.
        FailureCase{"EnterCommandRefused",
                    1,
                    false,
                    FaultPlan{FaultKind::Exception, FaultRepeat::Once, 3},
                    {ErrorBox(kCalibrationFailed)},
                    {kCommandLeaveCalibration}},
        // Request 9: the challenge read of the store (2 search, 5 enter, 1 reading).
        FailureCase{"StoreWriteFails",
                    1,
                    false,
                    FaultPlan{FaultKind::NoReply, FaultRepeat::Once, 9},
                    {ErrorBox(kCalibrationFailed)},
                    {kCommandEnterCalibration, kCommandLeaveCalibration}}),
    qel::test::CaseName());

TEST(CalibrationRun, AnEditEndsTheRunWithoutClaimingASave) {
  CalibrationRig rig;
  // The amount set at call 3 is sent in cycle 2, so the module already holds it when the
  // configuration changes at call 4. The test can then show that an applied but unstored offset is
  // lost.
  rig.Script(
      [&rig](int n) {
        if (n == kFirstCycle) AdjustCalibration(rig.state, CalibrationQuantity::Millivolts, +1);
        if (n == kFirstCycle + 1) rig.state.ConfigNotSynchronised = true;
      },
      0);

  rig.run.P_HVRCalibrationStartSaveButtonClick();

  // Neither the success box nor the error box may appear: the line worked, but nothing was stored.
  EXPECT_EQ(rig.op.Boxes,
            (std::vector<Box>{
                WarningBox("Calibration stopped before it was saved. New calibration data is not saved...")}));
  EXPECT_EQ(rig.module.CalibrationStoreCount(), 0);
  EXPECT_EQ(rig.module.CalibrationOffsets(), (std::array<int32_t, 3>{}));  // the module dropped what was not stored
  EXPECT_EQ(CommandsSent(rig.module.RequestLog()),
            (std::vector<uint8_t>{kCommandEnterCalibration, kCommandLeaveCalibration}));
  ExpectIdleAfterRun(rig);
}

TEST(CalibrationRun, ClosingTheWindowLeavesCalibrationModeBeforeThePortCloses) {
  CalibrationRig rig;
  // Becomes true when, on return from StopRun, the module has left calibration mode and the line
  // is closed. Both together prove the order, since the leave command needs an open line.
  bool portOpenAtLeave = false;
  rig.Script(
      [&rig, &portOpenAtLeave](int n) {
        if (n != kFirstCycle + 1) return;
        // Called from within the run's own loop, as the window would do it. When control returns
        // to that loop it must see that the run is over; a second leave command would show up in
        // the list checked below.
        rig.run.StopRun(true);
        // Stopped from outside: the leave sequence went out at once and the port is free.
        portOpenAtLeave = !rig.module.InCalibrationMode() && !rig.line.IsOpen();
      },
      0);

  rig.run.P_HVRCalibrationStartSaveButtonClick();

  EXPECT_TRUE(portOpenAtLeave);
  EXPECT_TRUE(rig.op.Boxes.empty());
  EXPECT_EQ(CommandsSent(rig.module.RequestLog()),
            (std::vector<uint8_t>{kCommandEnterCalibration, kCommandLeaveCalibration}));
  ExpectIdleAfterRun(rig);
}

TEST(CalibrationRun, OnlyModelsWithAResistanceInputShowTheOhmRow) {
  for (uint16_t model = 1; model <= 4; ++model) {
    CalibrationRig rig(model);
    bool ohmRowDuringRun = false;
    // Sampled while the run is active, because the end of the run clears the flag again. The save
    // at the same call keeps each run to one cycle.
    rig.Script([&rig, &ohmRowDuringRun](int n) { if (n == kFirstCycle) ohmRowDuringRun = rig.view.OhmRow; },
               kFirstCycle);
    rig.run.P_HVRCalibrationStartSaveButtonClick();
    // Models 1 and 3 show the row, 2 and 4 don't. Since the flag starts as false, a run that never
    // reached its first cycle would fail for models 1 and 3.
    EXPECT_EQ(ohmRowDuringRun, model == 1 || model == 3) << "model " << model;
    EXPECT_TRUE(rig.view.DisplayEnabled == false);
  }
}

struct ReadingCase {
  CalibrationQuantity Quantity;
  // The reading as a whole number of the smallest step: thousandths for mV, hundredths for ohms
  // and degrees. 1025 is 1.025 mV and 10962 is 109.62 ohms.
  int32_t Value;
  char Separator;
  const char* Text;
};

class CalibrationReadingFormat : public ::testing::TestWithParam<ReadingCase> {};

// Two rules apply at once: the value is rounded to a number of significant digits, then written
// with the fixed decimals of its quantity, so the last places may be filled with zeros.
TEST_P(CalibrationReadingFormat, FixedDecimalsAndSignificantDigits) {
  const ReadingCase& c = GetParam();
  EXPECT_EQ(CalibrationReadingText(c.Quantity, c.Value, c.Separator), c.Text);
}

// Test names must be unique and may hold only letters, digits and underscores. The value therefore
// goes through NameText, and the suffix separates the two cases that both use 1025 mV.
std::string ReadingName(const ::testing::TestParamInfo<ReadingCase>& info) {
  // Indexed by the enum's numeric value, so the order here must follow that of
  // CalibrationQuantity.
  static const char* const quantities[] = {"Millivolts", "Ohms", "Degrees"};
  const ReadingCase& c = info.param;
  return quantities[static_cast<int>(c.Quantity)] + NameText(c.Value) + (c.Separator == ',' ? "Comma" : "");
}

// mV and ohms keep five significant digits, degrees four. 123456 mV steps are 123.456, rounded to
// 123.46 and shown as 123.460. 12345 degree steps are 123.45, rounded up to 123.5 and shown as
// 123.50. 99999 is 999.99 and carries over to 1000.00.
INSTANTIATE_TEST_SUITE_P(Texts, CalibrationReadingFormat,
                         ::testing::Values(ReadingCase{CalibrationQuantity::Millivolts, 1025, '.', "1.025"},
                                           ReadingCase{CalibrationQuantity::Millivolts, 1025, ',', "1,025"},
                                           ReadingCase{CalibrationQuantity::Millivolts, -5, '.', "-0.005"},
                                           ReadingCase{CalibrationQuantity::Millivolts, 0, '.', "0.000"},
                                           ReadingCase{CalibrationQuantity::Millivolts, 123456, '.', "123.460"},
                                           ReadingCase{CalibrationQuantity::Ohms, 10962, '.', "109.62"},
                                           ReadingCase{CalibrationQuantity::Ohms, 123456, '.', "1234.60"},
                                           ReadingCase{CalibrationQuantity::Degrees, 2500, '.', "25.00"},
                                           ReadingCase{CalibrationQuantity::Degrees, 12345, '.', "123.50"},
                                           ReadingCase{CalibrationQuantity::Degrees, -12344, '.', "-123.40"},
                                           ReadingCase{CalibrationQuantity::Degrees, 99999, '.', "1000.00"}),
                         ReadingName);

// ---------------------------------------------------------------------------
// Unlocking
// ---------------------------------------------------------------------------

enum class Answer { None, Encoder, Calibration1, Calibration2, Calibration1Upper, Wrong8, Empty };

// One visit to the unlocking dialog: the two answers held ready, how many prompts may appear, and
// which of the two modes is on afterwards.
struct UnlockCase {
  const char* Name;
  bool WithFile;
  Answer First;
  Answer Second;
  // With 1 the second prompt must not appear, so the second answer is left unused even where it
  // would have been right.
  size_t Prompts;
  bool Calibration;
  bool Encoder;
  std::vector<Box> Boxes;
};

class Unlocking : public ::testing::TestWithParam<UnlockCase> {};

const Box kFirstPrompt = PasswordPrompt("Calibration", "Enter 1. Password:");
const Box kSecondPrompt = PasswordPrompt("Calibration", "Enter 2. Password:");

std::string AnswerText(const TestCodes& codes, Answer a) {
  switch (a) {
    case Answer::Encoder:
      return codes[ServiceCode::Encoder];
    case Answer::Calibration1:
      return codes[ServiceCode::Calibration1];
    case Answer::Calibration2:
      return codes[ServiceCode::Calibration2];
    case Answer::Calibration1Upper: {
      std::string s = codes[ServiceCode::Calibration1];
      // Moves each letter by 32, the ASCII distance between the cases: 'a' (97) becomes 'A' (65)
      // and the other way round. The arithmetic is meant for codes made of letters.
      std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c + 32; });
      return s;
    }
    case Answer::Wrong8:
      return RandomCode(8);
    // Both give an empty text and differ in meaning for the table: None stands for a prompt that
    // isn't expected, Empty for one the operator cancels.
    case Answer::None:
    case Answer::Empty:
      return {};
  }
  return {};
}

TEST_P(Unlocking, ChecksTheCodesInOrder) {
  const UnlockCase& c = GetParam();
  ScratchFolder folder;
  const TestCodes codes;
  // Without the file the codes still exist and are typed in, but the loader finds nothing to
  // compare them with, so even the right ones must be refused.
  if (c.WithFile) WriteTestServiceFile(folder.Path(), codes);
  SharedState state;
  RecordingOperator op;
  op.PasswordAnswers = {AnswerText(codes, c.First), AnswerText(codes, c.Second)};

  MI_CalibrationClick(state, op, ServiceCodes::Load(folder.Path()));

  // The prompts, then the boxes.
  std::vector<Box> boxes{kFirstPrompt, kSecondPrompt};
  // Cuts the list to the prompts expected. With Prompts at 1 the second is dropped and the closing
  // box follows directly, which also checks that no prompt comes after a refusal.
  boxes.resize(c.Prompts);
  boxes.insert(boxes.end(), c.Boxes.begin(), c.Boxes.end());
  EXPECT_EQ(state.CalibrationEnabled, c.Calibration);
  EXPECT_EQ(state.EncoderModeEnabled, c.Encoder);
  EXPECT_EQ(op.Boxes, boxes);
}

// One text for each refusal, and also the box that follows an accepted encoder code. There
// EncoderModeEnabled is what tells success from a wrong password.
const Box kWrong = ErrorBox("Wrong Password...");

INSTANTIATE_TEST_SUITE_P(
    Codes, Unlocking,
    ::testing::Values(
        UnlockCase{"BothCalibrationCodes", true, Answer::Calibration1, Answer::Calibration2, 2, true, false,
                   {InfoBox("Calibration is enabled...")}},
        UnlockCase{"EncoderCodeAtTheFirstPrompt", true, Answer::Encoder, Answer::None, 1, false, true, {kWrong}},
        UnlockCase{"WrongFirst", true, Answer::Wrong8, Answer::Calibration2, 1, false, false, {kWrong}},
        UnlockCase{"CaseMatters", true, Answer::Calibration1Upper, Answer::Calibration2, 1, false, false, {kWrong}},
        UnlockCase{"WrongSecond", true, Answer::Calibration1, Answer::Wrong8, 2, false, false, {kWrong}},
        UnlockCase{"SecondCodeFirst", true, Answer::Calibration2, Answer::Calibration2, 1, false, false, {kWrong}},
        UnlockCase{"FirstCancelled", true, Answer::Empty, Answer::Calibration2, 1, false, false, {kWrong}},
        UnlockCase{"SecondCancelled", true, Answer::Calibration1, Answer::Empty, 2, false, false, {kWrong}},
        UnlockCase{"NoServiceFile", false, Answer::Calibration1, Answer::Calibration2, 1, false, false, {kWrong}},
        UnlockCase{"NoServiceFileNoEncoder", false, Answer::Encoder, Answer::None, 1, false, false, {kWrong}}),
    qel::test::CaseName());

TEST(Unlocking, AnEncoderCodeKeepsAnEarlierCalibrationUnlock) {
  ScratchFolder folder;
  const TestCodes codes;
  WriteTestServiceFile(folder.Path(), codes);
  const ServiceCodes file = ServiceCodes::Load(folder.Path());
  SharedState state;
  RecordingOperator op;
  // The first click uses up two answers and the second one, since an encoder code is settled at
  // the first prompt.
  op.PasswordAnswers = {codes[ServiceCode::Calibration1], codes[ServiceCode::Calibration2],
                        codes[ServiceCode::Encoder]};
  MI_CalibrationClick(state, op, file);
  MI_CalibrationClick(state, op, file);
  EXPECT_TRUE(state.CalibrationEnabled);
  EXPECT_TRUE(state.EncoderModeEnabled);
  // Three boxes come from the first click and two from the second. The last is the wrong-password
  // box although encoder mode was switched on, and the calibration unlock stays in force.
  EXPECT_EQ(op.Boxes,
            (std::vector<Box>{kFirstPrompt, kSecondPrompt, InfoBox("Calibration is enabled..."), kFirstPrompt,
                              kWrong}));
}

}  // namespace
}  // namespace qel::test
