// The serial devices offered for the port map, read from a /dev-like tree of
// the test's own, and the port map file the Port Map window writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "../support/ScratchFolder.h"
#include "model/SmallFile.h"
#include "PortMap.h"
#include "SerialDevices.h"

namespace qel::test {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& p, const std::string& text = "") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string TextOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SerialDevices, StableNamesFirstThenNodesByFamilyAndNumber) {
  ScratchFolder dev;
  const fs::path& d = dev.Path();
  for (const char* node : {"ttyUSB10", "ttyUSB2", "ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS1", "ttyS0",
                           // not serial lines of ours, or not numbered
                           "ttyUSB", "ttySx", "tty0", "ttyprintk", "null"})
    Touch(d / node);
  fs::create_directories(d / "serial" / "by-id");
  fs::create_symlink("../../ttyUSB1", d / "serial/by-id/usb-FTDI_FT232R_USB_UART_A1234-if00-port0");
  fs::create_symlink("../../ttyACM0", d / "serial/by-id/usb-Arduino_Uno_7543-if00");
  fs::create_symlink("../../ttyUSB7", d / "serial/by-id/usb-Gone_Adapter-if00-port0");  // unplugged
  // The USB socket's name, which a station's slot uses, before the adapters' own.
  fs::create_directories(d / "serial" / "by-path");
  fs::create_symlink("../../ttyUSB1", d / "serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
  fs::create_symlink("../../ttyUSB9", d / "serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0");  // unplugged

  const std::string r = d.string();
  EXPECT_EQ(ListSerialDevices(d),
            (std::vector<SerialDevice>{
                {r + "/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", r + "/ttyUSB1"},
                {r + "/serial/by-id/usb-Arduino_Uno_7543-if00", r + "/ttyACM0"},
                {r + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A1234-if00-port0", r + "/ttyUSB1"},
                {r + "/ttyUSB0", r + "/ttyUSB0"},
                {r + "/ttyUSB1", r + "/ttyUSB1"},
                {r + "/ttyUSB2", r + "/ttyUSB2"},
                {r + "/ttyUSB10", r + "/ttyUSB10"},
                {r + "/ttyACM0", r + "/ttyACM0"},
                {r + "/ttyS0", r + "/ttyS0"},
                {r + "/ttyS1", r + "/ttyS1"},
            }));
}

TEST(SerialDevices, NoneInAnEmptyOrMissingTree) {
  ScratchFolder dev;
  EXPECT_TRUE(ListSerialDevices(dev.Path()).empty());
  EXPECT_TRUE(ListSerialDevices(dev.Path() / "absent").empty());
}

TEST(PortAssignments, SavedInOneFileThatThePortMapReadsBack) {
  ScratchFolder data;
  const fs::path file = data.Path() / "QELPorts.txt";
  Touch(file, "# adapters of the test bench\r\nCOM1=/dev/ttyS0\nCOM5=/dev/ttyS5\ncom20 = /dev/ttyACM9\n");
  const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1234-if00-port0";

  ASSERT_TRUE(SavePortAssignments(data.Path().string(), {{1, byId}, {21, "/dev/ttyUSB3"}, {3, ""}}));
  // The user's own lines stay (COM5 is no port of the program); every port
  // line is the new choice, ports without one are left to their defaults.
  EXPECT_EQ(TextOf(file), "# adapters of the test bench\nCOM5=/dev/ttyS5\nCOM1=" + byId + "\nCOM21=/dev/ttyUSB3\n");
  EXPECT_EQ(ReadPortAssignments(data.Path().string()), (PortAssignments{{1, byId}, {21, "/dev/ttyUSB3"}}));
  EXPECT_EQ(DeviceNameForPort(1, data.Path().string()), byId);
  EXPECT_EQ(DeviceNameForPort(20, data.Path().string()), DefaultDeviceName(20));

  // Nowhere to write: refused, nothing made.
  EXPECT_FALSE(SavePortAssignments((data.Path() / "gone").string(), {{1, byId}}));
  EXPECT_FALSE(fs::exists(data.Path() / "gone"));
}

TEST(DevicePresence, PathsAreCheckedOtherNamesCannotBe) {
  ScratchFolder dev;
  Touch(dev.Path() / "ttyUSB0");
  fs::create_symlink("ttyUSB9", dev.Path() / "dangling");
  EXPECT_TRUE(DevicePresent((dev.Path() / "ttyUSB0").string()));
  EXPECT_FALSE(DevicePresent((dev.Path() / "ttyUSB1").string()));
  EXPECT_FALSE(DevicePresent((dev.Path() / "dangling").string()));
  EXPECT_TRUE(DevicePresent("COM3"));
}

}  // namespace
}  // namespace qel::test

namespace qel::test {
namespace {

// What can stand where the port map goes, instead of a regular file.
enum class MapThing { FifoWithReader, LinkToDeviceNode, Folder, Oversized };

struct MapThingCase {
  const char* Name;
  MapThing What;
  int Code;  // why the port map is not read
};

class PortMapThing : public ::testing::TestWithParam<MapThingCase> {
 protected:
  void SetUp() override {
    switch (GetParam().What) {
      case MapThing::FifoWithReader:
        ASSERT_EQ(::mkfifo(map.c_str(), 0600), 0);
        reader = ::open(map.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        break;
      case MapThing::LinkToDeviceNode: fs::create_symlink("/dev/null", map); break;
      case MapThing::Folder: fs::create_directory(map); break;
      case MapThing::Oversized: Touch(map, "COM1=/dev/ttyS7\n" + std::string(kSmallFileLimit, '#')); break;
    }
    ASSERT_EQ(::lstat(map.c_str(), &before), 0);
  }
  void TearDown() override {
    if (reader >= 0) ::close(reader);
  }
  // Left exactly as it was: the same kind of thing, the same inode, and a
  // FIFO's reader got nothing.
  void ExpectUntouched() {
    struct stat after {};
    ASSERT_EQ(::lstat(map.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    if (reader >= 0) {
      char byte;
      EXPECT_LE(::read(reader, &byte, 1), 0) << "the save wrote into the FIFO";
    }
    for (const auto& entry : fs::directory_iterator(data.Path()))
      EXPECT_EQ(entry.path(), map) << "left behind";
  }

  ScratchFolder data;
  const fs::path map = data.Path() / "QELPorts.txt";
  int reader = -1;
  struct stat before {};
};

// Port Map > Save onto it fails and leaves it as it was: the map is replaced
// in one step, only ever over a regular file, never written in place.
class PortMapSaveTarget : public PortMapThing {};

TEST_P(PortMapSaveTarget, SavingOntoItFailsAndLeavesItUntouched) {
  EXPECT_FALSE(SavePortAssignments(data.Path().string(), {{1, "/dev/ttyUSB3"}}));
  ExpectUntouched();
}

// It is not read, and says why: the COM names open their built-in devices.
TEST_P(PortMapThing, IsRefusedWithItsReason) {
  const auto refused = RefusedPortMap(data.Path().string());
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->Path, map.string());
  EXPECT_EQ(refused->ErrorCode, GetParam().Code);
  EXPECT_EQ(DeviceNameForPort(1, data.Path().string()), DefaultDeviceName(1));
  ExpectUntouched();
}

const MapThingCase kFifo{"FifoWithReader", MapThing::FifoWithReader, ENXIO};
const MapThingCase kDevice{"LinkToDeviceNode", MapThing::LinkToDeviceNode, ENXIO};
const MapThingCase kFolder{"Folder", MapThing::Folder, EISDIR};
const MapThingCase kOversized{"OverTheSizeLimit", MapThing::Oversized, EFBIG};

INSTANTIATE_TEST_SUITE_P(Kinds, PortMapSaveTarget, ::testing::Values(kFifo, kDevice, kFolder), qel::test::CaseName());
INSTANTIATE_TEST_SUITE_P(Kinds, PortMapThing, ::testing::Values(kFifo, kDevice, kFolder, kOversized),
                         qel::test::CaseName());

TEST(PortMapRefusal, NoneForAReadableMapOrNone) {
  ScratchFolder data;
  EXPECT_FALSE(RefusedPortMap(data.Path().string()).has_value());
  Touch(data.Path() / "QELPorts.txt", "COM1=/dev/ttyS7\n");
  EXPECT_FALSE(RefusedPortMap(data.Path().string()).has_value());
  EXPECT_FALSE(RefusedPortMap("").has_value());
}

}  // namespace
}  // namespace qel::test
