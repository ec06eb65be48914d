// The watch scan against the simulated module in process. The loop runs inside
// the click; the recording operator's ProcessPendingEvents plays the user and
// the window between cycles (numbered from 1): it looks at the screen, breaks
// the module, edits, clicks again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "Connect.h"
#include "DeviceTestSupport.h"
#include "ModbusFrames.h"
#include "WatchScan.h"
#include "model/ModuleConstants.h"

namespace qel::test {
namespace {

// The exact text of the error box, shared by the cases below that click after an edit; the boxes
// are compared as whole strings, so a change of wording must be made here too.
const std::string kNotSynchronised =
    "Configuration in device may not be synchronized with editor. Download or Upload before starting a "
    "communication...";

// Expected cells for the two grids. A zero differs by grid: an inactive status row is silver
// "OFF", while an inactive CRC row is green "0"; both grids show an active row in red.
GridCell On() { return {"ON", WatchColour::Red, WatchColour::Black}; }
GridCell Off() { return {"OFF", WatchColour::Silver, WatchColour::Black}; }
GridCell Silver(const char* text) { return {text, WatchColour::Silver, WatchColour::Black}; }
GridCell One() { return {"1", WatchColour::Red, WatchColour::Black}; }
GridCell Zero() { return {"0", WatchColour::Green, WatchColour::Black}; }

// A channel without values. The caller picks the label state because it tells two cases apart:
// Disable for a channel the model does not have, Keep for a channel of a failed cycle.
WatchChannelView Dashes(LabelEnable enabled) {
  return {enabled, "---", WatchColour::Black, "---", "---", "---", "---", "---", "---"};
}

// Stops the scan with a second click at the given cycle.
void ClickAt(SimRig& rig, int cycle) {
  // The rig is captured by reference and the cycle by value, since the handler runs long after
  // this helper has returned. Setting it replaces an earlier OnEvents handler, so a test that also
  // has to look at the screen writes its own.
  rig.op.OnEvents = [&rig, cycle](int n) {
    if (n == cycle) rig.scan.TP_HVRWatchScanButtonClick();
  };
}

// Puts channel `ch` of both the module and the editor on a sensor type and
// holds the module's temperature at its set point (given in the channel's scale).
void HoldChannel(SimRig& rig, int ch, int sensorType, int16_t setWord) {
  // The module and the editor get the same sensor type and set point, so the two images agree on
  // the channel's scale. Channels count from 1, the arrays from 0.
  for (RegisterImage* image : {&rig.module.Image(), &rig.state.Record.Image}) {
    image->SensorChannelParams[ch - 1].SensorType = static_cast<int16_t>(sensorType);
    image->SetPair[ch - 1].SET_1 = setWord;
  }
  // This has to follow the loop, because the factor is looked up from the sensor type just stored.
  // With a factor of 10 the word 1234 becomes 123.4 degrees and the word 7 becomes 0.7.
  rig.module.SetTemperature(ch, static_cast<double>(setWord) / ChannelFactor(rig.module.Image(), ch));
}

// Hands the write request straight to the module instead of sending it over the line, so no port
// needs to be open yet. A failed ASSERT in here leaves this helper but not the calling test.
void StartAutotune(SimRig& rig, int ch) {
  std::array<uint8_t, kFrameBufferSize> frame{};
  const uint16_t word = AutotuneWord(ch);
  // The frame buffer has a fixed size; TxLength tells how many of its bytes belong to the request,
  // and just those are passed on below.
  const FrameLengths n = BuildWriteRequest(frame.data(), &word, kFnWriteMultiple, rig.module.Address(),
                                           kRegAutotuneStart, 1);
  ASSERT_TRUE(rig.module.Handle({frame.begin(), frame.begin() + n.TxLength}, rig.clock.NowMs()));
  ASSERT_TRUE(rig.module.AutotuneActive(ch));
  // Forgets the setup request, so that a test comparing the log sees the scan's own traffic.
  rig.module.ClearRequestLog();
}

// Everything the stop steps leave behind.
void ExpectIdleAfterScan(const SimRig& rig) {
  // Call this after a scan that really started: the back() calls below need at least one recorded
  // toggle and one recorded clear. The start failures, which record no toggle, have checks of
  // their own.
  EXPECT_FALSE(rig.state.Scanning);
  EXPECT_FALSE(rig.scan.Running());
  // The port itself and the link's own note of it are checked separately, since the two could
  // disagree after a stop.
  EXPECT_FALSE(rig.line.IsOpen());
  EXPECT_FALSE(rig.state.Link.PortOpen);
  EXPECT_EQ(rig.watch.Toggles.back(), (std::pair<std::string, WatchColour>{"Scan", WatchColour::Neutral}));
  EXPECT_FALSE(rig.watch.CountersVisible);
  EXPECT_FALSE(rig.watch.EncoderPanelEnabled);
  EXPECT_TRUE(rig.watch.UstBaskiClears.back());
  EXPECT_FALSE(rig.state.IoStatusValid);
  for (int ch = 1; ch <= 4; ++ch) EXPECT_EQ(rig.watch.Channels[ch - 1].MeasState, "---") << ch;
  // Comparing with a full column of dashes checks the number of rows as well as their contents.
  EXPECT_EQ(rig.watch.StatusColumn, std::vector<GridCell>(kStatusGridRows, Silver("---")));
  EXPECT_EQ(rig.watch.CrcColumn, std::vector<GridCell>(kCrcGridRows, Silver("---")));
}

// Follows one good cycle from the registers to the screen, the request log and the communication
// log, and then the stop.
TEST(WatchScan, TwoChannelModelShowsValuesAndGrids) {
  // The first argument is the model the module reports, the last the model of the editor's record.
  // They agree here; the wrong-device case further down makes them differ.
  SimRig rig(2, 115, 2);
  HoldChannel(rig, 1, 8, 7);     // T/C K.0 at 0.7
  HoldChannel(rig, 2, 7, 1234);  // T/C J.0 at 123.4
  rig.module.SetDigitalInput(1, true);
  // Bits 0 and 2 are set, so the first and third rows of the CRC column read 1 and the others 0.
  rig.module.SetCrcErrorFlags(0b101);
  // A heat hysteresis of 0 makes the status row of channel 1 read "PID"; channel 2 with 2.0 shows
  // a plain OFF in the row after it.
  rig.watch.HeatHysteresis = {0.0, 2.0, 0.0, 0.0};  // channel 1 runs PID

  std::array<WatchChannelView, 4> channels;
  std::vector<GridCell> status, crc;
  std::vector<LoggedRequest> requests;
  rig.op.OnEvents = [&](int n) {
    // The screen is copied during the first cycle's window because the stop puts dashes over it
    // before the click below returns. Taking the requests also empties the log, so the second
    // cycle's reads are not among them.
    if (n == 1) {
      channels = rig.watch.Channels;
      status = rig.watch.StatusColumn;
      crc = rig.watch.CrcColumn;
      requests = rig.TakeRequests();
      EXPECT_TRUE(rig.watch.EncoderPanelEnabled);
      EXPECT_EQ(rig.watch.ScanCountLabel, "Scan Count: 1");
      EXPECT_EQ(rig.watch.CommErrCountLabel, "Comm. Error Count: 0");
      EXPECT_TRUE(rig.watch.CountersVisible);
    }
    if (n == 2) rig.scan.TP_HVRWatchScanButtonClick();
  };

  rig.scan.TP_HVRWatchScanButtonClick();

  EXPECT_TRUE(rig.op.Boxes.empty());
  // A value below one is shown without its leading zero: the word 7 at a factor of 10 is ".7", not
  // "0.7".
  EXPECT_EQ(channels[0], (WatchChannelView{LabelEnable::Enable, "GOOD", WatchColour::Black, ".7", ".7", "OFF", "---",
                                           "OFF", "---"}));
  EXPECT_EQ(channels[1], (WatchChannelView{LabelEnable::Enable, "GOOD", WatchColour::Black, "123.4", "123.4", "OFF",
                                           "---", "OFF", "---"}));
  // The two-channel model has no channels 3 and 4, so their labels are disabled and no read is
  // sent for them.
  EXPECT_EQ(channels[2], Dashes(LabelEnable::Disable));
  EXPECT_EQ(channels[3], Dashes(LabelEnable::Disable));
  EXPECT_EQ(status, (std::vector<GridCell>{On(),  Off(), Silver("---"), Silver("PID"), Off(), Silver("---"),
                                           Silver("---"), Off(), Off(), Off(), Off(), Off(), Off(), Off(), Off(),
                                           Off(), Off(), Off(), Off(), Off(), Off()}));
  EXPECT_EQ(crc, (std::vector<GridCell>{One(), Zero(), One(), Zero(), Zero(), Zero(), Zero(), Zero()}));
  // Identification and address at slave 0, then channels 1 and 2 and six status words.
  EXPECT_EQ(requests, (std::vector<LoggedRequest>{Read(0, 4, kRegDeviceId, 2), Read(0, 3, 0, 1), Read(11, 4, 0, 8),
                                                  Read(11, 4, 0x100, 8), Read(11, 4, 1024, 6)}));

  EXPECT_EQ(rig.scan.ScanCount(), 2u);
  // One entry for the start, one per cycle and one for the stop, which hides the counters but
  // keeps their last values. The toggle entries below follow the same pattern.
  EXPECT_EQ(rig.watch.Counters, (std::vector<std::tuple<bool, uint32_t, uint32_t>>{
                                    {true, 0, 0}, {true, 1, 0}, {true, 2, 0}, {false, 2, 0}}));
  EXPECT_EQ(rig.watch.Toggles, (std::vector<std::pair<std::string, WatchColour>>{{"Stop", WatchColour::Green},
                                                                               {"Stop", WatchColour::Green},
                                                                               {"Stop", WatchColour::Green},
                                                                               {"Scan", WatchColour::Neutral}}));
  // One entry per cycle, then the stop: a good cycle records false, the stop true.
  EXPECT_EQ(rig.watch.UstBaskiClears, (std::vector<bool>{false, false, true}));
  ExpectIdleAfterScan(rig);

  // The cycle's notes, and frames numbered from 1: the search logged none.
  std::vector<std::string> notes;
  for (const auto& line : rig.log.Lines)
    if (line.rfind("Load", 0) == 0) notes.push_back(line);
  EXPECT_EQ(notes, (std::vector<std::string>{"Load Sensor Channel Params for CH:1", "Load Sensor Channel Params for CH:2",
                                             "Load Input/Output States", "Load Sensor Channel Params for CH:1",
                                             "Load Sensor Channel Params for CH:2", "Load Input/Output States"}));
  // Looks for the first frame number in the log. The ASSERT is needed because the next line reads
  // the entry after it.
  const auto first = std::find(rig.log.Lines.begin(), rig.log.Lines.end(), "1:");
  ASSERT_NE(first, rig.log.Lines.end());
  // The read of channel 1 as bytes: 0B is slave 11, 04 the function, 0000 the first register and
  // 0008 the count, followed by the two CRC bytes. It matches Read(11, 4, 0, 8) above.
  EXPECT_EQ(*(first + 1), "Tx > 0B 04 00 00 00 08 F1 66 ");
}

// A broken sensor is a measured state, not a communication error: its channel shows BAD in red
// with dashes, while the other channel of the same cycle keeps its values.
TEST(WatchScan, FaultySensorIsBadAndAutotuneShowsStateAndTime) {
  SimRig rig(2, 115, 2);
  rig.module.SetSensorFault(1, true);
  HoldChannel(rig, 2, 1, 300);
  StartAutotune(rig, 2);
  // The simulated clock moves on 59 s after the autotune began, which is where the 00:00:59 in
  // channel 2's view comes from. The order matters: advancing before the start would leave no time
  // elapsed.
  rig.clock.Advance(59'000);

  std::array<WatchChannelView, 4> channels;
  rig.op.OnEvents = [&](int n) {
    channels = rig.watch.Channels;
    if (n == 1) rig.scan.TP_HVRWatchScanButtonClick();
  };
  rig.scan.TP_HVRWatchScanButtonClick();

  EXPECT_EQ(channels[0], (WatchChannelView{LabelEnable::Enable, "BAD", WatchColour::Red, "---", "---", "---", "---",
                                           "---", "---"}));
  EXPECT_EQ(channels[1], (WatchChannelView{LabelEnable::Enable, "GOOD", WatchColour::Black, "300", "300", "OFF", "---",
                                           "ON / 1", "00:00:59"}));
  EXPECT_EQ(rig.scan.ScanCount(), 1u);
  EXPECT_TRUE(rig.op.Boxes.empty());
}

TEST(WatchScan, ModuleThatStopsAnsweringBlinksCountsAndRecovers) {
  SimRig rig;
  // What the user sees at the end of a cycle, kept as one value so the whole run can be compared
  // as a list. The defaulted comparison is what EXPECT_EQ needs for that.
  struct Seen {
    WatchColour Toggle;
    std::string ScanLabel;
    std::string ErrorLabel;
    std::string MeasState;
    GridCell Input1;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  rig.op.OnEvents = [&](int n) {
    // The screen is recorded before the fault is changed, so a change shows one cycle later: armed
    // in window 2, it is first seen in cycle 3; cleared in window 5, cycle 6 is good again.
    seen.push_back({rig.watch.ToggleColour, rig.watch.ScanCountLabel, rig.watch.CommErrCountLabel,
                    rig.watch.Channels[0].MeasState, rig.watch.StatusColumn[0]});
    if (n == 2) rig.module.ArmFault({FaultKind::NoReply, FaultRepeat::Always});
    if (n == 5) rig.module.ClearFaults();
    if (n == 7) rig.scan.TP_HVRWatchScanButtonClick();
  };

  rig.scan.TP_HVRWatchScanButtonClick();

  const auto good = [](const char* scans, const char* errors) {
    return Seen{WatchColour::Green, scans, errors, "GOOD", Off()};
  };
  const auto failed = [](WatchColour colour, const char* scans, const char* errors) {
    return Seen{colour, scans, errors, "---", Silver("---")};
  };
  // Failed cycles count as scans too, so seven scans hold three errors, and the error count stays
  // at 3 after the recovery. The toggle alternates between neutral and red while cycles fail and
  // turns green with the first good one.
  EXPECT_EQ(seen, (std::vector<Seen>{
                      good("Scan Count: 1", "Comm. Error Count: 0"),
                      good("Scan Count: 2", "Comm. Error Count: 0"),
                      failed(WatchColour::Neutral, "Scan Count: 3", "Comm. Error Count: 1"),
                      failed(WatchColour::Red, "Scan Count: 4", "Comm. Error Count: 2"),
                      failed(WatchColour::Neutral, "Scan Count: 5", "Comm. Error Count: 3"),
                      good("Scan Count: 6", "Comm. Error Count: 3"),
                      good("Scan Count: 7", "Comm. Error Count: 3"),
                  }));
  EXPECT_TRUE(rig.op.Boxes.empty());
  // A failed cycle stops at its first read.
  EXPECT_EQ(std::count(rig.log.Lines.begin(), rig.log.Lines.end(), "---> Error..."), 3);
  // Seven cycles and the stop: the three failed cycles record true, just as the stop does.
  EXPECT_EQ(rig.watch.UstBaskiClears, (std::vector<bool>{false, false, true, true, true, false, false, true}));
  ExpectIdleAfterScan(rig);
}

// The USB adapter pulled out during a scan and plugged back in: the scan keeps
// counting failed cycles, tries to reopen the device by name every 500 ms,
// and goes on by itself once it is back.
TEST(WatchScan, PulledAdapterIsReopenedEveryHalfSecondUntilItIsBack) {
  SimRig rig;
  // At one attempt per 500 ms this outage leaves room for several failed attempts before the one
  // that succeeds, so there are gaps between failed attempts to measure.
  constexpr int64_t kOutageMs = 2200;
  int64_t pulledAt = -1;
  int64_t backAt = -1;
  size_t opensSeen = 0;
  std::vector<int64_t> attempts;     // when a reopen was tried
  std::vector<std::string> states;   // channel 1 at each cycle end after the replug
  int goodAfterReplug = 0;
  rig.op.OnEvents = [&](int) {
    const int64_t now = rig.clock.NowMs();
    // A longer list of opens means that the cycle just ended tried to open the port. The time
    // noted is that of the cycle's end, not of the open itself.
    if (rig.line.Opens().size() > opensSeen) {
      opensSeen = rig.line.Opens().size();
      if (pulledAt >= 0) attempts.push_back(now);
    }
    // Pulls the adapter after two good cycles. The opens made so far belong to the start of the
    // scan, so they are marked as seen and do not count as attempts.
    if (pulledAt < 0 && rig.scan.ScanCount() == 2) {
      rig.line.SetUnplugged(true);
      pulledAt = now;
      opensSeen = rig.line.Opens().size();
    }
    if (pulledAt >= 0 && backAt < 0 && now - pulledAt >= kOutageMs) {
      rig.line.SetUnplugged(false);
      backAt = now;
    }
    // The counter moves just for good cycles after the replug, and the comparison with 2 is true
    // once, so the click is made once. A second click would come while the scan is already
    // stopping.
    if (backAt >= 0 && rig.watch.Channels[0].MeasState == "GOOD" && ++goodAfterReplug == 2)
      rig.scan.TP_HVRWatchScanButtonClick();
  };

  rig.scan.TP_HVRWatchScanButtonClick();

  // The lines below subtract from the size and index the last two attempts, so a short list must
  // end the test here. With five attempts the loop checks the first three gaps; the last gap is
  // left to the comparison after it.
  ASSERT_GE(attempts.size(), 4u);
  // Seen at the end of each attempt's cycle: a failed attempt ends it at once,
  // the good one after the cycle's reads.
  for (size_t i = 1; i + 1 < attempts.size(); ++i) EXPECT_EQ(attempts[i] - attempts[i - 1], 500) << "attempt " << i;
  EXPECT_GT(attempts.back() - attempts[attempts.size() - 2], 500);
  const auto& opens = rig.line.Opens();
  // This counts failures over the whole run, the opens at the start included. Equality with the
  // attempts but one therefore also shows that no open failed before the adapter was pulled.
  const size_t failedOpens = static_cast<size_t>(std::count_if(opens.begin(), opens.end(), [](const auto& o) { return !o.Opened; }));
  EXPECT_EQ(failedOpens, attempts.size() - 1) << "every attempt but the last failed";
  EXPECT_TRUE(opens.back().Opened);
  EXPECT_EQ(opens.back().DeviceName, opens.front().DeviceName);
  // The reopen uses the settings that the search had found, not a new search.
  EXPECT_EQ(opens.back().Settings.Baud, 19200);
  // The cycle that met the pulled adapter, then one per failed attempt.
  EXPECT_EQ(rig.scan.CommErrorCount(), 1 + failedOpens);
  EXPECT_TRUE(rig.op.Boxes.empty());
  ExpectIdleAfterScan(rig);
}

// A Stop click while the scan waits for a pulled adapter ends it at once.
TEST(WatchScan, StopWhileTheAdapterIsPulledEndsTheScanAtOnce) {
  SimRig rig;
  int64_t clickedAt = -1;
  size_t opensAtClick = 0;
  // The adapter goes in window 2, so cycle 3 is the first to miss it, and by window 5 the scan is
  // waiting between attempts. The clock and the number of opens are noted before the click, so
  // anything done after it would show.
  rig.op.OnEvents = [&](int n) {
    if (n == 2) rig.line.SetUnplugged(true);
    if (n == 5) {
      clickedAt = rig.clock.NowMs();
      opensAtClick = rig.line.Opens().size();
      rig.scan.TP_HVRWatchScanButtonClick();
    }
  };

  rig.scan.TP_HVRWatchScanButtonClick();

  EXPECT_EQ(rig.clock.NowMs(), clickedAt) << "no further wait after the click";
  EXPECT_EQ(rig.line.Opens().size(), opensAtClick) << "no reopen after the click";
  EXPECT_TRUE(rig.op.Boxes.empty());
  EXPECT_FALSE(rig.scan.Running());
  EXPECT_FALSE(rig.state.Link.PortOpen);
}

// The second channel's read fails after the first one has succeeded, to show that a cycle counts
// as a whole or not at all.
TEST(WatchScan, FailedChannelReadSkipsTheRestOfTheCycle) {
  SimRig rig(2, 115, 2);
  // The module's requests: identification, address, channel 1, channel 2.
  rig.module.ArmFault({FaultKind::NoReply, FaultRepeat::Once, 4});
  std::vector<LoggedRequest> requests;
  std::array<WatchChannelView, 4> channels;
  rig.op.OnEvents = [&](int n) {
    // Taken in the first window, the log ends with the failed read of channel 2: the status words
    // at 1024 were not asked for.
    requests = rig.TakeRequests();
    channels = rig.watch.Channels;
    if (n == 1) rig.scan.TP_HVRWatchScanButtonClick();
  };

  rig.scan.TP_HVRWatchScanButtonClick();

  EXPECT_EQ(requests, (std::vector<LoggedRequest>{Read(0, 4, kRegDeviceId, 2), Read(0, 3, 0, 1), Read(11, 4, 0, 8),
                                                  Read(11, 4, 0x100, 8)}));
  // Channel 1 was read, yet the failed cycle shows dashes everywhere.
  EXPECT_EQ(rig.state.LiveChannelState[0][8], 0);  // cleared again by the stop
  // Keep rather than Disable: the channels exist on this model, so a failed cycle takes away their
  // values but leaves their labels alone.
  EXPECT_EQ(channels[0], Dashes(LabelEnable::Keep));
  EXPECT_EQ(channels[1], Dashes(LabelEnable::Keep));
  EXPECT_EQ(rig.scan.CommErrorCount(), 1u);
}

// What happens between two cycles that ends the scan after the current one.
struct EndingCase {
  const char* Name;
  // Run in the window after cycle 2, on the rig of the running test. The last field tells whether
  // this action itself closes the port, or leaves that to the stop steps at the end of the loop.
  std::function<void(SimRig&)> Act;
  std::vector<Box> Boxes;
  bool PortClosedAtOnce;
};

class ScanEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ScanEnding, EndsAfterTheCurrentCycle) {
  const EndingCase& c = GetParam();
  SimRig rig;
  size_t requestsBefore = 0;
  bool closedAtOnce = false;
  rig.op.OnEvents = [&](int n) {
    if (n != 2) return;
    // The log size is read before the action, so a request sent by the action itself would be
    // noticed as well as one sent after it.
    requestsBefore = rig.module.RequestLog().size();
    c.Act(rig);
    closedAtOnce = !rig.line.IsOpen();
  };

  rig.scan.TP_HVRWatchScanButtonClick();

  EXPECT_EQ(rig.op.Boxes, c.Boxes);
  // The scan count and the number of windows both stay at 2: the loop ends without another cycle
  // and without handing control to the window again.
  EXPECT_EQ(rig.scan.ScanCount(), 2u);
  EXPECT_EQ(rig.op.EventCalls, 2);
  EXPECT_EQ(rig.module.RequestLog().size(), requestsBefore);  // no transaction after it
  EXPECT_EQ(closedAtOnce, c.PortClosedAtOnce);
  ExpectIdleAfterScan(rig);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanEnding,
    ::testing::Values(
        EndingCase{"SecondClick", [](SimRig& r) { r.scan.TP_HVRWatchScanButtonClick(); }, {}, false},
        EndingCase{"ParameterEdit", [](SimRig& r) { r.state.ConfigNotSynchronised = true; }, {}, false},
        EndingCase{"ClickAfterAnEdit",
                   [](SimRig& r) {
                     // The edit alone ends the scan silently, as the case before shows; it is the
                     // click on top of it that brings up the message.
                     r.state.ConfigNotSynchronised = true;
                     r.scan.TP_HVRWatchScanButtonClick();
                   },
                   {ErrorBox(kNotSynchronised)}, false},
        // Clear, Open or a model choice: the window closes the port and resets the workspace.
        EndingCase{"ReInitialisation",
                   [](SimRig& r) {
                     // The port is closed here, inside the loop, and the stop steps then run on a
                     // line that is already closed and a workspace that is already reset.
                     r.link.CloseCommPort();
                     ResetSharedState(r.state);
                   },
                   {}, true},
        EndingCase{"WindowClosing", [](SimRig& r) { r.scan.StopScan(); }, {}, true},
        // Even when the workspace is in step again by then, a click inside the
        // loop only stops it: no scan starts within another.
        EndingCase{"ClickAfterReInitialisation",
                   [](SimRig& r) {
                     r.link.CloseCommPort();
                     // Choosing a model puts the workspace in step again, so the click that
                     // follows is not answered with the synchronisation message. The loop still
                     // has to end after two cycles.
                     ChooseModel(r.state, 1);
                     r.scan.TP_HVRWatchScanButtonClick();
                   },
                   {}, true}),
    qel::test::CaseName());

TEST(WatchScan, NextStartCountsFromZeroOrAsksForSynchronisation) {
  SimRig rig;
  ClickAt(rig, 3);
  rig.scan.TP_HVRWatchScanButtonClick();
  ASSERT_EQ(rig.scan.ScanCount(), 3u);

  // The recorder keeps adding to its lists from scan to scan, so the first scan's entries are
  // dropped before the second is compared.
  rig.watch.Counters.clear();
  // Starts the numbering of the windows again, as the handler set below waits for number 1 and the
  // first scan has already gone past it.
  rig.op.EventCalls = 0;
  ClickAt(rig, 1);
  rig.scan.TP_HVRWatchScanButtonClick();
  // The first scan ended at 3, yet this one begins at 0, so the counters are reset at the start
  // and not at the stop.
  EXPECT_EQ(rig.watch.Counters, (std::vector<std::tuple<bool, uint32_t, uint32_t>>{
                                    {true, 0, 0}, {true, 1, 0}, {false, 1, 0}}));

  // After an edit the toggle only asks for a download or upload.
  rig.state.ConfigNotSynchronised = true;
  // The number of opens before the click: an unchanged number afterwards shows that the refusal
  // comes before the port is touched.
  const size_t opens = rig.line.Opens().size();
  rig.scan.TP_HVRWatchScanButtonClick();
  EXPECT_EQ(rig.op.Boxes, (std::vector<Box>{ErrorBox(kNotSynchronised)}));
  EXPECT_EQ(rig.line.Opens().size(), opens);
  EXPECT_FALSE(rig.state.Scanning);
}

struct StartFailureCase {
  const char* Name;
  // The model of the editor's record. The module itself is model 1 in all these cases, so 2 gives
  // the mismatch.
  uint16_t RecordModel;
  std::function<void(SimRig&)> Arrange;
  std::vector<Box> Boxes;
};

class ScanStartFailure : public ::testing::TestWithParam<StartFailureCase> {};

// A scan that cannot start leaves the window untouched: no toggle, no counters and no cycle, so
// there is nothing for the stop steps to undo.
TEST_P(ScanStartFailure, ReportsAndStaysIdle) {
  const StartFailureCase& c = GetParam();
  SimRig rig(1, 115, c.RecordModel);
  c.Arrange(rig);

  rig.scan.TP_HVRWatchScanButtonClick();

  EXPECT_EQ(rig.op.Boxes, c.Boxes);
  EXPECT_EQ(rig.op.EventCalls, 0);
  EXPECT_TRUE(rig.watch.Toggles.empty());
  EXPECT_TRUE(rig.watch.Counters.empty());
  EXPECT_FALSE(rig.state.Scanning);
  EXPECT_FALSE(rig.line.IsOpen());
  EXPECT_FALSE(rig.state.Link.PortOpen);
}

// A failed search gives two messages, its own reason and then the scan's. A failed reopen after a
// good search gives just the one about the port, and an edited configuration is refused before the
// search.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanStartFailure,
    ::testing::Values(
        StartFailureCase{"NotSynchronised", 1, [](SimRig& r) { r.state.ConfigNotSynchronised = true; },
                         {ErrorBox(kNotSynchronised)}},
        StartFailureCase{"AbsentPort", 1, [](SimRig& r) { r.line.SetPortAbsent(true); },
                         {ErrorBox("Can not open COM port..."), ErrorBox("Device COM Port error. Scanning failed...")}},
        StartFailureCase{"NoModuleAnswers", 1, [](SimRig& r) { r.module.SetLine(3, 0); },
                         {ErrorBox("Can not connect to device..."),
                          ErrorBox("Device COM Port error. Scanning failed...")}},
        StartFailureCase{"WrongDevice", 2, [](SimRig&) {},
                         {ErrorBox("Wrong device. Device ID mismatch..."),
                          ErrorBox("Device COM Port error. Scanning failed...")}},
        // Found, but the reopen with the settings found fails (the third open).
        StartFailureCase{"ReopenFails", 1, [](SimRig& r) { r.port.FailingOpen = 3; },
                         {ErrorBox("Can not open COM port...")}}),
    qel::test::CaseName());

// The search accepts the module of type 7 although the record holds model 1; it is the cycle that
// refuses it, with a message, before it sends a request.
TEST(ReadLiveState, UnknownDeviceTypeTransfersNothing) {
  SimRig rig(7, 115, 1);
  ASSERT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kConnected);
  // The search does not leave the line ready for the cycle, so it is opened again with the
  // settings found, as the scan itself does.
  ASSERT_TRUE(OpenWithLastSettings(rig.state, rig.link));
  // Drops the search's requests, so that the empty log checked below speaks for the cycle alone.
  rig.TakeRequests();

  EXPECT_FALSE(ReadLiveState(rig.state, rig.link, rig.op));
  EXPECT_EQ(rig.op.Boxes,
            (std::vector<Box>{ErrorBox("Detected an unknown device type. Try a newer version of software...")}));
  EXPECT_TRUE(rig.TakeRequests().empty());
  EXPECT_FALSE(rig.state.IoStatusValid);
}

// The encoder part of the cycle as the encoder functions will plug it in.
class CountingEncoderStep : public EncoderScanStep {
 public:
  // The runs are counted to show whether the step was called, and the result is set by the test to
  // play a step that fails.
  int Runs = 0;
  bool Result = true;
  bool Run(SharedState&, ModbusLink&) override {
    ++Runs;
    return Result;
  }
};

TEST(ReadLiveState, EncoderModeReadsTheFlagsWordAndRunsTheEncoderStep) {
  SimRig rig;
  // Sets one of the two encoder flags; it is expected as bit 5 of the seventh status word, index
  // 6.
  rig.module.SetEncoderCrcFlags(true, false);
  ASSERT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kConnected);
  ASSERT_TRUE(OpenWithLastSettings(rig.state, rig.link));
  CountingEncoderStep step;

  struct Case {
    bool EncoderMode;
    bool StepResult;
    uint16_t StatusCount;
    int Runs;
    bool Result;
    uint16_t FlagsWord;
  };
  // Normal mode reads six status words, so index 6 keeps its 0; encoder mode reads a seventh,
  // which holds 1 << 5, or 32. The normal case comes first because all three share one state, and
  // a flags word read earlier could still be in it.
  for (const Case& c : {Case{false, true, 6, 0, true, 0}, Case{true, true, 7, 1, true, 1u << 5},
                        Case{true, false, 7, 1, false, 1u << 5}}) {
    SCOPED_TRACE(c.EncoderMode ? (c.StepResult ? "encoder mode" : "encoder step fails") : "normal");
    rig.state.EncoderModeEnabled = c.EncoderMode;
    // The step object is shared by the cases too, so its count starts again for each.
    step.Runs = 0;
    step.Result = c.StepResult;
    rig.TakeRequests();

    // The step is passed in normal mode as well, so its zero runs there are due to the mode and
    // not to a missing step. When the step fails the whole cycle fails, but the flags word already
    // read stays in the state.
    EXPECT_EQ(ReadLiveState(rig.state, rig.link, rig.op, &step), c.Result);
    // The step sends nothing itself, so the last request in the log is the status read, and its
    // length shows the mode.
    EXPECT_EQ(rig.TakeRequests().back(), Read(11, 4, 1024, c.StatusCount));
    EXPECT_EQ(step.Runs, c.Runs);
    EXPECT_EQ(rig.state.IoStatusWords[6], c.FlagsWord);
  }
}

}  // namespace
}  // namespace qel::test
