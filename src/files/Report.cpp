/*
 * Builds a printable report of the configuration in two steps: BuildReport gathers captions and
 * values into titled sections of rows, and ReportHtml turns those sections into one HTML page.
 * Model, module and parameter values are already text when the HTML step starts, so that step
 * needs only the content. A section without columns is a plain list of facts, and one with columns
 * is a parameter table; both steps depend on that distinction. Text is escaped only while the HTML
 * is written, so sections hold it raw.
 */
#include "Report.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "ParameterTable.h"
#include "PathText.h"
#include "PortableIo.h"
#include "ProgramVersion.h"

namespace qel {

namespace {

// Window captions may end in a colon, which a table heading does not need. Colons and spaces are
// stripped from the end in any mix, but only spaces from the front, so " Baud rate : " becomes
// "Baud rate". A caption of nothing else becomes empty.
std::string WithoutColon(std::string text) {
  while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

// An id without a model still appears by number, for example "? (999)", so the report does not
// hide what the record holds.
std::string ModelText(uint16_t deviceId) {
  const DeviceModel* model = ModelAt(DeviceIndexOf(deviceId));
  return model ? DeviceTitleOf(*model) : "? (" + std::to_string(deviceId) + ")";
}

// The negative test comes before the cast, which would turn -1 into a huge index. Out-of-range
// values stay visible, as in "? (-1)".
template <size_t N>
std::string ListText(const std::array<std::string_view, N>& list, int index) {
  if (index < 0 || static_cast<size_t>(index) >= N) return "? (" + std::to_string(index) + ")";
  return std::string(list[static_cast<size_t>(index)]);
}

// The unit stays empty because these rows go into sections without columns, where ReportHtml
// prints no unit cell.
ReportRow Fact(const QELLanguages& texts, Txt caption, std::string value) {
  return {WithoutColon(texts.Text(caption)), "", {std::move(value)}};
}

// The rows of one page of the editor: a row per kind of parameter, a value
// column per channel or alarm block (one column where the page has no groups).
ReportSection PageSection(const ReportSource& source, const QELLanguages& texts, Txt page,
                          const std::vector<Parameter>& parameters) {
  ReportSection section{WithoutColon(texts.Text(page)), {}, {}, page != Txt::ts_modbuscaption};
  // Entry i describes section.Rows[i]. That holds only while a page is grouped throughout, since
  // rows without a group are added to Rows but not here.
  std::vector<const ParameterKind*> kinds;  // the kind of each row, for the grouped pages
  for (const Parameter& p : parameters) {
    if (ParameterPage(p) != page) continue;
    const std::string value = ParameterShownText(source.Record, p, source.DecimalPoint);
    // A unit already in the caption is left out here so that it is not shown twice.
    const std::string unit = UnitInCaption(p, texts) ? "" : std::string(p.Unit);
    const std::string group = ParameterGroupTitle(p, texts);
    if (group.empty()) {
      section.Rows.push_back({ParameterCaption(p, source.Record.DeviceId, texts), unit, {value}});
      continue;
    }
    if (std::find(section.Columns.begin(), section.Columns.end(), group) == section.Columns.end())
      section.Columns.push_back(group);
    // Values are placed by order of arrival, not by group name. If a kind comes first for channel
    // 1 and then for channel 2, its row holds the two values in that order, under columns created
    // in the same order. A kind missing from an earlier group would shift its later values to the
    // left.
    const auto row = std::find(kinds.begin(), kinds.end(), p.Kind);
    if (row == kinds.end()) {
      kinds.push_back(p.Kind);
      section.Rows.push_back({ParameterCaption(p, source.Record.DeviceId, texts), unit, {value}});
    } else {
      section.Rows[static_cast<size_t>(row - kinds.begin())].Values.push_back(value);
    }
  }
  // Without this column ReportHtml would take an ungrouped page for a list of facts and drop its
  // units and header row.
  if (section.Columns.empty()) section.Columns.push_back(texts.Text(Txt::report_valuecaption));
  return section;
}

// Each input character is replaced once, so the ampersand of a new entity is not escaped again.
// Quotes are covered for text inside double-quoted attributes such as lang; apostrophes are not,
// so attributes must keep double quotes. Other bytes, including UTF-8 sequences, pass unchanged.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Only the text is escaped; the tag must be a plain element name.
void Cell(std::string& html, const char* tag, std::string_view text) {
  html += std::string("<") + tag + ">" + Escaped(text) + "</" + tag + ">";
}

}  // namespace

// Gives nothing until a device id and a baud rate index are both known. The line mode index is not
// tested here, because ListText can show one that is out of range.
std::optional<ReportModule> ReportModuleOf(const LinkState& link) {
  if (link.ConnectedDeviceId == 0 || link.LastBaudIndex < 0) return std::nullopt;
  return ReportModule{link.ConnectedDeviceId, link.ConnectedRevision, link.DeviceAddress, link.LastBaudIndex,
                      link.LastLineModeIndex};
}

// The facts section must stay first: ReportHtml prints no heading for section 0, whose title is
// the page title. The module and NetIn sections appear only when the source has them.
ReportContent BuildReport(const ReportSource& source, const QELLanguages& texts) {
  ReportContent content;
  content.Title = texts.Text(Txt::report_titlecaption);
  content.Language = source.Language;
  content.ParameterHeading = texts.Text(Txt::compare_parametercaption);
  content.UnitHeading = texts.Text(Txt::compare_unitcaption);

  const ConfigRecord& record = source.Record;
  ReportSection facts{content.Title, {}, {}, false};
  facts.Rows.push_back(Fact(texts, Txt::report_datecaption, source.DateTime));
  facts.Rows.push_back(Fact(texts, Txt::report_programcaption, FormatVersionText(kProgramVersion)));
  facts.Rows.push_back(Fact(texts, Txt::report_filecaption,
                            source.FileName.empty() ? texts.Text(Txt::report_unsavedcaption) : source.FileName));
  facts.Rows.push_back(Fact(texts, Txt::report_formatcaption, FormatVersionText(record.FormatVersion)));
  facts.Rows.push_back(Fact(texts, Txt::selecteddevicetitlecaption, ModelText(record.DeviceId)));
  content.Sections.push_back(std::move(facts));

  if (source.Module) {
    const ReportModule& m = *source.Module;
    ReportSection module{WithoutColon(texts.Text(Txt::report_modulecaption)), {}, {}, false, true};
    module.Rows.push_back(Fact(texts, Txt::report_modelcaption, ModelText(m.DeviceId)));
    module.Rows.push_back(Fact(texts, Txt::report_revisioncaption, RevisionText(m.Revision)));
    module.Rows.push_back(Fact(texts, Txt::l_modbusdeviceadrtitlecaption, std::to_string(m.Address)));
    module.Rows.push_back(Fact(texts, Txt::cb_baudratetitlecaption, ListText(BaudRateTexts, m.BaudIndex)));
    module.Rows.push_back(Fact(texts, Txt::l_stopbitparitytitlecaption, ListText(LineModeTexts, m.LineModeIndex)));
    content.Sections.push_back(std::move(module));
  }

  // The NetIn test contacts beside the module they were read from or sent to.
  const DeviceModel* model = ModelAt(DeviceIndexOf(record.DeviceId));
  // The model is needed as well, because it decides how many contacts are listed.
  if (source.NetIns && model) {
    // Contact n is bit n-1, so Bits = 5 sets contacts 1 and 3. The clamp limits the list to 16
    // contacts and turns a negative count into an empty table.
    const int netIns = std::clamp(model->NetInputs, 0, 16);
    const Txt origin = source.NetIns->FromModule ? Txt::report_netinfrommodulecaption : Txt::report_netinfromwindowcaption;
    ReportSection netIn{WithoutColon(texts.Text(Txt::l_hvraxxx_netintesttitlecaption)) + " (" + texts.Text(origin) + ")",
                        {texts.Text(Txt::report_valuecaption)}, {}, false, true};
    for (int n = 1; n <= netIns; ++n)
      netIn.Rows.push_back({NetInName(n), "", {std::string(NetInStateText(((source.NetIns->Bits >> (n - 1)) & 1u) != 0))}});
    content.Sections.push_back(std::move(netIn));
  }

  // The pages in the window's order; ParametersOf holds only what the
  // model shows (its channels, its outputs).
  const std::vector<Parameter> parameters = ParametersOf(record.DeviceId);
  // With no parameters to list, the report ends here instead of adding four empty pages.
  if (parameters.empty()) return content;
  for (const Txt page : {Txt::ts_modbuscaption, Txt::ts_hvrcontrolcaption, Txt::ts_hvralarmscaption,
                         Txt::ts_hvroutputscaption})
    content.Sections.push_back(PageSection(source, texts, page, parameters));
  return content;
}

std::string ReportHtml(const ReportContent& content) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"" + Escaped(content.Language) + "\">\n<head>\n";
  html += "<meta charset=\"utf-8\"/>\n<title>" + Escaped(content.Title) + "</title>\n";
  html +=
      "<style>\n"
      "body { font-family: 'DejaVu Sans', 'Liberation Sans', Arial, sans-serif; font-size: 10pt; }\n"
      "h1 { font-size: 16pt; }\n"
      "h2 { font-size: 13pt; margin-top: 14pt; }\n"
      "h2.page { page-break-before: always; }\n"
      "table { border-collapse: collapse; }\n"
      "th, td { border: 1px solid #808080; padding: 3px 8px; text-align: left; }\n"
      "th { background-color: #e8e8e8; }\n"
      "</style>\n</head>\n<body>\n";
  html += "<h1>" + Escaped(content.Title) + "</h1>\n";
  for (size_t i = 0; i < content.Sections.size(); ++i) {
    const ReportSection& s = content.Sections[i];
    // The first section's heading is the title itself.
    if (i > 0) html += std::string(s.NewPage ? "<h2 class=\"page\">" : "<h2>") + Escaped(s.Title) + "</h2>\n";
    html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n";
    // A facts table has no header row, so each row's caption becomes its header cell and the unit
    // is skipped. The same flag must govern header and rows to keep the cells aligned.
    const bool facts = s.Columns.empty();
    if (!facts) {
      html += "<tr>";
      Cell(html, "th", content.ParameterHeading);
      Cell(html, "th", content.UnitHeading);
      for (const std::string& column : s.Columns) Cell(html, "th", column);
      html += "</tr>\n";
    }
    for (const ReportRow& row : s.Rows) {
      html += "<tr>";
      Cell(html, facts ? "th" : "td", row.Caption);
      if (!facts) Cell(html, "td", row.Unit);
      for (const std::string& value : row.Values) Cell(html, "td", value);
      html += "</tr>\n";
    }
    html += "</table>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

// The whole page is built before the target is touched. The span only borrows the string's bytes,
// so html must live until the write returns. Failures are returned, not shown, so the caller has
// to report them.
WriteOutcome WriteReportHtml(const std::filesystem::path& target, const ReportContent& content) {
  const std::string html = ReportHtml(content);
  return WriteFileAtomically(target, std::span(reinterpret_cast<const uint8_t*>(html.data()), html.size()));
}

// Case is ignored: "a.HTML" matches, "a.htm" does not.
bool IsHtmlReportName(const std::filesystem::path& path) {
  std::string extension = TextFromPath(path.extension());
  // The unsigned char parameter matters because std::tolower is undefined for negative values
  // other than EOF, which bytes of non-ASCII text can be where char is signed.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".html";
}

// Local time to the minute. With a four-digit year the text takes 16 characters plus the
// terminator, well within the buffer.
std::string ReportDateTimeNow() {
  const std::time_t now = std::time(nullptr);
  const std::tm local = LocalTm(now);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace qel
