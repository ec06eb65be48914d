// The simulated module driven through request frames: identification, every
// block at its registers, exceptions, faults, the request log and the
// ModbusParams switch-over.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include "../support/CaseNames.h"
#include "ModuleConstants.h"
#include "SimTestFrames.h"

namespace qel {
namespace {

using test::ModuleTalk;
using test::ReadFrame;
using test::WriteFrame;
using Bytes = std::vector<uint8_t>;

// Appends the CRC low byte first, the order Modbus RTU puts on the wire. The frame is taken by
// value, so the caller's bytes stay as they were.
Bytes WithCrc(Bytes frame) {
  const uint16_t crc = Crc16Modbus(frame.data(), frame.size());
  frame.push_back(crc & 0xFF);
  frame.push_back(crc >> 8);
  return frame;
}

// A byte copy of the whole image, so that a change in any register held there shows up in one
// comparison. The memcpy is valid only while RegisterImage stays trivially copyable.
Bytes ImageBytes(const SimulatedModule& m) {
  Bytes b(sizeof(RegisterImage));
  std::memcpy(b.data(), &m.Image(), b.size());
  return b;
}

// ---------------------------------------------------------------------------

TEST(SimulatedModule, IdentifiesAtAddressZeroAndOwnAddressOnly) {
  SimulatedModule m(1, 115);
  // Golden frames: the identification request and its replies.
  const Bytes request = {0x00, 0x04, 0xFF, 0x00, 0x00, 0x02, 0x40, 0x0E};
  ASSERT_EQ(ReadFrame(4, 0, 0xFF00, 2), request);
  auto reply = m.Handle(request, 0);
  ASSERT_TRUE(reply);
  // Address 0 as asked, function 4, byte count 4, then the type 0x0001 and the revision 0x0073,
  // which is the 115 given to the constructor; the CRC closes the frame.
  EXPECT_EQ(reply->Bytes, (Bytes{0x00, 0x04, 0x04, 0x00, 0x01, 0x00, 0x73, 0xFB, 0x61}));
  reply = m.Handle(ReadFrame(4, 11, 0xFF00, 2), 0);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Bytes, (Bytes{0x0B, 0x04, 0x04, 0x00, 0x01, 0x00, 0x73, 0x41, 0xA1}));
  reply = m.Handle(ReadFrame(3, 0, 0, 1), 0);  // the address read at connect
  ASSERT_TRUE(reply);
  // Register 0 holds the module's own address, 0x0B, while the frame itself still carries the
  // address 0 it was asked at.
  EXPECT_EQ(reply->Bytes, WithCrc({0x00, 0x03, 0x02, 0x00, 0x0B}));

  Bytes badCrc = request;
  // One flipped bit in the last byte spoils the CRC and leaves the request otherwise valid, so
  // silence can only come from the CRC check.
  badCrc[7] ^= 1;
  struct Silent {
    const char* Why;
    Bytes Frame;
  };
  for (const Silent& s : {Silent{"another slave", ReadFrame(4, 12, 0xFF00, 2)}, Silent{"bad CRC", badCrc},
                          Silent{"three bytes", Bytes{0x0B, 0x04, 0xFF}}, Silent{"nothing", Bytes{}}})
    EXPECT_FALSE(m.Handle(s.Frame, 0)) << s.Why;

  // A new own address: address 0 and the new one answer, the old one no longer.
  m.SetAddress(5);
  EXPECT_TRUE(m.Handle(ReadFrame(4, 0, 0xFF00, 2), 0));
  EXPECT_TRUE(m.Handle(ReadFrame(4, 5, 0xFF00, 2), 0));
  EXPECT_FALSE(m.Handle(ReadFrame(4, 11, 0xFF00, 2), 0));
}

TEST(SimulatedModule, ReportsItsTypeAndRevision) {
  for (const uint16_t id : {1, 2, 3, 4, 7}) {
    SimulatedModule m(id, 125);
    ModuleTalk talk{m};
    EXPECT_EQ(talk.Read(4, kRegDeviceId, 2), (std::vector<uint16_t>{id, 125})) << id;
  }
}

// Every block of every model: written with function 16, echoed, read back with
// function 3, and held in the module's image.
class BlocksOfModel : public testing::TestWithParam<int> {};

TEST_P(BlocksOfModel, WriteEchoAndReadBack) {
  const uint16_t id = static_cast<uint16_t>(GetParam());
  SimulatedModule m(id);
  ModuleTalk talk{m};
  struct Case {
    Block B;
    int Index;
  };
  // The index is a channel or alarm number for the blocks pushed below, but for OutputParams it is
  // the model's output count.
  std::vector<Case> cases = {{Block::ModbusParams, 1}, {Block::OutputParams, m.OutputCount()}};
  for (int n = 1; n <= m.ChannelCount(); ++n) cases.push_back({Block::SetPair, n});
  for (int n = 1; n <= m.ChannelCount(); ++n) cases.push_back({Block::SensorChannelParams, n});
  for (int a = 1; a <= 4; ++a) cases.push_back({Block::AlarmBlockParams, a});
  for (const Case& c : cases) {
    const BlockLocation where = *BlockLocationOf(c.B, c.Index);
    std::vector<uint16_t> words;
    // The pattern depends on the block's place, so words that land in the wrong block are noticed:
    // a block at register 768 gets 0xA503, 0xA504 and so on.
    for (uint16_t i = 0; i < where.WordCount; ++i) words.push_back(static_cast<uint16_t>(0xA500 + where.FirstRegister / 256 + i));
    // The module refuses a settings write with values out of range, so the pattern would fail
    // here. The address must also stay 11, because ModuleTalk keeps sending to 11 for the blocks
    // that follow.
    if (c.B == Block::ModbusParams) words = {11, 2, 1, 40, 0xFFFF, 0x1234};  // settings it can run with
    const std::string what = "register " + std::to_string(where.FirstRegister);
    ASSERT_EQ(talk.Write(where.FirstRegister, words), 0) << what;
    EXPECT_EQ(talk.Read(3, where.FirstRegister, where.WordCount), words) << what;
    // Looks at the image directly, past the read path, so a write and a read that were wrong in
    // the same way would still be caught. The signed words convert back to the same 16 bits.
    const int16_t* held = BlockWords(m.Image(), c.B, c.Index);
    EXPECT_EQ(std::vector<uint16_t>(held, held + where.WordCount), words) << what;
  }
  // The words beside the configuration: NetIn contacts, output enables, encoder variables.
  ASSERT_EQ(talk.Write(kRegNetIn, {0x02A5, 7, 9}), 0);
  EXPECT_EQ(talk.Read(3, kRegNetIn, 3), (std::vector<uint16_t>{0x02A5, 7, 9}));
  EXPECT_EQ(m.NetInBits(), 0x02A5);
  EXPECT_EQ(m.OutputEnable(2), 9);
  std::vector<uint16_t> encoder(kEncoderRegisterCount);
  for (size_t i = 0; i < encoder.size(); ++i) encoder[i] = static_cast<uint16_t>(i * 3 + 1);
  ASSERT_EQ(talk.Write(kRegEncoderVariables, encoder), 0);
  EXPECT_EQ(talk.Read(3, kRegEncoderVariables, kEncoderRegisterCount), encoder);
  // Two registers make one variable, low word first. Variable 9 sits in words 18 and 19, filled
  // with 18 * 3 + 1 = 55 and 19 * 3 + 1 = 58.
  EXPECT_EQ(m.EncoderVariable(9), 55 | 58 << 16);
}

INSTANTIATE_TEST_SUITE_P(Models, BlocksOfModel, testing::Values(1, 2, 3, 4, 7), test::NumberName("Model"));

TEST(SimulatedModule, ExceptionsForWhatTheModuleDoesNotHave) {
  struct Case {
    const char* Name;
    Bytes Request;
    // The function byte of the reply, which is the request's with its top bit set: 3 gives 0x83, 4
    // gives 0x84 and 16 gives 0x90.
    uint8_t Function;
    uint8_t Code;
  };
  // The settings block covers registers 0 to 5, so a read at 6, a read of seven from 0 and a write
  // of three from 4 all leave it. Hand-built requests go through WithCrc, since a wrong CRC would
  // be met with silence instead of an exception.
  const std::vector<Case> cases = {
      {"unknown function", WithCrc({11, 6, 0, 0, 0, 1}), 0x86, kExIllegalFunction},
      {"holding register between blocks", ReadFrame(3, 11, 6, 1), 0x83, kExIllegalAddress},
      {"read running past a block", ReadFrame(3, 11, 0, 7), 0x83, kExIllegalAddress},
      {"input register past a channel", ReadFrame(4, 11, 8, 1), 0x84, kExIllegalAddress},
      {"ten outputs on an eight-output model", ReadFrame(3, 11, 256, 10), 0x83, kExIllegalAddress},
      {"second channel's set points", ReadFrame(3, 11, 768, 2), 0x83, kExIllegalAddress},
      {"second channel's live state", ReadFrame(4, 11, 256, 8), 0x84, kExIllegalAddress},
      {"read of a command register", ReadFrame(3, 11, kRegCommand, 1), 0x83, kExIllegalAddress},
      {"read of no register", ReadFrame(3, 11, 0, 0), 0x83, kExIllegalValue},
      {"read of 126 registers", ReadFrame(4, 11, 0, 126), 0x84, kExIllegalValue},
      {"write across two blocks", WriteFrame(11, 4, {0, 0, 0}), 0x90, kExIllegalAddress},
      {"write nobody has", WriteFrame(11, 0x2000, {1}), 0x90, kExIllegalAddress},
      {"two words to the command register", WriteFrame(11, kRegCommand, {kUnlockWords[0], kUnlockWords[1]}), 0x90,
       kExIllegalAddress},
      {"one adjustment word", WriteFrame(11, kRegCalibrationAdjust, {1}), 0x90, kExIllegalValue},
      {"baud index outside the table", WriteFrame(11, 0, {11, 5, 0, 0, 0xFFFF, 0xFFFF}), 0x90, kExIllegalValue},
      {"slave address 0 in the settings", WriteFrame(11, 0, {0, 1, 0, 0, 0xFFFF, 0xFFFF}), 0x90, kExIllegalValue},
      {"response delay of 251 ms", WriteFrame(11, 3, {251}), 0x90, kExIllegalValue},
      {"autotune of a channel the model lacks", WriteFrame(11, kRegAutotuneStart, {0x0202}), 0x90, kExIllegalValue},
      {"autotune word with unequal bytes", WriteFrame(11, kRegAutotuneCancel, {0x0102}), 0x90, kExIllegalValue},
      {"unknown encoder command", WriteFrame(11, kRegEncoderCommand, {9}), 0x90, kExIllegalValue},
      {"byte count against register count", WithCrc({11, 16, 0x0E, 0, 0, 1, 4, 0, 5, 0, 6}), 0x90, kExIllegalValue},
  };
  for (const Case& c : cases) {
    // A fresh module for each case keeps them independent. It has to be model 1, with one channel
    // and eight outputs, because several cases ask for what that model lacks.
    SimulatedModule m(1);
    const Bytes before = ImageBytes(m);
    const auto reply = m.Handle(c.Request, 0);
    ASSERT_TRUE(reply) << c.Name;
    // An exception frame is address, function and code plus the CRC, five bytes in all, which is
    // the size ModuleTalk::Write looks for.
    EXPECT_EQ(reply->Bytes, WithCrc({11, c.Function, c.Code})) << c.Name;
    EXPECT_EQ(ImageBytes(m), before) << c.Name << ": a refused request changed the configuration";
  }
}

TEST(SimulatedModule, SettingsWriteTakesEffectAfterItsReply) {
  SimulatedModule m(1);
  // The words are address 20, baud index 2, mode 3 and a 40 ms response delay, followed by the two
  // remaining words of the block.
  const auto request = WriteFrame(11, 0, {20, 2, 3, 40, 0xFFFF, 0xFFFF});
  const auto reply = m.Handle(request, 0);
  ASSERT_TRUE(reply);
  // Answered at the old address with the old (zero) delay.
  EXPECT_EQ(reply->Bytes, WithCrc(Bytes(request.begin(), request.begin() + 6)));
  EXPECT_EQ(reply->DelayMs, 0);
  EXPECT_EQ(m.Address(), 20);
  const LineSettings line = *m.Line();
  // Baud index 2 has become 38400, and mode 3 has become no parity with two stop bits.
  EXPECT_EQ(std::tuple(line.Baud, line.Parity, line.StopBits), std::tuple(38400, 0, 2));
  EXPECT_FALSE(m.Handle(ReadFrame(3, 11, 0, 1), 0));
  // The first request after the switch has to use address 20, and its reply is the first to carry
  // the new delay.
  const auto next = m.Handle(ReadFrame(3, 20, 0, 1), 0);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->DelayMs, 40);
}

TEST(SimulatedModule, LogsEveryRequestAddressedToIt) {
  SimulatedModule m(2);
  ModuleTalk talk{m};
  talk.Read(4, 0, 8);
  talk.Address = 0;
  talk.Read(4, kRegDeviceId, 2);
  talk.Address = 11;
  talk.Write(768, {300, 250});
  // Goes through Send because Read and Write would put talk.Address in the frame.
  talk.Send(ReadFrame(3, 12, 0, 6));  // not for this module
  talk.Write(0x2000, {1});            // refused, still received
  // Four entries for five requests, in order of arrival. The address is logged as it was sent, so
  // the identification shows 0 and not 11, and only writes carry words.
  const std::vector<LoggedRequest> expected = {
      {11, 4, 0, 8, {}}, {0, 4, 0xFF00, 2, {}}, {11, 16, 768, 2, {300, 250}}, {11, 16, 0x2000, 1, {1}}};
  EXPECT_EQ(m.RequestLog(), expected);
  m.ClearRequestLog();
  EXPECT_TRUE(m.RequestLog().empty());
}

// ---------------------------------------------------------------------------
// Faults
// ---------------------------------------------------------------------------

struct FaultCase {
  // CaseName looks for a member called Name to build the test's name, so renaming this field would
  // break the naming.
  const char* Name;
  FaultPlan Plan;
  bool Executed;  // the NetIn write still reaches the module
  // Checks the reply to the write of NetIn word 5 (normally 0B 10 0E 00 00 01 03 8B).
  std::function<void(const std::optional<ModuleReply>&)> Check;
};

class Faults : public testing::TestWithParam<FaultCase> {};

// Arms one fault, writes 5 to NetIn and checks two things apart: what the caller gets back, and
// whether the module carried out the write. A spoilt reply does not mean that the write was lost.
TEST_P(Faults, ShapeTheReply) {
  const FaultCase& c = GetParam();
  SimulatedModule m(1);
  m.ArmFault(c.Plan);
  c.Check(m.Handle(WriteFrame(11, kRegNetIn, {5}), 0));
  EXPECT_EQ(m.NetInBits(), c.Executed ? 5 : 0);
  // Armed once: the next request is answered normally.
  const auto after = m.Handle(ReadFrame(3, 11, kRegNetIn, 1), 0);
  ASSERT_TRUE(after);
  // The read returns 5 if the faulty request was executed, or 0, the value of a fresh module, if
  // it was dropped.
  EXPECT_EQ(after->Bytes, WithCrc({11, 3, 2, 0, static_cast<uint8_t>(c.Executed ? 5 : 0)}));
}

const Bytes kEcho = {0x0B, 0x10, 0x0E, 0x00, 0x00, 0x01, 0x03, 0x8B};

INSTANTIATE_TEST_SUITE_P(
    AllKinds, Faults,
    testing::Values(
        FaultCase{"NoReply", {FaultKind::NoReply}, false, [](const auto& r) { EXPECT_FALSE(r); }},
        FaultCase{"BadCrc", {FaultKind::BadCrc}, true,
                  [](const auto& r) {
                    // ASSERT_TRUE leaves only this lambda, not the test body, which goes on with
                    // its own checks. It is needed before r is dereferenced.
                    ASSERT_TRUE(r);
                    EXPECT_EQ(Bytes(r->Bytes.begin(), r->Bytes.begin() + 7), Bytes(kEcho.begin(), kEcho.begin() + 7));
                    // Only the last CRC byte may differ; the seven before it are those of a normal
                    // echo.
                    EXPECT_NE(r->Bytes[7], kEcho[7]);
                  }},
        FaultCase{"Exception", {FaultKind::Exception, FaultRepeat::Once, 1, 6}, false,
                  [](const auto& r) {
                    ASSERT_TRUE(r);
                    // The 6 at the end of the plan is the exception code to answer with; the 1
                    // before it is the request it strikes.
                    EXPECT_EQ(r->Bytes, WithCrc({11, 0x90, 6}));
                  }},
        FaultCase{"WrongEcho", {FaultKind::WrongEcho}, true,
                  [](const auto& r) {
                    ASSERT_TRUE(r);
                    // The register count reads 2 instead of 1, under a CRC that matches the
                    // altered bytes. A caller that checks only the CRC would accept this reply, so
                    // the echo has to be compared too.
                    EXPECT_EQ(r->Bytes, WithCrc({0x0B, 0x10, 0x0E, 0x00, 0x00, 0x02}));
                  }},
        FaultCase{"ShortReply", {FaultKind::ShortReply, FaultRepeat::Once, 1, 4, 3}, true,
                  [](const auto& r) {
                    ASSERT_TRUE(r);
                    // The 3 at the end of the plan is the number of bytes cut off the tail: 8 - 3
                    // = 5 remain.
                    EXPECT_EQ(r->Bytes, Bytes(kEcho.begin(), kEcho.begin() + 5));
                  }},
        FaultCase{"LateReply", {FaultKind::LateReply, FaultRepeat::Once, 1, 4, 1, 1200}, true,
                  [](const auto& r) {
                    ASSERT_TRUE(r);
                    EXPECT_EQ(r->Bytes, kEcho);
                    // Handle returns at once and only reports the delay; waiting it out is left to
                    // whoever carries the reply.
                    EXPECT_EQ(r->DelayMs, 1200);
                  }}),
    qel::test::CaseName());

TEST(SimulatedModule, FaultsStrikeOnceAlwaysOrFromTheNthRequest) {
  struct Case {
    FaultRepeat Repeat;
    // Counted from 1 over the requests addressed to this module after arming: Once with 3 lets two
    // reads through, silences the third and is then spent.
    int Nth;
    std::vector<bool> Silent;  // for five reads in a row
  };
  for (const Case& c : {Case{FaultRepeat::Once, 1, {true, false, false, false, false}},
                        Case{FaultRepeat::Once, 3, {false, false, true, false, false}},
                        Case{FaultRepeat::Always, 1, {true, true, true, true, true}},
                        Case{FaultRepeat::FromNth, 2, {false, true, true, true, true}}}) {
    SimulatedModule m(1);
    m.ArmFault({FaultKind::NoReply, c.Repeat, c.Nth});
    m.Handle(ReadFrame(3, 12, 0, 1), 0);  // another slave's request does not count
    std::vector<bool> silent;
    // Handle gives an empty optional for silence, so the negation records true for an unanswered
    // read.
    for (int i = 0; i < 5; ++i) silent.push_back(!m.Handle(ReadFrame(3, 11, 0, 1), 0));
    EXPECT_EQ(silent, c.Silent) << "repeat " << static_cast<int>(c.Repeat) << " nth " << c.Nth;
    // Always and FromNth would go on silencing requests, so the answer below shows that clearing
    // ends them.
    m.ClearFaults();
    EXPECT_TRUE(m.Handle(ReadFrame(3, 11, 0, 1), 0));
  }
}

TEST(SimulatedModule, WrongEchoOfAReadChangesOnlyTheAddressByte) {
  SimulatedModule m(1);
  m.ArmFault({FaultKind::WrongEcho});
  const auto reply = m.Handle(ReadFrame(3, 11, 0, 1), 0);
  ASSERT_TRUE(reply);
  // The address byte goes from 11 to 12 and the CRC is made to match. The data word still says 11,
  // so only a check of the reply's address can tell.
  EXPECT_EQ(reply->Bytes, WithCrc({12, 3, 2, 0, 11}));
}

}  // namespace
}  // namespace qel
