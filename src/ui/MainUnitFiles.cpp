// The File menu's Save, Save As and Open, run by the files library's
// commands with the window as their form and Qt's file dialogs; and the
// program file whose folder holds the data folder.
#include <QAction>
#include <QCoreApplication>
#include <QFile>

#include "AppSettings.h"
#include "FileCommands.h"
#include "MainUnitPrivate.h"
#include "QtFileDialogs.h"

namespace qel {

void TMainForm::SetProgramFile(const std::filesystem::path& path) { programFile = path; }

std::filesystem::path TMainForm::ProgramFile() const {
  if (!programFile.empty()) return programFile;
  const QString own = QCoreApplication::applicationFilePath();
  if (!own.isEmpty()) return std::filesystem::path(QFile::encodeName(own).toStdString());
  // Without an application object Qt does not know the file; the system does.
  return qel::ProgramFilePath().value_or(std::filesystem::path());
}

void TMainForm::SetFileDialogs(FileDialogs* dialogs) { injectedDialogs = dialogs; }

FileDialogs& TMainForm::Dialogs() {
  if (injectedDialogs) return *injectedDialogs;
  if (!ownDialogs) ownDialogs = std::make_unique<QtFileDialogs>(this, Texts);
  return *ownDialogs;
}

void TMainForm::ConnectFileMenu() {
  connect(ui->MI_FileSave, &QAction::triggered, this, &TMainForm::MI_FileSaveClick);
  connect(ui->MI_FileSaveAs, &QAction::triggered, this, &TMainForm::MI_FileSaveAsClick);
  connect(ui->MI_FileOpen, &QAction::triggered, this, &TMainForm::MI_FileOpenClick);
}

void TMainForm::MI_FileSaveClick() { FileSave({State, Op, *this, Dialogs()}); }

void TMainForm::MI_FileSaveAsClick() { FileSaveAs({State, Op, *this, Dialogs()}); }

void TMainForm::MI_FileOpenClick() { FileOpen({State, Op, *this, Dialogs()}); }

}  // namespace qel
