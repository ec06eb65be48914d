// The file-dialog port on Qt: the Save As and Open dialogs of the File menu.
#pragma once

#include <QPointer>

#include "FileDialogs.h"

class QFileDialog;
class QWidget;

namespace qel {

class QELLanguages;

class QtFileDialogs : public FileDialogs {
 public:
  QtFileDialogs(QWidget* parent, const QELLanguages& texts);

  std::optional<std::string> AskSaveFileName(const FileDialogSettings& settings) override;
  std::optional<std::string> AskOpenFileName(const FileDialogSettings& settings) override;

  // Prepares a dialog as the command asks: title (in the current language),
  // filter, default suffix and initial folder. The save dialog never asks
  // about overwriting: the Save As command asks its own question.
  static void Prepare(QFileDialog& dialog, const FileDialogSettings& settings, const QELLanguages& texts,
                      bool forSaving);

 private:
  std::optional<std::string> Ask(const FileDialogSettings& settings, bool forSaving);

  QPointer<QWidget> parent;
  const QELLanguages& texts;
};

}  // namespace qel
