// The in-process line between the program and a simulated module: line
// settings, the virtual time a read waits, faults as the program sees them on
// the wire, and a port that cannot be opened.
#include <gtest/gtest.h>

#include <algorithm>

#include "SimTestFrames.h"
#include "SimulatedLine.h"

namespace qel {
namespace {

using test::ReadFrame;
using test::WriteFrame;

struct LineFixture : testing::Test {
  // Writes a request and reads up to `expect` bytes; returns the count read.
  int Exchange(const std::vector<uint8_t>& request, size_t expect) {
    EXPECT_EQ(line.Write(request.data(), request.size()), static_cast<int>(request.size()));
    reply.assign(expect, 0);
    const int n = line.Read(reply.data(), expect);
    if (n >= 0) reply.resize(static_cast<size_t>(n));
    return n;
  }
  SimulatedModule module{1};
  VirtualClock clock;
  SimulatedLine line{module, clock};
  std::vector<uint8_t> reply;
};

TEST_F(LineFixture, OnlyTheModulesOwnLineSettingsGetAnAnswer) {
  struct ModuleLine {
    int Baud;
    int Mode;
  };
  for (const ModuleLine own : {ModuleLine{1, 0}, ModuleLine{2, 3}, ModuleLine{0, 1}, ModuleLine{1, 2}}) {
    module.SetLine(own.Baud, own.Mode);
    for (int baud = 0; baud < 3; ++baud) {
      for (int mode = 0; mode < 4; ++mode) {
        ASSERT_TRUE(line.Open("COM1", *LineSettingsFor(baud, mode)));
        line.SetTimeoutMs(350);
        const int64_t before = clock.NowMs();
        const bool same = baud == own.Baud && mode == own.Mode;
        EXPECT_EQ(Exchange(ReadFrame(4, 0, 0xFF00, 2), 9), same ? 9 : 0) << baud << "/" << mode;
        if (!same) {
          EXPECT_EQ(clock.NowMs() - before, 350) << "a silent module costs the whole time-out";
        }
        line.Close();
      }
    }
  }
  EXPECT_EQ(module.RequestLog().size(), 4u) << "the module heard only the four matching requests";
}

TEST_F(LineFixture, ReadWaitsForTheReplyAndNoLonger) {
  // 19200 baud 8E1: 572 us a character. Identification: 8 bytes out, 3.5
  // characters of silence, the response delay, 9 bytes back.
  struct Case {
    int DelayMs;
    int SleepMs;  // between the write and the read
    int TimeoutMs;
    int Count;
    int64_t WaitedMs;
  };
  for (const Case c : {Case{0, 0, 350, 9, 12}, Case{40, 0, 350, 9, 52}, Case{40, 55, 350, 9, 0},
                       Case{250, 0, 1000, 9, 262}, Case{340, 0, 350, 5, 350}}) {
    module.SetResponseDelay(c.DelayMs);
    ASSERT_TRUE(line.Open("COM1", LineSettings{19200, 2, 0}));
    line.SetTimeoutMs(c.TimeoutMs);
    const auto request = ReadFrame(4, 11, 0xFF00, 2);
    line.Write(request.data(), request.size());
    clock.SleepMs(c.SleepMs);
    const int64_t before = clock.NowMs();
    uint8_t bytes[9] = {};
    EXPECT_EQ(line.Read(bytes, 9), c.Count) << "delay " << c.DelayMs;
    EXPECT_EQ(clock.NowMs() - before, c.WaitedMs) << "delay " << c.DelayMs;
    line.Close();
  }
}

TEST_F(LineFixture, FaultsAsTheProgramSeesThem) {
  ASSERT_TRUE(line.Open("COM1", LineSettings{19200, 2, 0}));
  line.SetTimeoutMs(1000);
  // Short reply: what came, after the whole time-out.
  module.ArmFault({FaultKind::ShortReply});
  int64_t before = clock.NowMs();
  EXPECT_EQ(Exchange(ReadFrame(3, 11, 0, 2), 9), 8);
  EXPECT_EQ(clock.NowMs() - before, 1000);
  // Late reply: nothing within the time-out; the bytes come afterwards and a
  // purge before they arrive does not stop them.
  module.ArmFault({FaultKind::LateReply});
  before = clock.NowMs();
  EXPECT_EQ(Exchange(ReadFrame(3, 11, 0, 2), 9), 0);
  EXPECT_EQ(clock.NowMs() - before, 1000);
  line.Purge();
  clock.SleepMs(600);
  uint8_t late[9] = {};
  EXPECT_EQ(line.Read(late, 9), 9);
  EXPECT_TRUE(CheckReplyCrc(late, 9));
  // Once they have arrived, a purge drops them.
  module.ArmFault({FaultKind::LateReply});
  EXPECT_EQ(Exchange(ReadFrame(3, 11, 0, 2), 9), 0);
  clock.SleepMs(600);
  line.Purge();
  EXPECT_EQ(line.Read(late, 9), 0);
}

TEST_F(LineFixture, NewSettingsAnswerOnlyOnTheNewLine) {
  ASSERT_TRUE(line.Open("COM1", LineSettings{19200, 2, 0}));
  const auto write = WriteFrame(11, 0, {11, 2, 3, 0, 0xFFFF, 0xFFFF});  // 38400, 8N2
  ASSERT_EQ(Exchange(write, 8), 8);
  EXPECT_TRUE(std::equal(write.begin(), write.begin() + 6, reply.begin()));
  EXPECT_EQ(Exchange(ReadFrame(4, 0, 0xFF00, 2), 9), 0);
  line.Close();
  ASSERT_TRUE(line.Open("COM1", LineSettings{38400, 0, 2}));
  EXPECT_EQ(Exchange(ReadFrame(4, 0, 0xFF00, 2), 9), 9);
}

TEST_F(LineFixture, PortsThatCannotBeOpened) {
  line.SetDeviceName("/dev/ttyUSB0");
  EXPECT_FALSE(line.Open("/dev/ttyUSB1", {}));
  EXPECT_EQ(line.Write(reinterpret_cast<const uint8_t*>("x"), 1), -1);
  uint8_t byte = 0;
  EXPECT_EQ(line.Read(&byte, 1), -1);
  EXPECT_TRUE(line.Open("/dev/ttyUSB0", {}));
  EXPECT_FALSE(line.Open("/dev/ttyUSB0", {})) << "held already";
  line.Close();
  line.SetPortAbsent(true);
  EXPECT_FALSE(line.Open("/dev/ttyUSB0", {}));
  EXPECT_FALSE(line.IsOpen());
  ASSERT_EQ(line.Opens().size(), 4u);
  EXPECT_EQ(std::vector<bool>({line.Opens()[0].Opened, line.Opens()[1].Opened, line.Opens()[2].Opened,
                               line.Opens()[3].Opened}),
            std::vector<bool>({false, true, false, false}));
}

TEST(VirtualClock, RecordsSleepsAndAdvances) {
  VirtualClock clock(100);
  clock.SleepMs(15);
  clock.Advance(350);
  clock.SleepMs(25);
  EXPECT_EQ(clock.NowMs(), 490);
  EXPECT_EQ(clock.Sleeps(), (std::vector<int>{15, 25}));
}

}  // namespace
}  // namespace qel
