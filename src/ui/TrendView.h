// The trend window: the chart of the watch scan (TrendPlot), the buttons that
// pause it or pick the time span, and the CSV recording. It is a window of
// its own beside the main window, opened from the Watch page and the Data
// Transfer menu; the scan feeds the trend whether the window is open or not.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "FileDialogs.h"
#include "Ports.h"
#include "QELLanguages.h"
#include "QEL_Declarations.h"

class QMessageBox;

namespace Ui {
class TTrendForm;
}

namespace qel {

class ScanTrend;
class TrendPlot;

class TrendView : public QWidget {
  Q_OBJECT

 public:
  TrendView(ScanTrend& trend, const SharedState& state, const QELLanguages& texts, Operator& op,
            std::function<FileDialogs&()> dialogs, QWidget* parent = nullptr);
  ~TrendView() override;

  // Captions in the current language.
  void ApplyLanguage();
  TrendPlot& Plot();

  // The buttons.
  void BT_TrendPauseClick();
  void BT_TrendRecordClick();
  void ShowLast(double seconds);

  // The last recording error shown (empty when none).
  const QString& LastNotice() const { return lastNotice; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void CycleDone();
  void RecordingStopped(const std::string& text);
  void ShowRecordingState();

  std::unique_ptr<Ui::TTrendForm> ui;
  ScanTrend& trend;
  const SharedState& state;
  const QELLanguages& texts;
  Operator& op;
  std::function<FileDialogs&()> dialogs;
  QString lastNotice;
  bool recordingShown = false;
  uint64_t rowsShown = 0;
  QPointer<QMessageBox> noticeBox;
};

}  // namespace qel
