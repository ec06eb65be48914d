// The device check and a short watch scan through the real termios layer,
// against the simulated module served on a pseudo-terminal in a thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "Connect.h"
#include "DeviceTestSupport.h"
#include "PosixSerialPort.h"
#include "PtyServer.h"
#include "SystemClock.h"
#include "WatchScan.h"

namespace qel::test {
namespace {

// A module answering on a pseudo-terminal until the object goes.
class ServedModule {
 public:
  explicit ServedModule(SimulatedModule& module) : server_(module) {}
  ~ServedModule() {
    if (thread_.joinable()) {
      const char stop = 1;
      (void)!write(stopPipe_[1], &stop, 1);
      thread_.join();
    }
    for (int fd : stopPipe_)
      if (fd >= 0) close(fd);
  }

  bool Start(std::string& error) {
    if (!server_.Open(error)) return false;
    if (pipe(stopPipe_) != 0) {
      error = "pipe";
      return false;
    }
    thread_ = std::thread([this] { server_.Serve(stopPipe_[0]); });
    return true;
  }
  const std::string& Path() const { return server_.Path(); }

 private:
  PtyServer server_;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
};

TEST(WatchOverPty, ChecksTheDeviceThenScansLiveTemperatures) {
  SimulatedModule module(1, 115);
  module.SetTemperature(1, 60.0);  // warming towards its set point of 100
  ServedModule served(module);
  std::string error;
  if (!served.Start(error)) GTEST_SKIP() << "no pseudo-terminal here: " << error;

  SharedState state;
  SelectModel(state, 1);
  PosixSerialPort port;
  SystemClock clock;
  RecordingOperator op;
  op.Guard = &state;
  LogLines log;
  ModbusLink link(state, port, clock, op, log);
  link.SetDeviceNameResolver([&](int) { return served.Path(); });

  MI_Device_ID_RevClick(state, link, op);
  EXPECT_EQ(op.Boxes, (std::vector<Box>{InfoBox("VRIX-1P  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP  -  V1.1 Rev : E")}));
  EXPECT_EQ(op.StatusTexts, (std::vector<std::string>{"Trying to connect to device...",
                                                      "Trying to connect to device... 1 / 13", ""}));
  op.Boxes.clear();

  RecordingWatch watch(state);
  WatchScan scan(state, link, op, watch, watch);
  std::vector<WatchChannelView> seen;
  op.OnEvents = [&](int n) {
    seen.push_back(watch.Channels[0]);
    if (n == 3) scan.TP_HVRWatchScanButtonClick();
  };
  scan.TP_HVRWatchScanButtonClick();

  EXPECT_TRUE(op.Boxes.empty());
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
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(state.Link.PortOpen);
}

}  // namespace
}  // namespace qel::test
