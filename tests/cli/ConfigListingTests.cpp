// Listings of configurations without a module: the lines of diff across
// models and units, and the JSON string literal.
#include <gtest/gtest.h>

#include <algorithm>

#include "../support/TurkishLocale.h"
#include "ConfigListing.h"

namespace qel::cli {
namespace {

ConfigRecord RecordOf(uint16_t deviceId) {
  SharedState state;
  ResetSharedState(state);
  state.Record.DeviceId = deviceId;
  return state.Record;
}

TEST(DiffLines, NameEachDifferenceOnceWithItsUnit) {
  ConfigRecord a = RecordOf(1);
  ConfigRecord b = a;
  b.Image.AlarmBlockParams[0].AbsAlr_SET = 410;
  b.Image.SensorChannelParams[0].ti = 600;
  b.Image.OutputParams[2] = 0;
  b.Image.SetPair[5].SET_1 = 1;  // a channel model 1 does not have: no difference
  QELLanguages texts;
  EXPECT_EQ(DiffLines(a, b, texts), (std::vector<std::string>{"Channel 1 / ti (min:sec): 05:00 -> 10:00",
                                                             "Alarm 1 / Absolute Alarm SET: 400 -> 410 \u00b0C",
                                                             "RELAY 3: Alarm-2 -> ---------"}));
  EXPECT_TRUE(DiffLines(a, a, texts).empty());
}

TEST(DiffLines, AnotherModelFirstThenWhatOnlyOneSideHas) {
  const ConfigRecord one = RecordOf(1);
  const ConfigRecord two = RecordOf(2);
  QELLanguages texts;
  const auto lines = DiffLines(one, two, texts);
  ASSERT_EQ(lines.size(), 1u + 15u);  // the model, then the 15 rows of channel 2
  EXPECT_EQ(lines[0], "Device: VRIX-1P  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP -> VRIX-2  -  2xTC, 4xRLY, 4xSSR, 2xINP");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Channel 2 / SET 1 (\u00b0C): (none) -> 100"), lines.end());
  const auto back = DiffLines(two, one, texts);
  EXPECT_NE(std::find(back.begin(), back.end(), "Channel 2 / Sensor Offset: 0 \u00b0C -> (none)"), back.end());
}

// Scripts read show's values, so they carry a decimal point whatever locale
// the process runs under.
TEST(ShowListing, TenthsKeepTheirPointUnderATurkishLocale) {
  ConfigRecord record = RecordOf(1);
  record.Image.SensorChannelParams[0].SensorType = 6;  // Pt100 in tenths
  record.Image.SetPair[0].SET_1 = -15;
  record.Image.SetPair[0].SET_2 = 2505;
  const test::TurkishLocale turkish;
  ASSERT_TRUE(turkish.Active()) << "no Turkish locale here (see tests/support/make-turkish-locale.sh)";
  QELLanguages texts;
  const std::string json = ShowJson(record, texts);
  EXPECT_NE(json.find("\"-1.5\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"250.5\""), std::string::npos) << json;
  EXPECT_EQ(json.find("-1,5"), std::string::npos) << json;
  const std::vector<std::string> lines = ShowLines(record, texts);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Channel 1 / SET 1 (\u00b0C): -1.5"), lines.end());
}

TEST(JsonString, EscapesWhatJsonRequires) {
  EXPECT_EQ(JsonString("SET 1 (\u00b0C)"), "\"SET 1 (\u00b0C)\"");
  EXPECT_EQ(JsonString("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u0001\"");
}

}  // namespace
}  // namespace qel::cli
