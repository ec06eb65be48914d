// The simulated module served on a real pseudo-terminal, as vantoro-sim serves
// it, with a client that uses plain termios like any serial program.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "../support/CaseNames.h"
#include "../modbus/LinkFakes.h"
#include "LateReplyTrial.h"
#include "ModbusFrames.h"
#include "ModbusLink.h"
#include "PosixSerialPort.h"
#include "PtyServer.h"
#include "SystemClock.h"

namespace qel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadRequest(uint8_t function, uint8_t address, uint16_t start, uint16_t count) {
  uint8_t buffer[kFrameBufferSize] = {};
  const FrameLengths l = BuildReadRequest(buffer, function, address, start, count);
  return {buffer, buffer + l.TxLength};
}

// How long a client waits for bytes that should come; only a broken server lets it run out.
constexpr int kPatienceMs = 5000;

class PtyFixture : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.Open(error)) << error;
    ASSERT_EQ(pipe(stopPipe), 0);
  }
  // The module belongs to the serving thread from here until Stop().
  void Start() {
    serving = std::thread([this] { served = server.Serve(stopPipe[0]); });
  }
  void TearDown() override {
    Stop();
    if (client >= 0) CloseClient();
    close(stopPipe[0]);
    close(stopPipe[1]);
  }
  void Stop() {
    if (!serving.joinable()) return;
    ASSERT_EQ(write(stopPipe[1], "x", 1), 1);
    serving.join();
    EXPECT_TRUE(served);
  }

  // Like a serial program: keep the terminal's settings at open, put them back at close.
  void OpenClient() {
    client = open(server.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(client, 0);
    ASSERT_EQ(tcgetattr(client, &saved), 0);
  }
  void CloseClient() {
    tcsetattr(client, TCSANOW, &saved);
    close(client);
    client = -1;
  }
  void Configure(speed_t speed, tcflag_t parity, bool twoStopBits) {
    termios t{};
    ASSERT_EQ(tcgetattr(client, &t), 0);
    cfmakeraw(&t);
    cfsetspeed(&t, speed);
    t.c_cflag = (t.c_cflag & ~(PARENB | PARODD | CSTOPB)) | parity | (twoStopBits ? CSTOPB : 0) | CLOCAL | CREAD;
    ASSERT_EQ(tcsetattr(client, TCSANOW, &t), 0) << std::strerror(errno);
  }
  void Send(const Bytes& frame) { ASSERT_EQ(write(client, frame.data(), frame.size()), static_cast<ssize_t>(frame.size())); }
  // Reads until `count` bytes came or the patience ran out.
  Bytes Receive(size_t count) {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd in = {client, POLLIN, 0};
      if (poll(&in, 1, 50) <= 0) continue;
      uint8_t chunk[64];
      const ssize_t n = read(client, chunk, std::min(sizeof chunk, count - got.size()));
      if (n > 0) got.insert(got.end(), chunk, chunk + n);
    }
    return got;
  }
  void AwaitFrames(int frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (server.FramesTaken() < frames && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(server.FramesTaken(), frames);
  }

  SimulatedModule module{1, 115};
  PtyServer server{module};
  int stopPipe[2] = {-1, -1};
  std::thread serving;
  bool served = false;
  int client = -1;
  termios saved{};
};

const Bytes kIdentification = {0x00, 0x04, 0xFF, 0x00, 0x00, 0x02, 0x40, 0x0E};
const Bytes kIdentified = {0x00, 0x04, 0x04, 0x00, 0x01, 0x00, 0x73, 0xFB, 0x61};

TEST_F(PtyFixture, AnswersTheIdentificationRequest) {
  Start();
  OpenClient();
  Configure(B19200, PARENB, false);
  Send(kIdentification);
  EXPECT_EQ(Receive(9), kIdentified);
  // Two requests in one write are cut apart by their lengths.
  Bytes both = ReadRequest(3, 11, 0, 1);
  both.insert(both.end(), kIdentification.begin(), kIdentification.end());
  Send(both);
  const Bytes replies = Receive(7 + 9);
  ASSERT_EQ(replies.size(), 16u);
  EXPECT_EQ(Bytes(replies.begin() + 7, replies.end()), kIdentified);
  EXPECT_TRUE(CheckReplyCrc(replies.data(), 7));
}

TEST_F(PtyFixture, SilentWhileTheProgramsLineDiffers) {
  Start();
  struct Case {
    const char* Name;
    speed_t Speed;
    tcflag_t Parity;
    bool TwoStopBits;
  };
  OpenClient();
  int frames = 0;
  for (const Case& c : {Case{"9600 baud", B9600, PARENB, false}, Case{"odd parity", B19200, PARENB | PARODD, false},
                        Case{"two stop bits", B19200, 0, true}}) {
    Configure(c.Speed, c.Parity, c.TwoStopBits);
    Send(ReadRequest(3, 11, 0, 1));
    AwaitFrames(++frames);
    // Back on the module's line, the next request is the first to be answered.
    Configure(B19200, PARENB, false);
    Send(kIdentification);
    EXPECT_EQ(Receive(9), kIdentified) << c.Name;
    ++frames;
  }
  Stop();
  ASSERT_EQ(module.RequestLog().size(), 3u);
  for (const LoggedRequest& r : module.RequestLog()) EXPECT_EQ(r.Register, 0xFF00);
}

TEST_F(PtyFixture, ServesOneProgramSessionAfterAnotherAndResynchronises) {
  Start();
  for (int session = 0; session < 2; ++session) {
    OpenClient();
    Configure(B19200, PARENB, false);
    Send(kIdentification);
    EXPECT_EQ(Receive(9), kIdentified) << "session " << session;
    CloseClient();
  }
  // Line noise is dropped after a silent gap; the next request is answered.
  OpenClient();
  Configure(B19200, PARENB, false);
  Send(Bytes{0x41, 0x42, 0x43});
  AwaitFrames(3);
  Send(kIdentification);
  EXPECT_EQ(Receive(9), kIdentified);
}

TEST_F(PtyFixture, LinksTheTerminalAndRemovesTheLink) {
  const std::string dir = testing::TempDir();
  const std::string link = dir + "/vantoro-pty-link";
  unlink(link.c_str());
  std::string error;
  ASSERT_TRUE(server.Link(link, error)) << error;
  char target[256] = {};
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), server.Path());
  ASSERT_TRUE(server.Link(link, error)) << "an old link is replaced";
  server.Unlink();
  struct stat st {};
  EXPECT_NE(lstat(link.c_str(), &st), 0);

  const std::string file = dir + "/vantoro-pty-file";
  close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  EXPECT_FALSE(server.Link(file, error)) << "a regular file is never replaced";
  EXPECT_EQ(lstat(file.c_str(), &st), 0);
  unlink(file.c_str());
}

// The program's own link and termios layer against the module on the terminal.
class LinkOverPty : public PtyFixture {
 protected:
  void SetUp() override {
    PtyFixture::SetUp();
    ResetSharedState(state);
    state.Link.DeviceAddress = 11;
    link.SetDeviceNameResolver([this](int) { return server.Path(); });
  }
  void TearDown() override {
    link.CloseCommPort();
    PtyFixture::TearDown();
  }
  bool Open(int baudIndex, int lineMode, int timeoutMs) {
    const LineSettings s = *LineSettingsFor(baudIndex, lineMode);
    if (!link.OpenCommPort(s.Baud, s.Parity, s.StopBits)) return false;
    link.SetCommTimeoutMs(timeoutMs);
    return true;
  }

  SharedState state;
  PosixSerialPort port;
  SystemClock clock;
  test::RecordingOperator op;
  test::LogLines log;
  ModbusLink link{state, port, clock, op, log};
};

TEST_F(LinkOverPty, IdentifiesWritesAndReadsBackOverTermios) {
  Start();
  for (int session = 0; session < 2; ++session) {
    ASSERT_TRUE(Open(1, 0, 300)) << "session " << session;
    ASSERT_TRUE(link.ReadRegisters(4, 0, 0xFF00, 2)) << "session " << session;
    EXPECT_EQ(link.ReplyWords[0], 1);
    EXPECT_EQ(link.ReplyWords[1], 115);
    const std::vector<uint16_t> set = {static_cast<uint16_t>(250 + session), 80};
    ASSERT_TRUE(link.WriteRegisters(set.data(), 512, 2, 1));
    ASSERT_TRUE(link.ReadRegisters(3, 11, 512, 2));
    EXPECT_EQ(link.ReplyWords[0], 250 + session);
    EXPECT_FALSE(link.ReadRegisters(3, 11, 7, 1));
    EXPECT_EQ(log.Lines.back(), "---> Error...");
    link.CloseCommPort();
  }
  Stop();
  EXPECT_EQ(module.Image().SetPair[0].SET_1, 251);
}

TEST_F(LinkOverPty, SilentOnOddParityAndFaultsReachTheProgram) {
  module.ArmFault({FaultKind::BadCrc, FaultRepeat::Once, 1});
  // The 2nd request is the marker that follows the bad reply; the 3rd the next read.
  module.ArmFault({FaultKind::ShortReply, FaultRepeat::Once, 3});
  Start();
  ASSERT_TRUE(Open(1, 1, 200));
  EXPECT_FALSE(link.ReadRegisters(4, 0, 0xFF00, 2)) << "8O1 against a module at 8E1";
  link.CloseCommPort();
  ASSERT_TRUE(Open(1, 0, 200));
  EXPECT_FALSE(link.ReadRegisters(3, 11, 0, 6)) << "bad CRC";
  EXPECT_FALSE(link.ReadRegisters(3, 11, 0, 6)) << "short reply";
  ASSERT_TRUE(link.ReadRegisters(3, 11, 0, 6));
  EXPECT_EQ(link.ReplyWords[0], 11);
}

// A module on a real line that answers some requests after the 350 ms
// time-out, up to twice it: no late reply is taken for the next one.
class LateRepliesOverPty : public LinkOverPty, public testing::WithParamInterface<int> {};

TEST_P(LateRepliesOverPty, AreNeverTakenForTheNextReply) {
  module = SimulatedModule(2, 115);
  const LateReplyTrial trial(module, GetParam(), 9);
  Start();
  ASSERT_TRUE(Open(1, 0, 350));
  const LateReplyOutcome out = trial.Run(link, 11);
  EXPECT_EQ(out.Wrong, 0);
  // Real time on a busy machine may cost an exchange now and then; most pass.
  EXPECT_GE(out.Accepted, 9 - trial.LateRequests() - 2);
}

INSTANTIATE_TEST_SUITE_P(DelayMs, LateRepliesOverPty, testing::Values(360, 500, 700), test::NumberName("Delay", "Ms"));

TEST(PtyFraming, RequestLengthsByKind) {
  struct Case {
    Bytes Front;
    std::optional<size_t> Length;
  };
  for (const Case& c : {Case{{0x0B}, std::nullopt}, Case{{0x0B, 0x03}, 8}, Case{{0x00, 0x04}, 8},
                        Case{{0x0B, 0x10, 0x0E, 0x00, 0x00}, std::nullopt},
                        Case{{0x0B, 0x10, 0x0E, 0x00, 0x00, 0x01, 0x02}, 11}, Case{{0x0B, 0x06}, 0}})
    EXPECT_EQ(RequestLength(c.Front), c.Length) << c.Front.size() << " bytes, function " << int(c.Front.back());
}

TEST(PtyFraming, TerminalSettingsAgainstTheModulesLine) {
  // Parity enable is lost on a pseudo-terminal, so a program's even parity
  // arrives as "no parity"; a serial driver keeps it.
  struct Case {
    speed_t Speed;
    tcflag_t Flags;
    LineSettings Module;
    bool Match;
  };
  const LineSettings e1{19200, 2, 0}, o1{19200, 1, 0}, n1{19200, 0, 0}, n2{19200, 0, 2};
  for (const Case& c : {Case{B19200, 0, e1, true}, Case{B19200, 0, n1, true}, Case{B19200, 0, o1, false},
                        Case{B19200, PARODD, o1, true}, Case{B19200, PARODD, e1, false},
                        Case{B19200, CSTOPB, n2, true}, Case{B19200, 0, n2, false}, Case{B38400, 0, e1, false},
                        Case{B19200, PARENB, e1, true}, Case{B19200, PARENB, n1, false},
                        Case{B19200, PARENB | PARODD, o1, true}, Case{B19200, PARENB | PARODD, e1, false}}) {
    termios t{};
    cfmakeraw(&t);
    cfsetspeed(&t, c.Speed);
    t.c_cflag = (t.c_cflag & ~(PARENB | PARODD | CSTOPB)) | c.Flags;
    EXPECT_EQ(TerminalMatchesLine(t, c.Module), c.Match)
        << "flags " << c.Flags << " module parity " << c.Module.Parity << " stop " << c.Module.StopBits;
  }
}

}  // namespace
}  // namespace qel
