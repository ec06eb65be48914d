// The main menu: its commands and the enabled states that follow the
// workspace (no model / model selected).
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "AppSettings.h"
#include "AtomicWrite.h"
#include "MainUnitPrivate.h"
#include "TrafficLogView.h"

namespace qel {

namespace {
struct PortItem {
  const char* Item;
  int Number;
};
constexpr PortItem kPortItems[] = {{"MI_COM1", 1},   {"MI_COM2", 2},   {"MI_COM3", 3},
                                   {"MI_COM4", 4},   {"MI_COM20", 20}, {"MI_COM21", 21}};

// The settings file keeps a language or port choice for the next start; the
// choice holds for this run either way, and a failure to keep it is said.
void WriteSettings(const SharedState& state, Operator& op, const std::function<void()>& refresh) {
  const WriteOutcome outcome = WriteCfgFile(state);
  refresh();  // in the language just chosen, the box too
  if (!outcome.Ok()) ShowWriteFailure(op, outcome);
}
}  // namespace

void TMainForm::ConnectMenu() {
  // Calibration, the device commands and the Help items are served by the
  // device and help units; Save, Open and Save As by ConnectFileMenu.
  const std::pair<QAction*, void (TMainForm::*)()> commands[] = {
      {ui->MI_HVRA1TP, &TMainForm::MI_HVRA1TPClick},
      {ui->MI_HVRA2T, &TMainForm::MI_HVRA2TClick},
      {ui->MI_HVRA1TP_10R, &TMainForm::MI_HVRA1TP_10RClick},
      {ui->MI_HVRA2T_10R, &TMainForm::MI_HVRA2T_10RClick},
      {ui->MI_ClearEntry, &TMainForm::MI_ClearEntryClick},
      {ui->MI_ExitPrg, &TMainForm::MI_ExitPrgClick},
      {ui->MI_Turkish, &TMainForm::MI_TurkishClick},
      {ui->MI_English, &TMainForm::MI_EnglishClick},
  };
  for (const auto& [item, handler] : commands) connect(item, &QAction::triggered, this, handler);

  for (const PortItem& p : kPortItems)
    if (auto* item = Named<QAction>(QString::fromLatin1(p.Item)))
      connect(item, &QAction::triggered, this, [this, n = p.Number] { MI_COMnClick(n); });
  connect(ui->MI_PortMap, &QAction::triggered, this, &TMainForm::MI_PortMapClick);
  connect(ui->MI_ModuleAddress, &QAction::triggered, this, &TMainForm::MI_ModuleAddressClick);
  connect(ui->MI_SelectPort, &QMenu::aboutToShow, this, &TMainForm::ShowPortDevices);
  // F10 opens the first menu, as on the usual desktops (Alt and the access
  // keys are the menu bar's own).
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this, [this] {
    if (!ui->MainMenu->actions().isEmpty()) ui->MainMenu->setActiveAction(ui->MainMenu->actions().first());
  });

  connect(ui->PC_MTabs, &QTabWidget::currentChanged, this, &TMainForm::PC_MTabsChange);
  connect(ui->BT_ClearDebug, &QPushButton::clicked, this, &TMainForm::BT_ClearDebugClick);
  connect(ui->DebugMemo->SaveAsAction(), &QAction::triggered, this, &TMainForm::DebugMemoSaveAsClick);
}

void TMainForm::SetMenuModelState(bool modelSelected) {
  ui->MI_FileNew->menuAction()->setEnabled(!modelSelected);
  ui->MI_ClearEntry->setEnabled(modelSelected);
  ui->MI_FileSave->setEnabled(modelSelected);
  ui->MI_FileOpen->setEnabled(true);
  ui->MI_FileSaveAs->setEnabled(modelSelected);
  ui->MI_Calibration->setEnabled(!modelSelected);
  ui->MI_DownloadToDevice->setEnabled(modelSelected);
  ui->MI_CompareWithDevice->setEnabled(modelSelected);
  ui->MI_ExportReport->setEnabled(modelSelected);
}

// File > New > model: a fresh workspace for the model; New is offered only
// with no model selected, so nothing can be lost and nothing is asked.
void TMainForm::MI_ModelClick(int position) {
  const DeviceModel* model = ModelAt(position);
  if (!model) return;
  ReGenarateForm();
  UIParamsSaved();
  SelectMDevicexxx(model->DeviceId, model->FirmwareRevision);
  ConfigureAlarmChannelSelectors(State.ChannelCount);
  // The reset removed the check marks; the chosen item carries it again.
  if (auto* item = Named<QAction>(Q(model->MenuItemName))) item->setChecked(true);
}

void TMainForm::MI_HVRA1TPClick() { MI_ModelClick(1); }
void TMainForm::MI_HVRA2TClick() { MI_ModelClick(2); }
void TMainForm::MI_HVRA1TP_10RClick() { MI_ModelClick(3); }
void TMainForm::MI_HVRA2T_10RClick() { MI_ModelClick(4); }

void TMainForm::MI_ClearEntryClick() {
  if (!ConfirmDiscard(Texts.Text(Txt::dialog_clearworkallstr))) return;
  ReGenarateForm();
  UIParamsSaved();
}

void TMainForm::MI_ExitPrgClick() { close(); }

void TMainForm::MI_TurkishClick() {
  ui->MI_Turkish->setChecked(true);
  State.Record.Language = 0;
  WriteSettings(State, Op, [this] { Update_Content(); });
}

void TMainForm::MI_EnglishClick() {
  ui->MI_English->setChecked(true);
  State.Record.Language = 1;
  WriteSettings(State, Op, [this] { Update_Content(); });
}

void TMainForm::MI_COMnClick(int number) {
  for (const PortItem& p : kPortItems)
    if (p.Number == number)
      if (auto* item = Named<QAction>(QString::fromLatin1(p.Item))) item->setChecked(true);
  State.ComPortNumber = number;
  WriteSettings(State, Op, [this] { Update_Content(); });
}

void TMainForm::MI_ModuleAddressClick() {
  // The line takes the window's address as a job starts; while one runs
  // (a scan, a calibration) the address it works with is not changed under
  // it: the port is held, as for a device command.
  if (line->Busy()) {
    Op.ShowMessage(BoxKind::Error, Op.Text(Txt::dialog_commportbeingusedstr));
    return;
  }
  const int given = State.Link.GivenAddress;
  const std::optional<std::string> answer =
      Op.InputBoxOrCancel(Op.Text(Txt::moduleaddresstitlecaption), Op.Text(Txt::moduleaddresspromptcaption),
                          ModuleAddress(given) ? std::to_string(given) : std::string());
  if (!answer) return;  // Cancel: the address as it was
  // Spaces around the number are not part of it.
  constexpr std::string_view kSpaces = " \t";
  const size_t first = answer->find_first_not_of(kSpaces);
  const std::string typed =
      first == std::string::npos ? std::string() : answer->substr(first, answer->find_last_not_of(kSpaces) - first + 1);
  int address = 0;  // empty: none, the search at address 0
  if (!typed.empty()) {
    const std::optional<int> number = ModuleAddressFromText(typed);
    if (!number) {
      Op.ShowMessage(BoxKind::Error, FillPlaceholders(Op.Text(Txt::dialog_moduleaddressinvalid), {typed}));
      return;
    }
    address = *number;
  }
  State.Link.GivenAddress = address;
  WriteSettings(State, Op, [this] { Update_Content(); });
}

void TMainForm::BT_ClearDebugClick() { ui->DebugMemo->Clear(); }

void TMainForm::DebugMemoSaveAsClick() {
  FileDialogSettings settings{std::string(DefaultText(Txt::asavedialogtitle)), "", "", "txt", "*.txt", State.DataFolder};
  const std::optional<std::string> chosen = Dialogs().AskSaveFileName(settings);
  if (!chosen || chosen->empty()) return;
  std::filesystem::path path(*chosen);
  if (path.has_filename() && !path.has_extension()) path += ".txt";
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !Op.AskOkCancel(Op.Text(Txt::dialog_fileexistsstr))) return;

  // The log as it stands now; lines keep arriving in the view meanwhile.
  const TrafficLogRing& lines = ui->DebugMemo->Lines();
  std::string text = lines.Join(0, lines.Size());
  if (!lines.Empty()) text += '\n';
  const WriteOutcome outcome =
      WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (!outcome.Ok()) ShowWriteFailure(Op, outcome);
}

}  // namespace qel
