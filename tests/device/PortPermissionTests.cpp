// A port the user may not open: the box names the device and the fix instead
// of only saying that the port did not open. Run as an ordinary user against a
// pseudo-terminal the test makes unreadable to them.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../support/PseudoTerminal.h"
#include "Connect.h"
#include "DeviceTestSupport.h"
#include "PosixSerialPort.h"
#include "SystemClock.h"
#include "../Unprivileged.h"

namespace qel::test {
namespace {

TEST(PortPermission, DeniedOpenNamesTheDeviceAndTheGroupToJoin) {
  PseudoTerminal pty;
  if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminal";

  const std::optional<std::string> group = testing::DenyToOrdinaryUser(pty.Slave());
  ASSERT_TRUE(group) << "cannot take the device away from an ordinary user";

  const testing::ChildResult child = testing::RunAsOrdinaryUser([&]() -> std::string {
    LineRig<PosixSerialPort> rig(pty.Slave());
    MI_Device_ID_RevClick(rig.state, rig.link, rig.op);
    std::string boxes;
    for (const std::string& line : rig.op.Lines()) boxes += line + "|";
    return boxes;
  });
  if (!child.Dropped) GTEST_SKIP() << "cannot run as an ordinary user here";
  EXPECT_EQ(child.Output, "Error: Can not open COM port... " + testing::PermissionText(pty.Slave(), *group) +
                              "|Error: Operation failed...|");
}

}  // namespace
}  // namespace qel::test
