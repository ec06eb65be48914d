#include "QtOperator.h"
#include "LabelFit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

#include "QELLanguages.h"

#include <thread>

namespace qel {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }

// A warning box with an accepting button and Cancel, Cancel preselected;
// closing the box counts as Cancel.
bool AskWarning(QWidget* parent, const QString& caption, const QString& text, QMessageBox::StandardButton yes) {
  QMessageBox box(QMessageBox::Warning, caption, text, yes | QMessageBox::Cancel, parent);
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == yes;
}
}  // namespace

QtOperator::QtOperator(const QELLanguages& texts) : texts(texts) { AttachTexts(&texts); }

void QtOperator::BindWindow(QWidget* w, QLabel* label) {
  window = w;
  statusLabel = label;
}

void QtOperator::ShowMessage(BoxKind kind, const std::string& text) {
  QMessageBox::Icon icon = QMessageBox::Information;
  Txt caption = Txt::dialog_infoheader;
  switch (kind) {
    case BoxKind::Error:
      icon = QMessageBox::Critical;
      caption = Txt::dialog_errorheader;
      break;
    case BoxKind::Warning:
      icon = QMessageBox::Warning;
      caption = Txt::dialog_warningheader;
      break;
    case BoxKind::Information:
      break;
  }
  QMessageBox box(icon, Q(texts.Text(caption)), Q(text), QMessageBox::Ok, window.data());
  box.exec();
}

bool QtOperator::AskYesCancel(const std::string& text) {
  return AskWarning(window.data(), Q(texts.Text(Txt::dialog_warningheader)), Q(text), QMessageBox::Yes);
}

bool QtOperator::AskOkCancel(const std::string& text) {
  return AskWarning(window.data(), Q(texts.Text(Txt::dialog_warningheader)), Q(text), QMessageBox::Ok);
}

std::string QtOperator::InputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& defaultText) {
  return InputBoxOrCancel(caption, prompt, defaultText).value_or(std::string());
}

std::optional<std::string> QtOperator::InputBoxOrCancel(const std::string& caption, const std::string& prompt,
                                                        const std::string& defaultText) {
  bool ok = false;
  const QString answer =
      QInputDialog::getText(window.data(), Q(caption), Q(prompt), QLineEdit::Normal, Q(defaultText), &ok);
  if (!ok) return std::nullopt;
  return answer.toStdString();
}

std::string QtOperator::PasswordBox(const std::string& caption, const std::string& prompt) {
  bool ok = false;
  const QString answer = QInputDialog::getText(window.data(), Q(caption), Q(prompt), QLineEdit::Password, QString(),
                                               &ok, Qt::WindowFlags(), Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  return ok ? answer.toStdString() : std::string();
}

void QtOperator::SetStatusText(const std::string& text) {
  if (!statusLabel) return;
  if (text.empty()) {
    statusLabel->hide();
    return;
  }
  SetLabelText(statusLabel, Q(text));
  statusLabel->show();
  statusLabel->repaint();
}

// Device work runs on the line's thread and the window's own event loop is
// always running: a scan cycle's hand-off reaches the window through that
// loop, so there is nothing left to process here.
void QtOperator::ProcessPendingEvents() {}

bool QtOperator::RunBusy(const std::function<bool()>& check) {
  struct BusyCursor {
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  } busy;
  bool answer = false;
  QEventLoop loop;
  std::thread worker([&] {
    answer = check();
    // Queued, so a quit before the loop runs still ends it.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Input (a close from the window manager too) waits for the answer, so
  // nothing the check's caller relies on changes under it.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  return answer;
}

}  // namespace qel
