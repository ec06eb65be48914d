// Data Transfer > Compare with Device... and File > Export Report...: the
// window's side of the comparison (the device reads it, the compare window
// lists it) and of the report (its content from the files library, written as
// HTML there or as a PDF here).
#include <QAction>
#include <QLocale>

#include "AtomicWrite.h"
#include "MainUnitPrivate.h"
#include "ReportPdf.h"

namespace qel {

void TMainForm::ConnectReportMenu() {
  connect(ui->MI_CompareWithDevice, &QAction::triggered, this, &TMainForm::MI_CompareWithDeviceClick);
  connect(ui->MI_ExportReport, &QAction::triggered, this, &TMainForm::MI_ExportReportClick);
}

char TMainForm::DecimalPoint() const {
  const QString point = QLocale().decimalPoint();
  return point.size() == 1 && point[0].unicode() < 0x80 ? static_cast<char>(point[0].unicode()) : '.';
}

void TMainForm::MI_CompareWithDeviceClick() {
  // The module's configuration is read on the line into this value; the
  // window lists it once it has come back.
  auto module = std::make_shared<std::optional<ModuleConfiguration>>();
  RunDeviceOperation(
      [module](SharedState& s, ModbusLink& l, Operator& op, FormOperations&) {
        ModuleConfiguration read;
        if (ReadModuleForCompare(s, l, op, read) == CompareOutcome::Read) *module = read;
      },
      [this, module] {
        if (!*module) return;
        comparedModule = **module;
        if (!compareView) {
          compareView = std::make_unique<CompareWindow>(Texts, this);
          compareView->OnDownload = [this] { MI_DownloadToDeviceClick(); };
          compareView->OnTake = [this] { TakeFromDevice(); };
        }
        compareView->ShowRows(CompareRows(State, comparedModule, Texts, DecimalPoint()));
        compareView->show();
        compareView->raise();
        compareView->activateWindow();
      });
}

void TMainForm::TakeFromDevice() {
  // The controls follow the record; nothing they do meanwhile is an edit.
  UpdatingScope updating(*this);
  TakeModuleConfiguration(State, comparedModule, *this);
}

void TMainForm::MI_ExportReportClick() {
  std::string title = Texts.Text(Txt::mi_exportreportcaption);
  while (!title.empty() && title.back() == '.') title.pop_back();
  const FileDialogSettings settings{title,
                                    Texts.Text(Txt::report_pdffiltercaption) + ", " +
                                        Texts.Text(Txt::report_htmlfiltercaption),
                                    "*.pdf *.html",
                                    "pdf",
                                    "*.pdf",
                                    State.DataFolder};
  const std::optional<std::string> chosen = Dialogs().AskSaveFileName(settings);
  if (!chosen || chosen->empty()) return;
  std::filesystem::path path(*chosen);
  if (path.has_filename() && !path.has_extension()) path += ".pdf";
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !Op.AskOkCancel(Op.Text(Txt::dialog_fileexistsstr))) return;

  ReportSource source;
  source.Record = State.Record;
  source.FileName = State.CurrentFileName;
  source.Module = lastModule;
  // The window's NetIn test contacts go to the module met, not into the
  // file: they are reported with it.
  if (lastModule) source.NetIns = ReportNetIns{State.NetInBits, false};
  source.DateTime = ReportDateTimeNow();
  source.Language = State.Record.Language == 0 ? "tr" : "en";
  source.DecimalPoint = DecimalPoint();
  const ReportContent content = BuildReport(source, Texts);

  WriteOutcome outcome;
  if (IsHtmlReportName(path)) {
    outcome = WriteReportHtml(path, content);
  } else {
    const QByteArray pdf = ReportPdf(content);
    outcome = WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(pdf.constData()),
                                                  static_cast<size_t>(pdf.size())));
  }
  if (!outcome.Ok()) ShowWriteFailure(Op, outcome);
}

}  // namespace qel
