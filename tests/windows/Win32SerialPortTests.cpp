// The Win32 serial line against the simulated module, run under Wine: the
// wrapper (with_sim.sh) serves vantoro-sim on a pseudo-terminal that the Wine
// prefix maps to a COM port, model 4 at address 11 listening at 38400 baud
// 8N2, and names the port in VANTORO_TEST_PORT. The module answers only when
// the settings the port applied reached the terminal.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ModbusFrames.h"
#include "ModuleConstants.h"
#include "Win32SerialPort.h"

namespace qel {
namespace {

std::string TestPort() {
  const char* port = std::getenv("VANTORO_TEST_PORT");
  return port ? port : "";
}

// The identification request at slave address 0: device type and revision.
struct Identification {
  std::array<uint8_t, 256> Request{};
  FrameLengths Lengths{};
  Identification() { Lengths = BuildReadRequest(Request.data(), kFnReadInput, 0, kRegDeviceId, 2); }
};

// Sends the identification request and reads up to `want` bytes.
int Identify(Win32SerialPort& port, std::array<uint8_t, 256>& reply, size_t want) {
  const Identification id;
  port.Purge();
  if (port.Write(id.Request.data(), id.Lengths.TxLength) != static_cast<int>(id.Lengths.TxLength)) return -2;
  return port.Read(reply.data(), want);
}

class Win32SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TestPort().empty()) GTEST_SKIP() << "VANTORO_TEST_PORT names no COM port served by vantoro-sim";
  }
};

struct LineCase {
  const char* Name;
  LineSettings Line;
  bool Answers;
};

// A pseudo-terminal carries no parity-enable flag, so even parity and none
// look alike there; odd parity, the baud rate and the stop bits tell.
constexpr LineCase kLineCases[] = {
    {"own 38400 8N2", {38400, 0, 2}, true},  {"factory 19200 8E1", {19200, 2, 0}, false},
    {"9600 8N2", {9600, 0, 2}, false},       {"odd 38400 8O1", {38400, 1, 0}, false},
    {"one stop bit 38400 8N1", {38400, 0, 0}, false}, {"own again 38400 8N2", {38400, 0, 2}, true},
};

TEST_F(Win32SerialPortTest, TheModuleAnswersOnlyAtItsOwnSettings) {
  const size_t expected = Identification().Lengths.RxExpected;
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.Name);
    Win32SerialPort port;
    ASSERT_TRUE(port.Open(TestPort(), c.Line));
    port.SetTimeoutMs(300);
    std::array<uint8_t, 256> reply{};
    const int got = Identify(port, reply, expected);
    if (!c.Answers) {
      EXPECT_EQ(got, 0);
      continue;
    }
    ASSERT_EQ(got, static_cast<int>(expected));
    EXPECT_TRUE(CheckReplyCrc(reply.data(), expected));
    EXPECT_EQ(reply[1], kFnReadInput);
    EXPECT_EQ((reply[3] << 8) | reply[4], 4);    // device type
    EXPECT_EQ((reply[5] << 8) | reply[6], 115);  // revision
  }
}

TEST_F(Win32SerialPortTest, AReadAskingForMoreReturnsWhatCameAtTheTotalTimeout) {
  Win32SerialPort port;
  ASSERT_TRUE(port.Open(TestPort(), {38400, 0, 2}));
  port.SetTimeoutMs(250);
  std::array<uint8_t, 256> reply{};
  const size_t expected = Identification().Lengths.RxExpected;
  EXPECT_EQ(Identify(port, reply, expected + 20), static_cast<int>(expected));
  // Nothing more comes: an immediate read returns at once, empty.
  port.SetTimeoutMs(0);
  EXPECT_EQ(port.Read(reply.data(), reply.size()), 0);
}

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(Win32SerialPortTest, APortHeldIsRefusedToASecondOpenerUntilClosed) {
  // Windows' serial drivers admit one handle; Wine's terminal-backed COM
  // ports do not enforce it.
  if (UnderWine()) GTEST_SKIP() << "Wine lets a second handle open a COM port";
  Win32SerialPort first;
  Win32SerialPort second;
  ASSERT_TRUE(first.Open(TestPort(), {38400, 0, 2}));
  EXPECT_FALSE(second.Open(TestPort(), {38400, 0, 2}));
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  EXPECT_TRUE(second.Open(TestPort(), {38400, 0, 2}));
}

DCB StateOf(const std::string& port) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  const HANDLE h = CreateFileA(Win32DeviceName(port).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  if (h == INVALID_HANDLE_VALUE) return dcb;
  EXPECT_TRUE(GetCommState(h, &dcb));
  CloseHandle(h);
  return dcb;
}

TEST_F(Win32SerialPortTest, CloseRestoresTheSettingsTheLineHadBefore) {
  const DCB before = StateOf(TestPort());
  ASSERT_NE(before.BaudRate, 9600u);
  {
    Win32SerialPort port;
    ASSERT_TRUE(port.Open(TestPort(), {9600, 1, 2}));
  }
  const DCB after = StateOf(TestPort());
  EXPECT_EQ(after.BaudRate, before.BaudRate);
  EXPECT_EQ(after.Parity, before.Parity);
  EXPECT_EQ(after.StopBits, before.StopBits);
  EXPECT_EQ(after.ByteSize, before.ByteSize);
}

TEST_F(Win32SerialPortTest, AFileNamedAsThePortIsNeitherOpenedNorWritten) {
  char folder[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
  const std::string path = std::string(folder) + "vantoro-not-a-port.txt";
  {
    std::ofstream out(path, std::ios::binary);
    out << "COM1=COM7\r\n";
  }
  Win32SerialPort port;
  EXPECT_FALSE(port.Open(path, {19200, 2, 0}));
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "COM1=COM7\r\n");
  in.close();
  DeleteFileA(path.c_str());
}

TEST(Win32DeviceNameTest, PortNamesTakeTheDeviceNamespaceOtherNamesStay) {
  const std::array<std::pair<const char*, const char*>, 7> cases{{{"COM5", "\\\\.\\COM5"},
                                                                   {"com21", "\\\\.\\COM21"},
                                                                   {"Com1", "\\\\.\\COM1"},
                                                                   {"\\\\.\\COM7", "\\\\.\\COM7"},
                                                                   {"COM", "COM"},
                                                                   {"COMX1", "COMX1"},
                                                                   {"C:\\ports\\COM1", "C:\\ports\\COM1"}}};
  for (const auto& [given, opened] : cases) EXPECT_EQ(Win32DeviceName(given), opened) << given;
}

// Last (tests run in the order written): the wrapper ends the simulator when
// the flag file appears, as an adapter pulled from its socket ends the line.
class Win32SerialPortEndTest : public Win32SerialPortTest {};

TEST_F(Win32SerialPortEndTest, AVanishedLineFailsTheReadAsOnLinux) {
  const char* flag = std::getenv("VANTORO_TEST_VANISH_FLAG");
  if (!flag) GTEST_SKIP() << "no VANTORO_TEST_VANISH_FLAG: the simulator cannot be ended from here";
  Win32SerialPort port;
  ASSERT_TRUE(port.Open(TestPort(), {38400, 0, 2}));
  port.SetTimeoutMs(200);
  std::array<uint8_t, 256> reply{};
  ASSERT_GT(Identify(port, reply, Identification().Lengths.RxExpected), 0);
  { std::ofstream(flag) << "end\n"; }
  int got = 0;
  for (int attempt = 0; attempt < 100 && got >= 0; ++attempt) got = port.Read(reply.data(), reply.size());
  EXPECT_EQ(got, -1);
}

}  // namespace
}  // namespace qel
