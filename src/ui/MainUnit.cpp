// Construction, first activation, the workspace operations and closing.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>
#include <QTabBar>
#include <QTimer>
#include <algorithm>

#include "MainUnitPrivate.h"
#include "Workspace.h"
#include "TrafficLogView.h"
#include "WindowManagerClose.h"

namespace qel {

namespace {
// Controls whose font differs from the window's Arial 13 px; sizes are in
// pixels, which the form file cannot express.
struct PixelFont {
  const char* Control;
  const char* Family;
  int Pixels;
  bool Bold;
};
constexpr PixelFont kPixelFonts[] = {
    {"L_DeviceName", "Arial", 15, true},
    {"L_Info_Main", "Arial", 15, false},
    {"L_HVRCalibmVCaption", "Arial", 29, false},
    {"L_HVRCalibOhmCaption", "Arial", 29, false},
    {"L_HVRCalibdegreeCCaption", "Arial", 29, false},
    {"L_HVRCalibmVMeasurement", "Arial", 29, false},
    {"L_HVRCalibOhmMeasurement", "Arial", 29, false},
    {"L_HVRCalibCMeasurement", "Arial", 29, false},
    {"P_HVRCalibrationStartSaveButton", "Arial", 16, false},
    {"DebugMemo", "Tahoma", 15, false},
    {"SG_HVRAUstBaskiStatus", "Arial", 11, false},
};

QFont FontOf(const char* family, int pixels, bool bold) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}
}  // namespace

TMainForm::TMainForm(SharedState& state, Operator& op, QELLanguages& texts, SerialPort& port, Clock& clock,
                     QWidget* parent)
    : QMainWindow(parent), clock(clock), State(state), Op(op), Texts(texts), ui(std::make_unique<Ui::TMainForm>()) {
  ui->setupUi(this);
  ApplyDesignTimeState();
  ConnectMenu();
  ConnectFileMenu();
  ConnectHelpMenu();
  ConnectReportMenu();
  ConnectEditingHandlers();
  SetUpDevice(port, clock);
  closeWatch = std::make_unique<WindowManagerCloseWatch>(*this, [this] {
    if (deviceBusy) closePending = true;
  });

  // Looks at the arming deadline of the encoder actions; always running.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kTimer1IntervalMs);
  connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
  Timer1->start();
}

TMainForm::~TMainForm() {
  // The line's thread stops and is joined, and its port released, before
  // anything it lends (this window's views and state) goes.
  line->Shutdown();
}


void TMainForm::ApplyDesignTimeState() {
  setFont(FontOf("Arial", 13, false));
  for (const PixelFont& f : kPixelFonts)
    if (QWidget* w = Named<QWidget>(QString::fromLatin1(f.Control))) w->setFont(FontOf(f.Family, f.Pixels, f.Bold));

  // Fixed client area below the menu; single border, minimize but no maximize.
  centralWidget()->setFixedSize(kWindowClientWidth, kWindowClientHeight);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  // Pages as designed: Calibration and Encoder appear only after their
  // unlock, Messages with the first model selection.
  QTabWidget* tabs = ui->PC_MTabs;
  // On the tab bar alone: a style sheet on the tab widget would put every
  // control of every page under the style-sheet style, which costs each of
  // their paints a rule look-up.
  tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: 20px; }"));
  tabs->setTabVisible(tabs->indexOf(ui->TS_HVRCalibration), false);
  tabs->setTabVisible(tabs->indexOf(ui->TS_HVREncoder), false);
  tabs->setTabVisible(tabs->indexOf(ui->TS_Messages), false);
  tabs->setTabEnabled(tabs->indexOf(ui->TS_Messages), false);
  tabs->setCurrentWidget(ui->TS_HVRWatch);
}

void TMainForm::showEvent(QShowEvent* event) {
  if (!activated) {
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    FormActivate();
  }
  QMainWindow::showEvent(event);
}

void TMainForm::FormActivate() {
  if (activated) return;
  activated = true;
  UpdatingScope updating(*this);

  BindControlTables();
  for (int i = 0; i < kOfferedBaudCount; ++i) ui->CB_BaudRate->addItem(Q(BaudRateTexts[i]));
  ui->MI_CheckNewVersion->setEnabled(true);
  LogMemoRef = ui->DebugMemo;
  InfoLabelRef = ui->L_Info_Main;
  State.Link.PortOpen = false;
  State.CalibrationEnabled = false;
  State.EncoderModeEnabled = false;
  ReGenarateForm();
}

void TMainForm::ReGenarateForm() {
  UpdatingScope updating(*this);
  // A running watch scan or calibration ends after its current cycle, and the
  // port it holds is released (a calibration first tells the module to leave
  // calibration mode): now when the line is parked, else between its next
  // two cycles.
  StopLineLoops(false);
  // Defaults into the record and the shared state (this also leaves
  // StopRequested set and marks the editor unsynchronised), then the data
  // folder beside the program file and the language, port and module
  // address of its settings file.
  const DataFolderChoice place = ResetWorkspaceState(State, ProgramFile());
  ResetForm();
  // An installed program whose user data directory cannot be used says so
  // once, naming the place and why; a refused port map goes to the log.
  if (!place.Ok() && !toldDataFolderProblem) {
    toldDataFolderProblem = true;
    Op.ShowMessage(BoxKind::Error, DataFolderProblemText(place, Texts));
  }
  TellRefusedPortMap();
}

void TMainForm::ResetForm() {
  UpdatingScope updating(*this);
  ui->CG_AccessWrites_Item0->setChecked(true);
  ui->CG_AccessWrites_Item1->setChecked(true);

  QTabWidget* tabs = ui->PC_MTabs;
  tabs->setVisible(false);
  for (QWidget* page : {ui->TS_MODBUS, ui->TS_HVRAlarm, ui->TS_HVRControl, ui->TS_HVRAxxxOutputs, ui->TS_HVRWatch,
                        ui->TS_Messages, ui->TS_HVRCalibration})
    tabs->setTabVisible(tabs->indexOf(page), false);

  SetMenuModelState(false);
  for (QAction* item : ui->ModelGroup->actions()) item->setChecked(false);

  const int channels = std::clamp(State.ChannelCount, 0, kMaxEntries);
  for (int n = 1; n <= channels; ++n) {
    TCSensorChangedUpdate(n);
    HVRFunctionUpdateChange(n);
  }

  ui->L_HVRA_CommErrCount->setVisible(false);
  ui->L_HVRA_ScanCount->setVisible(false);
  LayOutStatusGrids();

  UpdateControlEnable();
  Update_Content();
}

bool TMainForm::ConfirmDiscard(const std::string& message) {
  if (!State.UnsavedChanges) return true;
  return Op.AskYesCancel(message);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // FormCloseQuery: the window closes only when nothing is lost or the user
  // agrees; a running watch scan ends and its port is released before the
  // program ends.
  // A transfer or command holds the port inside its handler (a box of its
  // is open): the window closes when it has ended.
  if (deviceBusy) {
    closePending = true;
    event->ignore();
    return;
  }
  if (!ConfirmDiscard(Texts.Text(Txt::dialog_canclosestr))) {
    event->ignore();
    return;
  }
  StopLineLoops(true);
  State.StopRequested = true;
  State.CalibrationStopRequested = true;
  event->accept();
}

void TMainForm::UIParamsChanged() {
  State.UnsavedChanges = true;
  State.ConfigNotSynchronised = true;
  UpdateControlEnable();
}

void TMainForm::UIParamsSaved() { State.UnsavedChanges = false; }

}  // namespace qel
