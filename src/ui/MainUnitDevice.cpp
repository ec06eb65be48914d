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
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Commands.h"
#include "Connect.h"
#include "LabelFit.h"
#include "MainUnitPrivate.h"
#include "PortMap.h"
#include "TrafficLogView.h"
#include "Transfers.h"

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

// A control output runs PID when the hysteresis now in its edit on the
// Control tab is not above 0.
HeatHysteresisValues HeatHysteresisNow(const TMainForm& form) {
  HeatHysteresisValues hysteresis{};
  for (int n = 1; n <= kUiChannels; ++n)
    if (const QDoubleSpinBox* edit = At(form.HeatCoolHysEdit, n)) hysteresis[n - 1] = edit->value();
  return hysteresis;
}

// What a status grid showed at its last redraw; lives with the grid.
class ShownCells : public QObject {
 public:
  explicit ShownCells(QObject* grid) : QObject(grid) { setObjectName(QString::fromLatin1(kName)); }
  static constexpr const char* kName = "shownCells";
  std::vector<std::optional<GridCell>> Cells;
  uint32_t Language = 0;
};

// Repaints the cells of `grid` whose content differs from what it showed.
void RepaintChangedCells(QTableWidget* grid, int rows, uint32_t language,
                         const std::function<std::optional<GridCell>(int, int)>& content) {
  auto* shown = static_cast<ShownCells*>(
      grid->findChild<QObject*>(QString::fromLatin1(ShownCells::kName), Qt::FindDirectChildrenOnly));
  if (!shown) shown = new ShownCells(grid);
  const size_t count = static_cast<size_t>(rows * kStatusGridColumns);
  // A language switch changes what the same content shows.
  const bool all = shown->Cells.size() != count || shown->Language != language;
  shown->Cells.resize(count);
  shown->Language = language;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < kStatusGridColumns; ++column) {
      std::optional<GridCell> cell = content(column, row);
      auto& was = shown->Cells[static_cast<size_t>(row * kStatusGridColumns + column)];
      if (!all && cell == was) continue;
      was = std::move(cell);
      grid->viewport()->update(grid->visualRect(grid->model()->index(row, column)));
    }
}

}  // namespace

void TMainForm::SetUpDevice(SerialPort& port, Clock& clock) {
  SetUpTrend(clock);
  line = std::make_unique<WindowLine>(
      WindowLine::Window{State, Texts, Op, *this, *this, *this, *trend, *ui->DebugMemo}, port, clock);
  // A port number leads where the data folder's port map (or the
  // environment) says, as the folder stands at the moment of opening (the
  // line's copy of the state, on the line's thread).
  line->Link.SetDeviceNameResolver(
      [this](int portNumber) { return DeviceNameForPort(portNumber, line->State.DataFolder); });

  connect(ui->MI_Device_ID_Rev, &QAction::triggered, this, &TMainForm::MI_Device_ID_RevClick);
  connect(ui->TB_NetInAllON, &QPushButton::clicked, this, &TMainForm::TB_NetInAllONClick);
  connect(ui->TB_NetInAllOFF, &QPushButton::clicked, this, &TMainForm::TB_NetInAllOFFClick);
  connect(ui->MI_DownloadToDevice, &QAction::triggered, this, &TMainForm::MI_DownloadToDeviceClick);
  connect(ui->MI_UploadFromDevice, &QAction::triggered, this, &TMainForm::MI_UploadFromDeviceClick);
  connect(ui->MI_RestartDevice, &QAction::triggered, this, &TMainForm::MI_RestartDeviceClick);
  connect(ui->TB_READNetInsInDevice, &QPushButton::clicked, this, &TMainForm::TB_READNetInsInDeviceClick);
  connect(ui->TB_SETNetInsInDevice, &QPushButton::clicked, this, &TMainForm::TB_SETNetInsInDeviceClick);
  for (int n = 1; n <= kUiChannels; ++n) {
    if (auto* start = Named<QPushButton>("BT_HVRxxxStartAutotuneCh%1", n))
      connect(start, &QPushButton::clicked, this, [this, n] { BT_HVRxxxStartAutotuneChnClick(n); });
    if (auto* cancel = Named<QPushButton>("BT_HVRxxxCancelAutotuneCh%1", n))
      connect(cancel, &QPushButton::clicked, this, [this, n] { BT_HVRxxxCancelAutotuneChnClick(n); });
  }

  std::vector<std::pair<QWidget*, std::function<void()>>> clickable;
  clickable.emplace_back(ui->TP_HVRWatchScanButton, [this] { TP_HVRWatchScanButtonClick(); });
  clickable.emplace_back(ui->P_HVRCalibrationStartSaveButton, [this] { P_HVRCalibrationStartSaveButtonClick(); });
  for (int n = 1; n <= kUiNetIns; ++n)
    if (auto* panel = Named<QLabel>("TP_ContactNetIn%1", n))
      clickable.emplace_back(panel, [this, n] { TP_ContactNetInnClick(n); });
  new ClickFilter(this, std::move(clickable));

  ui->SG_HVRAStatus->setItemDelegate(new CellPainterDelegate(
      ui->SG_HVRAStatus, [this](QPainter& p, int c, int r, const QRect& rect) { SG_HVRAStatusDrawCell(p, c, r, rect); }));
  ui->SG_HVRAStatusCRC->setItemDelegate(new CellPainterDelegate(
      ui->SG_HVRAStatusCRC,
      [this](QPainter& p, int c, int r, const QRect& rect) { SG_HVRAStatusCRCDrawCell(p, c, r, rect); }));
  ui->SG_HVRAUstBaskiStatus->setItemDelegate(new CellPainterDelegate(
      ui->SG_HVRAUstBaskiStatus,
      [this](QPainter& p, int c, int r, const QRect& rect) { SG_HVRAUstBaskiStatusDrawCell(p, c, r, rect); }));
  SetUpCalibrationAndEncoder();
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

namespace {
// A line that opens nothing: under a refusal nothing reaches it anyway.
class NoLine : public SerialPort {
 public:
  bool Open(const std::string&, const LineSettings&) override { return false; }
  void SetTimeoutMs(int) override {}
  void Purge() override {}
  int Write(const uint8_t*, size_t) override { return -1; }
  int Read(uint8_t*, size_t) override { return -1; }
  void Close() override {}
  bool IsOpen() const override { return false; }
};
class NoLog : public TrafficLogSink {
 public:
  void AppendLine(const std::string&) override {}
};
}  // namespace

void TMainForm::RefuseWhileLineBusy(const std::function<void(SharedState&, ModbusLink&)>& refuse) {
  // As when a scan loop let a click through: the workflow finds the port
  // held and says so with its own boxes; this copy and this link go.
  SharedState held = State;
  held.Link.PortOpen = true;
  NoLine none;
  NoLog noLog;
  ModbusLink idle(held, none, clock, Op, noLog);
  refuse(held, idle);
}

void TMainForm::SetEditorEnabledForLine(bool enabled) {
  // The record is the line's to read and write while a transfer runs.
  centralWidget()->setEnabled(enabled);
  for (QAction* menu : {ui->MI_File->menuAction(), ui->MI_DataTranfer->menuAction(), ui->MI_Language->menuAction()})
    menu->setEnabled(enabled);
}

void TMainForm::RunDeviceOperation(LineOperation operation, std::function<void()> done) {
  if (line->Busy()) {
    RefuseWhileLineBusy([&](SharedState& held, ModbusLink& idle) { operation(held, idle, Op, *this); });
    return;
  }
  deviceBusy = true;
  SetEditorEnabledForLine(false);
  line->Run(
      LineJob::Operation,
      [this, operation = std::move(operation)] {
        // The line's thread.
        operation(line->State, line->Link, line->Op, line->Views);
        // Whatever the operation did, the port is not left open behind it.
        line->Link.CloseCommPort();
      },
      [this, done = std::move(done)] {
        // The window's thread, the line's state taken over.
        if (const auto found = ReportModuleOf(State.Link)) lastModule = found;
        deviceBusy = false;
        SetEditorEnabledForLine(true);
        if (done) done();
        if (closePending) {
          closePending = false;
          close();
        }
      });
}

void TMainForm::StopLineLoops(bool quiet) {
  line->OnLine([this, quiet] {
    line->Calibration.StopRun(quiet);
    line->Scan.StopScan();
    line->Link.CloseCommPort();
  });
}

void TMainForm::MI_Device_ID_RevClick() {
  RunDeviceOperation([](SharedState& s, ModbusLink& l, Operator& op, FormOperations&) { qel::MI_Device_ID_RevClick(s, l, op); });
}

void TMainForm::MI_DownloadToDeviceClick() {
  RunDeviceOperation(
      [](SharedState& s, ModbusLink& l, Operator& op, FormOperations& f) { qel::MI_DownloadToDeviceClick(s, l, op, f); });
}

void TMainForm::MI_UploadFromDeviceClick() {
  // The controls follow the record only through the refreshes of the
  // upload: nothing they do meanwhile is an edit of the user's.
  if (line->Busy()) {
    RefuseWhileLineBusy([this](SharedState& held, ModbusLink& idle) { qel::MI_UploadFromDeviceClick(held, idle, Op, *this); });
    return;
  }
  ++updatingDepth;
  RunDeviceOperation(
      [](SharedState& s, ModbusLink& l, Operator& op, FormOperations& f) { qel::MI_UploadFromDeviceClick(s, l, op, f); },
      [this] { --updatingDepth; });
}

void TMainForm::MI_RestartDeviceClick() {
  RunDeviceOperation([](SharedState& s, ModbusLink& l, Operator& op, FormOperations&) { qel::MI_RestartDeviceClick(s, l, op); });
}

void TMainForm::BT_HVRxxxStartAutotuneChnClick(int n) {
  RunDeviceOperation(
      [n](SharedState& s, ModbusLink& l, Operator& op, FormOperations&) { BT_HVRxxxStartStopAutotune(s, l, op, n, true); });
}

void TMainForm::BT_HVRxxxCancelAutotuneChnClick(int n) {
  RunDeviceOperation(
      [n](SharedState& s, ModbusLink& l, Operator& op, FormOperations&) { BT_HVRxxxStartStopAutotune(s, l, op, n, false); });
}

void TMainForm::TB_READNetInsInDeviceClick() {
  RunDeviceOperation(
      [](SharedState& s, ModbusLink& l, Operator& op, FormOperations& f) { qel::TB_READNetInsInDeviceClick(s, l, op, f); });
}

void TMainForm::TB_SETNetInsInDeviceClick() {
  RunDeviceOperation(
      [](SharedState& s, ModbusLink& l, Operator& op, FormOperations&) { qel::TB_SETNetInsInDeviceClick(s, l, op); });
}

void TMainForm::TP_HVRWatchScanButtonClick() {
  // A click during the scan is the scan's own (stop, or the not-synchronised
  // box): it reaches the loop between two cycles.
  if (line->Job() == LineJob::Scan) {
    line->OnLine([this] { line->Scan.TP_HVRWatchScanButtonClick(); });
    return;
  }
  if (line->Busy()) {
    RefuseWhileLineBusy([this](SharedState& held, ModbusLink& idle) {
      WatchScan refused(held, idle, Op, *this, *this);
      refused.TP_HVRWatchScanButtonClick();
    });
    return;
  }
  line->Run(LineJob::Scan, [this] { line->Scan.TP_HVRWatchScanButtonClick(); });
}

// ---------------------------------------------------------------------------
// What the scan shows
// ---------------------------------------------------------------------------

void TMainForm::SetScanToggle(std::string_view caption, WatchColour colour) {
  SetLabelText(ui->TP_HVRWatchScanButton, Shown(caption));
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
  if (!WatchPageInFront()) return;
  // Only the cells whose content changed since the last redraw are repainted:
  // a scan redraws after every cycle, and most bits hold for hours.
  const HeatHysteresisValues hysteresis = HeatHysteresisNow(*this);
  RepaintChangedCells(ui->SG_HVRAStatus, kStatusGridRows, State.Record.Language,
                      [&](int c, int r) { return SG_HVRAStatusCellContent(State, hysteresis, c, r); });
  RepaintChangedCells(ui->SG_HVRAStatusCRC, kCrcGridRows, State.Record.Language,
                      [&](int c, int r) { return SG_HVRAStatusCRCCellContent(State, c, r); });
  // The encoder grid shows live values only in encoder mode (UpdateUstBaskiScan).
  if (State.EncoderModeEnabled) ui->SG_HVRAUstBaskiStatus->viewport()->update();
}

void TMainForm::SetEncoderPanelEnabled(bool enabled) {
  ui->P_HVRAxxxEncoder->setEnabled(enabled);
  if (!enabled) ui->P_HVRAxxxEncoder->update();
}

void TMainForm::UpdateUstBaskiScan(bool clear) {
  const auto texts = qel::UpdateUstBaskiScan(State, clear);
  if (!texts) return;
  static constexpr const char* kEncoderValues[kEncoderValueBoxes] = {
      "TE_Encoder_mm_Down",   "TE_Encoder_mm_Up",         "TE_Encoder_mm_Destination", "TE_Encoder_mm_Actual",
      "TE_EncoderPulseValue", "TE_EncoderPulseDownValue", "TE_EncoderPulseUpValue",    "TE_mmAltOfsetValue",
      "TE_mmUstOfsetValue"};
  for (int i = 0; i < kEncoderValueBoxes; ++i)
    if (auto* edit = Named<QLineEdit>(QString::fromLatin1(kEncoderValues[i]))) edit->setText(Q((*texts)[i]));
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
  PaintCell(painter, SG_HVRAStatusCellContent(State, HeatHysteresisNow(*this), column, row, Texts), rect);
}

void TMainForm::SG_HVRAStatusCRCDrawCell(QPainter& painter, int column, int row, const QRect& rect) {
  PaintCell(painter, SG_HVRAStatusCRCCellContent(State, column, row, Texts), rect);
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
