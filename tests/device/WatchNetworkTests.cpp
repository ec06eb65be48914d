// A watch scan over a network line whose server drops the connection in the
// middle of the scan (a device server restarting): the scan treats it as a
// pulled adapter, connects again by itself and goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "../support/CaseNames.h"
#include "../support/RemoteModule.h"
#include "Connect.h"
#include "DeviceTestSupport.h"
#include "NamedSerialPort.h"
#include "SystemClock.h"
#include "WatchScan.h"

namespace qel::test {
namespace {

class WatchOverNetwork : public testing::TestWithParam<Transport> {};

TEST_P(WatchOverNetwork, ScanConnectsAgainAfterTheServerDropsTheConnection) {
  SimulatedModule module(1, 115);
  RemoteModule remote(module, GetParam());
  std::string reason;
  ASSERT_TRUE(remote.Start(reason)) << reason;
  // The search's probe and address read, the channel parameters, then the
  // scan's cycles of two reads: the connection drops in the third cycle.
  remote.Server()->HangUpAtFrame(8, true);

  LineRig<NamedSerialPort> rig(remote.PortName());
  RecordingWatch watch(rig.state);
  WatchScan scan(rig.state, rig.link, rig.op, watch, watch);

  const auto started = std::chrono::steady_clock::now();
  int goodAfterDrop = 0;
  rig.op.OnEvents = [&](int) {
    if (scan.CommErrorCount() > 0 && watch.Channels[0].MeasState == "GOOD" && ++goodAfterDrop == 3)
      scan.TP_HVRWatchScanButtonClick();
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(30)) {
      ADD_FAILURE() << "the scan did not come back";
      rig.state.StopRequested = true;
    }
  };
  scan.TP_HVRWatchScanButtonClick();

  EXPECT_TRUE(rig.op.Boxes.empty());
  EXPECT_EQ(goodAfterDrop, 3);
  EXPECT_EQ(scan.CommErrorCount(), 1u) << "one failed cycle, then the new connection";
  EXPECT_FALSE(rig.port.IsOpen());
  EXPECT_FALSE(rig.state.Link.PortOpen);
}

INSTANTIATE_TEST_SUITE_P(Transports, WatchOverNetwork, testing::Values(Transport::RawTcp, Transport::ModbusTcp),
                         [](const auto& info) { return info.param == Transport::RawTcp ? "tcp" : "modbustcp"; });

}  // namespace
}  // namespace qel::test
