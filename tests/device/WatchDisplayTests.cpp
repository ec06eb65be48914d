// Texts and colours of the watch labels, the two status grids and the NetIn
// panels, worked out from live words as the scan leaves them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "DeviceTestSupport.h"
#include "WatchDisplay.h"
#include "WatchScan.h"

namespace qel::test {
namespace {

struct FormatCase {
  int SensorType;
  int16_t Value;
  const char* Text;
};

// Of the types tried, 6 to 9 count in tenths and the others in whole degrees. Tenths have no zero
// before the point, so 5 becomes ".5" and 0 becomes ".0".
TEST(WatchDisplay, FormatChannelValueFollowsTheEditorsSensorType) {
  SharedState state;
  ResetSharedState(state);
  for (const FormatCase& c : {FormatCase{0, 253, "253"}, FormatCase{5, -47, "-47"}, FormatCase{6, 253, "25.3"},
                              FormatCase{7, -47, "-4.7"}, FormatCase{8, 5, ".5"}, FormatCase{9, -5, "-.5"},
                              FormatCase{7, 7, ".7"}, FormatCase{7, 1234, "123.4"}, FormatCase{6, 0, ".0"},
                              FormatCase{12, 253, "253"}}) {
    // Index 1 belongs to channel 2, the channel asked for in the next line. The type comes from
    // the record being edited, so changing it changes how the same word is shown.
    state.Record.Image.SensorChannelParams[1].SensorType = static_cast<int16_t>(c.SensorType);
    EXPECT_EQ(FormatChannelValue(state.Record.Image, c.Value, 2), c.Text) << "sensor " << c.SensorType;
  }
}

// Builds the expected view of a channel with a working sensor: label enabled, text in black. The
// BAD case needs red and is therefore written out in full below.
WatchChannelView Shown(std::string meas, std::string temp, std::string set, std::string ramp, std::string rampSet,
                       std::string tune, std::string tuneTime) {
  return {LabelEnable::Enable, std::move(meas), WatchColour::Black, std::move(temp), std::move(set), std::move(ramp),
          std::move(rampSet), std::move(tune), std::move(tuneTime)};
}

// All seven texts are dashes, so only the enable state tells the cases apart: Keep when there is
// nothing to show at the moment, Disable when the model has no such channel.
WatchChannelView Dashes(LabelEnable enabled) { return {enabled, "---", WatchColour::Black, "---", "---", "---", "---", "---", "---"}; }

struct ChannelCase {
  const char* Name;
  int Channel;
  int SensorType;
  // In order: sensor fault, measured value, set value, soft-start on, soft-start set value,
  // autotune on, autotune state, autotune seconds, and a flag that the channel was read in this
  // scan.
  std::array<uint16_t, kLiveWords> Words;
  bool ForceDashes;
  WatchChannelView Expected;
};

class WatchChannel : public ::testing::TestWithParam<ChannelCase> {};

// The model is fixed at two channels, which is what makes channel 3 one that the model lacks. Only
// the words of the channel under test are filled in.
TEST_P(WatchChannel, ShowsTheLiveWords) {
  const ChannelCase& c = GetParam();
  SharedState state;
  ChooseModel(state, 2);  // two channels
  state.Record.Image.SensorChannelParams[c.Channel - 1].SensorType = static_cast<int16_t>(c.SensorType);
  state.LiveChannelState[c.Channel - 1] = c.Words;
  EXPECT_EQ(WatchChannelValues(state, c.Channel, c.ForceDashes), c.Expected);
}

// Live words are unsigned, so a negative temperature arrives as its two's complement: -47 is 65489
// and must be read back as signed to give "-4.7".
const uint16_t kMinus47 = static_cast<uint16_t>(-47);

// The faulty sensor has soft-start and autotune words set as well, to show that BAD overrides them
// all. The seconds are split into hours, minutes and seconds: 3725 is 01:02:05. 40000 no longer
// fits a signed 16-bit number, so it must stay unsigned to give 11:06:40. The last three cases
// carry valid readings or a cleared flag and must still show dashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatchChannel,
    ::testing::Values(
        ChannelCase{"WholeDegrees", 1, 1, {0, 253, 300, 0, 0, 0, 0, 0, 1}, false,
                    Shown("GOOD", "253", "300", "OFF", "---", "OFF", "---")},
        ChannelCase{"TenthsWithSoftStart", 2, 7, {0, 7, 1234, 1, kMinus47, 0, 0, 0, 1}, false,
                    Shown("GOOD", ".7", "123.4", "ON", "-4.7", "OFF", "---")},
        ChannelCase{"FaultySensorIsBadInRed", 1, 1, {1, 253, 300, 1, 280, 1, 2, 100, 1}, false,
                    {LabelEnable::Enable, "BAD", WatchColour::Red, "---", "---", "---", "---", "---", "---"}},
        ChannelCase{"Autotune59Seconds", 1, 1, {0, 25, 100, 0, 0, 1, 2, 59, 1}, false,
                    Shown("GOOD", "25", "100", "OFF", "---", "ON / 2", "00:00:59")},
        ChannelCase{"AutotuneOneHour", 1, 1, {0, 25, 100, 0, 0, 1, 3, 3600, 1}, false,
                    Shown("GOOD", "25", "100", "OFF", "---", "ON / 3", "01:00:00")},
        ChannelCase{"Autotune3725Seconds", 1, 1, {0, 25, 100, 0, 0, 1, 4, 3725, 1}, false,
                    Shown("GOOD", "25", "100", "OFF", "---", "ON / 4", "01:02:05")},
        ChannelCase{"AutotunePast32767Seconds", 1, 1, {0, 25, 100, 0, 0, 1, 4, 40000, 1}, false,
                    Shown("GOOD", "25", "100", "OFF", "---", "ON / 4", "11:06:40")},
        ChannelCase{"NotReadInThisScan", 1, 1, {0, 253, 300, 0, 0, 0, 0, 0, 0}, false, Dashes(LabelEnable::Keep)},
        ChannelCase{"DashesForced", 1, 1, {0, 253, 300, 0, 0, 0, 0, 0, 1}, true, Dashes(LabelEnable::Keep)},
        ChannelCase{"ChannelTheModelLacks", 3, 1, {0, 253, 300, 0, 0, 0, 0, 0, 1}, false,
                    Dashes(LabelEnable::Disable)}),
    qel::test::CaseName());

GridCell On() { return {"ON", WatchColour::Red, WatchColour::Black}; }
GridCell Off() { return {"OFF", WatchColour::Silver, WatchColour::Black}; }
GridCell Silver(const char* text) { return {text, WatchColour::Silver, WatchColour::Black}; }

// Collects one column from top to bottom. The content function returns an empty result outside the
// grid and it is dereferenced here unchecked, so only an existing column may be passed.
std::vector<GridCell> StatusColumn(const SharedState& state, const HeatHysteresisValues& hys, int column) {
  std::vector<GridCell> cells;
  for (int row = 0; row < kStatusGridRows; ++row) cells.push_back(*SG_HVRAStatusCellContent(state, hys, column, row));
  return cells;
}

// Drops the colours, so that the row names can be compared as a plain list.
std::vector<std::string> Texts(const std::vector<GridCell>& cells) {
  std::vector<std::string> texts;
  for (const GridCell& c : cells) texts.push_back(c.Text);
  return texts;
}

// The 21 rows are three inputs, four controls, four alarms and ten outputs. Models 1 and 2 use the
// outputs for four relays and four SSRs and leave two rows unnamed; models 3 and 4 have ten
// relays. Control and alarm names do not depend on how many channels there are.
TEST(StatusGrid, RowNamesFollowTheModel) {
  const std::vector<std::string> fourRelays = {
      "Input 1",   "Input 2", "---",     "Control 1", "Control 2", "Control 3", "Control 4",
      "Alarm 1",   "Alarm 2", "Alarm 3", "Alarm 4",   "RELAY 1",   "RELAY 2",   "RELAY 3",
      "RELAY 4",   "SSR 1",   "SSR 2",   "SSR 3",     "SSR 4",     "---",       "---"};
  const std::vector<std::string> tenRelays = {
      "Input 1", "Input 2", "Input 3", "Control 1", "Control 2", "Control 3", "Control 4",
      "Alarm 1", "Alarm 2", "Alarm 3", "Alarm 4",   "RELAY 1",   "RELAY 2",   "RELAY 3",
      "RELAY 4", "RELAY 5", "RELAY 6", "RELAY 7",   "RELAY 8",   "RELAY 9",   "RELAY 10"};
  for (uint16_t id : {1, 2, 3, 4}) {
    SharedState state;
    ChooseModel(state, id);
    const auto names = StatusColumn(state, {}, 0);
    EXPECT_EQ(Texts(names), id <= 2 ? fourRelays : tenRelays) << "model " << id;
    EXPECT_EQ(names[0].Fill, WatchColour::Default);
  }
}

TEST(StatusGrid, StatesFollowTheBitsTheModelAndThePidRule) {
  // Every bit a row could look at is set where it helps show a row ignoring it.
  const std::array<uint16_t, kStatusWords> words = {0b111, 0b1111, 0b0001, 0b10'0000'0001, 0b1000, 0, 0};
  // A heat hysteresis of zero means PID control, so the row Control 1 shows "PID" although its bit
  // is set. Channels 2 to 4 have a hysteresis and show their bit if the model has the channel.
  const HeatHysteresisValues hys = {0.0, 2.0, 2.0, 2.0};  // channel 1 runs PID
  // Input 3 is set in the words, but this model has two inputs, so its row shows dashes; the same
  // goes for controls 3 and 4. SSR 4 is on through bit 3 of the fifth word.
  const std::vector<GridCell> model2 = {On(),  On(),  Silver("---"), Silver("PID"), On(),  Silver("---"), Silver("---"),
                                        On(),  Off(), Off(),         Off(),         On(),  Off(),         Off(),
                                        Off(), Off(), Off(),         Off(),         On(),  Off(),         On()};
  // Here the third input exists and only the first channel does, so controls 2 to 4 show dashes
  // despite their bits. Relay 10 in the last row is on through bit 9 of the relay word.
  const std::vector<GridCell> model3 = {On(),  On(),  On(),  Silver("PID"), Silver("---"), Silver("---"), Silver("---"),
                                        On(),  Off(), Off(), Off(),         On(),          Off(),         Off(),
                                        Off(), Off(), Off(), Off(),         Off(),         Off(),         On()};
  for (const auto& [id, expected] : {std::pair{uint16_t{2}, model2}, std::pair{uint16_t{3}, model3}}) {
    SharedState state;
    ChooseModel(state, id);
    state.IoStatusWords = words;
    state.IoStatusValid = true;
    EXPECT_EQ(StatusColumn(state, hys, 1), expected) << "model " << id;

    // The words stay in place and only the flag is withdrawn: every row must then show dashes
    // rather than old states, the PID row included.
    state.IoStatusValid = false;
    EXPECT_EQ(StatusColumn(state, hys, 1), std::vector<GridCell>(kStatusGridRows, Silver("---")));
  }
  SharedState state;
  // Column 2 and the row after the last lie outside the grid and give no cell at all, which is
  // different from a cell with dashes.
  EXPECT_FALSE(SG_HVRAStatusCellContent(state, hys, 2, 0));
  EXPECT_FALSE(SG_HVRAStatusCellContent(state, hys, 1, kStatusGridRows));
}

TEST(CrcGrid, FlagsAreRedOnesAndGreenZeros) {
  SharedState state;
  ChooseModel(state, 1);
  // Bits 0, 2 and 7 are set. The lowest bit belongs to the first row, so CodeCRCErr, DataCRCErr
  // and AlrCRCErr must read 1 and the others 0.
  state.IoStatusWords[5] = 0b1000'0101;
  state.IoStatusValid = true;
  const GridCell one{"1", WatchColour::Red, WatchColour::Black};
  const GridCell zero{"0", WatchColour::Green, WatchColour::Black};
  std::vector<GridCell> states;
  std::vector<std::string> names;
  for (int row = 0; row < kCrcGridRows; ++row) {
    names.push_back(SG_HVRAStatusCRCCellContent(state, 0, row)->Text);
    states.push_back(*SG_HVRAStatusCRCCellContent(state, 1, row));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"CodeCRCErr", "CalibCRCErr", "DataCRCErr", "OutCRCErr", "ModbusCRCErr",
                                             "SET12CRCErr", "CntCRCErr", "AlrCRCErr"}));
  EXPECT_EQ(states, (std::vector<GridCell>{one, zero, one, zero, zero, zero, zero, one}));
  // Green is the dark shade with 128, not the full 255.
  EXPECT_EQ(RgbOf(WatchColour::Green), (Rgb{0, 128, 0}));
  EXPECT_EQ(RgbOf(WatchColour::Silver), (Rgb{192, 192, 192}));

  state.IoStatusValid = false;
  // The flags hang on the same valid flag as the status grid, so without a valid reading even a
  // set bit shows as dashes.
  EXPECT_EQ(*SG_HVRAStatusCRCCellContent(state, 1, 0), Silver("---"));
  EXPECT_FALSE(SG_HVRAStatusCRCCellContent(state, 1, kCrcGridRows));
}

TEST(LiveState, ClearKeepsTheCrcAndEncoderFlagWords) {
  SharedState state;
  ChooseModel(state, 2);
  // All channels are filled, also those a two-channel model does not have, because clearing has to
  // reach every one of them.
  for (auto& live : state.LiveChannelState) live = {0, 250, 300, 0, 0, 0, 0, 0, 1};
  state.IoStatusWords = {1, 2, 3, 4, 5, 6, 7};
  state.IoStatusValid = true;

  ClearLiveState(state);

  for (int ch = 1; ch <= 4; ++ch) EXPECT_EQ(state.LiveChannelState[ch - 1][8], 0) << ch;
  EXPECT_EQ(state.LiveChannelState[0][1], 250);  // only the valid flag goes
  EXPECT_FALSE(state.IoStatusValid);
  // The first five words, which feed the status grid, become zero. The sixth, read by the CRC
  // grid, and the seventh keep their values, although the valid flag is gone for all of them.
  EXPECT_EQ(state.IoStatusWords, (std::array<uint16_t, kStatusWords>{0, 0, 0, 0, 0, 6, 7}));
}

TEST(NetInPanels, AllOnAndOffStayWithinTheModelsInputs) {
  SharedState state;
  ChooseModel(state, 1);  // eight network inputs
  // Input 10 can be set on its own even though the model has eight, while 11 is ignored. The bit
  // of input 10 then shows what the functions for all inputs leave alone.
  SetNetInBit(state, 10, true);
  SetNetInBit(state, 11, true);  // no such input
  SetAllNetIns(state, true);
  // Bits 0 to 7 come from switching all on, bit 9 from input 10: 0xFF plus 0x200 is 0x2FF.
  // Switching all off clears the eight and leaves 0x200.
  EXPECT_EQ(state.NetInBits, 0x02FF);
  SetAllNetIns(state, false);
  EXPECT_EQ(state.NetInBits, 0x0200);

  ToggleNetIn(state, 3);
  EXPECT_EQ(NetInPanel(state, 3), (NetInPanelView{"NetIn3 ON", WatchColour::Red}));
  EXPECT_EQ(NetInPanel(state, 4), (NetInPanelView{"NetIn4 OFF", WatchColour::Neutral}));
  ToggleNetIn(state, 3);
  EXPECT_FALSE(NetInBit(state, 3));
  EXPECT_EQ(state.NetInBits, 0x0200);

  ChooseModel(state, 3);  // ten network inputs
  SetAllNetIns(state, true);
  // With ten inputs the same call covers bits 0 to 9, so the number of inputs is taken from the
  // model chosen at the time of the call.
  EXPECT_EQ(state.NetInBits, 0x03FF);
}

}  // namespace
}  // namespace qel::test
