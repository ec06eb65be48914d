// Status displays of the Watch page and the NetIn contact panels, and the tab
// change that refreshes or clears them.
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>

#include "MainUnitPrivate.h"

namespace qel {

namespace {
constexpr int kValidWord = 8;  // LiveChannelState: 1 once the channel was read in this scan
enum LiveWord { MeasState = 0, MeasuredTemp = 1, CurrentSet = 2, SoftStart = 3, SoftStartSet = 4, Autotune = 5,
                AutotuneState = 6, AutotuneSeconds = 7 };

void SetFontColour(QLabel* label, const QColor& colour) {
  if (!label) return;
  // Active and inactive only: a disabled label keeps the style's grey.
  QPalette p = label->palette();
  p.setColor(QPalette::Active, QPalette::WindowText, colour);
  p.setColor(QPalette::Inactive, QPalette::WindowText, colour);
  label->setPalette(p);
}

void SetText(QLabel* label, const QString& text) {
  if (label) label->setText(text);
}

QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
}  // namespace

void TMainForm::ClearLiveState() {
  for (int n = 1; n <= kUiChannels; ++n) State.LiveChannelState[n - 1][kValidWord] = 0;
  State.IoStatusValid = false;
  for (int w = 0; w <= 4; ++w) State.IoStatusWords[w] = 0;
}

void TMainForm::ShowWatchValues() { ShowWatchValues(false); }

void TMainForm::ShowWatchValues(bool forceDashes) {
  const QString dashes = QStringLiteral("---");
  // A live temperature or set point in the channel's scale: tenths get a
  // point before the last digit (5 -> .5, -47 -> -4.7).
  auto format = [this](uint16_t word, int n) {
    QString text = QString::number(static_cast<int16_t>(word));
    if (ChannelFactor(State.Record.Image, n) == 10) text.insert(text.size() - 1, QLatin1Char('.'));
    return text;
  };
  for (int n = 1; n <= kUiChannels; ++n) {
    if (QPushButton* b = At(StartAutotuneButton, n)) b->setText(Q(Texts.Text(Txt::l_hvra_watchstartautotunecaption)));
    if (QPushButton* b = At(CancelAutotuneButton, n)) b->setText(Q(Texts.Text(Txt::l_hvra_watchcancelautotunecaption)));
    QLabel* state = At(WatchMeasStateLabel, n);
    QLabel* others[] = {At(WatchMeasTempLabel, n),     At(WatchCurrentSetLabel, n),
                        At(WatchRampStatusLabel, n),   At(WatchRampSetLabel, n),
                        At(WatchAutotuneStatusLabel, n), At(WatchAutotuneTimeLabel, n)};
    const auto& live = State.LiveChannelState[n - 1];

    if (n > State.ChannelCount || live[kValidWord] == 0 || forceDashes) {
      const bool absent = n > State.ChannelCount;
      SetFontColour(state, Qt::black);
      SetText(state, dashes);
      if (absent && state) state->setEnabled(false);
      for (QLabel* l : others) {
        SetText(l, dashes);
        if (absent && l) l->setEnabled(false);
      }
      continue;
    }
    if (state) state->setEnabled(true);
    for (QLabel* l : others)
      if (l) l->setEnabled(true);
    if (live[MeasState] != 0) {
      SetFontColour(state, kRed);
      SetText(state, Q(Texts.Text(Txt::l_hvra_watchmoorbadcaption)));
      for (QLabel* l : others) SetText(l, dashes);
      continue;
    }
    SetFontColour(state, Qt::black);
    SetText(state, Q(Texts.Text(Txt::l_hvra_watchmoorgoodcaption)));
    SetText(At(WatchMeasTempLabel, n), format(live[MeasuredTemp], n));
    SetText(At(WatchCurrentSetLabel, n), format(live[CurrentSet], n));
    const bool softStart = live[SoftStart] != 0;
    SetText(At(WatchRampStatusLabel, n), softStart ? QStringLiteral("ON") : QStringLiteral("OFF"));
    SetText(At(WatchRampSetLabel, n), softStart ? format(live[SoftStartSet], n) : dashes);
    if (live[Autotune] == 0) {
      SetText(At(WatchAutotuneStatusLabel, n), QStringLiteral("OFF"));
      SetText(At(WatchAutotuneTimeLabel, n), dashes);
    } else {
      // The elapsed time is a signed count of seconds; a negative word shows as zero.
      const int s = std::max<int>(0, static_cast<int16_t>(live[AutotuneSeconds]));
      SetText(At(WatchAutotuneStatusLabel, n), QStringLiteral("ON / %1").arg(live[AutotuneState]));
      SetText(At(WatchAutotuneTimeLabel, n),
              TwoDigits(s / 3600) + QLatin1Char(':') + TwoDigits(s % 3600 / 60) + QLatin1Char(':') + TwoDigits(s % 60));
    }
  }
}

// A switched-on network input is red; a switched-off one the neutral colour.
void TMainForm::ShowNetInPanel(int n) {
  QLabel* panel = At(NetInContactPanel, n);
  if (!panel || n > 16) return;
  const bool on = (State.NetInBits >> (n - 1)) & 1u;
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, on ? kRed : kNeutralSystemColour);
  panel->setPalette(p);
  panel->setText(QStringLiteral("NetIn%1 %2").arg(n).arg(on ? QStringLiteral("ON") : QStringLiteral("OFF")));
}

void TMainForm::RedrawStatusGrids() {
  for (QTableWidget* grid : {ui->SG_HVRAStatus, ui->SG_HVRAStatusCRC, ui->SG_HVRAUstBaskiStatus})
    grid->viewport()->update();
}

void TMainForm::PC_MTabsChange(int index) {
  if (ui->PC_MTabs->widget(index) == ui->TS_HVRWatch) {
    ShowWatchValues(false);
    RedrawStatusGrids();
  } else {
    ClearLiveState();
  }
}

}  // namespace qel
