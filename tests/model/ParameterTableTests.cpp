// The parameter table: where each parameter's word lives, how the window
// labels and shows it, and the way back from a shown value to the word.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "../support/CaseNames.h"
#include "ParameterTable.h"

namespace qel {
namespace {

// Starts from the state ResetSharedState leaves, then stamps in the model's id and its firmware
// revision, so tests see default words belonging to that model. The id must be one of the known
// models, because the pointer from ModelAt is dereferenced without a check. The record is returned
// by value and outlives the local state.
ConfigRecord RecordOf(uint16_t deviceId) {
  SharedState state;
  ResetSharedState(state);
  state.Record.DeviceId = deviceId;
  state.Record.FirmwareRev = ModelAt(DeviceIndexOf(deviceId))->FirmwareRevision;
  return state.Record;
}

// Returns a reference into the caller's list, so callers keep the list in a local variable for as
// long as they use the result. A missing key records a test failure and hands back an empty
// parameter, which lets the test go on to its next check.
const Parameter& Find(const std::vector<Parameter>& list, const std::string& key) {
  for (const Parameter& p : list)
    if (p.Key == key) return p;
  ADD_FAILURE() << "no parameter " << key;
  // Static, so that the returned reference stays valid after the function ends.
  static const Parameter none;
  return none;
}

// Builds the full set of words from the model's channel and output counts, then compares it with
// what the table describes. Each word is a tuple of block, one-based instance and zero-based word.
// Two channels and ten outputs, for instance, make 4 + 2 * (2 + 13) + 4 * 5 + 10 = 64 tuples.
TEST(ParameterTable, DescribesEveryWordTheWindowEditsExactlyOnce) {
  for (uint16_t id = 1; id <= kModelCount; ++id) {
    const DeviceModel& model = *ModelAt(id);
    std::set<std::tuple<Block, int, int>> expected;
    for (int w = 0; w < 4; ++w) expected.insert({Block::ModbusParams, 1, w});
    for (int n = 1; n <= model.Channels; ++n) {
      for (int w = 0; w < 2; ++w) expected.insert({Block::SetPair, n, w});
      for (int w = 0; w < 13; ++w) expected.insert({Block::SensorChannelParams, n, w});
    }
    for (int a = 1; a <= 4; ++a)
      for (int w = 0; w < 5; ++w) expected.insert({Block::AlarmBlockParams, a, w});
    // The outputs form one block whose instance is fixed at 1, so the output number moves into the
    // word position.
    for (int o = 0; o < model.Outputs; ++o) expected.insert({Block::OutputParams, 1, o});

    std::set<std::tuple<Block, int, int>> described;
    std::set<std::string> keys;
    for (const Parameter& p : ParametersOf(id)) {
      const bool output = p.Group == ParameterGroup::Output;
      // Brings each parameter into the same form as the expected tuples. Modbus and output
      // parameters get instance 1, and an output's one-based Index becomes its word: Output10
      // turns into word 9. The others keep their Index as instance and take the word from their
      // kind.
      const auto where = std::make_tuple(p.Kind->BlockOf, output || p.Group == ParameterGroup::Modbus ? 1 : p.Index,
                                         output ? p.Index - 1 : p.Kind->Word);
      // A set swallows duplicates silently, so the comparison after the loop could not notice a
      // word described twice; the result of insert does.
      EXPECT_TRUE(described.insert(where).second) << p.Key << " describes a word twice";
      EXPECT_TRUE(keys.insert(p.Key).second) << p.Key;
    }
    // Equality works both ways: a word without a parameter fails, and so does a parameter for a
    // word the model lacks.
    EXPECT_EQ(described, expected) << "model " << id;
  }
  // Ids on either side of the known models give an empty list instead of an error. Adding a model
  // with id 5 means changing the second check.
  EXPECT_TRUE(ParametersOf(0).empty());
  EXPECT_TRUE(ParametersOf(5).empty());
}

// Every field gets a different value, so a key that reads a neighbouring word shows up as a wrong
// number. Keys count channels, alarms and outputs from one while the arrays count from zero:
// Channel2 is SetPair[1], and Alarm3 is AlarmBlockParams[2].
TEST(ParameterTable, WordsAreTheRecordFieldsTheKeysName) {
  ConfigRecord r = RecordOf(4);
  r.Image.ModbusParams.ResponseDelay = 17;
  r.Image.SetPair[1].SET_2 = 33;
  r.Image.SensorChannelParams[1].Pbc = 44;
  r.Image.SensorChannelParams[0].SET_2_InputSelect = 2;
  r.Image.AlarmBlockParams[2].RAlr = 55;
  r.Image.OutputParams[9] = 26;
  const auto list = ParametersOf(4);
  EXPECT_EQ(ParameterWord(r, Find(list, "Modbus.ResponseDelay")), 17);
  EXPECT_EQ(ParameterWord(r, Find(list, "Channel2.SET_2")), 33);
  EXPECT_EQ(ParameterWord(r, Find(list, "Channel2.Pbc")), 44);
  EXPECT_EQ(ParameterWord(r, Find(list, "Channel1.SET_2_InputSelect")), 2);
  EXPECT_EQ(ParameterWord(r, Find(list, "Alarm3.RAlr")), 55);
  EXPECT_EQ(ParameterWord(r, Find(list, "Output10")), 26);
}

TEST(ParameterTable, SensorItemsAreTheCatalogueNames) {
  const ParameterKind* sensor = nullptr;
  for (const ParameterKind& k : ParameterKinds())
    if (k.Field == "SensorType") sensor = &k;
  // Fatal checks, because the lines after them dereference the pointer and index both lists by the
  // same position.
  ASSERT_NE(sensor, nullptr);
  ASSERT_EQ(sensor->Items.size(), SensorTypes.size());
  // Compared position by position: the same names in another order would fail.
  for (size_t i = 0; i < SensorTypes.size(); ++i) EXPECT_EQ(sensor->Items[i], SensorTypes[i].Name);
}

struct Shown {
  uint16_t Model;
  std::string Key;
  std::string Label;
  std::string Text;
};

class DefaultsAsTheWindowShowsThem : public testing::TestWithParam<Shown> {};

// Each row uses a fresh default record and a fresh text table, so the expected labels are the
// built-in English ones and the expected texts depend on the defaults. Changing a default word or
// an English caption means changing its row.
TEST_P(DefaultsAsTheWindowShowsThem, LabelAndValue) {
  const Shown& c = GetParam();
  const ConfigRecord r = RecordOf(c.Model);
  const auto list = ParametersOf(c.Model);
  const Parameter& p = Find(list, c.Key);
  QELLanguages texts;
  EXPECT_EQ(ParameterLabel(p, c.Model, texts), c.Label);
  EXPECT_EQ(ParameterText(r, p), c.Text);
}

// Output5 appears twice because its label depends on the model: SSR 1 on model 1, RELAY 5 on model
// 3. Test names are built from model and key, and gtest requires them to be unique, so a pair of
// model and key can appear only once.
INSTANTIATE_TEST_SUITE_P(
    Rows, DefaultsAsTheWindowShowsThem,
    testing::Values(Shown{1, "Modbus.DeviceAddressSetting", "MODBUS / Device Address", "11"},
                    Shown{1, "Modbus.BaudRateIndex", "MODBUS / Baud Rate", "19200"},
                    Shown{1, "Modbus.StopBitParityIndex", "MODBUS / Stop Bit/Parity", "1 Stop Bit, Even Parity"},
                    Shown{1, "Modbus.ResponseDelay", "MODBUS / Response Delay (milliseconds)", "0"},
                    Shown{1, "Channel1.SET_1", "Channel 1 / SET 1 (\u00b0C)", "100"},
                    Shown{1, "Channel1.SET_2_InputSelect", "Channel 1 / SET 2 Input", "-----"},
                    Shown{1, "Channel1.SensorType", "Channel 1 / Sensor Type", "T/C J"},
                    Shown{2, "Channel2.Function", "Channel 2 / Function", "HEAT"},
                    Shown{1, "Channel1.ti", "Channel 1 / ti (min:sec)", "05:00"},
                    Shown{1, "Channel1.td", "Channel 1 / td (min:sec)", "01:00"},
                    Shown{1, "Channel1.Overshoot", "Channel 1 / Overshoot (\u00b0C)", "OFF"},
                    Shown{1, "Channel1.Ramp_C_t", "Channel 1 / Ramping (\u00b0C/t)", "0.0"},
                    Shown{1, "Channel1.CDly", "Channel 1 / C.Dly. (sec)", "15"},
                    Shown{1, "Alarm1.ALR_ChNo", "Alarm 1 / Input Channel", "1"},
                    Shown{1, "Alarm2.AbsAlr_SET", "Alarm 2 / Absolute Alarm SET", "400"},
                    Shown{1, "Alarm2.ALRType", "Alarm 2 / Alarm Type", "Relative"},
                    Shown{1, "Alarm4.RAlr", "Alarm 4 / rel. Alr./ band Alr.", "3"},
                    Shown{1, "Output1", "RELAY 1", "Control-1"},
                    Shown{1, "Output3", "RELAY 3", "Alarm-2"},
                    Shown{1, "Output5", "SSR 1", "---------"},
                    Shown{3, "Output5", "RELAY 5", "---------"},
                    Shown{4, "Output10", "RELAY 10", "---------"}),
    [](const auto& info) { return "Model" + std::to_string(info.param.Model) + "_" + test::NameText(info.param.Key); });

TEST(ParameterTable, TemperaturesFollowTheScaleOfTheirChannel) {
  ConfigRecord r = RecordOf(2);
  const auto list = ParametersOf(2);
  r.Image.SensorChannelParams[1].SensorType = 8;  // "T/C K.0": tenths
  r.Image.SetPair[1].SET_1 = 2555;
  // Both channels hold the same word, so only the sensor type can account for 255.5 on one and
  // 2555 on the other.
  r.Image.SetPair[0].SET_1 = 2555;
  r.Image.SensorChannelParams[1].SensorOffset = -5;
  EXPECT_EQ(ParameterText(r, Find(list, "Channel2.SET_1")), "255.5");
  EXPECT_EQ(ParameterText(r, Find(list, "Channel1.SET_1")), "2555");
  EXPECT_EQ(ParameterText(r, Find(list, "Channel2.SensorOffset")), "-0.5");
  // An alarm block takes the scale of the channel it watches.
  r.Image.AlarmBlockParams[0].AbsAlr_SET = 4000;
  EXPECT_EQ(ParameterText(r, Find(list, "Alarm1.AbsAlr_SET")), "4000");
  // The alarm's word stays 4000; only the watched channel changes, and the shown text moves from
  // 4000 to 400.0.
  r.Image.AlarmBlockParams[0].ALR_ChNo = 2;
  EXPECT_EQ(ParameterText(r, Find(list, "Alarm1.AbsAlr_SET")), "400.0");
  // A ramp is in tenths whatever the sensor.
  r.Image.SensorChannelParams[0].Ramp_C_t = 25;
  EXPECT_EQ(ParameterText(r, Find(list, "Channel1.Ramp_C_t")), "2.5");
}

// The raw number is kept inside "? (n)", so an odd word stays visible instead of passing for a
// valid choice. The limits also depend on the model, as the input select and Output1 show.
TEST(ParameterTable, WordsTheWindowCannotShowAreShownWithTheirNumber) {
  ConfigRecord r = RecordOf(1);
  const auto list = ParametersOf(1);
  r.Image.SensorChannelParams[0].SensorType = 12;
  r.Image.SensorChannelParams[0].ti = 4000;
  r.Image.SensorChannelParams[0].td = -1;
  r.Image.SensorChannelParams[0].SET_2_InputSelect = 3;  // models 1 and 2 have two inputs
  r.Image.OutputParams[0] = 2;                            // Control-2 on a one-channel model
  r.Image.ModbusParams.BaudRateIndex = 3;                 // 57600, not offered
  r.Image.AlarmBlockParams[0].ALR_ChNo = 0;
  r.Image.AlarmBlockParams[0].AHys = 7;
  EXPECT_EQ(ParameterText(r, Find(list, "Channel1.SensorType")), "? (12)");
  EXPECT_EQ(ParameterText(r, Find(list, "Channel1.ti")), "? (4000)");
  EXPECT_EQ(ParameterText(r, Find(list, "Channel1.td")), "? (-1)");
  EXPECT_EQ(ParameterText(r, Find(list, "Channel1.SET_2_InputSelect")), "? (3)");
  EXPECT_EQ(ParameterText(r, Find(list, "Output1")), "? (2)");
  EXPECT_EQ(ParameterText(r, Find(list, "Modbus.BaudRateIndex")), "? (3)");
  // Out-of-range sensor type and alarm channel: whole degrees.
  EXPECT_EQ(ParameterText(r, Find(list, "Channel1.SET_1")), "100");
  EXPECT_EQ(ParameterText(r, Find(list, "Alarm1.AHys")), "7");
}

// True means the caption already names the unit, as in "SET 1 (°C)", or that there is no unit to
// name. "Absolute Alarm SET" carries none, so its unit has to be added beside it.
TEST(ParameterTable, UnitsAreRepeatedOnlyWhereTheCaptionLacksThem) {
  QELLanguages texts;
  const auto list = ParametersOf(1);
  EXPECT_TRUE(UnitInCaption(Find(list, "Channel1.SET_1"), texts));
  EXPECT_TRUE(UnitInCaption(Find(list, "Channel1.PowErr"), texts));
  EXPECT_TRUE(UnitInCaption(Find(list, "Modbus.ResponseDelay"), texts));
  EXPECT_FALSE(UnitInCaption(Find(list, "Alarm1.AbsAlr_SET"), texts));
  EXPECT_FALSE(UnitInCaption(Find(list, "Channel1.SensorOffset"), texts));
  EXPECT_TRUE(UnitInCaption(Find(list, "Output1"), texts));  // no unit at all
}

// Takes every parameter of every model from word to text and back. The record goes into both
// directions because the scale of a temperature depends on other words in it, such as the sensor
// type or the alarm's channel.
TEST(ParameterTable, ShownValuesLeadBackToTheirWords) {
  for (uint16_t id = 1; id <= kModelCount; ++id) {
    ConfigRecord r = RecordOf(id);
    // Something other than the defaults in every family, unshowable words too.
    r.Image.SensorChannelParams[0].SensorType = 7;
    r.Image.SetPair[0].SET_1 = -15;
    r.Image.SensorChannelParams[0].ti = 1799;
    r.Image.SensorChannelParams[0].Function = 1;
    r.Image.SensorChannelParams[0].Ramp_C_t = 3000;
    r.Image.SensorChannelParams[0].Overshoot = 9;
    r.Image.AlarmBlockParams[3].ALRType = 9;
    r.Image.OutputParams[1] = 30;
    r.Image.OutputParams[2] = 20;
    for (const Parameter& p : ParametersOf(id)) {
      const std::string text = ParameterText(r, p);
      // A text that gives no word compares unequal to any number, so a failed reading is caught
      // here as well as a wrong one.
      EXPECT_EQ(ParameterWordFromText(r, p, text), ParameterWord(r, p)) << "model " << id << " " << p.Key << " " << text;
    }
  }
}

TEST(ParameterTable, TextsThatAreNoValueGiveNoWord) {
  const ConfigRecord r = RecordOf(1);
  const auto list = ParametersOf(1);
  EXPECT_FALSE(ParameterWordFromText(r, Find(list, "Channel1.SET_1"), "warm"));
  EXPECT_FALSE(ParameterWordFromText(r, Find(list, "Channel1.SET_1"), "99999"));
  // Sixty seconds are refused, not carried over into 06:00.
  EXPECT_FALSE(ParameterWordFromText(r, Find(list, "Channel1.ti"), "05:60"));
  EXPECT_FALSE(ParameterWordFromText(r, Find(list, "Channel1.Function"), "WARM"));
  EXPECT_FALSE(ParameterWordFromText(r, Find(list, "Output1"), "Control-2"));  // not offered on model 1
  // Minutes and seconds combine into seconds: 30 * 60 + 0 = 1800.
  EXPECT_EQ(ParameterWordFromText(r, Find(list, "Channel1.ti"), "30:00"), 1800);
}

}  // namespace
}  // namespace qel
