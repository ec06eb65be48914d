// The encoder functions: commands queued between scan cycles and executed by
// the next good cycle against the simulated module, the arming window, the
// value formats and the status grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "DeviceTestSupport.h"
#include "Encoder.h"
#include "model/ModuleConstants.h"

namespace qel::test {
namespace {

// Drives the encoder functions through whole scan cycles on the simulated module and compares the
// requests it logged with expected ones. A rig starts a scan, a callback acts as the user after
// each cycle, and the scan is stopped after a set number of cycles. Commands go into one pending
// slot in the shared state, so a command queued after cycle 1 is seen on the line in cycle 2 at
// the earliest. The arming window, text formats, argument rounding and status grid are tested
// directly, without a scan.
LoggedRequest Write(uint16_t reg, uint16_t value) { return {11, kFnWriteMultiple, reg, 1, {value}}; }

struct EncoderRig : SimRig {
  EncoderRig() {
    // The mode flag gates the encoder work: with it off, a scan neither reads encoder values nor
    // executes a queued command, as OutsideEncoderModeNothingIsReadOrShown checks.
    state.EncoderModeEnabled = true;
    scan.SetEncoderStep(&step);
  }
  // Runs a scan; `between(n)` plays the user after cycle n; the scan stops after cycle `cycles`.
  void Scan(int cycles, std::function<void(int)> between) {
    op.OnEvents = [this, cycles, between = std::move(between)](int n) {
      // Emptying the log before `between` runs means a command queued after cycle 1 starts from a
      // clean log, so tests can compare complete write lists.
      if (n == 1) TakeRequests();  // only what follows the first cycle counts
      if (between) between(n);
      // The same click handler starts and stops the scan. Stopping comes after `between`, so a
      // callback in the last cycle still sees the live values before the stop replaces them with
      // dashes.
      if (n == cycles) scan.TP_HVRWatchScanButtonClick();
    };
    scan.TP_HVRWatchScanButtonClick();
  }
  // The writes the module received.
  std::vector<LoggedRequest> Writes() const {
    std::vector<LoggedRequest> writes;
    // The log also holds writes the module refused; AFailedWriteSkipsTheRestAndTheCode relies on
    // finding its refused write here.
    for (const LoggedRequest& r : module.RequestLog())
      if (r.Function == kFnWriteMultiple) writes.push_back(r);
    return writes;
  }
  EncoderStep step;
};

// Arguments are given unscaled, as a user would enter them, while Writes holds the scaled register
// values in the exact order expected on the line, the command code last.
struct CommandCase {
  const char* Name;
  uint16_t Code;
  double Arg1;
  double Arg2;
  std::vector<LoggedRequest> Writes;
};

class EncoderCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(EncoderCommand, NextGoodCycleWritesItsRegistersThenItsCode) {
  const CommandCase& c = GetParam();
  EncoderRig rig;
  rig.Scan(2, [&](int n) {
    if (n == 1) QueueEncoderCommand(rig.state, c.Code, EncoderArgument(c.Arg1), EncoderArgument(c.Arg2));
  });

  EXPECT_EQ(rig.Writes(), c.Writes);
  EXPECT_EQ(rig.module.LastEncoderCommand(), c.Code);
  // Code 0 means nothing is pending; a code left in place would be executed again by the next good
  // cycle.
  EXPECT_EQ(rig.state.EncoderCommand.Code, 0);
  EXPECT_EQ(rig.state.EncoderCommand.Arg1, 0);
  EXPECT_TRUE(rig.op.Boxes.empty());
  // The executing cycle reads no encoder values.
  for (const LoggedRequest& r : rig.module.RequestLog())
    EXPECT_FALSE(r.Function == kFnReadHolding && r.Register == kRegEncoderVariables) << r.Register;
}

// Arguments reach the registers in hundredths, so 12.35 becomes 1235. RefreshPosition and
// SetDestination both write 0x110E, so only the code that follows, 3 or 4, tells the module which
// is meant.
INSTANTIATE_TEST_SUITE_P(
    Commands, EncoderCommand,
    ::testing::Values(
        CommandCase{"SetDown", kEncoderSetDown, 3.5, 0, {Write(0x1100, 350), Write(0xFF15, 1)}},
        CommandCase{"SetUp", kEncoderSetUp, 12.35, 0, {Write(0x1102, 1235), Write(0xFF15, 2)}},
        CommandCase{"RefreshPosition", kEncoderRefreshPosition, 40, 0, {Write(0x110E, 4000), Write(0xFF15, 3)}},
        CommandCase{"SetDestination", kEncoderSetDestination, 99.99, 0, {Write(0x110E, 9999), Write(0xFF15, 4)}},
        CommandCase{"EnableAllOuts", kEncoderEnableAllOuts, 0, 0,
                    {Write(0x0E01, 15), Write(0x0E02, 15), Write(0xFF15, 5)}},
        CommandCase{"DisableAllOuts", kEncoderDisableAllOuts, 0, 0,
                    {Write(0x0E01, 0), Write(0x0E02, 0), Write(0xFF15, 6)}},
        CommandCase{"SetOffset", kEncoderSetOffset, 0.5, 1.25,
                    {Write(0x1108, 50), Write(0x110A, 125), Write(0xFF15, 7)}}),
    qel::test::CaseName());

TEST(EncoderCommand, TwoClicksBetweenCyclesExecuteOnlyTheSecond) {
  EncoderRig rig;
  rig.Scan(2, [&](int n) {
    if (n != 1) return;
    QueueEncoderCommand(rig.state, kEncoderSetDown, EncoderArgument(1.0));
    QueueEncoderCommand(rig.state, kEncoderSetUp, EncoderArgument(2.0));
  });
  // The second command replaces the first in the single slot, so 0x1100 is not written and only
  // 2.0, sent as 200, goes out.
  EXPECT_EQ(rig.Writes(), (std::vector<LoggedRequest>{Write(0x1102, 200), Write(0xFF15, 2)}));
}

TEST(EncoderCommand, StaysPendingThroughAFailedCycle) {
  EncoderRig rig;
  // Three cycles are needed: the first queues, the second fails before it reaches the command, the
  // third executes it.
  rig.Scan(3, [&](int n) {
    // The callback runs after each cycle; without this guard the command would be queued and the
    // fault armed again after cycle 2.
    if (n != 1) return;
    QueueEncoderCommand(rig.state, kEncoderSetUp, EncoderArgument(5.0));
    rig.module.ArmFault({FaultKind::NoReply, FaultRepeat::Once, 1});  // the channel read of cycle 2
  });
  EXPECT_EQ(rig.scan.CommErrorCount(), 1u);
  EXPECT_EQ(rig.Writes(), (std::vector<LoggedRequest>{Write(0x1102, 500), Write(0xFF15, 2)}));
}

// Counterpart of the previous test: a failure before execution keeps the command pending, but a
// failure during its own writes drops it.
TEST(EncoderCommand, AFailedWriteSkipsTheRestAndTheCode) {
  EncoderRig rig;
  rig.Scan(3, [&](int n) {
    if (n != 1) return;
    // These arguments are already in hundredths, equal to 0.5 and 1.25 in the SetOffset case
    // above.
    QueueEncoderCommand(rig.state, kEncoderSetOffset, 50, 125);
    // Cycle 2: channel read, status read, then the first offset write is refused.
    rig.module.ArmFault({FaultKind::Exception, FaultRepeat::Once, 3});
  });
  // Cycle 3 runs without a fault, so this also shows that neither the second offset nor the code
  // is sent later.
  EXPECT_EQ(rig.Writes(), (std::vector<LoggedRequest>{Write(0x1108, 50)}));
  EXPECT_EQ(rig.state.EncoderCommand.Code, 0);  // dropped, as after any executed command
  EXPECT_EQ(rig.scan.CommErrorCount(), 1u);
}

TEST(EncoderScan, ShowsTheModuleValuesAndDashesAfterTheStop) {
  EncoderRig rig;
  const int32_t values[kEncoderVariables] = {1234, 50, 800, 4200, 50, 150, 77, 5, -20, 3000};
  for (int k = 0; k < kEncoderVariables; ++k) rig.module.SetEncoderVariable(k, values[k]);
  EncoderValueTexts shown;
  std::vector<GridCell> flags;
  std::array<int32_t, kEncoderVariables> v{};
  uint16_t flagWord = 0;
  // Copies are taken inside the callback because the stop, which follows it, overwrites the boxes,
  // the grid and the variables.
  rig.Scan(1, [&](int) {
    shown = rig.watch.EncoderValues;
    flags = rig.watch.EncoderColumn;
    v = rig.state.EncoderVariables;
    flagWord = rig.state.IoStatusWords[6];
  });

  // The module's axis moves towards its destination as time passes; the shown
  // values are those the cycle read.
  EXPECT_EQ(v[kEncLowerLimit], 1234);
  EXPECT_EQ(v[kEncPulsesDown], 800);
  EXPECT_EQ(shown[0], "12,34");
  // The raw value 50 appears twice in the input: here in the millimetre format as ",50", and in
  // box 7 in the offset format as "0,50".
  EXPECT_EQ(shown[1], ",50");
  EXPECT_EQ(shown[5], "800");
  EXPECT_EQ(shown[6], "4200");
  EXPECT_EQ(shown[7], "0,50");
  EXPECT_EQ(shown[8], "1,50");
  // Boxes 2 to 4 show values that may have moved since they were set, so they are checked against
  // the variables copied in the same callback instead of literals.
  EXPECT_EQ(shown[2], EncoderMillimetreText(v[kEncDestination]));
  EXPECT_EQ(shown[3], EncoderMillimetreText(v[kEncActual]));
  EXPECT_EQ(shown[4], std::to_string(v[kEncPulseCount]));
  ASSERT_EQ(flags.size(), 7u);
  for (int row = 0; row < 7; ++row) {
    // Grid row n shows bit n of status word 6, red for 1 and green for 0.
    const bool set = (flagWord >> row) & 1;
    EXPECT_EQ(flags[row], set ? (GridCell{"1", WatchColour::Red}) : (GridCell{"0", WatchColour::Green})) << row;
  }

  // After the stop: dashes in every box, silver dashes in the grid, the
  // variables zeroed except the one not shown.
  EncoderValueTexts dashes;
  dashes.fill("---");
  EXPECT_EQ(rig.watch.EncoderValues, dashes);
  EXPECT_EQ(rig.watch.EncoderColumn, std::vector<GridCell>(7, GridCell{"---", WatchColour::Silver}));
  EXPECT_EQ(rig.state.EncoderVariables, (std::array<int32_t, kEncoderVariables>{0, 0, 0, 0, 0, 0, 77, 0, 0, 0}));
}

TEST(EncoderScan, OutsideEncoderModeNothingIsReadOrShown) {
  EncoderRig rig;
  rig.state.EncoderModeEnabled = false;
  rig.Scan(2, [&](int n) {
    if (n == 1) QueueEncoderCommand(rig.state, kEncoderSetUp, 100);
  });
  EXPECT_TRUE(rig.Writes().empty());
  for (const LoggedRequest& r : rig.module.RequestLog()) EXPECT_NE(r.Register, kRegEncoderVariables);
  EXPECT_FALSE(qel::UpdateUstBaskiScan(rig.state, false).has_value());
}

// The window is counted on the clock, however often (or seldom) the window's
// timer gets to look: a scan cycle may hold the event loop for seconds.
TEST(EncoderArming, LapsesSevenSecondsOnTheClockAfterArming) {
  EncoderArming arming;
  VirtualClock clock(5000);
  EXPECT_FALSE(arming.Lapsed(clock));  // idle: nothing to lapse
  arming.Arm(clock);
  // Armed at 5000, the window ends at 12000; this stops at 11999, one millisecond short.
  clock.Advance(6999);
  for (int look = 0; look < 100; ++look) ASSERT_FALSE(arming.Lapsed(clock)) << look;
  EXPECT_TRUE(arming.Armed(clock));
  clock.Advance(1);
  EXPECT_FALSE(arming.Armed(clock));
  // Asking Armed first does not use up the lapse; Lapsed reports it a single time and then returns
  // to idle.
  EXPECT_TRUE(arming.Lapsed(clock));
  EXPECT_FALSE(arming.Lapsed(clock));  // once
  // Arming again restarts the full window.
  arming.Arm(clock);
  clock.Advance(3000);
  arming.Arm(clock);
  // Now 9000 ms after the first arming but only 6000 after the second, so a window that had not
  // restarted would already have lapsed.
  clock.Advance(6000);
  EXPECT_FALSE(arming.Lapsed(clock));
  // One look long after the end is enough.
  clock.Advance(60000);
  EXPECT_TRUE(arming.Lapsed(clock));
}

struct TextCase {
  int32_t Value;
  const char* Millimetres;
  const char* Offset;
};

class EncoderText : public ::testing::TestWithParam<TextCase> {};

// Both formats agree on each value in the table except 50, where the offset text has a leading
// zero.
TEST_P(EncoderText, CommaBeforeTheLastTwoCharacters) {
  EXPECT_EQ(EncoderMillimetreText(GetParam().Value), GetParam().Millimetres);
  EXPECT_EQ(EncoderOffsetText(GetParam().Value), GetParam().Offset);
}

INSTANTIATE_TEST_SUITE_P(Values, EncoderText,
                         ::testing::Values(TextCase{1234, "12,34", "12,34"}, TextCase{50, ",50", "0,50"},
                                           TextCase{5, ",5", ",5"}, TextCase{150, "1,50", "1,50"},
                                           TextCase{0, ",0", ",0"}, TextCase{10000, "100,00", "100,00"},
                                           TextCase{-1234, "-12,34", "-12,34"}),
                         [](const auto& info) { return "Value" + NameText(info.param.Value); });

TEST(EncoderArgument, HundredthsRoundedTiesToEven) {
  EXPECT_EQ(EncoderArgument(12.35), 1235);
  EXPECT_EQ(EncoderArgument(0.5), 50);
  EXPECT_EQ(EncoderArgument(1.25), 125);
  // 12.5 is an exact tie and goes down to the even 12; 37.5 on the next line goes up to the even
  // 38.
  EXPECT_EQ(EncoderArgument(0.125), 12);
  EXPECT_EQ(EncoderArgument(0.375), 38);
  EXPECT_EQ(EncoderArgument(100.0), 10000);
  EXPECT_EQ(EncoderArgument(0.0), 0);
}

TEST(EncoderGrid, FlagNamesInColumnZero) {
  SharedState state;
  const char* names[] = {"DownRelay",         "UpRelay",           "CalibLowDoneFlag",  "CalibHighDoneFlag",
                         "DestinationChangedFlag", "CalibCRCErrorFlag", "ActualCRCErrorFlag"};
  // The arguments are column, then row. Names are available while no status has been read, and
  // their order must match the bit order of the status word.
  for (int row = 0; row < 7; ++row) EXPECT_EQ(SG_HVRAUstBaskiStatusCellContent(state, 0, row)->Text, names[row]);
  // Cells outside the seven rows and two columns give an empty optional, so callers must test the
  // result before using it.
  EXPECT_FALSE(SG_HVRAUstBaskiStatusCellContent(state, 0, 7).has_value());
  EXPECT_FALSE(SG_HVRAUstBaskiStatusCellContent(state, 2, 0).has_value());
  state.IoStatusValid = true;
  // Bits 0 and 5 are set, so rows 0 and 5 read "1" and row 1 reads "0".
  state.IoStatusWords[6] = 0b0100001;
  EXPECT_EQ(*SG_HVRAUstBaskiStatusCellContent(state, 1, 0), (GridCell{"1", WatchColour::Red}));
  EXPECT_EQ(*SG_HVRAUstBaskiStatusCellContent(state, 1, 1), (GridCell{"0", WatchColour::Green}));
  EXPECT_EQ(*SG_HVRAUstBaskiStatusCellContent(state, 1, 5), (GridCell{"1", WatchColour::Red}));
}

}  // namespace
}  // namespace qel::test
