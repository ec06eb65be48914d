// The device check and a short watch scan through the real termios layer,
// against the simulated module served on a pseudo-terminal in a thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/CaseNames.h"
#include "Connect.h"
#include "DeviceTestSupport.h"
#include "LateCycleTrial.h"
#include "PosixSerialPort.h"
#include "PtyServer.h"
#include "ServedModule.h"
#include "SystemClock.h"
#include "WatchScan.h"

namespace qel::test {
namespace {

TEST(WatchOverPty, ChecksTheDeviceThenScansLiveTemperatures) {
  SimulatedModule module(1, 115);
  module.SetTemperature(1, 60.0);  // warming towards its set point of 100
  ServedModule served(module);
  std::string error;
  if (!served.Start(error)) GTEST_SKIP() << "no pseudo-terminal here: " << error;

  LineRig<PosixSerialPort, StrictOperator> rig(served.Path());
  rig.op.Guard = &rig.state;

  MI_Device_ID_RevClick(rig.state, rig.link, rig.op);
  EXPECT_EQ(rig.op.Boxes, (std::vector<Box>{InfoBox("VRIX-1P  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP  -  V1.1 Rev : E")}));
  EXPECT_EQ(rig.op.StatusTexts, (std::vector<std::string>{"Trying to connect to device...",
                                                      "Trying to connect to device... 1 / 13", ""}));
  rig.op.Boxes.clear();

  RecordingWatch watch(rig.state);
  WatchScan scan(rig.state, rig.link, rig.op, watch, watch);
  std::vector<WatchChannelView> seen;
  rig.op.OnEvents = [&](int n) {
    seen.push_back(watch.Channels[0]);
    if (n == 3) scan.TP_HVRWatchScanButtonClick();
  };
  scan.TP_HVRWatchScanButtonClick();

  EXPECT_TRUE(rig.op.Boxes.empty());
  EXPECT_EQ(scan.ScanCount(), 3u);
  EXPECT_EQ(scan.CommErrorCount(), 0u);
  ASSERT_EQ(seen.size(), 3u);
  for (const WatchChannelView& ch : seen) {
    EXPECT_EQ(ch.MeasState, "GOOD");
    EXPECT_EQ(ch.CurrentSet, "100");
    const int temperature = std::stoi(ch.MeasTemp);
    EXPECT_GE(temperature, 60);
    EXPECT_LT(temperature, 75);
  }
  EXPECT_FALSE(rig.port.IsOpen());
  EXPECT_FALSE(rig.state.Link.PortOpen);
}

// The adapter pulled out during a scan: the terminal's server goes away, and a
// new one comes back behind the same link, as /dev/serial/by-id names an
// adapter wherever it is plugged in again. The scan goes on by itself.
TEST(WatchOverPty, ScanGoesOnWhenThePulledAdapterIsBack) {
  SimulatedModule module(1, 115);
  const std::string linkPath =
      (std::filesystem::temp_directory_path() / ("vantoro-by-id-" + std::to_string(getpid()))).string();
  std::filesystem::remove(linkPath);
  auto served = std::make_unique<ServedModule>(module);
  std::string error;
  if (!served->Start(error)) GTEST_SKIP() << "no pseudo-terminal here: " << error;
  ASSERT_TRUE(served->Link(linkPath, error)) << error;

  LineRig<PosixSerialPort> rig(linkPath);
  RecordingWatch watch(rig.state);
  WatchScan scan(rig.state, rig.link, rig.op, watch, watch);

  using Steady = std::chrono::steady_clock;
  const auto started = Steady::now();
  Steady::time_point pulledAt{};
  bool pulled = false, back = false;
  int goodBefore = 0, goodAfter = 0;
  uint32_t errorsWhilePulled = 0;
  rig.op.OnEvents = [&](int) {
    const bool good = watch.Channels[0].MeasState == "GOOD";
    if (!pulled && good && ++goodBefore == 3) {
      served.reset();  // the adapter is pulled out
      pulled = true;
      pulledAt = Steady::now();
    } else if (pulled && !back && Steady::now() - pulledAt >= std::chrono::milliseconds(1200)) {
      errorsWhilePulled = scan.CommErrorCount();
      served = std::make_unique<ServedModule>(module);
      std::string e;
      back = served->Start(e) && served->Link(linkPath, e);
      EXPECT_TRUE(back) << e;
    } else if (back && good && ++goodAfter == 2) {
      scan.TP_HVRWatchScanButtonClick();
    }
    if (Steady::now() - started > std::chrono::seconds(30)) {
      ADD_FAILURE() << "the scan did not come back";
      rig.state.StopRequested = true;
    }
  };

  scan.TP_HVRWatchScanButtonClick();

  EXPECT_TRUE(rig.op.Boxes.empty());
  EXPECT_EQ(goodAfter, 2) << "no good cycle after the adapter came back";
  EXPECT_GE(errorsWhilePulled, 1u);
  // One failed cycle per reopen attempt, one attempt per 500 ms (not one
  // every few milliseconds); a little slack for a busy machine.
  EXPECT_LE(errorsWhilePulled, 6u);
  EXPECT_EQ(scan.CommErrorCount(), errorsWhilePulled + 0u) << "failures after the replug";
  EXPECT_FALSE(rig.port.IsOpen());
  served.reset();
  std::filesystem::remove(linkPath);
}

// The two-channel read cycle on a real line, with late replies at fixed and
// random delays far past the time-out: every channel block accepted holds that
// channel's values.
struct LateOverPtyCase {
  const char* Name;
  LatePlan Plan;
};

class LateRepliesOverPty : public ::testing::TestWithParam<LateOverPtyCase> {};

TEST_P(LateRepliesOverPty, NeverShowOneChannelsValuesAsTheOthers) {
  SimulatedModule module(kTwoChannelModel, 115);
  ServedModule served(module);
  std::string error;
  if (!served.Start(error)) GTEST_SKIP() << "no pseudo-terminal here: " << error;
  LineRig<PosixSerialPort> rig(served.Path(), kTwoChannelModel);
  ASSERT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kConnected);
  ASSERT_TRUE(OpenWithLastSettings(rig.state, rig.link));
  ArmLateReplies(module, GetParam().Plan);

  constexpr int kCycles = 10;
  const LateCycleOutcome out = RunLateCycles(rig.state, rig.link, rig.op, kCycles);
  rig.link.CloseCommPort();
  EXPECT_EQ(out.Wrong, 0) << out.ChannelReads << " channel blocks accepted";
  // A cycle ends at its first failed read; the reads between late ones count.
  EXPECT_GE(out.ChannelReads, 2) << "the line did not come back in step";
}

INSTANTIATE_TEST_SUITE_P(Delays, LateRepliesOverPty,
                         ::testing::Values(LateOverPtyCase{"Fixed740", {740, 740, 16, 4, 11}},
                                           LateOverPtyCase{"Fixed800", {800, 800, 16, 4, 12}},
                                           LateOverPtyCase{"Fixed1000", {1000, 1000, 16, 4, 13}},
                                           LateOverPtyCase{"Fixed1500", {1500, 1500, 16, 4, 14}},
                                           LateOverPtyCase{"Random360To1500", {360, 1500, 16, 3, 15}}),
                         qel::test::CaseName());

}  // namespace
}  // namespace qel::test
