// The single commands against the simulated module on an in-process line and
// a virtual clock: the guarded command sequence, autotune, restart and the
// NetIn contact states, with their boxes in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands.h"
#include "Connect.h"
#include "DeviceTestSupport.h"
#include "model/ModuleConstants.h"

namespace qel::test {
namespace {

LoggedRequest CommandWrite(uint8_t address, uint16_t word) { return {address, 16, kRegCommand, 1, {word}}; }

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
  ASSERT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kConnected);
  ASSERT_TRUE(OpenWithLastSettings(rig.state, rig.link));
  rig.link.SetCommTimeoutMs(1000);
  rig.log.Lines.clear();
  rig.TakeRequests();
}

struct GuardedCase {
  const char* Name;
  int FailingWrite;  // 0: none; 1..5 the write the module does not answer
  bool Logging;      // the switch as the caller left it
  bool Result;
  size_t Sent;
  std::vector<std::string> Log;
};

class GuardedCommand : public ::testing::TestWithParam<GuardedCase> {};

TEST_P(GuardedCommand, UnlocksThenCommandsWithoutFrameLines) {
  const GuardedCase& c = GetParam();
  SimRig rig;
  ConnectAndOpen(rig);
  if (c.FailingWrite) rig.module.ArmFault({FaultKind::NoReply, FaultRepeat::Once, c.FailingWrite});
  rig.state.Link.TrafficLogEnabled = c.Logging;
  const int counter = rig.state.Link.TxCounter;

  EXPECT_EQ(SendDeviceCommand(rig.state, rig.link, rig.op, kCommandRestart), c.Result);

  EXPECT_EQ(rig.TakeRequests(), GuardedSequence(11, kCommandRestart, c.Sent));
  EXPECT_EQ(rig.log.Lines, c.Log);
  EXPECT_EQ(rig.state.Link.TxCounter, counter);
  EXPECT_EQ(rig.state.Link.TrafficLogEnabled, c.Logging);
  EXPECT_TRUE(rig.op.Boxes.empty());
  EXPECT_EQ(rig.module.RestartCount(), c.Result ? 1 : 0);
  EXPECT_TRUE(rig.state.Link.PortOpen);  // the caller's port stays open
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardedCommand,
    ::testing::Values(GuardedCase{"AllFiveWrites", 0, true, true, 5, {}},
                      GuardedCase{"LoggingOffStaysOff", 0, false, true, 5, {}},
                      GuardedCase{"FirstUnlockFails", 1, true, false, 1, {"---> Error..."}},
                      GuardedCase{"ThirdUnlockFailsNothingMoreSent", 3, true, false, 3, {"---> Error..."}},
                      GuardedCase{"CommandWordFails", 5, true, false, 5, {"---> Error..."}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(GuardedCommandCodes, CarriesTheCodeBehindTheMarker) {
  SimRig rig;
  ConnectAndOpen(rig);
  ASSERT_TRUE(SendDeviceCommand(rig.state, rig.link, rig.op, kCommandEnterCalibration));
  EXPECT_EQ(rig.TakeRequests(), GuardedSequence(11, kCommandEnterCalibration));
  EXPECT_TRUE(rig.module.InCalibrationMode());
}

TEST(GuardedCommandCodes, UnknownDeviceSendsNothing) {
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
