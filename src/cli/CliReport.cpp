// report: the commissioning report of a file or of a module as an HTML page,
// the same content the window's Export Report writes.
#include <locale>
#include <stdexcept>

#include "CliContext.h"
#include "ConsoleText.h"
#include "PathText.h"
#include "Report.h"

namespace qel::cli {

namespace {

// A report is read by people: its numbers take the decimal point of the
// user's locale, as the window's do (the same page from both).
char UsersDecimalPoint() {
  try {
    const char point = std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
    return static_cast<unsigned char>(point) < 0x80 ? point : '.';
  } catch (const std::runtime_error&) {
    return '.';  // a locale the system does not have
  }
}

}  // namespace

int Report(CliContext& cli, const ConfigSource& source, const std::string& output) {
  ReportSource report;
  if (source.Port) {
    SharedState session;
    if (const int code = ReadModuleConfig(cli, *source.Port, report.Record, &session); code != kExitOk) return code;
    report.NetIns = ReportNetIns{session.NetInBits, true};
    report.Module = ReportModuleOf(session.Link);
  } else {
    if (const int code = LoadConfigFile(cli, source.File, report.Record); code != kExitOk) return code;
    report.FileName = source.File;
  }
  report.DateTime = ReportDateTimeNow();
  report.Language = cli.Language == 0 ? "tr" : "en";
  report.DecimalPoint = UsersDecimalPoint();
  const WriteOutcome outcome = WriteReportHtml(PathFromText(output), BuildReport(report, cli.Texts));
  if (!outcome.Ok()) {
    ShowWriteFailure(cli.Op, outcome);
    return kExitFileRefused;
  }
  PrintText(cli.Out, "%s\n", output.c_str());
  std::fflush(cli.Out);
  return kExitOk;
}

}  // namespace qel::cli
