// The window's side of the scan's trend: the trend that every scan cycle
// feeds, and its window, opened from the Data Transfer menu and the Watch
// page's Trend... button.
#include <QAction>
#include <QPushButton>

#include "MainUnitPrivate.h"
#include "ScanTrend.h"
#include "TrendView.h"

namespace qel {

void TMainForm::SetUpTrend(Clock& clock) {
  // Fed on the window's thread with each cycle the line hands over (WindowLine).
  trend = std::make_unique<ScanTrend>(State, clock, Op);
  connect(ui->MI_Trend, &QAction::triggered, this, &TMainForm::MI_TrendClick);
  connect(ui->TB_Trend, &QPushButton::clicked, this, &TMainForm::MI_TrendClick);
}

void TMainForm::MI_TrendClick() {
  if (!trendView)
    trendView = std::make_unique<TrendView>(*trend, State, Texts, Op, [this]() -> FileDialogs& { return Dialogs(); },
                                            this);
  trendView->show();
  trendView->raise();
  trendView->activateWindow();
}

void TMainForm::ApplyTrendLanguage() {
  if (trendView) trendView->ApplyLanguage();
}

}  // namespace qel
