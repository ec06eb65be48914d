// The window of Data Transfer > Compare with Device: every parameter in which
// the editor and the module differ (page, channel or alarm, caption, unit,
// editor value, module value), their count or "no differences", and the three
// ways on from there: copy the list, download the editor, or take the
// module's values into the editor.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "Compare.h"
#include "QELLanguages.h"

namespace Ui {
class TCompareForm;
}

namespace qel {

class CompareWindow : public QDialog {
  Q_OBJECT

 public:
  CompareWindow(const QELLanguages& texts, QWidget* parent = nullptr);
  ~CompareWindow() override;

  // The rows of one comparison, with the captions in the current language.
  void ShowRows(const std::vector<CompareRow>& rows);

  // What the two actions do; the window closes after either.
  std::function<void()> OnDownload;
  std::function<void()> OnTake;

  void BT_CompareCopyClick();
  void BT_CompareDownloadClick();
  void BT_CompareTakeClick();

 private:
  void ApplyLanguage();
  std::unique_ptr<Ui::TCompareForm> ui;
  const QELLanguages& texts;
  std::vector<CompareRow> shown;
};

}  // namespace qel
