/*
 * Drives ModbusLink against a scripted port and a virtual clock, so whole exchanges run without
 * hardware or real waiting. A test opens the port, scripts what the write and the read return,
 * issues a request and then compares four records: the trace of port calls and sleeps, the log
 * lines, the reply words and the shared state. Port and clock write to one trace, which is what
 * makes the order of purge, sleep, write, sleep and read checkable. The later groups cover the
 * traffic log, the waits, requests refused before they reach the port, and the lower-level calls a
 * caller can combine itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "FrameBytes.h"
#include "LinkFakes.h"
#include "ModbusLink.h"

namespace qel {
namespace {

using test::Bytes;
using test::WithCrc;
using Lines = std::vector<std::string>;

// Fills ReplyWords before a test. It differs from zero, so words a failed request left alone can
// be told from words a successful read cleared.
constexpr uint16_t kUntouched = 0xA5A5;

class LinkTest : public testing::Test {
 protected:
  LinkTest() {
    ResetSharedState(state);
    // The resolver gives a fixed name and records the port number it was asked for, so the
    // fixture's tests depend neither on the platform's device names nor on the environment.
    link.SetDeviceNameResolver([this](int port) {
      resolvedPorts.push_back(port);
      return std::string("/dev/test");
    });
    link.ReplyWords.fill(kUntouched);
  }

  // An open port at `baud`, with the trace and log emptied.
  void OpenAt(int baud) {
    // A failing ASSERT returns from this helper but not from the test that called it. The trace is
    // emptied afterwards because opening itself records an open and a timeout entry.
    ASSERT_TRUE(link.OpenCommPort(baud, 2, 0));
    trace.clear();
    log.Lines.clear();
  }

  // The order of these members matters: they are built from top to bottom, so the trace must exist
  // before the port and clock that keep a reference to it, and the link comes after everything it
  // is given. resolvedPorts may follow the link because the resolver touches it when a port is
  // opened, not when it is set.
  SharedState state;
  test::Trace trace;
  test::ScriptedPort port{trace};
  test::VirtualClock clock{trace};
  test::RecordingOperator op;
  test::LogLines log;
  ModbusLink link{state, port, clock, op, log};
  std::vector<int> resolvedPorts;
};

// ---- the port ---------------------------------------------------------------

TEST_F(LinkTest, OpenConfiguresThePortOfTheSelectedNumber) {
  // The number is set after the link was built, so the link must look it up in the shared state at
  // the time of opening.
  state.ComPortNumber = 21;
  ASSERT_TRUE(link.OpenCommPort(38400, 0, 2));
  // The open entry reads baud/parity/stop bits. The time-out comes second, on a port that is
  // already open.
  EXPECT_EQ(trace, (test::Trace{"open /dev/test 38400/0/2", "timeout 350"}));
  EXPECT_EQ(resolvedPorts, std::vector<int>{21});
  EXPECT_TRUE(state.Link.PortOpen);
  EXPECT_EQ(state.Link.LinkBaud, 38400);
  EXPECT_TRUE(op.Boxes.empty());
}

// The refusal must come before any port call and before the state is written: the link keeps
// 19200, the baud of the opening that still holds, not the 9600 asked for.
TEST_F(LinkTest, OpenWhileHeldShowsTheBoxAndTouchesNothing) {
  OpenAt(19200);
  EXPECT_FALSE(link.OpenCommPort(9600, 0, 0));
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(op.Boxes, std::vector<test::Box>{test::ErrorBox("COM Port is already being used now...")});
  EXPECT_TRUE(state.Link.PortOpen);
  EXPECT_EQ(state.Link.LinkBaud, 19200);
}

// A failed open must leave PortOpen false. If it were set, the second attempt would be taken for
// an open while held and end in the message box.
TEST_F(LinkTest, FailedOpenLeavesThePortFreeForTheNextOpen) {
  port.OpenSucceeds = false;
  EXPECT_FALSE(link.OpenCommPort(9600, 2, 0));
  EXPECT_FALSE(state.Link.PortOpen);
  EXPECT_TRUE(op.Boxes.empty());
  port.OpenSucceeds = true;
  EXPECT_TRUE(link.OpenCommPort(9600, 2, 0));
  EXPECT_TRUE(op.Boxes.empty());
}

// Closing is guarded by the open state, so a close before the first open and a second close in a
// row reach the port not at all: three calls leave one "close".
TEST_F(LinkTest, CloseReleasesOnlyAnOpenPort) {
  link.CloseCommPort();
  EXPECT_TRUE(trace.empty());
  OpenAt(9600);
  link.CloseCommPort();
  link.CloseCommPort();
  EXPECT_EQ(trace, test::Trace{"close"});
  EXPECT_FALSE(state.Link.PortOpen);
  EXPECT_TRUE(op.Boxes.empty());
}

TEST_F(LinkTest, SetCommTimeoutReachesThePort) {
  OpenAt(9600);
  link.SetCommTimeoutMs(1000);
  EXPECT_EQ(trace, test::Trace{"timeout 1000"});
}

// Uses its own link rather than the fixture's, because the fixture installs a resolver and this
// test needs the built-in one. Port number 5 has to fall back to the first device.
TEST(LinkDefaults, UnknownPortNumberOpensTheFirstPort) {
#ifdef _WIN32
  // An empty value removes the variable on Windows. It is cleared so that a setting on the machine
  // running the tests cannot change the name that is resolved.
  _putenv("VANTORO_COM1=");
#else
  unsetenv("VANTORO_COM1");
#endif
  SharedState state;
  test::Trace trace;
  test::ScriptedPort port{trace};
  test::VirtualClock clock{trace};
  test::RecordingOperator op;
  test::LogLines log;
  ModbusLink link{state, port, clock, op, log};
  state.ComPortNumber = 5;
  ASSERT_TRUE(link.OpenCommPort(19200, 2, 0));
#ifdef _WIN32
  EXPECT_EQ(trace.front(), "open \\\\.\\COM1 19200/2/0");
#else
  EXPECT_EQ(trace.front(), "open /dev/ttyUSB0 19200/2/0");
#endif
}

// Both numbers are table indices, not values: baud index 1 stands for 19200, and line mode 3 gives
// parity 0 with stop bits 2. `expected` is empty where an index lies outside its table.
struct LineSettingsCase {
  int baudIndex, lineMode;
  std::optional<LineSettings> expected;
};
void PrintTo(const LineSettingsCase& c, std::ostream* os) { *os << c.baudIndex << "/" << c.lineMode; }


class LineSettingsTable : public testing::TestWithParam<LineSettingsCase> {};

TEST_P(LineSettingsTable, IndicesGiveTableValuesOrNothing) {
  const LineSettingsCase& c = GetParam();
  const std::optional<LineSettings> got = LineSettingsFor(c.baudIndex, c.lineMode);
  // Comparing presence first also guards the lines below, which read c.expected whenever `got`
  // holds a value.
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (got) {
    EXPECT_EQ(got->Baud, c.expected->Baud);
    EXPECT_EQ(got->Parity, c.expected->Parity);
    EXPECT_EQ(got->StopBits, c.expected->StopBits);
  }
}

// The refused cases sit just outside the tables: -1 on either side, 5 after the last baud index 4,
// and 4 after the last line mode 3.
INSTANTIATE_TEST_SUITE_P(Link, LineSettingsTable,
                         testing::Values(LineSettingsCase{0, 0, LineSettings{9600, 2, 0}},
                                         LineSettingsCase{1, 1, LineSettings{19200, 1, 0}},
                                         LineSettingsCase{2, 2, LineSettings{38400, 0, 0}},
                                         LineSettingsCase{2, 3, LineSettings{38400, 0, 2}},
                                         LineSettingsCase{4, 0, LineSettings{115200, 2, 0}},
                                         LineSettingsCase{5, 0, std::nullopt},
                                         LineSettingsCase{-1, 0, std::nullopt},
                                         LineSettingsCase{0, 4, std::nullopt},
                                         LineSettingsCase{0, -1, std::nullopt}),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in a case name,
                           // so an index such as -1 has to pass through NameText.
                           const LineSettingsCase& c = info.param;
                           return "Baud" + test::NameText(c.baudIndex) + "Line" + test::NameText(c.lineMode);
                         });

// ---- one exchange, byte for byte --------------------------------------------

enum class Kind { Read, Write };

// writeResult and reply script the port; the rest is what the link must make of them. An empty
// reply vector and a missing one differ: the first is a read that returns 0 bytes, the second a
// read that returns -1.
struct ExchangeCase {
  const char* name;
  Kind kind;
  std::optional<int> writeResult;             // nothing: the whole request goes out
  std::optional<std::vector<uint8_t>> reply;  // nothing: the read call fails
  bool ok;
  Lines notes;                  // the log's "--->" lines
  std::vector<uint16_t> words;  // ReplyWords after a successful read
};
void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }


// LinkTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class Exchange : public LinkTest, public testing::WithParamInterface<ExchangeCase> {};

// Reads are the identification request (address 0, function 4, 0xFF00, 2
// words); writes put 5 into register 3584 of the module at address 11.
TEST_P(Exchange, JudgesTheReply) {
  const ExchangeCase& c = GetParam();
  OpenAt(19200);
  // Writes take the module's address from the shared state, while reads get it as an argument.
  // That is why the read frames below start with 00 although 11 is set here.
  state.Link.DeviceAddress = 11;
  port.WriteResult = c.writeResult;
  port.Reply = c.reply;
  const uint16_t value = 5;
  const bool ok = c.kind == Kind::Read ? link.ReadRegisters(4, 0, 0xFF00, 2) : link.WriteRegisters(&value, 3584, 1, 1);
  EXPECT_EQ(ok, c.ok);
  EXPECT_EQ(port.Written, c.kind == Kind::Read ? Bytes("00 04 FF 00 00 02 40 0E")
                                               : Bytes("0B 10 0E 00 00 01 02 00 05 F7 33"));

  // Keeps the judgement lines and drops the frame dumps, which have tests of their own.
  Lines notes;
  for (const std::string& line : log.Lines) {
    if (line.rfind("--->", 0) == 0) notes.push_back(line);
  }
  EXPECT_EQ(notes, c.notes);

  // A write or a failed read must leave all reply words as they were. A successful read clears the
  // whole array before storing its words, so nothing from an earlier, longer reply remains behind
  // them.
  std::vector<uint16_t> expected(kReplyWordCount, kUntouched);
  if (ok && c.kind == Kind::Read) {
    std::fill(expected.begin(), expected.end(), 0);
    std::copy(c.words.begin(), c.words.end(), expected.begin());
  }
  EXPECT_EQ(std::vector<uint16_t>(link.ReplyWords.begin(), link.ReplyWords.end()), expected);
}

// An exception is a failure too, so its warning comes in addition to the error line and before it.
const Lines kError{"---> Error..."};
const Lines kException{"---> Warning: An exception received...", "---> Error..."};

// A valid CRC is not enough. A read needs the full length and a byte count that agrees with it: FA
// in a nine-byte reply fails. A write echo must repeat address, function, start and count. An
// exception shows as the function with its top bit set, 04 as 84 and 10 as 90, and counts as one
// only when its CRC holds. The short-write cases script a perfect reply to show that it cannot
// rescue a request that went out incomplete.
INSTANTIATE_TEST_SUITE_P(
    Link, Exchange,
    testing::Values(
        ExchangeCase{"ReadReply", Kind::Read, {}, WithCrc("00 04 04 00 01 00 73"), true, {}, {1, 115}},
        ExchangeCase{"ReadHighBytesFirst", Kind::Read, {}, WithCrc("00 04 04 FF 01 80 00"), true, {}, {0xFF01, 0x8000}},
        ExchangeCase{"ReadEightOfNineBytes", Kind::Read, {}, Bytes("00 04 04 00 01 00 73 8E"), false, kError, {}},
        ExchangeCase{"ReadNothingArrives", Kind::Read, {}, std::vector<uint8_t>{}, false, kError, {}},
        ExchangeCase{"ReadCallFails", Kind::Read, {}, std::nullopt, false, kError, {}},
        ExchangeCase{"ReadGarbage", Kind::Read, {}, Bytes("DE AD BE EF 00 11 22 33 44"), false, kError, {}},
        ExchangeCase{"ReadSwappedCrc", Kind::Read, {}, Bytes("00 04 04 00 01 00 73 CE 8E"), false, kError, {}},
        ExchangeCase{"ReadException", Kind::Read, {}, WithCrc("00 84 02"), false, kException, {}},
        ExchangeCase{"ReadShortFrameWithoutExceptionBit", Kind::Read, {}, WithCrc("00 04 04"), false, kError, {}},
        ExchangeCase{"ReadByteCountLies", Kind::Read, {}, WithCrc("00 04 FA 00 01 00 73"), false, kError, {}},
        ExchangeCase{"ReadShortWrite", Kind::Read, 5, WithCrc("00 04 04 00 01 00 73"), false, kError, {}},
        ExchangeCase{"ReadWriteCallFails", Kind::Read, -1, WithCrc("00 04 04 00 01 00 73"), false, kError, {}},
        ExchangeCase{"WriteEcho", Kind::Write, {}, Bytes("0B 10 0E 00 00 01 03 8B"), true, {}, {}},
        ExchangeCase{"WriteEchoOtherAddress", Kind::Write, {}, WithCrc("0C 10 0E 00 00 01"), false, kError, {}},
        ExchangeCase{"WriteEchoOtherFunction", Kind::Write, {}, WithCrc("0B 06 0E 00 00 01"), false, kError, {}},
        ExchangeCase{"WriteEchoOtherStartHigh", Kind::Write, {}, WithCrc("0B 10 0F 00 00 01"), false, kError, {}},
        ExchangeCase{"WriteEchoOtherStartLow", Kind::Write, {}, WithCrc("0B 10 0E 01 00 01"), false, kError, {}},
        ExchangeCase{"WriteEchoOtherCountHigh", Kind::Write, {}, WithCrc("0B 10 0E 00 01 01"), false, kError, {}},
        ExchangeCase{"WriteEchoCountTwo", Kind::Write, {}, WithCrc("0B 10 0E 00 00 02"), false, kError, {}},
        ExchangeCase{"WriteEchoBadCrc", Kind::Write, {}, Bytes("0B 10 0E 00 00 01 03 8C"), false, kError, {}},
        ExchangeCase{"WriteEchoSplit", Kind::Write, {}, Bytes("0B 10 0E 00 00 01"), false, kError, {}},
        ExchangeCase{"WriteException", Kind::Write, {}, WithCrc("0B 90 02"), false, kException, {}},
        ExchangeCase{"WriteExceptionBadCrc", Kind::Write, {}, Bytes("0B 90 02 00 00"), false, kError, {}},
        ExchangeCase{"WriteShortWrite", Kind::Write, 10, Bytes("0B 10 0E 00 00 01 03 8B"), false, kError, {}},
        ExchangeCase{"WriteReadCallFails", Kind::Write, {}, std::nullopt, false, kError, {}}),
    qel::test::CaseName());

// ---- the traffic log ----------------------------------------------------------

TEST_F(LinkTest, WriteIsLoggedWithItsFrameNumber) {
  OpenAt(19200);
  state.Link.DeviceAddress = 11;
  port.Reply = Bytes("0B 10 0E 00 00 01 03 8B");
  // A signed value here, an unsigned one in the exchange tests: WriteRegisters takes both.
  const int16_t value = 5;
  ASSERT_TRUE(link.WriteRegisters(&value, 3584, 1, 1));
  EXPECT_EQ(log.Lines, (Lines{"1:", "Tx > 0B 10 0E 00 00 01 02 00 05 F7 33 ", "Rx < 0B 10 0E 00 00 01 03 8B "}));
  // The counter holds the number of the next frame: this exchange was logged as 1 and left it at
  // 2.
  EXPECT_EQ(state.Link.TxCounter, 2);
}

// A read that returns nothing still logs its receive line, so silence can be seen in the log next
// to the request it followed.
TEST_F(LinkTest, TimedOutReadLogsAnEmptyReceiveLine) {
  OpenAt(19200);
  port.Reply = std::vector<uint8_t>{};
  EXPECT_FALSE(link.ReadRegisters(3, 1, 0, 1));
  EXPECT_EQ(log.Lines, (Lines{"1:", "Tx > 01 03 00 00 00 01 84 0A ", "Rx < ", "---> Error..."}));
}

// `written` is what the port's write call returns for the eight-byte request.
struct ShortWriteCase {
  int written;
  Lines log;
};

void PrintTo(const ShortWriteCase& c, std::ostream* os) { *os << c.written << " bytes written"; }

class ShortWrite : public LinkTest, public testing::WithParamInterface<ShortWriteCase> {};

// The trace ends with the write: after an incomplete request the link neither waits nor reads.
TEST_P(ShortWrite, LogsWhatWentOutAndReadsNothing) {
  OpenAt(19200);
  port.WriteResult = GetParam().written;
  EXPECT_FALSE(link.ReadRegisters(3, 1, 0, 1));
  EXPECT_EQ(log.Lines, GetParam().log);
  EXPECT_EQ(trace, (test::Trace{"purge", "sleep 15", "write 8"}));
}

// The log shows the bytes the port accepted, not those intended: 3 of 8 gives 01 03 00. A write of
// 0 bytes still gets its number and an empty line, while a failed call gets neither.
INSTANTIATE_TEST_SUITE_P(Link, ShortWrite,
                         testing::Values(ShortWriteCase{3, {"1:", "Tx > 01 03 00 ", "---> Error..."}},
                                         ShortWriteCase{0, {"1:", "Tx > ", "---> Error..."}},
                                         ShortWriteCase{-1, {"---> Error..."}}),
                         [](const auto& info) { return "Wrote" + test::NameText(info.param.written); });

TEST_F(LinkTest, FrameNumbersKeepRisingUntilTheStateIsReset) {
  OpenAt(19200);
  port.Reply = WithCrc("01 03 02 00 2A");
  ASSERT_TRUE(link.ReadRegisters(3, 1, 0, 1));
  log.Lines.clear();  // the memo's Clear button
  ASSERT_TRUE(link.ReadRegisters(3, 1, 0, 1));
  EXPECT_EQ(log.Lines.front(), "2:");
  // The reset works on the state alone and opens no port, so the open flag and the baud are set by
  // hand to match the fake port, which is still open.
  ResetSharedState(state);
  state.Link.PortOpen = true;
  state.Link.LinkBaud = 19200;
  log.Lines.clear();
  ASSERT_TRUE(link.ReadRegisters(3, 1, 0, 1));
  EXPECT_EQ(log.Lines.front(), "1:");
}

// The switch silences the frame number and the Tx and Rx lines, and the counter stands still as
// well. Warnings and errors still come through, and the reply is stored as usual.
TEST_F(LinkTest, LoggingOffKeepsNotesButNoFrames) {
  OpenAt(19200);
  state.Link.TrafficLogEnabled = false;
  port.Reply = WithCrc("01 83 02");
  EXPECT_FALSE(link.ReadRegisters(3, 1, 0, 1));
  port.Reply = WithCrc("01 03 02 00 2A");
  EXPECT_TRUE(link.ReadRegisters(3, 1, 0, 1));
  EXPECT_EQ(log.Lines, (Lines{"---> Warning: An exception received...", "---> Error..."}));
  EXPECT_EQ(state.Link.TxCounter, 1);
  EXPECT_EQ(link.ReplyWords[0], 42);
}

TEST_F(LinkTest, LogLineIsNeverGated) {
  state.Link.TrafficLogEnabled = false;
  link.LogLine("Send OutputParams");
  EXPECT_EQ(log.Lines, Lines{"Send OutputParams"});
}

// ---- pacing --------------------------------------------------------------------

struct PacingCase {
  // `trace` lists the port calls and sleeps expected after the opening; extraDelay matters for
  // writes alone, as ReadRegisters takes no such argument.
  const char* name;
  int baud;
  Kind kind;
  uint16_t count;
  int extraDelay;
  test::Trace trace;
};
void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }


class Pacing : public LinkTest, public testing::WithParamInterface<PacingCase> {};

// The scripted reply is empty, so these requests fail and their results are ignored; just the
// timing counts. Fourteen words at 9600 show the sum: 37 bytes take 58 ms, plus 15 and an extra
// delay of 1 makes the single sleep of 74.
TEST_P(Pacing, SleepsComeInOrderBetweenPortCalls) {
  const PacingCase& c = GetParam();
  OpenAt(c.baud);
  state.Link.DeviceAddress = 1;
  const std::vector<uint16_t> words(c.count, 7);
  if (c.kind == Kind::Read) {
    link.ReadRegisters(3, 1, 0, c.count);
  } else {
    link.WriteRegisters(words.data(), 0, c.count, c.extraDelay);
  }
  EXPECT_EQ(trace, c.trace);
  // The clock starts at 0 and moves by sleeping alone, so its time must equal the sum of the
  // listed sleeps. The 6 skips the length of "sleep ".
  EXPECT_EQ(clock.NowMs(), [&] {
    int64_t sum = 0;
    for (const std::string& e : c.trace) {
      if (e.rfind("sleep ", 0) == 0) sum += std::stoi(e.substr(6));
    }
    return sum;
  }());
}

// After the write, one wait: the frame's time on the line (at least 25 ms),
// the 15 ms reply gap and the caller's extra delay.
INSTANTIATE_TEST_SUITE_P(
    Link, Pacing,
    testing::Values(
        PacingCase{"Read9600", 9600, Kind::Read, 2, 0,
                   {"purge", "sleep 15", "write 8", "sleep 40", "read 9"}},
        PacingCase{"Read20Words19200", 19200, Kind::Read, 20, 0,
                   {"purge", "sleep 15", "write 8", "sleep 40", "read 45"}},
        PacingCase{"Write14Words9600", 9600, Kind::Write, 14, 1,
                   {"purge", "sleep 15", "write 37", "sleep 74", "read 8"}},
        PacingCase{"Write14Words19200", 19200, Kind::Write, 14, 1,
                   {"purge", "sleep 15", "write 37", "sleep 45", "read 8"}},
        PacingCase{"WriteNoExtraDelay", 38400, Kind::Write, 1, 0,
                   {"purge", "sleep 15", "write 11", "sleep 40", "read 8"}}),
    qel::test::CaseName());

struct FrameDelayCase {
  int baud;
  uint32_t length;
  int ms;
};
void PrintTo(const FrameDelayCase& c, std::ostream* os) { *os << c.length << " bytes at " << c.baud; }


class FrameDelay : public LinkTest, public testing::WithParamInterface<FrameDelayCase> {};

// The delay is length * 15 * 1000 / baud, rounded down, plus 1, and no less than 25. At 9600, 16
// bytes give 25 + 1 = 26, while 15 bytes give 23 + 1 = 24 and are raised to 25.
TEST_P(FrameDelay, FifteenBitTimesPerBytePlusOneAtLeast25) {
  state.Link.LinkBaud = GetParam().baud;
  EXPECT_EQ(link.FrameDelayMs(GetParam().length), GetParam().ms);
}

// A baud of 0, as before any opening, must give the minimum instead of a division by zero.
INSTANTIATE_TEST_SUITE_P(Link, FrameDelay,
                         testing::Values(FrameDelayCase{9600, 8, 25}, FrameDelayCase{9600, 37, 58},
                                         FrameDelayCase{19200, 37, 29}, FrameDelayCase{19200, 8, 25},
                                         FrameDelayCase{9600, 15, 25}, FrameDelayCase{9600, 16, 26},
                                         FrameDelayCase{9600, 255, 399}, FrameDelayCase{115200, 255, 34},
                                         FrameDelayCase{115200, 1, 25}, FrameDelayCase{0, 37, 25}),
                         [](const auto& info) {
                           return test::NameText(info.param.length) + "BytesAt" + test::NameText(info.param.baud);
                         });

// ---- requests that never go out ------------------------------------------------

struct RefusedCase {
  const char* name;
  Kind kind;
  int deviceAddress;
  uint16_t count;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }


class Refused : public LinkTest, public testing::WithParamInterface<RefusedCase> {};

// The lone error line shows that the refusal comes before the frame is numbered or logged, and the
// empty trace that not even the purge was made.
TEST_P(Refused, FailsWithoutTouchingThePort) {
  const RefusedCase& c = GetParam();
  OpenAt(19200);
  state.Link.DeviceAddress = c.deviceAddress;
  // More words than any case asks for, so the source data is never what limits a write.
  const std::vector<uint16_t> words(200, 1);
  const bool ok = c.kind == Kind::Read ? link.ReadRegisters(3, 1, 0, c.count)
                                       : link.WriteRegisters(words.data(), 0, c.count, 1);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(log.Lines, kError);
  EXPECT_EQ(link.ReplyWords[0], kUntouched);
}

// Both size limits are crossed by one word: a reply of 126 words needs 5 + 252 = 257 bytes and a
// write of 124 needs 9 + 248 = 257, while 125 and 123 words need 255 and are accepted elsewhere.
// An address of -1 means no module is connected, and 300 does not fit the frame's address byte.
INSTANTIATE_TEST_SUITE_P(Link, Refused,
                         testing::Values(RefusedCase{"ReadPastTheReceiveBuffer", Kind::Read, 1, 126},
                                         RefusedCase{"WriteNotConnected", Kind::Write, -1, 1},
                                         RefusedCase{"WriteAddressNotAByte", Kind::Write, 300, 1},
                                         RefusedCase{"WriteNothing", Kind::Write, 1, 0},
                                         RefusedCase{"WritePastTheTransmitBuffer", Kind::Write, 1, 124}),
                         qel::test::CaseName());

// 125 words are 250 data bytes, hence the byte count FA. Word i is 0x0100 + i, so a shifted or
// swapped word shows; i = 16 appends 01 10.
TEST_F(LinkTest, LargestReadFillsItsWords) {
  OpenAt(115200);
  std::string hex = "01 04 FA";
  const char* digits = "0123456789ABCDEF";
  for (int i = 0; i < 125; ++i) hex += std::string(" 01 ") + digits[i >> 4] + digits[i & 15];
  port.Reply = WithCrc(hex);
  ASSERT_TRUE(link.ReadRegisters(4, 1, 0, 125));
  for (int i = 0; i < 125; ++i) EXPECT_EQ(link.ReplyWords[i], 0x0100 + i) << "word " << i;
  // The word behind the largest read exists and is cleared like the rest.
  EXPECT_EQ(link.ReplyWords[125], 0);
}

// The connection probe sends a request it built itself and judges the reply.
TEST_F(LinkTest, ProbePiecesSendTheBuiltRequestAndLogNoError) {
  OpenAt(9600);
  state.Link.TrafficLogEnabled = false;
  // The order matters: the buffers are cleared before the request is built into TxBuffer, and both
  // lengths must be set by hand because SendAndReceive works from them.
  link.ClearBuffers();
  const FrameLengths lengths = BuildReadRequest(link.TxBuffer.data(), 4, 0, 0xFF00, 2);
  link.TxLength = lengths.TxLength;
  link.RxExpected = lengths.RxExpected;
  port.Reply = WithCrc("00 84 01");
  const int received = link.SendAndReceive(0);
  // An exception is shorter than the nine bytes expected, so the received count, 5 here, has to be
  // handed on to CheckReply.
  EXPECT_EQ(received, 5);
  EXPECT_EQ(link.CheckReply(received), ReplyCheck::Exception);
  EXPECT_EQ(trace, (test::Trace{"purge", "sleep 15", "write 8", "sleep 40", "read 9"}));
  // Switching the traffic log off does not hide error notes, so an empty log proves that these two
  // calls write none; a caller that uses them directly must report failures itself.
  EXPECT_TRUE(log.Lines.empty());
  port.Reply = std::nullopt;
  EXPECT_EQ(link.SendAndReceive(0), -1);
  EXPECT_TRUE(log.Lines.empty());
}

// The lengths are public fields, so SendAndReceive checks both against the buffer size before its
// first port call. One is kept valid while the other is too large by one byte, which tests the two
// limits separately.
TEST_F(LinkTest, HandSetLengthsBeyondTheBuffersAreRefused) {
  OpenAt(9600);
  link.TxLength = 8;
  link.RxExpected = kFrameBufferSize + 1;
  EXPECT_EQ(link.SendAndReceive(0), -1);
  link.TxLength = kFrameBufferSize + 1;
  link.RxExpected = 8;
  EXPECT_EQ(link.SendAndReceive(0), -1);
  EXPECT_TRUE(trace.empty());
}

}  // namespace
}  // namespace qel
