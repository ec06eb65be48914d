// Status displays of the Watch page and the NetIn contact panels, and the tab
// change that refreshes or clears them. What they show is worked out by the
// device layer's watch displays; here it is only painted.
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>

#include "MainUnitPrivate.h"
#include "LabelFit.h"

namespace qel {

namespace {
void SetFontColour(QLabel* label, const QColor& colour) {
  if (!label) return;
  // Set after every scan cycle, and mostly the same colour: a palette set
  // again is compared and resolved role by role.
  const QPalette& now = label->palette();
  if (now.color(QPalette::Active, QPalette::WindowText) == colour &&
      now.color(QPalette::Inactive, QPalette::WindowText) == colour)
    return;
  // Active and inactive only: a disabled label keeps the style's grey.
  QPalette p = now;
  p.setColor(QPalette::Active, QPalette::WindowText, colour);
  p.setColor(QPalette::Inactive, QPalette::WindowText, colour);
  label->setPalette(p);
}
}  // namespace

bool TMainForm::WatchPageInFront() const { return ui->PC_MTabs->currentWidget() == ui->TS_HVRWatch; }

void TMainForm::ShowWatchValues() { ShowWatchValues(false); }

void TMainForm::ShowWatchValues(bool forceDashes) {
  for (int n = 1; n <= kUiChannels; ++n) {
    if (QPushButton* b = At(StartAutotuneButton, n)) b->setText(Q(Texts.Text(Txt::l_hvra_watchstartautotunecaption)));
    if (QPushButton* b = At(CancelAutotuneButton, n)) b->setText(Q(Texts.Text(Txt::l_hvra_watchcancelautotunecaption)));

    const WatchChannelView view = WatchChannelValues(State, n, forceDashes, Texts);
    const std::pair<QLabel*, const std::string*> labels[] = {
        {At(WatchMeasStateLabel, n), &view.MeasState},   {At(WatchMeasTempLabel, n), &view.MeasTemp},
        {At(WatchCurrentSetLabel, n), &view.CurrentSet}, {At(WatchRampStatusLabel, n), &view.RampStatus},
        {At(WatchRampSetLabel, n), &view.RampSet},       {At(WatchAutotuneStatusLabel, n), &view.AutotuneStatus},
        {At(WatchAutotuneTimeLabel, n), &view.AutotuneTime}};
    for (const auto& [label, text] : labels) {
      if (!label) continue;
      if (view.Enabled != LabelEnable::Keep) label->setEnabled(view.Enabled == LabelEnable::Enable);
      SetLabelText(label, Shown(*text));
    }
    SetFontColour(At(WatchMeasStateLabel, n), view.MeasStateColour == WatchColour::Red ? kRed : QColor(Qt::black));
  }
}

void TMainForm::ShowNetInPanel(int n) {
  QLabel* panel = At(NetInContactPanel, n);
  if (!panel) return;
  const NetInPanelView view = NetInPanel(State, n);
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, view.Colour == WatchColour::Red ? kRed : kNeutralSystemColour);
  panel->setPalette(p);
  SetLabelText(panel, Q(view.Caption));
}

void TMainForm::PC_MTabsChange(int index) {
  if (ui->PC_MTabs->widget(index) == ui->TS_HVRWatch) {
    ShowWatchValues(false);
    RedrawStatusGrids();
  } else {
    ClearLiveState(State);
  }
}

}  // namespace qel
