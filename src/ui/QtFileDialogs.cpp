#include "QtFileDialogs.h"

#include <QFile>
#include <QFileDialog>

#include "QELLanguages.h"

namespace qel {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The commands name their dialog titles by the English texts of the table;
// the dialog shows the table's current text for them.
QString TitleOf(const std::string& title, const QELLanguages& texts) {
  for (Txt id : {Txt::asavedialogtitle, Txt::anopendialogtitle})
    if (title == QELLanguages::DefaultOf(id)) return Q(texts.Text(id));
  return Q(title);
}
}  // namespace

QtFileDialogs::QtFileDialogs(QWidget* parent, const QELLanguages& texts) : parent(parent), texts(texts) {}

void QtFileDialogs::Prepare(QFileDialog& dialog, const FileDialogSettings& s, const QELLanguages& texts,
                            bool forSaving) {
  dialog.setWindowTitle(TitleOf(s.Title, texts));
  dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  // A named filter entry ("QEL Cfg. (*.qel)"); without one, the pattern the
  // file-name box would show ("*.qel") lists the same files.
  if (!s.FilterName.empty())
    dialog.setNameFilter(Q(s.FilterName) + QStringLiteral(" (") + Q(s.FilterPattern) + QStringLiteral(")"));
  else if (!s.FileNameText.empty())
    dialog.setNameFilter(Q(s.FileNameText));
  dialog.setDefaultSuffix(Q(s.DefaultExtension));
  if (!s.InitialFolder.empty()) dialog.setDirectory(QFile::decodeName(s.InitialFolder.c_str()));
  // A proposed name (no pattern) beside a named filter is offered in the name box.
  if (forSaving && !s.FilterName.empty() && !s.FileNameText.empty() && s.FileNameText.find('*') == std::string::npos)
    dialog.selectFile(QFile::decodeName(s.FileNameText.c_str()));
}

std::optional<std::string> QtFileDialogs::Ask(const FileDialogSettings& settings, bool forSaving) {
  QFileDialog dialog(parent.data());
  Prepare(dialog, settings, texts, forSaving);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  // The files layer opens paths in the system's own encoding.
  return QFile::encodeName(chosen.first()).toStdString();
}

std::optional<std::string> QtFileDialogs::AskSaveFileName(const FileDialogSettings& settings) {
  return Ask(settings, true);
}

std::optional<std::string> QtFileDialogs::AskOpenFileName(const FileDialogSettings& settings) {
  return Ask(settings, false);
}

}  // namespace qel
