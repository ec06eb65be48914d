// report: the commissioning report of a file or of a module as an HTML page,
// the same content the window's Export Report writes.
#include "CliContext.h"
#include "ConsoleText.h"
#include "PathText.h"
#include "Report.h"

namespace qel::cli {

int Report(CliContext& cli, const ConfigSource& source, const std::string& output) {
  ReportSource report;
  if (source.Port) {
    SharedState session;
    if (const int code = ReadModuleConfig(cli, *source.Port, report.Record, &session); code != kExitOk) return code;
    report.NetInBits = session.NetInBits;
    report.Module = ReportModuleOf(session.Link);
  } else {
    if (const int code = LoadConfigFile(cli, source.File, report.Record); code != kExitOk) return code;
    report.FileName = source.File;
  }
  report.DateTime = ReportDateTimeNow();
  report.Language = cli.Language == 0 ? "tr" : "en";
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
