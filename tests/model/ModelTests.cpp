/*
 * Pins the data model of the controllers: the bytes of the configuration record, the register
 * address of each block, the model catalogue, and the conversions between register words and
 * readable values. ResetSharedState supplies the starting record, and Bytes exposes its memory so
 * that a moved or resized field shows up as a difference. The expected values are mostly written
 * out as literals rather than computed with the code under test. Block, channel and model numbers
 * count from 1, and several tests probe 0 and numbers past the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QELLanguages.h"
#include "QEL_Declarations.h"

using namespace qel;

namespace {
// Copies the object as it lies in memory, so the expected bytes below depend on the field layout
// and on a little-endian host.
std::vector<uint8_t> Bytes(const ConfigRecord& r) {
  std::vector<uint8_t> b(sizeof r);
  std::memcpy(b.data(), &r, sizeof r);
  return b;
}
}  // namespace

TEST(ConfigRecord, DefaultImageByteForByte) {
  SharedState s;
  ResetSharedState(s);
  const auto b = Bytes(s.Record);
  // 40 bytes of header, then 64 for the set pairs, 448 for the channels, 192 for the alarms and 64
  // for the outputs. It has to be an assertion, as the iterators below rely on that size.
  ASSERT_EQ(b.size(), 808u);
  const std::vector<uint8_t> head = {0xFF, 0xFF, 0xFF, 0xFF, 0xA9, 0x86, 0xDE, 0x73, 0x28, 0x03, 0x00,
                                     0x00, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x01, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x64, 0x00, 0x46, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + head.size()), head);

  // Sixteen set pairs, sixteen channel blocks, sixteen alarm blocks, the outputs.
  std::vector<uint8_t> expected(b.begin(), b.begin() + 40);
  // Low byte first: 300 becomes 0x2C, 0x01. The 40 header bytes copied above were already compared
  // with the literal head, so taking them from the record hides nothing.
  auto word = [&](uint16_t w) { expected.push_back(w & 0xFF), expected.push_back(w >> 8); };
  for (int i = 0; i < 16; ++i) word(100), word(70);
  for (int i = 0; i < 16; ++i)
    for (uint16_t w : {0, 0, 0, 4, 30, 300, 60, 0, 0, 0, 0, 15, 0, 0xFFFF}) word(w);
  for (int i = 0; i < 16; ++i)
    for (uint16_t w : {1, 400, 3, 1, 3, 0xFFFF}) word(w);
  // Three words and 29 zeros make 32 words, which brings the total to 808 bytes.
  word(1), word(9), word(10);
  for (int i = 0; i < 29; ++i) word(0);
  EXPECT_EQ(b, expected);
}

TEST(ConfigRecord, ResetRestoresSharedStateButKeepsUnlockFlags) {
  SharedState s;
  // Each field here is moved off its reset value, so one that the reset forgot would show.
  // CalibrationEnabled is the exception that has to survive.
  s.UnsavedChanges = true;
  s.ConfigNotSynchronised = false;
  s.CurrentFileName = "x.qel";
  s.ChannelCount = 1;
  s.NetInBits = 0x55;
  s.Link.TxCounter = 99;
  s.Link.DeviceAddress = 5;
  s.LiveChannelState[3][2] = 7;
  s.CalibrationEnabled = true;
  s.Record.Image.SetPair[0].SET_1 = -100;
  ResetSharedState(s);
  EXPECT_FALSE(s.UnsavedChanges);
  EXPECT_TRUE(s.ConfigNotSynchronised);
  EXPECT_TRUE(s.CurrentFileName.empty());
  EXPECT_EQ(s.ChannelCount, 4);
  EXPECT_EQ(s.NetInBits, 0);
  EXPECT_EQ(s.Link.TxCounter, 1);
  EXPECT_EQ(s.Link.DeviceAddress, -1);
  EXPECT_EQ(s.LiveChannelState[3][2], 0);
  EXPECT_TRUE(s.StopRequested);
  EXPECT_TRUE(s.CalibrationEnabled);
  EXPECT_EQ(s.Record.Image.SetPair[0].SET_1, 100);
}

TEST(ConfigRecord, NegativeSetPointStoredAsTwosComplement) {
  SharedState s;
  ResetSharedState(s);
  // The default sensor type of channel 1 is 0, whole degrees, so the word is -100 and not -1000.
  // As 16 bits that is 0xFF9C, stored low byte first at offset 40, right after the header.
  s.Record.Image.SetPair[0].SET_1 = *ToRegisterValue(s.Record.Image, 1, -100);
  const auto b = Bytes(s.Record);
  EXPECT_EQ(b[40], 0x9C);
  EXPECT_EQ(b[41], 0xFF);
}

TEST(Blocks, LocationsAndRanges) {
  struct Case { Block block; int index; int reg; int count; };
  // Each repeated block starts 256 registers after the one before it: alarm block 4 is at 2560 + 3
  // * 256 = 3328, although a block fills only a few words.
  for (const Case& c : std::vector<Case>{{Block::ModbusParams, 1, 0, 6},
                                         {Block::OutputParams, 10, 256, 10},
                                         {Block::SetPair, 1, 512, 2},
                                         {Block::SetPair, 2, 768, 2},
                                         {Block::SensorChannelParams, 1, 1536, 14},
                                         {Block::SensorChannelParams, 2, 1792, 14},
                                         {Block::AlarmBlockParams, 1, 2560, 6},
                                         {Block::AlarmBlockParams, 4, 3328, 6},
                                         {Block::NetInBits, 1, 3584, 1}}) {
    auto loc = BlockLocationOf(c.block, c.index);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->FirstRegister, c.reg);
    EXPECT_EQ(loc->WordCount, c.count);
  }
  // Valid numbers run from 1 to 16 for these blocks; outside that there is no location, and
  // BlockWords gives a null pointer instead of an address beyond the array.
  EXPECT_FALSE(BlockLocationOf(Block::SetPair, 0));
  EXPECT_FALSE(BlockLocationOf(Block::AlarmBlockParams, 17));
  RegisterImage im{};
  EXPECT_EQ(BlockWords(im, Block::AlarmBlockParams, 0), nullptr);
  EXPECT_EQ(BlockWords(im, Block::SensorChannelParams, 40), nullptr);
  // Block number 2 is array element 1, and its words begin at SensorType.
  EXPECT_EQ(BlockWords(im, Block::SensorChannelParams, 2), &im.SensorChannelParams[1].SensorType);
}

TEST(Catalogue, IdentityAndLists) {
  // 0 doubles as the answer for an unknown model, so it must not be taken for a real one; ModelAt
  // returns null for the same numbers.
  EXPECT_EQ(DeviceIndexOf(0), 0);
  EXPECT_EQ(DeviceIndexOf(5), 0);
  EXPECT_EQ(DeviceIndexOf(3), 3);
  EXPECT_EQ(ModelAt(0), nullptr);
  EXPECT_EQ(ModelAt(5), nullptr);
  EXPECT_EQ(DeviceTitleOf(*ModelAt(1)), "VRIX-1P  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP");
  EXPECT_EQ(ModelMenuCaption(*ModelAt(1)), "VRIX-1P  V1.1  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP");
  EXPECT_EQ(ModelMenuCaption(*ModelAt(4)), "---------  V1.1  -  2xTC, 10xRLY, 3xINP");
  // Entry p - 1 belongs to model p. The lengths differ by model, so a list position is valid only
  // together with its model.
  const int sources[] = {14, 15, 16, 17};
  const int inputs[] = {3, 3, 4, 4};
  for (int p = 1; p <= 4; ++p) {
    EXPECT_EQ(ListLength(ModelAt(p)->OutputSourceNames), sources[p - 1]) << p;
    EXPECT_EQ(ListLength(ModelAt(p)->InputList), inputs[p - 1]) << p;
  }
}

TEST(Catalogue, SensorSupport) {
  for (int t = 0; t < kSensorTypeCount; ++t) {
    EXPECT_TRUE(SensorSupported(1, t));
    EXPECT_TRUE(SensorSupported(3, t));
    // Models 2 and 4 refuse just these two types; models 1 and 3 take the whole table.
    const bool pt100 = t == 5 || t == 6;
    EXPECT_EQ(SensorSupported(2, t), !pt100) << t;
    EXPECT_EQ(SensorSupported(4, t), !pt100) << t;
  }
  EXPECT_FALSE(SensorSupported(1, 10));
  EXPECT_FALSE(SensorSupported(1, -1));
  EXPECT_FALSE(SensorSupported(7, 0));
}

TEST(Catalogue, FirmwareCompareByTens) {
  // The last digit is the revision and does not count: 119 and 110 both give 11, which matches
  // V1.1, while 120 gives 12 and 109 gives 10.
  EXPECT_EQ(FirmwareCompare(119, 1), FirmwareOrder::Same);
  EXPECT_EQ(FirmwareCompare(110, 1), FirmwareOrder::Same);
  EXPECT_EQ(FirmwareCompare(120, 1), FirmwareOrder::Newer);
  EXPECT_EQ(FirmwareCompare(109, 1), FirmwareOrder::Older);
  EXPECT_EQ(FirmwareCompare(114, 3), FirmwareOrder::Same);
}

TEST(Encodings, TemperatureHalvesToEven) {
  RegisterImage im{};
  im.SensorChannelParams[0].SensorType = 6;  // Pt100.0, tenths
  im.SensorChannelParams[1].SensorType = 0;  // T/C J, whole degrees
  struct Case { int channel; double value; int word; };
  // Channel 1 scales by ten before rounding, so 0.25 becomes 2.5 and then 2, while 0.35 becomes
  // 3.5 and then 4. Channel 2 rounds the plain value: 2.5 goes to 2, 3.5 to 4 and -2.5 to -2.
  for (const Case& c : std::vector<Case>{{1, 25.5, 255},  {2, -100, -100}, {1, 0.0, 0},    {1, -0.1, -1},
                                         {1, 600.0, 6000}, {2, 2.5, 2},    {2, 3.5, 4},    {2, -2.5, -2},
                                         {1, 0.25, 2},     {1, 0.35, 4},   {1, 123.4, 1234}}) {
    auto w = ToRegisterValue(im, c.channel, c.value);
    ASSERT_TRUE(w) << c.value;
    EXPECT_EQ(*w, c.word) << c.channel << " " << c.value;
  }
  // Scaled to 32768, one more than a signed 16-bit word can hold, so there is no result rather
  // than a wrapped negative.
  EXPECT_FALSE(ToRegisterValue(im, 1, 3276.8));
  // The same word means 123.4 or 1234 depending on the sensor type, so a stored word cannot be
  // read without its channel.
  EXPECT_DOUBLE_EQ(FromRegisterValue(im, 1, 1234), 123.4);
  EXPECT_DOUBLE_EQ(FromRegisterValue(im, 2, 1234), 1234);
  // A sensor type outside the table counts as whole degrees, never as an index.
  im.SensorChannelParams[2].SensorType = 12;
  EXPECT_EQ(ChannelFactor(im, 3), 1);
  EXPECT_EQ(ChannelFactor(im, 0), 1);
  EXPECT_EQ(ChannelFactor(im, 40), 1);
  // Ramps are in tenths whatever the sensor, which is why no channel is passed.
  EXPECT_EQ(*RampToWord(12.3), 123);
  EXPECT_DOUBLE_EQ(RampFromWord(25), 2.5);
}

TEST(Encodings, Times) {
  EXPECT_EQ(SecondsToTimeText(300), "00:05:00");
  EXPECT_EQ(SecondsToTimeText(60), "00:01:00");
  EXPECT_EQ(SecondsToTimeText(3599), "00:59:59");
  EXPECT_EQ(SecondsToTimeText(3600), "01:00:00");
  EXPECT_EQ(TimeToSeconds(0, 30, 0), 1800);
  // The limits are inclusive: exactly 30 minutes passes for kTiLimit and one second more fails, as
  // do 10 minutes for kTdLimit.
  EXPECT_TRUE(TimeWithinLimit(0, 30, 0, kTiLimit));
  EXPECT_FALSE(TimeWithinLimit(0, 30, 1, kTiLimit));
  EXPECT_FALSE(TimeWithinLimit(0, 45, 0, kTiLimit));
  EXPECT_TRUE(TimeWithinLimit(0, 10, 0, kTdLimit));
  EXPECT_FALSE(TimeWithinLimit(0, 10, 1, kTdLimit));
}

TEST(Encodings, OutputCodesRoundTripForEveryModel) {
  for (int model = 1; model <= 4; ++model) {
    const int n = ListLength(ModelAt(model)->OutputSourceNames);
    // The way back works only if no code appears twice within a model's list.
    for (int pos = 0; pos < n; ++pos) EXPECT_EQ(OutputPositionOf(model, OutputCodeOf(model, pos)), pos);
  }
  // Codes differ from list positions, and by model: position 2 is code 9 on model 1 but code 2 on
  // model 2. Model 1 has no code 2, so looking it up gives position 0, as for other unknown codes.
  EXPECT_EQ(OutputCodeOf(1, 2), 9);
  EXPECT_EQ(OutputCodeOf(2, 2), 2);
  EXPECT_EQ(OutputPositionOf(1, 9), 2);
  EXPECT_EQ(OutputPositionOf(1, 2), 0);
  EXPECT_EQ(OutputPositionOf(1, 33), 0);
  EXPECT_EQ(OutputPositionOf(3, 34), 15);
  EXPECT_EQ(OutputPositionOf(2, 99), 0);
  // Model 1 has 14 sources, positions 0 to 13, so 14 is the first one past the end and gives code
  // 0.
  EXPECT_EQ(OutputCodeOf(1, 14), 0);
  EXPECT_EQ(OutputCodeOf(0, 1), 0);
}

TEST(Encodings, VersionTexts) {
  // The upper 16 bits are the major number, the next byte the minor, and the low byte the
  // revision, with 1 as A and 2 as B.
  EXPECT_EQ(FormatVersionText(0x00010202), "V1.2 Rev : B");
  EXPECT_EQ(FormatVersionText(0x00010101), "V1.1 Rev : A");
  EXPECT_EQ(RevisionText(115), "V1.1 Rev : E");
  EXPECT_EQ(RevisionText(114), "V1.1 Rev : D");
  // Here the digits of a decimal number are split instead: 110 is 1, 1 and revision 0, which lands
  // on the character just before A.
  EXPECT_EQ(RevisionText(110), "V1.1 Rev : @");
  EXPECT_EQ(ShortRevisionText(115), "V1.1");
  EXPECT_EQ(ShortRevisionText(114), "V1.1");
}

// Whatever a file's version word holds, its text is printable: the letter
// while there is one, the revision's number after that.
TEST(NamedTexts, PlaceholdersTakeTheirValuesInTheLanguagesOrder) {
  // The digit of a mark selects the value, not its place in the text, so a translation can put the
  // second value first.
  EXPECT_EQ(FillPlaceholders("%1 words at register %2", {"6", "0"}), "6 words at register 0");
  EXPECT_EQ(FillPlaceholders("%2 numarali %1", {"6", "256"}), "256 numarali 6");
  // A value is never read again for marks, a mark without a value stays.
  EXPECT_EQ(FillPlaceholders("%1 / %2 / %3 / 100%", {"/dev/%2", "dialout"}), "/dev/%2 / dialout / %3 / 100%");
}

TEST(Encodings, VersionTextOfAnyRevisionByteIsPrintable) {
  struct Case {
    uint32_t Version;
    const char* Text;
  };
  // The letter is 64 plus the revision: 26 gives Z and 62 gives the tilde, the last printable
  // ASCII character. 63 would give the DEL control character, so from there on the number is
  // written after a hash sign.
  for (const Case& c : {Case{0x00010200, "V1.2 Rev : @"}, Case{0x0001021A, "V1.2 Rev : Z"},
                        Case{0x0001023E, "V1.2 Rev : ~"}, Case{0x0001023F, "V1.2 Rev : #63"},
                        Case{0x00010240, "V1.2 Rev : #64"}, Case{0x000102FF, "V1.2 Rev : #255"},
                        Case{0xFFFFFFFF, "V65535.255 Rev : #255"}})
    EXPECT_EQ(FormatVersionText(c.Version), c.Text);
  // The counter is wider than a byte so that it can reach 256 and end the loop.
  for (uint32_t b = 0; b < 256; ++b)
    for (const char ch : FormatVersionText(0x00010200 | b))
      EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << "revision byte " << b;
}
