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

  // Root hands the line to the serial group, as udev does for an adapter; an
  // ordinary user takes away their own rights to it.
  std::string group;
  if (::geteuid() == 0) {
    const struct group* dialout = ::getgrnam("dialout");
    if (!dialout) GTEST_SKIP() << "no dialout group here";
    ASSERT_EQ(::chown(pty.Slave().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(pty.Slave().c_str(), 0660), 0);
    group = "dialout";
  } else {
    ASSERT_EQ(::chmod(pty.Slave().c_str(), 0), 0);
    struct stat info {};
    ASSERT_EQ(::stat(pty.Slave().c_str(), &info), 0);
    const struct group* owner = ::getgrgid(info.st_gid);
    group = owner ? owner->gr_name : "dialout";
  }

  const testing::ChildResult child = testing::RunAsOrdinaryUser([&]() -> std::string {
    LineRig<PosixSerialPort> rig(pty.Slave());
    MI_Device_ID_RevClick(rig.state, rig.link, rig.op);
    std::string boxes;
    for (const std::string& line : rig.op.Lines()) boxes += line + "|";
    return boxes;
  });
  if (!child.Dropped) GTEST_SKIP() << "cannot run as an ordinary user here";
  EXPECT_EQ(child.Output, "Error: Can not open COM port... You may not open " + pty.Slave() +
                              ". Add your user to the group " + group + " (sudo usermod -aG " + group +
                              " $USER), then log out and log in again.|Error: Operation failed...|");
}

}  // namespace
}  // namespace qel::test
