// The window's side of the device operations: it owns the Modbus link (its
// traffic log is the Messages memo), runs the device check and the watch scan
// from their controls, shows what the scan asks for, paints the two status
// grids and serves the NetIn contact panels.
#include <QAction>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Connect.h"
#include "LabelFit.h"
#include "MainUnitPrivate.h"
#include "PortMap.h"
#include "TrafficLogView.h"

namespace qel {

namespace {

// Panels that act as buttons: a left-button release inside the panel is a click.
class ClickFilter : public QObject {
 public:
  ClickFilter(QObject* parent, std::vector<std::pair<QWidget*, std::function<void()>>> targets)
      : QObject(parent), targets(std::move(targets)) {
    for (auto& [widget, handler] : this->targets) widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    for (auto& [widget, handler] : targets) {
      if (widget != watched) continue;
      if (mouse->button() != Qt::LeftButton || !widget->isEnabled() || !widget->rect().contains(mouse->position().toPoint()))
        return false;
      handler();
      return true;
    }
    return false;
  }

 private:
  std::vector<std::pair<QWidget*, std::function<void()>>> targets;
};

// An owner-drawn grid: the grid's own drawing first, then the window's painter.
class CellPainterDelegate : public QStyledItemDelegate {
 public:
  using Painter = std::function<void(QPainter&, int column, int row, const QRect& rect)>;
  CellPainterDelegate(QObject* parent, Painter painter) : QStyledItemDelegate(parent), drawCell(std::move(painter)) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    drawCell(*painter, index.column(), index.row(), option.rect);
    painter->restore();
  }

 private:
  Painter drawCell;
};

std::optional<QColor> ColourOf(WatchColour colour) {
  if (colour == WatchColour::Neutral) return kNeutralSystemColour;
  if (const auto rgb = RgbOf(colour)) return QColor(rgb->R, rgb->G, rgb->B);
  return std::nullopt;
}

void SetBackground(QWidget* widget, WatchColour colour) {
  const auto c = ColourOf(colour);
  if (!widget || !c) return;
  QPalette p = widget->palette();
  p.setColor(QPalette::Window, *c);
  widget->setPalette(p);
}

}  // namespace

void TMainForm::SetUpDevice(SerialPort& port, Clock& clock) {
  logView = std::make_unique<TrafficLogView>(ui->DebugMemo);
  link = std::make_unique<ModbusLink>(State, port, clock, Op, *logView);
  // A port number leads where the data folder's port map (or the
  // environment) says, as the folder stands at the moment of opening.
  link->SetDeviceNameResolver([this](int portNumber) { return DeviceNameForPort(portNumber, State.DataFolder); });
  scan = std::make_unique<WatchScan>(State, *link, Op, *this, *this);

  connect(ui->MI_Device_ID_Rev, &QAction::triggered, this, &TMainForm::MI_Device_ID_RevClick);
  connect(ui->TB_NetInAllON, &QPushButton::clicked, this, &TMainForm::TB_NetInAllONClick);
  connect(ui->TB_NetInAllOFF, &QPushButton::clicked, this, &TMainForm::TB_NetInAllOFFClick);

  std::vector<std::pair<QWidget*, std::function<void()>>> clickable;
  clickable.emplace_back(ui->TP_HVRWatchScanButton, [this] { TP_HVRWatchScanButtonClick(); });
  for (int n = 1; n <= kUiNetIns; ++n)
    if (auto* panel = Named<QLabel>("TP_ContactNetIn%1", n))
      clickable.emplace_back(panel, [this, n] { TP_ContactNetInnClick(n); });
  new ClickFilter(this, std::move(clickable));

  ui->SG_HVRAStatus->setItemDelegate(new CellPainterDelegate(
      ui->SG_HVRAStatus, [this](QPainter& p, int c, int r, const QRect& rect) { SG_HVRAStatusDrawCell(p, c, r, rect); }));
  ui->SG_HVRAStatusCRC->setItemDelegate(new CellPainterDelegate(
      ui->SG_HVRAStatusCRC,
      [this](QPainter& p, int c, int r, const QRect& rect) { SG_HVRAStatusCRCDrawCell(p, c, r, rect); }));
}

QString TMainForm::Shown(std::string_view english) const {
  // The table's English defaults, each leading to its entry (the first of
  // equal defaults); built once, never changed.
  static const std::unordered_map<std::string_view, Txt> byDefault = [] {
    std::unordered_map<std::string_view, Txt> map;
    for (int i = 0; i < kNamedTextCount; ++i) map.emplace(QELLanguages::DefaultOf(static_cast<Txt>(i)), static_cast<Txt>(i));
    return map;
  }();
  const auto it = byDefault.find(english);
  return it == byDefault.end() ? Q(english) : Q(Texts.Text(it->second));
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void TMainForm::MI_Device_ID_RevClick() { qel::MI_Device_ID_RevClick(State, *link, Op); }

void TMainForm::TP_HVRWatchScanButtonClick() { scan->TP_HVRWatchScanButtonClick(); }

// ---------------------------------------------------------------------------
// What the scan shows
// ---------------------------------------------------------------------------

void TMainForm::SetScanToggle(std::string_view caption, WatchColour colour) {
  ui->TP_HVRWatchScanButton->setText(Shown(caption));
  SetBackground(ui->TP_HVRWatchScanButton, colour);
}

void TMainForm::ShowScanCounters(bool visible, uint32_t scanCount, uint32_t commErrorCount) {
  SetLabelText(ui->L_HVRA_CommErrCount, Q(Texts.Text(Txt::l_hvra_commerrcountcaption)) + QString::number(commErrorCount));
  SetLabelText(ui->L_HVRA_ScanCount, Q(Texts.Text(Txt::l_hvra_scancountcaption)) + QString::number(scanCount));
  ui->L_HVRA_CommErrCount->setVisible(visible);
  ui->L_HVRA_ScanCount->setVisible(visible);
}

void TMainForm::ShowWatchDashes() { ShowWatchValues(true); }

void TMainForm::RedrawStatusGrids() {
  for (QTableWidget* grid : {ui->SG_HVRAStatus, ui->SG_HVRAStatusCRC, ui->SG_HVRAUstBaskiStatus})
    grid->viewport()->update();
}

void TMainForm::SetEncoderPanelEnabled(bool enabled) {
  ui->P_HVRAxxxEncoder->setEnabled(enabled);
  if (!enabled) ui->P_HVRAxxxEncoder->update();
}

void TMainForm::UpdateUstBaskiScan(bool clear) {
  if (!State.EncoderModeEnabled) return;
  if (clear) {
    static constexpr const char* kEncoderValues[] = {
        "TE_Encoder_mm_Down",  "TE_Encoder_mm_Up",       "TE_Encoder_mm_Destination", "TE_Encoder_mm_Actual",
        "TE_EncoderPulseValue", "TE_EncoderPulseDownValue", "TE_EncoderPulseUpValue",   "TE_mmAltOfsetValue",
        "TE_mmUstOfsetValue"};
    for (const char* name : kEncoderValues)
      if (auto* edit = Named<QLineEdit>(QString::fromLatin1(name))) edit->setText(QStringLiteral("0"));
  }
  ui->SG_HVRAUstBaskiStatus->viewport()->update();
}

// ---------------------------------------------------------------------------
// Status grids
// ---------------------------------------------------------------------------

void TMainForm::PaintCell(QPainter& painter, const std::optional<GridCell>& cell, const QRect& rect) {
  if (!cell) return;
  if (const auto fill = ColourOf(cell->Fill)) painter.fillRect(rect, *fill);
  painter.setPen(ColourOf(cell->TextColour).value_or(Qt::black));
  painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop, Shown(cell->Text));
}

void TMainForm::SG_HVRAStatusDrawCell(QPainter& painter, int column, int row, const QRect& rect) {
  // A control output runs PID when the hysteresis now in its edit on the
  // Control tab is not above 0.
  HeatHysteresisValues hysteresis{};
  for (int n = 1; n <= kUiChannels; ++n)
    if (const QDoubleSpinBox* edit = At(HeatCoolHysEdit, n)) hysteresis[n - 1] = edit->value();
  PaintCell(painter, SG_HVRAStatusCellContent(State, hysteresis, column, row), rect);
}

void TMainForm::SG_HVRAStatusCRCDrawCell(QPainter& painter, int column, int row, const QRect& rect) {
  PaintCell(painter, SG_HVRAStatusCRCCellContent(State, column, row), rect);
}

// ---------------------------------------------------------------------------
// NetIn contact panels
// ---------------------------------------------------------------------------

void TMainForm::TP_ContactNetInnClick(int n) {
  ToggleNetIn(State, n);
  ShowNetInPanel(n);
}

void TMainForm::TB_NetInAllONClick() {
  SetAllNetIns(State, true);
  for (int n = 1; n <= NetInCountOf(State); ++n) ShowNetInPanel(n);
}

void TMainForm::TB_NetInAllOFFClick() {
  SetAllNetIns(State, false);
  for (int n = 1; n <= NetInCountOf(State); ++n) ShowNetInPanel(n);
}

}  // namespace qel
