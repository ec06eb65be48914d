/*
 * Checks the byte layout of Modbus RTU frames: the CRC, the read and write requests, the check on
 * a reply's CRC and the unpacking of its registers. The tables drive free functions that work on
 * plain buffers, so no port, clock or shared state takes part. The builders run on buffers filled
 * with 0xEE, where a changed byte behind the frame gives away an overrun. Fixed values pin the CRC
 * function itself; the write tests then lean on CheckReplyCrc to judge the CRC the builder
 * appended.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "FrameBytes.h"
#include "ModbusFrames.h"

namespace qel {
namespace {

using test::Bytes;

// `crc` is the number, not the wire order: frames carry its low byte first, so 0x0E40 for the
// identification request ends that frame as 40 0E.
struct CrcCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint16_t crc;
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name;
// without it a failure would dump the struct's raw bytes.
void PrintTo(const CrcCase& c, std::ostream* os) { *os << c.name; }


class Crc : public testing::TestWithParam<CrcCase> {};

TEST_P(Crc, MatchesPublishedValues) {
  const CrcCase& c = GetParam();
  EXPECT_EQ(Crc16Modbus(c.bytes.data(), c.bytes.size()), c.crc);
}

// NoBytes fixes the start value: with nothing to mix in, 0xFFFF comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Frames, Crc,
    testing::Values(CrcCase{"CheckValue", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x4B37},
                    CrcCase{"NoBytes", {}, 0xFFFF},
                    CrcCase{"Identification", Bytes("00 04 FF 00 00 02"), 0x0E40},
                    CrcCase{"ReadHoldingExample", Bytes("11 03 00 6B 00 03"), 0x8776},
                    CrcCase{"ReadTenRegisters", Bytes("01 03 00 00 00 0A"), 0xCDC5},
                    CrcCase{"WriteEcho", Bytes("0B 10 0E 00 00 01"), 0x8B03}),
    qel::test::CaseName());

// A read reply is address, function, byte count, two bytes a word and the CRC, so rxExpected is 5
// + 2 * count: 2 words give 9, 125 give 255.
struct ReadRequestCase {
  const char* name;
  uint8_t function, address;
  uint16_t start, count;
  std::vector<uint8_t> frame;
  uint32_t rxExpected;
};
void PrintTo(const ReadRequestCase& c, std::ostream* os) { *os << c.name; }


class ReadRequest : public testing::TestWithParam<ReadRequestCase> {};

TEST_P(ReadRequest, BuildsFrameAndLengths) {
  const ReadRequestCase& c = GetParam();
  std::array<uint8_t, kFrameBufferSize> buffer;
  buffer.fill(0xEE);
  const FrameLengths lengths = BuildReadRequest(buffer.data(), c.function, c.address, c.start, c.count);
  EXPECT_EQ(lengths.TxLength, 8u);
  EXPECT_EQ(lengths.RxExpected, c.rxExpected);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 8), c.frame);
  EXPECT_EQ(buffer[8], 0xEE) << "wrote past the frame";
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ReadRequest,
    testing::Values(ReadRequestCase{"Identification", 4, 0, 0xFF00, 2, Bytes("00 04 FF 00 00 02 40 0E"), 9},
                    ReadRequestCase{"HoldingExample", 3, 0x11, 0x006B, 3, Bytes("11 03 00 6B 00 03 76 87"), 11},
                    ReadRequestCase{"TwentyWords", 3, 1, 0, 20, Bytes("01 03 00 00 00 14 45 C5"), 45},
                    ReadRequestCase{"LargestRead", 4, 1, 0, 125, Bytes("01 04 00 00 00 7D 30 2B"), 255}),
    qel::test::CaseName());

// txLength is 9 + 2 * words: seven bytes of header, the data and two of CRC, so 14 words make 37.
struct WriteRequestCase {
  const char* name;
  uint8_t address;
  uint16_t start;
  std::vector<uint16_t> words;
  uint32_t txLength;
  std::vector<uint8_t> prefix;  // the frame's first bytes (the whole frame when short)
};
void PrintTo(const WriteRequestCase& c, std::ostream* os) { *os << c.name; }


class WriteRequest : public testing::TestWithParam<WriteRequestCase> {};

TEST_P(WriteRequest, BuildsFrameAndLengths) {
  const WriteRequestCase& c = GetParam();
  std::array<uint8_t, kFrameBufferSize + 1> buffer;
  buffer.fill(0xEE);
  const FrameLengths lengths = BuildWriteRequest(buffer.data(), c.words.data(), kFnWriteMultiple, c.address, c.start,
                                                 static_cast<uint16_t>(c.words.size()));
  // Later checks take txLength as the end of the frame, so a wrong length stops the test here.
  ASSERT_EQ(lengths.TxLength, c.txLength);
  EXPECT_EQ(lengths.RxExpected, 8u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.prefix.size()), c.prefix);
  EXPECT_EQ(buffer[6], (2 * c.words.size()) & 0xFF) << "byte count";
  for (size_t i = 0; i < c.words.size(); ++i) {
    EXPECT_EQ(buffer[7 + 2 * i] * 256 + buffer[8 + 2 * i], c.words[i]) << "word " << i;
  }
  // The longer cases list just a prefix, so this is what proves their last two bytes.
  EXPECT_TRUE(CheckReplyCrc(buffer.data(), c.txLength));
  EXPECT_EQ(buffer[c.txLength], 0xEE) << "wrote past the frame";
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WriteRequest,
    testing::Values(
        WriteRequestCase{"OneWord", 11, 3584, {5}, 11, Bytes("0B 10 0E 00 00 01 02 00 05 F7 33")},
        WriteRequestCase{"SignedPattern", 1, 256, {0xFFFF, 0x8000}, 13, Bytes("01 10 01 00 00 02 04 FF FF 80 00")},
        WriteRequestCase{"FourteenWords", 1, 1280, std::vector<uint16_t>(14, 0x1234), 37,
                         Bytes("01 10 05 00 00 0E 1C 12 34")},
        WriteRequestCase{"LargestWrite", 1, 0, std::vector<uint16_t>(123, 0xA55A), 255,
                         Bytes("01 10 00 00 00 7B F6 A5 5A")}),
    qel::test::CaseName());

// 200 words would need 409 bytes. The test pins no exact length; it asks that the reported one fit
// and that the guard bytes behind the buffer keep 0xEE.
TEST(WriteRequestLimit, OversizedCountStaysInsideTheBuffer) {
  std::array<uint8_t, kFrameBufferSize + 8> buffer;
  buffer.fill(0xEE);
  const std::vector<uint16_t> words(200, 0x0101);
  const FrameLengths lengths = BuildWriteRequest(buffer.data(), words.data(), kFnWriteMultiple, 1, 0, 200);
  EXPECT_LE(lengths.TxLength, static_cast<uint32_t>(kFrameBufferSize));
  for (size_t i = kFrameBufferSize; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << "byte " << i;
}

struct ReplyCrcCase {
  const char* name;
  std::vector<uint8_t> reply;
  bool valid;
};
void PrintTo(const ReplyCrcCase& c, std::ostream* os) { *os << c.name; }


class ReplyCrc : public testing::TestWithParam<ReplyCrcCase> {};

TEST_P(ReplyCrc, AcceptsOnlyTheLowByteFirstCrc) {
  const ReplyCrcCase& c = GetParam();
  EXPECT_EQ(CheckReplyCrc(c.reply.data(), c.reply.size()), c.valid);
}

// FF FF is the CRC of no data at all, so a check without a minimum length would accept TwoBytes.
// FlippedDataBit turns the count 1 into 3 but keeps the CRC of the unchanged frame.
INSTANTIATE_TEST_SUITE_P(Frames, ReplyCrc,
                         testing::Values(ReplyCrcCase{"WriteEcho", Bytes("0B 10 0E 00 00 01 03 8B"), true},
                                         ReplyCrcCase{"SwappedCrcBytes", Bytes("0B 10 0E 00 00 01 8B 03"), false},
                                         ReplyCrcCase{"FlippedDataBit", Bytes("0B 10 0E 00 00 03 03 8B"), false},
                                         ReplyCrcCase{"Exception", test::WithCrc("0B 90 02"), true},
                                         ReplyCrcCase{"ReadReply", test::WithCrc("00 04 04 00 01 00 73"), true},
                                         ReplyCrcCase{"TwoBytes", Bytes("FF FF"), false},
                                         ReplyCrcCase{"Empty", {}, false}),
                         qel::test::CaseName());

// Data starts after address, function and byte count, so 12 34 becomes 0x1234. The count of 3
// bounds the writes: the fourth word keeps 0xAAAA.
TEST(UnpackReplyWords, HighByteFirstFromByteThree) {
  const std::vector<uint8_t> reply = test::WithCrc("01 03 06 12 34 FF 00 00 7F");
  std::array<uint16_t, 4> words{0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
  UnpackReplyWords(reply.data(), words.data(), 3);
  EXPECT_EQ(words, (std::array<uint16_t, 4>{0x1234, 0xFF00, 0x007F, 0xAAAA}));
}

}  // namespace
}  // namespace qel
