// The commissioning report of a configuration: what was put into a module, in
// the current language. Its content (a title, the facts of the file and of the
// module last connected, then every page of the editor that the model shows,
// each parameter by caption, unit and value as the window shows it) is built
// once from the parameter table; the HTML here and the window's PDF both
// render that content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AtomicWrite.h"
#include "QELLanguages.h"
#include "QEL_Declarations.h"

namespace qel {

// The module a connection search last found: what it reported and where.
struct ReportModule {
  uint16_t DeviceId = 0;
  uint16_t Revision = 0;
  int Address = 0;
  int BaudIndex = -1;
  int LineModeIndex = -1;
};

// The module of the last successful search, nothing when none answered.
std::optional<ReportModule> ReportModuleOf(const LinkState& link);

// The NetIn test contacts of the Outputs page. A configuration file does not
// hold them: a report shows them only as read from a module or as set in the
// window, and says which.
struct ReportNetIns {
  uint16_t Bits = 0;
  bool FromModule = false;  // false: the window's
};

// What a report is made of.
struct ReportSource {
  ConfigRecord Record{};
  std::optional<ReportNetIns> NetIns;
  std::string FileName;    // the configuration's file; "" when it was never saved
  std::optional<ReportModule> Module;
  std::string DateTime;    // the moment of the report as its reader's clock shows it
  std::string Language;    // "tr", "en": the language of the texts
  char DecimalPoint = '.'; // the window's number fields write a comma in Turkish
};

// One line of a table: a caption, its unit ("" when the caption carries it)
// and one value per value column.
struct ReportRow {
  std::string Caption;
  std::string Unit;
  std::vector<std::string> Values;
};

// A table under its heading. Columns are the titles of the value columns
// ("Channel 1", "Channel 2"; "Value"); a table without them lists facts.
struct ReportSection {
  std::string Title;
  std::vector<std::string> Columns;
  std::vector<ReportRow> Rows;
  bool NewPage = false;  // starts a page of its own when printed
  // Comes from the module or the window rather than from the configuration
  // (the connected device, the NetIn test contacts).
  bool OutsideFile = false;
};

struct ReportContent {
  std::string Title;
  std::string Language;
  std::string ParameterHeading;  // "Parameter"
  std::string UnitHeading;       // "Unit"
  std::vector<ReportSection> Sections;
};

ReportContent BuildReport(const ReportSource& source, const QELLanguages& texts);

// The content as one self-contained HTML page (UTF-8, well-formed, with its
// style inline and a page break before each section that asks for one).
std::string ReportHtml(const ReportContent& content);

// The HTML page written to `target` as a whole, or not at all.
WriteOutcome WriteReportHtml(const std::filesystem::path& target, const ReportContent& content);

// True when the name asks for an HTML report rather than a PDF (".html", any case).
bool IsHtmlReportName(const std::filesystem::path& path);

// The local date and time now, "2026-12-14 03:05".
std::string ReportDateTimeNow();

}  // namespace qel
