// The Calibration and Encoder pages: unlocking by service codes, the
// calibration run's view and its adjusters, and the Encoder page's arming
// radio buttons, setting buttons, Timer1 countdown and status grid. The
// workflows themselves live in the device layer (Calibration, Encoder).
#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>

#include "LabelFit.h"
#include "MainUnitPrivate.h"
#include "ServiceCodes.h"
#include "model/ModuleConstants.h"

namespace qel {

namespace {

constexpr int kAdjusterUp = 0;    // the upper arrow
constexpr int kAdjusterRest = 1;  // resting position
constexpr int kAdjusterDown = 2;  // the lower arrow

struct Adjuster {
  const char* Bar;
  CalibrationQuantity Quantity;
  int Step;
};
constexpr Adjuster kAdjusters[] = {
    {"SB_HVRCalibrationmVx1", CalibrationQuantity::Millivolts, 1},
    {"SB_HVRCalibrationmVx10", CalibrationQuantity::Millivolts, 10},
    {"SB_HVRCalibrationOhmx1", CalibrationQuantity::Ohms, 1},
    {"SB_HVRCalibrationOhmx10", CalibrationQuantity::Ohms, 10},
    {"SB_HVRCalibrationCMeasurementx1", CalibrationQuantity::Degrees, 1},
    {"SB_HVRCalibrationCMeasurementx10", CalibrationQuantity::Degrees, 10},
};

// Controls of the calibration display besides the ohm row, and the ohm row.
constexpr const char* kDisplayControls[] = {
    "L_HVRCalibx1Caption",    "L_HVRCalibx10Caption",    "L_HVRCalibmVCaption",
    "L_HVRCalibdegreeCCaption", "L_HVRCalibmVMeasurement", "L_HVRCalibCMeasurement",
    "SB_HVRCalibrationmVx1",  "SB_HVRCalibrationmVx10",  "SB_HVRCalibrationCMeasurementx1",
    "SB_HVRCalibrationCMeasurementx10"};
constexpr const char* kOhmRow[] = {"L_HVRCalibOhmCaption", "L_HVRCalibOhmMeasurement", "SB_HVRCalibrationOhmx1",
                                   "SB_HVRCalibrationOhmx10"};
constexpr const char* kMeasurementLabels[] = {"L_HVRCalibmVMeasurement", "L_HVRCalibOhmMeasurement",
                                              "L_HVRCalibCMeasurement"};

// The arming radio buttons and the controls each one enables while checked.
struct ArmedAction {
  const char* Radio;
  std::array<const char*, 5> Controls;
};
constexpr ArmedAction kArmedActions[] = {
    {"RB_Encoder_mm_Down", {"FSE_Encoder_mm_Down", "B_Encoder_mm_Down"}},
    {"RB_Encoder_mm_Up", {"FSE_Encoder_mm_Up", "B_Encoder_mm_Up"}},
    {"RB_Encoder_mm_User_Calib", {"FSE_Encoder_mm_User_Calib", "B_Encoder_mm_User_Calib"}},
    {"RB_Encoder_mm_Destination", {"FSE_Encoder_mm_Destination", "B_Encoder_mm_Destination"}},
    {"RB_Encoder_mm_SETOffset",
     {"FSE_Encoder_mm_DownOffset", "FSE_Encoder_mm_UpOffset", "L_DownOffset", "L_UpOffset", "B_Encoder_mm_SETOffset"}},
};

// The buttons that queue a command: their radio button (none for the "All
// Outs" pair), the command code and the spin edits of its arguments.
struct CommandButton {
  const char* Button;
  const char* Radio;
  uint16_t Code;
  const char* Argument1;
  const char* Argument2;
};
constexpr CommandButton kCommandButtons[] = {
    {"B_Encoder_mm_Down", "RB_Encoder_mm_Down", kEncoderSetDown, "FSE_Encoder_mm_Down", nullptr},
    {"B_Encoder_mm_Up", "RB_Encoder_mm_Up", kEncoderSetUp, "FSE_Encoder_mm_Up", nullptr},
    {"B_Encoder_mm_User_Calib", "RB_Encoder_mm_User_Calib", kEncoderRefreshPosition, "FSE_Encoder_mm_User_Calib",
     nullptr},
    {"B_Encoder_mm_Destination", "RB_Encoder_mm_Destination", kEncoderSetDestination, "FSE_Encoder_mm_Destination",
     nullptr},
    {"B_Encoder_mm_SETOffset", "RB_Encoder_mm_SETOffset", kEncoderSetOffset, "FSE_Encoder_mm_DownOffset",
     "FSE_Encoder_mm_UpOffset"},
    {"TB_EnableAllOuts", nullptr, kEncoderEnableAllOuts, nullptr, nullptr},
    {"TB_DisableAllOuts", nullptr, kEncoderDisableAllOuts, nullptr, nullptr},
};

QColor PanelColour(WatchColour colour) {
  if (const auto rgb = RgbOf(colour)) return {rgb->R, rgb->G, rgb->B};
  return kNeutralSystemColour;
}

// The five radio buttons form one group kept by RB_EncoderChange (they are
// not auto-exclusive, so that the program can uncheck all of them); the change
// handler runs on every change.
void Uncheck(QRadioButton* radio) {
  if (radio) radio->setChecked(false);
}

}  // namespace

void TMainForm::SetUpCalibrationAndEncoder() {
  connect(ui->MI_Calibration, &QAction::triggered, this, &TMainForm::MI_CalibrationClick);
  for (const Adjuster& a : kAdjusters)
    if (auto* bar = Named<QScrollBar>(QString::fromLatin1(a.Bar)))
      connect(bar, &QScrollBar::valueChanged, this,
              [this, bar, a](int) { SB_HVRCalibrationChange(bar, a.Quantity, a.Step); });
  for (int i = 0; i < static_cast<int>(std::size(kArmedActions)); ++i)
    if (auto* radio = Named<QRadioButton>(QString::fromLatin1(kArmedActions[i].Radio)))
      connect(radio, &QRadioButton::toggled, this, [this, i](bool checked) { RB_EncoderChange(i, checked); });
  for (int i = 0; i < static_cast<int>(std::size(kCommandButtons)); ++i)
    if (auto* button = Named<QPushButton>(QString::fromLatin1(kCommandButtons[i].Button)))
      connect(button, &QPushButton::clicked, this, [this, i] { EncoderButtonClick(i); });
}

// ---------------------------------------------------------------------------
// Calibration
// ---------------------------------------------------------------------------

void TMainForm::MI_CalibrationClick() {
  // The service file is read at each attempt, so codes written while the
  // program runs count at once.
  qel::MI_CalibrationClick(State, Op, ServiceCodes::Load(State.DataFolder));
}

void TMainForm::P_HVRCalibrationStartSaveButtonClick() {
  // During a run the click is "Save Calibration": the store write goes out
  // on the line between two cycles.
  if (line->Job() == LineJob::Calibration) {
    line->OnLine([this] { line->Calibration.P_HVRCalibrationStartSaveButtonClick(); });
    return;
  }
  if (line->Busy()) {
    RefuseWhileLineBusy([this](SharedState& held, ModbusLink& idle) {
      CalibrationRun refused(held, idle, Op, *this);
      refused.P_HVRCalibrationStartSaveButtonClick();
    });
    return;
  }
  line->Run(LineJob::Calibration, [this] { line->Calibration.P_HVRCalibrationStartSaveButtonClick(); });
}

void TMainForm::SB_HVRCalibrationChange(QScrollBar* bar, CalibrationQuantity quantity, int step) {
  const int position = bar->value();
  if (position == kAdjusterRest) return;  // the bar put back below
  AdjustCalibration(State, quantity, position == kAdjusterUp ? step : position == kAdjusterDown ? -step : 0);
  bar->setValue(kAdjusterRest);
}

void TMainForm::SetCalibrationButton(std::string_view caption, WatchColour colour) {
  QLabel* panel = ui->P_HVRCalibrationStartSaveButton;
  SetLabelText(panel, Shown(caption));
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, PanelColour(colour));
  panel->setPalette(p);
  panel->repaint();
}

void TMainForm::SetCalibrationDisplayEnabled(bool enabled, bool ohmRow) {
  for (const char* name : kDisplayControls)
    if (auto* w = Named<QWidget>(QString::fromLatin1(name))) w->setEnabled(enabled);
  for (const char* name : kOhmRow)
    if (auto* w = Named<QWidget>(QString::fromLatin1(name))) w->setEnabled(enabled && ohmRow);
}

void TMainForm::EnableHVRACalibrationDataDisplay(bool ohmRow) { SetCalibrationDisplayEnabled(true, ohmRow); }

void TMainForm::DisableHVRACalibrationDataDisplay() {
  SetCalibrationDisplayEnabled(false, false);
  for (const char* name : kMeasurementLabels)
    if (auto* label = Named<QLabel>(QString::fromLatin1(name))) label->setText(Q(kDashes));
}

void TMainForm::UpdateHVRACalibrationDataDisplay() {
  // The system's decimal separator, as the technician's other instruments show it.
  const QString separator = QLocale::system().decimalPoint();
  constexpr CalibrationQuantity kQuantities[] = {CalibrationQuantity::Millivolts, CalibrationQuantity::Ohms,
                                                 CalibrationQuantity::Degrees};
  for (int i = 0; i < kCalibrationReadings; ++i) {
    QString text = Q(CalibrationReadingText(kQuantities[i], State.CalibrationReadings[i], '.'));
    text.replace(QLatin1Char('.'), separator);
    if (auto* label = Named<QLabel>(QString::fromLatin1(kMeasurementLabels[i]))) label->setText(text);
  }
}

// ---------------------------------------------------------------------------
// Encoder
// ---------------------------------------------------------------------------

void TMainForm::RB_EncoderChange(int action, bool checked) {
  if (action < 0 || action >= static_cast<int>(std::size(kArmedActions))) return;
  for (const char* name : kArmedActions[action].Controls)
    if (name)
      if (auto* w = Named<QWidget>(QString::fromLatin1(name))) w->setEnabled(checked);
  if (!checked) return;
  // One group: checking one unchecks the one checked before, whose handler
  // then disables its controls.
  for (int other = 0; other < static_cast<int>(std::size(kArmedActions)); ++other)
    if (other != action) Uncheck(Named<QRadioButton>(QString::fromLatin1(kArmedActions[other].Radio)));
  encoderArming.Arm(clock);
}

void TMainForm::EncoderButtonClick(int button) {
  if (button < 0 || button >= static_cast<int>(std::size(kCommandButtons))) return;
  const CommandButton& b = kCommandButtons[button];
  // A click that reaches the button after its arming lapsed (a scan cycle
  // held the window meanwhile) finds the action disarmed, as the window
  // would have shown it had it been free to.
  if (b.Radio && DisarmIfLapsed()) return;
  if (b.Radio) Uncheck(Named<QRadioButton>(QString::fromLatin1(b.Radio)));
  Op.ProcessPendingEvents();
  auto argument = [this](const char* spin) -> int32_t {
    const auto* edit = spin ? Named<QDoubleSpinBox>(QString::fromLatin1(spin)) : nullptr;
    return edit ? EncoderArgument(edit->value()) : 0;
  };
  QueueEncoderCommand(State, b.Code, argument(b.Argument1), argument(b.Argument2));
}

void TMainForm::Timer1Timer() { DisarmIfLapsed(); }

bool TMainForm::DisarmIfLapsed() {
  if (!encoderArming.Lapsed(clock)) return false;
  for (const ArmedAction& a : kArmedActions) Uncheck(Named<QRadioButton>(QString::fromLatin1(a.Radio)));
  return true;
}

void TMainForm::SG_HVRAUstBaskiStatusDrawCell(QPainter& painter, int column, int row, const QRect& rect) {
  PaintCell(painter, SG_HVRAUstBaskiStatusCellContent(State, column, row), rect);
}

}  // namespace qel
