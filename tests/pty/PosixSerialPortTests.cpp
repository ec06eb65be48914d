// The termios layer on pseudo-terminals made here: the test holds the master
// side as the module's end of the line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../support/CaseNames.h"
#include "../support/LogLines.h"
#include "../support/PseudoTerminal.h"
#include "../support/RecordingOperator.h"
#include "ModbusLink.h"
#include "PosixSerialPort.h"
#include "SystemClock.h"

namespace qel {
namespace {

using ByteVector = std::vector<uint8_t>;

// Holds 0x00 to 0xFF in order. The range includes the bytes a terminal in line mode would act on,
// such as 0x03 (interrupt), 0x0D and 0x0A (line ends) and 0x11 and 0x13 (flow control).
ByteVector EveryByteValue() {
  ByteVector all(256);
  for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
  return all;
}

// Members are destroyed in reverse order, so port goes before pty and can still put its settings
// back on a line that exists.
class PtyPort : public testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so a machine without
    // pseudo-terminals reports skipped tests rather than failures.
    if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminal available: " << std::strerror(errno);
    // Taken before any Open, as the baseline for what a close must restore and a refused open must
    // leave alone.
    original = pty.Settings();
  }

  test::PseudoTerminal pty;
  termios original{};
  PosixSerialPort port;
};

// The settings are baud, parity and stop bits. Parity is 0 for none, 1 for odd and 2 for even; a
// stop-bit value of 0 must give one stop bit, as 1 would.
struct SettingsCase {
  const char* name;
  LineSettings settings;
  speed_t speed;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class PtySettings : public PtyPort, public testing::WithParamInterface<SettingsCase> {};

TEST_P(PtySettings, AppliedAtOpenAndPutBackAtClose) {
  const SettingsCase& c = GetParam();
  ASSERT_TRUE(port.Open(pty.Slave(), c.settings));
  // Read through the pty and not from the port, so the checks see what reached the line.
  const termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), c.speed);
  EXPECT_EQ(cfgetispeed(&t), c.speed);
  // CS8 is a value of the multi-bit field CSIZE, so the whole field is compared; testing for a
  // non-zero result would also pass CS6 and CS7.
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  // ICANON would hold a reply back until a line end, ECHO would send received bytes back to the
  // module, and ISIG would turn a 0x03 in a frame into a signal.
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << "not raw";
  // IXON and IXOFF would give 0x11 and 0x13 a flow-control meaning, ICRNL would turn 0x0D into
  // 0x0A, and ISTRIP would clear the top bit of each byte.
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  // A pseudo-terminal keeps the odd-parity and stop-bit flags but drops the enable.
  EXPECT_EQ((t.c_cflag & PARODD) != 0, c.settings.Parity == 1);
  EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.settings.StopBits == 2);

  port.Close();
  EXPECT_FALSE(port.IsOpen());
  const termios back = pty.Settings();
  EXPECT_EQ(back.c_cflag, original.c_cflag);
  EXPECT_EQ(back.c_lflag, original.c_lflag);
  EXPECT_EQ(back.c_iflag, original.c_iflag);
  EXPECT_EQ(back.c_oflag, original.c_oflag);
  EXPECT_EQ(cfgetospeed(&back), cfgetospeed(&original));
  // In non-canonical mode these two decide when a read returns, so leaving them changed could make
  // the next user of the line block or return early.
  EXPECT_EQ(back.c_cc[VMIN], original.c_cc[VMIN]);
  EXPECT_EQ(back.c_cc[VTIME], original.c_cc[VTIME]);
}

INSTANTIATE_TEST_SUITE_P(Pty, PtySettings,
                         testing::Values(SettingsCase{"Even9600", {9600, 2, 0}, B9600},
                                         SettingsCase{"Odd19200", {19200, 1, 0}, B19200},
                                         SettingsCase{"None38400", {38400, 0, 0}, B38400},
                                         SettingsCase{"TwoStopBits38400", {38400, 0, 2}, B38400},
                                         SettingsCase{"Even115200", {115200, 2, 0}, B115200}),
                         qel::test::CaseName());

// A line left raw at the same speed: only the parity differs, which the
// pseudo-terminal refuses. The open still counts and the line works.
TEST_F(PtyPort, RefusedParityChangeDoesNotFailTheOpen) {
  PosixSerialPort first;
  ASSERT_TRUE(first.Open(pty.Slave(), {19200, 0, 0}));
  // Must be read while first is open, since its Close puts the earlier settings back.
  termios raw = pty.Settings();
  first.Close();
  // Applies the raw settings again after that restore, so the next Open finds everything but the
  // parity already as it wants it.
  ASSERT_TRUE(pty.Apply(raw));
  ASSERT_TRUE(port.Open(pty.Slave(), {19200, 2, 0}));
  port.SetTimeoutMs(1000);
  // CR and LF are the bytes that show whether the line is raw: with ICRNL still on, the 0x0D would
  // arrive as 0x0A.
  pty.Send({0x0D, 0x0A});
  uint8_t buffer[2] = {};
  ASSERT_EQ(port.Read(buffer, 2), 2);
  EXPECT_EQ(buffer[0], 0x0D);
  EXPECT_EQ(buffer[1], 0x0A);
}

TEST_F(PtyPort, OpenFailsForMissingDeviceOrUnknownSpeed) {
  EXPECT_FALSE(port.Open("/dev/vantoro-no-such-port", {19200, 2, 0}));
  EXPECT_FALSE(port.IsOpen());
  // 12345 has no matching speed constant, so the open must be refused although the device itself
  // is there.
  EXPECT_FALSE(port.Open(pty.Slave(), {12345, 2, 0}));
  EXPECT_FALSE(port.IsOpen());
  // Raw mode clears flags in c_lflag, so an open that gave up halfway would show here.
  EXPECT_EQ(pty.Settings().c_lflag, original.c_lflag) << "a refused open changed the line";
}

// A port name that leads to something other than a terminal line: refused like
// an absent port, without blocking and without a byte written to it.
enum class NotALine { RegularFile, Folder, NamedPipe, ZeroDevice, NullDevice };

struct NotALineCase {
  const char* name;
  NotALine kind;
};

void PrintTo(const NotALineCase& c, std::ostream* os) { *os << c.name; }

class PortNameNotALine : public testing::TestWithParam<NotALineCase> {
 protected:
  void SetUp() override {
    // The process id keeps test runs that go on side by side apart. The remove_all that follows
    // clears what a run with the same id may have left behind.
    folder = std::filesystem::temp_directory_path() / ("vantoro-notaline-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
};

std::string ContentOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Goes through ModbusLink and not just the port: the resolver returns the target for whatever port
// number is asked, the open must fail, and a read tried afterwards must fail as well.
TEST_P(PortNameNotALine, IsRefusedWithNothingWritten) {
  const std::string saved = "COM1=/dev/ttyUSB0\n";  // what a typo could point at
  std::string target;
  switch (GetParam().kind) {
    case NotALine::RegularFile: {
      target = (folder / "QELPorts.txt").string();
      // The unnamed stream is closed at the end of the statement, so the text is in the file
      // before the link tries to open it.
      std::ofstream(target, std::ios::binary) << saved;
      break;
    }
    case NotALine::Folder: target = folder.string(); break;
    case NotALine::NamedPipe:
      target = (folder / "pipe").string();
      // A plain one-way open of a pipe with no partner blocks, so a port that waited here would
      // hang the test instead of failing it.
      ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
      break;
    // /dev/zero delivers zero bytes without end and /dev/null swallows writes and reads as end of
    // file, so both open and transfer without an error although neither is a line.
    case NotALine::ZeroDevice: target = "/dev/zero"; break;
    case NotALine::NullDevice: target = "/dev/null"; break;
  }

  SharedState state;
  ResetSharedState(state);
  PosixSerialPort port;
  SystemClock clock;
  test::RecordingOperator op;
  test::LogLines log;
  ModbusLink link(state, port, clock, op, log);
  // The lambda holds a reference to target, which is declared before link and so outlives it.
  link.SetDeviceNameResolver([&](int) { return target; });

  EXPECT_FALSE(link.OpenCommPort(19200, 2, 0));
  EXPECT_FALSE(state.Link.PortOpen);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(link.ReadRegisters(4, 0, 0, 2)) << "a request went out on a port that is not open";

  if (GetParam().kind == NotALine::RegularFile) {
    EXPECT_EQ(ContentOf(target), saved);
  }
  if (GetParam().kind == NotALine::NamedPipe) {
    // Nothing waits in the pipe for a reader.
    const int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    char byte = 0;
    // An empty pipe reads as 0 with no writer and as -1 while a writer still has it open; only a
    // byte left behind would give 1.
    EXPECT_LE(read(fd, &byte, 1), 0);
    close(fd);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, PortNameNotALine,
                         testing::Values(NotALineCase{"RegularFile", NotALine::RegularFile},
                                         NotALineCase{"Folder", NotALine::Folder},
                                         NotALineCase{"NamedPipe", NotALine::NamedPipe},
                                         NotALineCase{"ZeroDevice", NotALine::ZeroDevice},
                                         NotALineCase{"NullDevice", NotALine::NullDevice}),
                         qel::test::CaseName());

TEST_F(PtyPort, SecondOpenIsRefusedUntilTheFirstCloses) {
  ASSERT_TRUE(port.Open(pty.Slave(), {19200, 2, 0}));
  PosixSerialPort second;
  EXPECT_FALSE(second.Open(pty.Slave(), {9600, 0, 0}));
  EXPECT_FALSE(second.IsOpen());
  const termios kept = pty.Settings();
  EXPECT_EQ(cfgetospeed(&kept), speed_t(B19200)) << "the refused open changed the line";
  const ByteVector request{0x01, 0x03};
  // The refused second open must not disturb the first port, which still has to carry data both in
  // settings and in transfer.
  ASSERT_EQ(port.Write(request.data(), request.size()), 2);
  EXPECT_EQ(pty.Receive(2), request);
  port.Close();
  EXPECT_TRUE(second.Open(pty.Slave(), {9600, 0, 0}));
}

// A quiet line gives 0, while a closed port or a vanished device gives -1, so callers can tell
// silence from failure.
TEST_F(PtyPort, ReadWithNothingArrivingReturnsZeroAtTheTimeOut) {
  ASSERT_TRUE(port.Open(pty.Slave(), {19200, 2, 0}));
  port.SetTimeoutMs(30);
  uint8_t buffer[9];
  EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
}

TEST_F(PtyPort, PartialReplyReturnsItsCount) {
  ASSERT_TRUE(port.Open(pty.Slave(), {19200, 2, 0}));
  port.SetTimeoutMs(100);
  pty.Send({0x00, 0x84, 0x02});
  // The 0xEE filler shows that Read leaves the buffer beyond the returned count untouched.
  ByteVector buffer(9, 0xEE);
  ASSERT_EQ(port.Read(buffer.data(), buffer.size()), 3);
  EXPECT_EQ(buffer, (ByteVector{0x00, 0x84, 0x02, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(PtyPort, ReplyArrivingInPiecesIsGatheredUntilComplete) {
  ASSERT_TRUE(port.Open(pty.Slave(), {19200, 2, 0}));
  // Far longer than the 20 ms pause between the pieces, so a slow machine does not cut the reply
  // short after its first three bytes.
  port.SetTimeoutMs(5000);
  std::thread module([this] {
    pty.Send({0x00, 0x04, 0x04});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pty.Send({0x00, 0x01, 0x00, 0x73, 0x8E, 0xCE});
  });
  ByteVector buffer(9);
  const int n = port.Read(buffer.data(), buffer.size());
  // Joined before the ASSERT, which returns from the test on failure; destroying a thread that is
  // still joinable would end the whole program.
  module.join();
  ASSERT_EQ(n, 9);
  EXPECT_EQ(buffer, (ByteVector{0x00, 0x04, 0x04, 0x00, 0x01, 0x00, 0x73, 0x8E, 0xCE}));
}

TEST_F(PtyPort, EveryByteValuePassesUnchangedBothWays) {
  ASSERT_TRUE(port.Open(pty.Slave(), {19200, 2, 0}));
  port.SetTimeoutMs(5000);
  const ByteVector all = EveryByteValue();
  ASSERT_EQ(port.Write(all.data(), all.size()), 256);
  EXPECT_EQ(pty.Receive(256), all);
  pty.Send(all);
  ByteVector buffer(256);
  ASSERT_EQ(port.Read(buffer.data(), buffer.size()), 256);
  EXPECT_EQ(buffer, all);
}

TEST_F(PtyPort, PurgeDropsStaleBytes) {
  ASSERT_TRUE(port.Open(pty.Slave(), {19200, 2, 0}));
  port.SetTimeoutMs(100);
  pty.Send({0xDE, 0xAD, 0xBE, 0xEF});
  port.Purge();
  pty.Send({0x01, 0x02});
  // Room for all six bytes, so stale ones would show up both in the count and at the front of the
  // buffer.
  ByteVector buffer(6);
  ASSERT_EQ(port.Read(buffer.data(), buffer.size()), 2);
  EXPECT_EQ(buffer[0], 0x01);
  EXPECT_EQ(buffer[1], 0x02);
}

// A USB adapter pulled mid-session: the master side vanishes under the port.
TEST_F(PtyPort, VanishedDeviceFailsCleanlyAndCanBeOpenedAgain) {
  // The link is a fixed name that can later point at another pseudo-terminal, as a device path
  // does when an adapter is plugged in again.
  const std::filesystem::path link = std::filesystem::temp_directory_path() /
                                     ("vantoro-pty-" + std::to_string(getpid()));
  // create_symlink throws when the name is already taken, so a leftover from an earlier run has to
  // go first.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(pty.Slave(), link);
  ASSERT_TRUE(port.Open(link.string(), {19200, 2, 0}));
  port.SetTimeoutMs(1000);
  pty.CloseMaster();
  uint8_t buffer[8] = {};
  // The hang-up must come back as -1; a 0 would look like a module that merely stays silent.
  EXPECT_EQ(port.Read(buffer, sizeof buffer), -1);
  EXPECT_EQ(port.Write(buffer, sizeof buffer), -1);
  // Closing has to work although the device is gone, and must leave the port object ready for the
  // second Open below.
  port.Close();
  EXPECT_FALSE(port.IsOpen());

  test::PseudoTerminal replugged;
  ASSERT_TRUE(replugged.Ok());
  std::filesystem::remove(link);
  std::filesystem::create_symlink(replugged.Slave(), link);
  ASSERT_TRUE(port.Open(link.string(), {19200, 2, 0}));
  ASSERT_EQ(port.Write(buffer, 2), 2);
  EXPECT_EQ(replugged.Receive(2), ByteVector(buffer, buffer + 2));
  port.Close();
  std::filesystem::remove(link);
}

TEST_F(PtyPort, ClosedPortRefusesTransfers) {
  uint8_t buffer[4] = {};
  EXPECT_EQ(port.Read(buffer, sizeof buffer), -1);
  EXPECT_EQ(port.Write(buffer, sizeof buffer), -1);
  // Close on a port that was never opened must do no harm and leave it closed.
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

// The whole link on a real line: bytes left in the terminal by an earlier run
// must not be taken for the reply.
TEST_F(PtyPort, ExchangeDropsBytesLeftOnTheLine) {
  SharedState state;
  ResetSharedState(state);
  SystemClock clock;
  test::RecordingOperator op;
  test::LogLines log;
  ModbusLink link(state, port, clock, op, log);
  link.SetDeviceNameResolver([this](int) { return pty.Slave(); });
  ASSERT_TRUE(link.OpenCommPort(19200, 2, 0));
  link.SetCommTimeoutMs(1000);

  // These look like the start of a valid seven-byte reply. If they were kept, the read would end
  // after them and three bytes of the real one.
  pty.Send({0x01, 0x03, 0x02, 0x00});  // the tail of an old reply
  std::thread module([this] {
    // Answers only the exact request: address 1, function 3, register 0, one register, CRC low
    // byte first. With any other bytes the link gets no reply and the read fails.
    if (pty.Receive(8) == ByteVector{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}) {
      pty.Send({0x01, 0x03, 0x02, 0x00, 0x2A, 0x39, 0x9B});
    }
  });
  const bool ok = link.ReadRegisters(3, 1, 0, 1);
  module.join();
  EXPECT_TRUE(ok);
  // The data bytes 00 2A come high byte first, so the word is 0x002A = 42.
  EXPECT_EQ(link.ReplyWords[0], 42);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"1:", "Tx > 01 03 00 00 00 01 84 0A ", "Rx < 01 03 02 00 2A 39 9B "}));
  link.CloseCommPort();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(op.Boxes.empty());
}

}  // namespace
}  // namespace qel
