/*
 * Checks how a serial port number becomes a device name, first in its separate steps and then as a
 * whole. The table-driven suites cover number normalising with the default names, the parsing of
 * COM names, and the override lines of a port map text. The folder tests then run
 * DeviceNameForPort against a real file and real environment variables, where the environment
 * beats the file and the file beats the default. Those variables belong to the whole process, so
 * the fixture clears them before and after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "../support/CaseNames.h"
#include "PortMap.h"
#include "../files/OddFiles.h"

namespace qel {
namespace {

// The port is the raw number asked for. Only 1 to 4, 20 and 21 stand for themselves; the other
// numbers tried here fall back to 1.
struct NumberCase {
  int port;
  int normalised;
  const char* device;  // the platform default
};
// GoogleTest finds this overload through the namespace of NumberCase and uses it in failure
// messages instead of dumping raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << "COM" << c.port; }


class PortNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(PortNumbers, MapToTheirDefaultDevice) {
  EXPECT_EQ(NormalisedPortNumber(GetParam().port), GetParam().normalised);
  EXPECT_EQ(DefaultDeviceName(GetParam().port), GetParam().device);
}

#ifdef _WIN32
// Win32 opens a bare COMn name only up to COM9, so 20 and 21 need the device namespace prefix.
INSTANTIATE_TEST_SUITE_P(PortMap, PortNumbers,
                         testing::Values(NumberCase{1, 1, "COM1"}, NumberCase{2, 2, "COM2"}, NumberCase{3, 3, "COM3"},
                                         NumberCase{4, 4, "COM4"}, NumberCase{20, 20, "\\\\.\\COM20"},
                                         NumberCase{21, 21, "\\\\.\\COM21"}, NumberCase{5, 1, "COM1"},
                                         NumberCase{0, 1, "COM1"}, NumberCase{22, 1, "COM1"}),
                         [](const auto& info) { return "COM" + test::NameText(info.param.port); });
#else
// The USB names count from zero, so port 3 gives ttyUSB2, while ports 20 and 21 start a second
// series at ttyACM0. The values 19 and 22 sit just outside that pair. Test names may not hold a
// minus sign, so the number goes through NameText.
INSTANTIATE_TEST_SUITE_P(PortMap, PortNumbers,
                         testing::Values(NumberCase{1, 1, "/dev/ttyUSB0"}, NumberCase{2, 2, "/dev/ttyUSB1"},
                                         NumberCase{3, 3, "/dev/ttyUSB2"}, NumberCase{4, 4, "/dev/ttyUSB3"},
                                         NumberCase{20, 20, "/dev/ttyACM0"}, NumberCase{21, 21, "/dev/ttyACM1"},
                                         NumberCase{5, 1, "/dev/ttyUSB0"}, NumberCase{0, 1, "/dev/ttyUSB0"},
                                         NumberCase{-1, 1, "/dev/ttyUSB0"}, NumberCase{19, 1, "/dev/ttyUSB0"},
                                         NumberCase{22, 1, "/dev/ttyUSB0"}),
                         [](const auto& info) { return "COM" + test::NameText(info.param.port); });
#endif

// The COM port names Windows knows, COM1..COM256, in either form.
struct ComNameCase {
  const char* name;
  const char* text;
  // Empty when the text must be refused as a port name.
  std::optional<int> number;
};

class ComNames : public testing::TestWithParam<ComNameCase> {};

TEST_P(ComNames, AreTheWindowsPortsOnly) { EXPECT_EQ(ComNumberOf(GetParam().text), GetParam().number); }

// 256 and 257 pin the upper bound. COM07 is refused although 7 is a valid port, so a leading zero
// never gives a port a second spelling.
INSTANTIATE_TEST_SUITE_P(PortMap, ComNames,
                         testing::Values(ComNameCase{"First", "COM1", 1}, ComNameCase{"AnyCase", "cOm7", 7},
                                         ComNameCase{"Last", "COM256", 256},
                                         ComNameCase{"DeviceNamespace", "\\\\.\\COM12", 12},
                                         ComNameCase{"Zero", "COM0", std::nullopt},
                                         ComNameCase{"PastTheLast", "COM257", std::nullopt},
                                         ComNameCase{"LeadingZero", "COM07", std::nullopt},
                                         ComNameCase{"NoNumber", "COM", std::nullopt},
                                         ComNameCase{"NotDigits", "COM1a", std::nullopt},
                                         ComNameCase{"TooLong", "COM1234", std::nullopt},
                                         ComNameCase{"OtherName", "LPT1", std::nullopt},
                                         ComNameCase{"DevicePath", "/dev/ttyS0", std::nullopt},
                                         ComNameCase{"BareNamespace", "\\\\.\\", std::nullopt}),
                         test::CaseName());

struct OverrideCase {
  const char* name;
  // The whole content of a port map, not a single line.
  const char* text;
  int port;
  // Empty means that the text has no say about this port.
  std::optional<std::string> device;
};
void PrintTo(const OverrideCase& c, std::ostream* os) { *os << c.name; }


class Overrides : public testing::TestWithParam<OverrideCase> {};

TEST_P(Overrides, WellFormedLinesOnly) {
  EXPECT_EQ(PortOverrideFromText(GetParam().text, GetParam().port), GetParam().device);
}

// The port asked for is normalised, but the number in a line is not: port 9 finds the COM1 line,
// while a COM5 line does not serve port 5, which would otherwise get /dev/x. A later line replaces
// an earlier one only if it is well formed, so "COM4=" leaves /dev/a in force. The huge number
// does not fit a 32-bit int and must not wrap round to a real port.
INSTANTIATE_TEST_SUITE_P(
    PortMap, Overrides,
    testing::Values(
        OverrideCase{"Plain", "COM1=/dev/ttyS0\n", 1, "/dev/ttyS0"},
        OverrideCase{"OtherPortOnly", "COM1=/dev/ttyS0\n", 2, std::nullopt},
        OverrideCase{"HighPort", "COM2=/dev/a\nCOM21=/tmp/pty-link\n", 21, "/tmp/pty-link"},
        OverrideCase{"BlanksAndCrLf", "  com3 = /dev/serial/by-id/usb-x \r\n", 3, "/dev/serial/by-id/usb-x"},
        OverrideCase{"LastLineWins", "COM4=/dev/a\nCOM4=/dev/b", 4, "/dev/b"},
        OverrideCase{"MalformedLaterLineIgnored", "COM4=/dev/a\nCOM4=\nCOM4\n", 4, "/dev/a"},
        OverrideCase{"UnknownPortNumber", "COM5=/dev/x\n", 5, std::nullopt},
        OverrideCase{"OtherNumberMeansPortOne", "COM1=/dev/one\n", 9, "/dev/one"},
        OverrideCase{"NotAComLine", "# COM1=/dev/x\nLPT1=/dev/x\nCOMx=/dev/x\nCOM1x=/dev/x\n", 1, std::nullopt},
        OverrideCase{"HugeNumber", "COM99999999999=/dev/x\n", 1, std::nullopt},
        OverrideCase{"Empty", "", 1, std::nullopt}),
    qel::test::CaseName());

class PortMapFolder : public testing::Test {
 protected:
  PortMapFolder() {
    // mkdtemp writes the final name over the X characters, so it needs a writable array and not a
    // string literal.
    char pattern[] = "/tmp/vantoro-portmap-XXXXXX";
    folder = mkdtemp(pattern);
    // A value inherited from the shell would win over the file and the defaults that the tests
    // expect.
    unsetenv("VANTORO_COM1");
    unsetenv("VANTORO_COM20");
  }
  ~PortMapFolder() override {
    unsetenv("VANTORO_COM1");
    unsetenv("VANTORO_COM20");
    std::filesystem::remove_all(folder);
  }
  // The temporary stream closes at the end of the statement, so the text is written out before the
  // next lookup.
  void WriteFile(const std::string& text) { std::ofstream(folder + "/QELPorts.txt") << text; }

  std::string folder;
};

TEST_F(PortMapFolder, FileOverridesDefaultsAndEnvironmentOverridesBoth) {
  EXPECT_EQ(DeviceNameForPort(1, folder), DefaultDeviceName(1)) << "no file yet";
  WriteFile("COM1=/dev/ttyS4\nCOM20=/dev/ttyS5\n");
  EXPECT_EQ(DeviceNameForPort(1, folder), "/dev/ttyS4");
  // Port 7 normalises to 1 and so uses the COM1 line; a trailing slash on the folder makes no
  // difference.
  EXPECT_EQ(DeviceNameForPort(7, folder + "/"), "/dev/ttyS4");
  EXPECT_EQ(DeviceNameForPort(20, folder), "/dev/ttyS5");
  EXPECT_EQ(DeviceNameForPort(2, folder), DefaultDeviceName(2));
  EXPECT_EQ(DeviceNameForPort(1, ""), DefaultDeviceName(1)) << "no data folder, no file";

  setenv("VANTORO_COM1", "/tmp/vantoro-com1", 1);
  EXPECT_EQ(DeviceNameForPort(1, folder), "/tmp/vantoro-com1");
  // The variable is looked up by the normalised number too, and needs no data folder.
  EXPECT_EQ(DeviceNameForPort(5, ""), "/tmp/vantoro-com1");
  EXPECT_EQ(DeviceNameForPort(20, folder), "/dev/ttyS5");
  setenv("VANTORO_COM1", "  ", 1);
  EXPECT_EQ(DeviceNameForPort(1, folder), "/dev/ttyS4") << "a blank variable counts as unset";
}

// A port map that is no small regular file is passed over, promptly.
class OddPortMap : public PortMapFolder, public testing::WithParamInterface<odd::OddFileCase> {};

TEST_P(OddPortMap, IsPassedOver) {
  // The content is a valid COM1 line, so reading it would give /dev/ttyS4 and fail the comparison
  // below. Without the file the default would come back for the wrong reason, hence the assertion.
  ASSERT_TRUE(odd::MakeOddFile(folder + "/QELPorts.txt", GetParam().Kind, "COM1=/dev/ttyS4\n"));
  std::string name;
  odd::ReadsWithoutHanging([&] { name = DeviceNameForPort(1, folder); });
  EXPECT_EQ(name, DefaultDeviceName(1));
}

INSTANTIATE_TEST_SUITE_P(StartUp, OddPortMap, testing::ValuesIn(odd::kOddFiles),
                         qel::test::CaseName());

}  // namespace
}  // namespace qel
