// The Operator port on Qt: modal message boxes, the two questions, the input
// box, the connection status label and "process pending messages".
#pragma once

#include <QPointer>

#include "Ports.h"

class QLabel;
class QWidget;

namespace qel {

class QELLanguages;

class QtOperator : public Operator {
 public:
  explicit QtOperator(const QELLanguages& texts);

  // The window the boxes are modal to, and the label that shows the connection
  // status (the window's InfoLabelRef); both may be bound after construction.
  void BindWindow(QWidget* window, QLabel* statusLabel);

  void ShowMessage(BoxKind kind, const std::string& text) override;
  bool AskYesCancel(const std::string& text) override;
  bool AskOkCancel(const std::string& text) override;
  std::string InputBox(const std::string& caption, const std::string& prompt,
                       const std::string& defaultText) override;
  std::optional<std::string> InputBoxOrCancel(const std::string& caption, const std::string& prompt,
                                              const std::string& defaultText) override;
  // The input box with a password field: what is typed shows as dots.
  std::string PasswordBox(const std::string& caption, const std::string& prompt) override;
  // A non-empty text shows the label with that caption and repaints it at
  // once; the empty text hides it again.
  void SetStatusText(const std::string& text) override;
  // Nothing: the window's event loop runs while the line works.
  void ProcessPendingEvents() override;
  // The check runs on a thread of its own under a busy cursor while the
  // window repaints; clicks and keys wait until it has ended.
  bool RunBusy(const std::function<bool()>& check) override;

 private:
  const QELLanguages& texts;
  QPointer<QWidget> window;
  QPointer<QLabel> statusLabel;
};

}  // namespace qel
