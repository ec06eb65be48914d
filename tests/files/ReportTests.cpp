// The report's content for each model (what it shows and what the model
// hides), its HTML and how it reaches the disk.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../support/CaseNames.h"
#include "FileTestSupport.h"
#include "Report.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Turns made-up report sources into report content and compares sections, captions and values with
// literal lists, then follows that content into HTML text and onto the disk. SourceFor supplies
// the starting point: it copies the record of a freshly reset state, so unchanged values are the
// reset defaults, and puts the wanted device id over it. The date is a fixed text, so whole lines
// can be compared. File name, module and NetIn contacts stay unset here; a test that needs them
// must set them before it calls BuildReport.
ReportSource SourceFor(uint16_t deviceId) {
  SharedState state;
  ResetSharedState(state);
  ReportSource source;
  source.Record = state.Record;
  source.Record.DeviceId = deviceId;
  source.DateTime = "2026-12-14 03:05";
  source.Language = "en";
  return source;
}

// The result points into `content`, so it is valid only as long as that object lives. Null means
// no section has exactly this title, which the tests use to check absence as well as presence.
const ReportSection* Find(const ReportContent& content, const std::string& title) {
  for (const ReportSection& s : content.Sections)
    if (s.Title == title) return &s;
  return nullptr;
}

std::vector<std::string> Captions(const ReportSection& s) {
  std::vector<std::string> captions;
  for (const ReportRow& row : s.Rows) captions.push_back(row.Caption);
  return captions;
}

// What one model's report must show. NetIns is the number of contact rows expected, not their
// states.
struct ModelCase {
  uint16_t DeviceId;
  std::vector<std::string> ChannelColumns;
  std::vector<std::string> Outputs;
  size_t NetIns;
};

class ReportOfModel : public ::testing::TestWithParam<ModelCase> {};

// Only the channels, outputs and NetIn contacts the model has; every row of a
// grouped page holds one value per column.
TEST_P(ReportOfModel, ShowsWhatTheModelHasAndNothingMore) {
  const ModelCase& c = GetParam();
  ReportSource source = SourceFor(c.DeviceId);
  // The contact bits are all 0, so the number of rows checked below must follow from the model and
  // not from which contacts are on. The flag true selects the title "read from the device"; false
  // gives the one about the window.
  source.NetIns = ReportNetIns{0, true};
  const ReportContent content = BuildReport(source, EnglishTexts());
  std::vector<std::string> titles;
  for (const ReportSection& s : content.Sections) titles.push_back(s.Title);
  // Comparing the whole list fixes the order too, and shows that no "Connected device" section
  // appears while Module is unset.
  EXPECT_EQ(titles, (std::vector<std::string>{"Configuration Report", "Test NetIn Contacts (read from the device)",
                                              "MODBUS", "Control", "Alarm", "Outputs"}));

  const ReportSection* control = Find(content, "Control");
  ASSERT_TRUE(control);
  EXPECT_EQ(control->Columns, c.ChannelColumns);
  // The same 15 rows for one channel or two: a second channel adds a column, not rows.
  EXPECT_EQ(control->Rows.size(), 15u);
  const ReportSection* alarm = Find(content, "Alarm");
  ASSERT_TRUE(alarm);
  EXPECT_EQ(alarm->Columns, (std::vector<std::string>{"Alarm 1", "Alarm 2", "Alarm 3", "Alarm 4"}));
  for (const ReportSection* grouped : {control, alarm})
    for (const ReportRow& row : grouped->Rows) EXPECT_EQ(row.Values.size(), grouped->Columns.size()) << row.Caption;

  EXPECT_EQ(Captions(*Find(content, "Outputs")), c.Outputs);
  EXPECT_EQ(Find(content, "Test NetIn Contacts (read from the device)")->Rows.size(), c.NetIns);
}

// Model 4 differs in kind, not just in number: ten relays, no SSR, and ten contacts where the
// others have eight. The test name is made from the device id, so a second case with the same id
// would clash.
INSTANTIATE_TEST_SUITE_P(
    Models, ReportOfModel,
    ::testing::Values(
        ModelCase{1, {"Channel 1"}, {"RELAY 1", "RELAY 2", "RELAY 3", "RELAY 4", "SSR 1", "SSR 2", "SSR 3", "SSR 4"}, 8},
        ModelCase{2, {"Channel 1", "Channel 2"},
                  {"RELAY 1", "RELAY 2", "RELAY 3", "RELAY 4", "SSR 1", "SSR 2", "SSR 3", "SSR 4"}, 8},
        ModelCase{4, {"Channel 1", "Channel 2"},
                  {"RELAY 1", "RELAY 2", "RELAY 3", "RELAY 4", "RELAY 5", "RELAY 6", "RELAY 7", "RELAY 8", "RELAY 9",
                   "RELAY 10"},
                  10}),
    [](const auto& info) { return "Model" + std::to_string(info.param.DeviceId); });

// The file's facts name the file's model, the connected device's the
// module's (a file of one model, a module of another); only the sections that
// do not come from the file are marked so.
TEST(Report, FactsOfTheFileAndOfTheModuleMet) {
  ReportSource source = SourceFor(1);
  source.FileName = "/data/line 3.qel";
  // The file is of model 1 and the module of model 2, so taking a fact from the wrong source
  // changes the device line.
  source.Module = ReportModule{2, 115, 17, 2, 3};
  source.NetIns = ReportNetIns{0x0004, false};
  const ReportContent content = BuildReport(source, EnglishTexts());
  const ReportSection& facts = content.Sections[0];
  std::vector<std::string> lines;
  for (const ReportRow& row : facts.Rows) lines.push_back(row.Caption + ": " + row.Values.at(0));
  EXPECT_EQ(lines, (std::vector<std::string>{"Date and time: 2026-12-14 03:05", "Program version: V1.2 Rev : B",
                                             "Configuration file: /data/line 3.qel",
                                             "File format version: V1.2 Rev : B",
                                             "Device: VRIX-1P  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP"}));
  const ReportSection* module = Find(content, "Connected device");
  ASSERT_TRUE(module);
  lines.clear();
  for (const ReportRow& row : module->Rows) lines.push_back(row.Caption + ": " + row.Values.at(0));
  EXPECT_EQ(lines, (std::vector<std::string>{"Model: VRIX-2  -  2xTC, 4xRLY, 4xSSR, 2xINP",
                                             "Firmware revision: V1.1 Rev : E", "Device Address: 17",
                                             "Baud Rate: 38400", "Stop Bit/Parity: 2 Stop Bits, No Parity"}));
  const ReportSection* netIns = Find(content, "Test NetIn Contacts (set in the window, not held in the file)");
  ASSERT_TRUE(netIns);
  // Bits count from 0: 0x0004 has bit 2 set, so the row at index 2, the third contact, is on.
  EXPECT_EQ(netIns->Rows.at(2).Values, std::vector<std::string>{"ON"});
  std::vector<std::string> outside;
  for (const ReportSection& s : content.Sections)
    if (s.OutsideFile) outside.push_back(s.Title);
  EXPECT_EQ(outside, (std::vector<std::string>{"Connected device",
                                               "Test NetIn Contacts (set in the window, not held in the file)"}));

  // Without a module met, no such section; an unsaved file says so.
  source.Module.reset();
  // The contacts must go as well as the module, since their section is also marked as outside the
  // file and would fail the last loop.
  source.NetIns.reset();
  source.FileName.clear();
  const ReportContent alone = BuildReport(source, EnglishTexts());
  EXPECT_EQ(Find(alone, "Connected device"), nullptr);
  // The row for the configuration file keeps its place at index 2 when the name is empty; only its
  // value changes.
  EXPECT_EQ(alone.Sections[0].Rows[2].Values[0], "(not saved)");
  for (const ReportSection& s : alone.Sections) EXPECT_FALSE(s.OutsideFile) << s.Title;
}

TEST(Report, ValuesAsTheWindowShowsThemInTheUsersDecimalSeparator) {
  ReportSource source = SourceFor(1);
  source.Record.Image.SensorChannelParams[0].SensorType = 7;  // T/C J.0: tenths
  source.Record.Image.SetPair[0].SET_1 = 2505;
  source.Record.Image.SensorChannelParams[0].ti = 300;
  source.Record.Image.SensorChannelParams[0].Overshoot = 1;
  source.DecimalPoint = ',';
  const ReportContent content = BuildReport(source, EnglishTexts());
  std::vector<std::string> shown;
  for (const ReportRow& row : Find(content, "Control")->Rows)
    if (row.Caption == "SET 1 (\u00b0C)" || row.Caption == "ti (min:sec)" || row.Caption == "Overshoot (\u00b0C)" ||
        row.Caption == "Sensor Offset")
      shown.push_back(row.Caption + "|" + row.Unit + "|" + row.Values[0]);
  // SET_1 2505 in tenths gives 250,5 and ti 300 seconds gives 05:00. Overshoot 1 is shown as 10.0,
  // with a point even though DecimalPoint is a comma. The middle part is the row's Unit: empty
  // where the caption already holds the unit, filled for Sensor Offset.
  EXPECT_EQ(shown, (std::vector<std::string>{"SET 1 (\u00b0C)||250,5", "ti (min:sec)||05:00",
                                             "Overshoot (\u00b0C)||10.0", "Sensor Offset|\u00b0C|0,0"}));
}

TEST(Report, HtmlEscapesWhatItQuotes) {
  ReportSource source = SourceFor(1);
  source.FileName = "a<b>&\"c\".qel";
  const std::string html = ReportHtml(BuildReport(source, EnglishTexts()));
  // Matching the whole cell also catches double escaping, such as &amp;lt; for the first bracket.
  EXPECT_NE(html.find("<td>a&lt;b&gt;&amp;&quot;c&quot;.qel</td>"), std::string::npos);
  EXPECT_EQ(html.find("a<b>"), std::string::npos);
  // rfind from position 0 can match only at the very start, so this checks how the text begins.
  // The language code comes from the source's "en".
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
}

TEST(Report, WrittenWholeInPlaceOfTheOldOrNotAtAll) {
  const qel::testing::ScratchFolder dir;
  const fs::path target = dir.Path() / "report.html";
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the report replaces it.
  std::ofstream(target) << "old";
  const ReportContent content = BuildReport(SourceFor(1), EnglishTexts());
  ASSERT_TRUE(WriteReportHtml(target, content).Ok());
  std::stringstream written;
  written << std::ifstream(target).rdbuf();
  EXPECT_EQ(written.str(), ReportHtml(content));
  // One entry in the folder means that the save left no temporary file beside the report.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

  // A missing folder is not created: the save fails when opening, and the system's error code is
  // passed on to the caller.
  const WriteOutcome missing = WriteReportHtml(dir.Path() / "missing" / "report.html", content);
  EXPECT_EQ(missing.Failed, WriteOutcome::Stage::Open);
  EXPECT_EQ(missing.ErrorCode, ENOENT);
}

// Letter case is ignored, but the dot is required: the bare name "html" has no extension, and
// "htm" does not count.
TEST(Report, HtmlNameInAnyCase) {
  for (const auto& [name, html] : std::vector<std::pair<std::string, bool>>{
           {"r.html", true}, {"r.HTML", true}, {"r.pdf", false}, {"r.htm", false}, {"html", false}})
    EXPECT_EQ(IsHtmlReportName(name), html) << name;
}

}  // namespace
}  // namespace qel
