// The program's Modbus link against the simulated module in process: the
// frames it logs, every block written and read back, exceptions, each fault
// mode and the module's line settings, all on a virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "../modbus/LinkFakes.h"
#include "LateReplyTrial.h"
#include "ModbusLink.h"
#include "ModuleConstants.h"
#include "SimulatedLine.h"

namespace qel {
namespace {

using Lines = std::vector<std::string>;

// Joins the real link to a simulated module through a line object on a virtual clock. Members are
// initialised in the order of declaration, and line and link take references to the ones above
// them, so module and clock must stay before line, and link must stay last.
class LinkOnSim : public testing::Test {
 protected:
  explicit LinkOnSim(uint16_t deviceId = 1) : module(deviceId) {
    ResetSharedState(state);
    // WriteRegisters takes no address argument; its frames carry this one, the 0B that starts the
    // logged writes. Reads name their address in the call.
    state.Link.DeviceAddress = 11;
    link.SetDeviceNameResolver([](int) { return std::string("COM1"); });
  }
  // The defaults match the module's line as it starts, and the tests that change them do so to
  // miss it or to follow it. The time-out is set after the port is open.
  void Open(int baudIndex = 1, int lineMode = 0, int timeoutMs = 350) {
    // Dereferenced without a check, so callers must pass a baud index and line mode that
    // LineSettingsFor knows.
    const LineSettings s = *LineSettingsFor(baudIndex, lineMode);
    ASSERT_TRUE(link.OpenCommPort(s.Baud, s.Parity, s.StopBits));
    link.SetCommTimeoutMs(timeoutMs);
  }
  Lines LastLines(size_t n) const {
    const Lines& all = log.Lines;
    // The min keeps the start iterator inside the log: asking for three of seven lines gives the
    // last three, asking for three of two gives both.
    return Lines(all.end() - static_cast<long>(std::min(n, all.size())), all.end());
  }

  SharedState state;
  SimulatedModule module;
  VirtualClock clock;
  SimulatedLine line{module, clock};
  test::RecordingOperator op;
  test::LogLines log;
  ModbusLink link{state, line, clock, op, log};
};

TEST_F(LinkOnSim, IdentifiesAtAddressZeroAndLogsBothFrames) {
  Open();
  // Address 0 reaches the module although its own address is 11, which the read of register 0
  // below confirms.
  ASSERT_TRUE(link.ReadRegisters(4, 0, 0xFF00, 2));
  EXPECT_EQ(link.ReplyWords[0], 1);
  // The reply data 00 01 00 73 holds two words, high byte first: 1 is the device id and 0x0073 =
  // 115.
  EXPECT_EQ(link.ReplyWords[1], 115);
  EXPECT_EQ(log.Lines, (Lines{"1:", "Tx > 00 04 FF 00 00 02 40 0E ", "Rx < 00 04 04 00 01 00 73 FB 61 "}));
  ASSERT_TRUE(link.ReadRegisters(3, 0, 0, 1));
  EXPECT_EQ(link.ReplyWords[0], 11);
  // The temporary vector lives until the end of the full expression, so the pointer stays valid
  // during the call.
  ASSERT_TRUE(link.WriteRegisters(std::vector<uint16_t>{5}.data(), kRegNetIn, 1, 1));
  // A write is confirmed by start register and count alone, here 0E 00 and 00 01; the value 00 05
  // does not come back.
  EXPECT_EQ(LastLines(3), (Lines{"3:", "Tx > 0B 10 0E 00 00 01 02 00 05 F7 33 ", "Rx < 0B 10 0E 00 00 01 03 8B "}));
  EXPECT_TRUE(op.Boxes.empty());
}

// Every block a model transfers: written from one record, read back into another.
class LinkBlocks : public LinkOnSim, public testing::WithParamInterface<int> {
 protected:
  // The module is built in the base class, so the device id must be handed to its constructor and
  // cannot be set later.
  LinkBlocks() : LinkOnSim(static_cast<uint16_t>(GetParam())) {}
};

// Every block is written before the first is read back, so a block that overwrites part of another
// is caught too.
TEST_P(LinkBlocks, WriteThenReadBackEveryBlock) {
  Open(1, 0, 1000);
  const DeviceModel& model = *ModelAt(GetParam());
  // A copy, so the program's own record keeps its values while the test fills the blocks.
  RegisterImage sent = state.Record.Image;
  sent.ModbusParams.ResponseDelay = 20;  // the address and line stay, so the link keeps talking
  struct Item {
    Block B;
    int Index;
  };
  // This block is indexed by the model's number of outputs, unlike the ones below, which take a
  // channel or alarm number.
  std::vector<Item> items = {{Block::OutputParams, model.Outputs}};
  for (int n = 1; n <= model.Channels; ++n) items.push_back({Block::SetPair, n});
  for (int n = 1; n <= model.Channels; ++n) items.push_back({Block::SensorChannelParams, n});
  for (int a = 1; a <= 4; ++a) items.push_back({Block::AlarmBlockParams, a});
  items.push_back({Block::ModbusParams, 1});
  // Counts on across the blocks, so no two words are alike and a shifted or misplaced block cannot
  // match by chance.
  int16_t fill = 1;
  for (const Item& item : items) {
    const BlockLocation where = *BlockLocationOf(item.B, item.Index);
    int16_t* words = BlockWords(sent, item.B, item.Index);
    // Running numbers here would overwrite the module's address and line settings, and the link
    // would lose it before the read-back.
    if (item.B != Block::ModbusParams)
      for (int i = 0; i < where.WordCount; ++i) words[i] = fill++;
    ASSERT_TRUE(link.WriteRegisters(words, where.FirstRegister, where.WordCount, 1)) << where.FirstRegister;
  }
  // Starts zeroed and apart from sent, so a match can only come from words that were read over the
  // line.
  RegisterImage read{};
  for (const Item& item : items) {
    const BlockLocation where = *BlockLocationOf(item.B, item.Index);
    ASSERT_TRUE(link.ReadRegisters(3, 11, where.FirstRegister, where.WordCount)) << where.FirstRegister;
    int16_t* words = BlockWords(read, item.B, item.Index);
    for (int i = 0; i < where.WordCount; ++i) words[i] = static_cast<int16_t>(link.ReplyWords[i]);
    const int16_t* expected = BlockWords(sent, item.B, item.Index);
    EXPECT_EQ(std::vector<int16_t>(words, words + where.WordCount),
              std::vector<int16_t>(expected, expected + where.WordCount))
        << where.FirstRegister;
  }
  EXPECT_EQ(module.Image().ModbusParams.ResponseDelay, 20);
}

INSTANTIATE_TEST_SUITE_P(Models, LinkBlocks, testing::Values(1, 2, 3, 4), test::NumberName("Model"));

TEST_F(LinkOnSim, ExceptionsFailTheExchangeAndKeepTheReplyWords) {
  Open();
  // A marker value that shows whether a failed exchange touches the reply words.
  link.ReplyWords.fill(0xA5A5);
  EXPECT_FALSE(link.ReadRegisters(3, 11, 7, 1));
  // 83 is function 3 with the top bit set, which marks an exception, and 02 is its code.
  EXPECT_EQ(LastLines(3), (Lines{"Rx < 0B 83 02 E0 F3 ", "---> Warning: An exception received...", "---> Error..."}));
  EXPECT_FALSE(link.ReadRegisters(3, 11, 256, 10)) << "ten output words on an eight-output model";
  EXPECT_FALSE(link.WriteRegisters(std::vector<uint16_t>{0x0202}.data(), kRegAutotuneStart, 1, 1));
  EXPECT_EQ(LastLines(2), (Lines{"---> Warning: An exception received...", "---> Error..."}));
  // The words of an earlier exchange survive a failure, so a caller must look at the return value
  // before using ReplyWords.
  EXPECT_EQ(link.ReplyWords[0], 0xA5A5);
}

// WriteReplyLine is the log line expected for the reply to the write; a bare "Rx < " means that
// nothing came in time.
struct LinkFaultCase {
  const char* Name;
  FaultKind Kind;
  bool ReadSucceeds;
  std::string WriteReplyLine;
};

class LinkFaults : public LinkOnSim, public testing::WithParamInterface<LinkFaultCase> {};

TEST_P(LinkFaults, FailTheWriteAndTheReadAsTheWireDecides) {
  const LinkFaultCase& c = GetParam();
  Open(1, 0, 1000);
  // Armed to repeat, because the same fault has to hit first the write and then the read.
  module.ArmFault({c.Kind, FaultRepeat::Always});
  EXPECT_FALSE(link.WriteRegisters(std::vector<uint16_t>{5}.data(), kRegNetIn, 1, 1));
  const bool exception = c.Kind == FaultKind::Exception;
  Lines tail = {c.WriteReplyLine};
  // Only an exception adds a warning, so its tail is three lines long and the others' two.
  if (exception) tail.push_back("---> Warning: An exception received...");
  tail.push_back("---> Error...");
  EXPECT_EQ(LastLines(tail.size()), tail);
  EXPECT_EQ(link.ReadRegisters(3, 11, 0, 1), c.ReadSucceeds);
  module.ClearFaults();
  link.CloseCommPort();  // drops any bytes still on their way
  Open(1, 0, 1000);
  EXPECT_TRUE(link.ReadRegisters(3, 11, 0, 1)) << "the module answers again once the fault is cleared";
}

// The correct echo would be 0B 10 0E 00 00 01 03 8B. BadCrc ends in D1, WrongEcho carries count 2
// and ShortReply lacks the last byte.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, LinkFaults,
    testing::Values(LinkFaultCase{"NoReply", FaultKind::NoReply, false, "Rx < "},
                    LinkFaultCase{"BadCrc", FaultKind::BadCrc, false, "Rx < 0B 10 0E 00 00 01 03 D1 "},
                    LinkFaultCase{"Exception", FaultKind::Exception, false, "Rx < 0B 90 04 6D C1 "},
                    LinkFaultCase{"WrongEcho", FaultKind::WrongEcho, false, "Rx < 0B 10 0E 00 00 02 43 8A "},
                    LinkFaultCase{"ShortReply", FaultKind::ShortReply, false, "Rx < 0B 10 0E 00 00 01 03 "},
                    LinkFaultCase{"LateReply", FaultKind::LateReply, false, "Rx < "}),
    qel::test::CaseName());

TEST_F(LinkOnSim, AnswersOnlyOnTheModulesLineAndFollowsItsNewSettings) {
  Open(0, 0);
  EXPECT_FALSE(link.ReadRegisters(4, 0, 0xFF00, 2)) << "9600 baud";
  link.CloseCommPort();
  Open(1, 2);
  EXPECT_FALSE(link.ReadRegisters(4, 0, 0xFF00, 2)) << "no parity";
  link.CloseCommPort();
  Open(1, 0);
  // Registers 0 to 5 in one write: address 11, baud index 2, line mode 3. The same 2 and 3 are
  // passed to Open at the end.
  const std::vector<uint16_t> settings = {11, 2, 3, 0, 0xFFFF, 0xFFFF};  // 38400, 8N2
  // Succeeds because the module still confirms on the old line and only then changes over.
  ASSERT_TRUE(link.WriteRegisters(settings.data(), 0, 6, 1));
  EXPECT_FALSE(link.ReadRegisters(4, 0, 0xFF00, 2)) << "the module left this line after its reply";
  link.CloseCommPort();
  Open(2, 3);
  EXPECT_TRUE(link.ReadRegisters(4, 0, 0xFF00, 2));
}

// Replies that come after the time-out, from just past it to twice it: the
// request that follows resynchronises the line first, so no late reply is taken
// for the next request's, and the line is back in step at once.
class LateReplies : public LinkOnSim, public testing::WithParamInterface<int> {
 protected:
  // Device id 2 has the two channels that LateReplyTrial needs for its set points.
  LateReplies() : LinkOnSim(2) {}
};

TEST_P(LateReplies, AreNeverTakenForTheNextReply) {
  Open();
  const LateReplyTrial trial(module, GetParam(), 30);
  const LateReplyOutcome out = trial.Run(link, 11);
  EXPECT_EQ(out.Wrong, 0);
  // A reply only just late still lands inside the read window and counts.
  EXPECT_GE(out.Accepted, 30 - trial.LateRequests()) << "an exchange after a late reply failed";
}

INSTANTIATE_TEST_SUITE_P(DelayMs, LateReplies, testing::Values(360, 400, 500, 600, 700),
                         test::NumberName("Delay", "Ms"));

// After a failure the next exchange first sends the identification read as a
// marker and takes nothing before its reply; a late reply that comes first is
// dropped. Good exchanges send no marker and keep their pacing.
TEST_F(LinkOnSim, AfterAFailureTheNextExchangeFollowsAMarker) {
  Open();
  int64_t before = clock.NowMs();
  ASSERT_TRUE(link.ReadRegisters(3, 11, 0, 1));
  // The clock is virtual, so this duration can be compared exactly with that of the later
  // exchange.
  const int64_t good = clock.NowMs() - before;

  // 400 ms is beyond the 350 ms time-out, so the read fails while its reply is still on the way.
  module.ArmFault({FaultKind::LateReply, FaultRepeat::Once, 1, 4, 1, 400});
  ASSERT_FALSE(link.ReadRegisters(3, 11, 0, 1));
  // Both logs are emptied after the failed read, so the lists below start with the marker.
  module.ClearRequestLog();
  log.Lines.clear();
  // Asks for register 1, which holds 1, while the late reply carries the 11 of register 0; a
  // mix-up would show in the value.
  ASSERT_TRUE(link.ReadRegisters(3, 11, 1, 1));
  EXPECT_EQ(link.ReplyWords[0], 1) << "the baud index, not the late address word";
  EXPECT_EQ(line.TimeoutMs(), 350) << "the time-out is put back after resynchronising";
  before = clock.NowMs();
  ASSERT_TRUE(link.ReadRegisters(3, 11, 0, 1));
  EXPECT_EQ(clock.NowMs() - before, good) << "good exchanges keep their pacing";

  // Each entry is address, function, register and count. The marker stands once, before the first
  // read only, and takes its own number, 3, in the log.
  const std::vector<LoggedRequest> expected = {{0, 4, 0xFF00, 2, {}}, {11, 3, 1, 1, {}}, {11, 3, 0, 1, {}}};
  EXPECT_EQ(module.RequestLog(), expected);
  EXPECT_EQ(log.Lines, (Lines{"3:", "Tx > 00 04 FF 00 00 02 40 0E ", "Rx < 00 04 04 00 01 00 73 FB 61 ", "4:",
                              "Tx > 0B 03 00 01 00 01 D5 60 ", "Rx < 0B 03 02 00 01 E1 85 ", "5:",
                              "Tx > 0B 03 00 00 00 01 84 A0 ", "Rx < 0B 03 02 00 0B 61 82 "}));
}

// Frames with the right length and CRC that still are no reply to the request.
struct ForeignFrameCase {
  const char* Name;
  std::vector<uint8_t> Request;  // without CRC
  std::vector<uint8_t> Reply;    // without CRC
  ReplyCheck Expected;
};

void PrintTo(const ForeignFrameCase& c, std::ostream* os) { *os << c.Name; }

class ForeignFrames : public testing::TestWithParam<ForeignFrameCase> {};

// Fills the link's buffers by hand and calls CheckReply directly, so no port is opened and nothing
// is sent.
TEST_P(ForeignFrames, AreJudgedByFunctionAndAddress) {
  const ForeignFrameCase& c = GetParam();
  SharedState state;
  ResetSharedState(state);
  VirtualClock clock;
  SimulatedModule module;
  SimulatedLine line(module, clock);
  test::RecordingOperator op;
  test::LogLines log;
  ModbusLink link(state, line, clock, op, log);
  // Adds a correct CRC, low byte first, so the verdict depends on address and function alone.
  const auto withCrc = [](std::vector<uint8_t> frame) {
    const uint16_t crc = Crc16Modbus(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
  };
  const std::vector<uint8_t> request = withCrc(c.Request), reply = withCrc(c.Reply);
  std::copy(request.begin(), request.end(), link.TxBuffer.begin());
  link.TxLength = static_cast<uint32_t>(request.size());
  // A write echo has 8 bytes. A read reply has address, function, byte count and two CRC bytes
  // around two bytes per register: 7 for one register, 9 for two.
  link.RxExpected = request[1] == 16 ? 8 : 5 + 2 * request[5];
  std::copy(reply.begin(), reply.end(), link.RxBuffer.begin());
  EXPECT_EQ(link.CheckReply(static_cast<int>(reply.size())), c.Expected);
}

// An exception carries the request's function plus 0x80, so 0x83 answers function 3 while 0x84
// belongs to function 4. Address 0 in the request accepts a reply from any address but still needs
// the right function.
INSTANTIATE_TEST_SUITE_P(
    Replies, ForeignFrames,
    testing::Values(
        ForeignFrameCase{"ReadReply", {11, 3, 0, 0, 0, 1}, {11, 3, 2, 0, 42}, ReplyCheck::Accepted},
        ForeignFrameCase{"OtherFunction", {11, 3, 0, 0, 0, 1}, {11, 4, 2, 0, 42}, ReplyCheck::Rejected},
        ForeignFrameCase{"OtherAddress", {11, 3, 0, 0, 0, 1}, {12, 3, 2, 0, 42}, ReplyCheck::Rejected},
        ForeignFrameCase{"ExceptionToIt", {11, 3, 0, 0, 0, 1}, {11, 0x83, 2}, ReplyCheck::Exception},
        ForeignFrameCase{"ExceptionToOtherFunction", {11, 3, 0, 0, 0, 1}, {11, 0x84, 2}, ReplyCheck::Rejected},
        ForeignFrameCase{"ExceptionFromOtherAddress", {11, 3, 0, 0, 0, 1}, {12, 0x83, 2}, ReplyCheck::Rejected},
        ForeignFrameCase{"AnyAddressAnswersAddressZero", {0, 4, 0xFF, 0, 0, 2}, {11, 4, 4, 0, 1, 0, 115},
                         ReplyCheck::Accepted},
        ForeignFrameCase{"AddressZeroStillNeedsItsFunction", {0, 4, 0xFF, 0, 0, 2}, {11, 3, 4, 0, 1, 0, 115},
                         ReplyCheck::Rejected},
        ForeignFrameCase{"WriteEchoFromOtherAddress", {11, 16, 0, 0, 0, 1, 2, 0, 5}, {12, 16, 0, 0, 0, 1},
                         ReplyCheck::Rejected}),
    qel::test::CaseName());

}  // namespace
}  // namespace qel
