#include "FileCommands.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "AtomicWrite.h"
#include "ConfigFile.h"
#include "PathText.h"
#include "QELLanguages.h"
#include "Workspace.h"

namespace qel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFilterName = "QEL Cfg.";
constexpr const char* kFilterPattern = "*.qel";
constexpr const char* kExtension = "qel";

std::string InitialFolder(const SharedState& state) {
  if (state.CurrentFileName.empty()) return state.DataFolder;
  return TextFromPath(PathFromText(state.CurrentFileName).parent_path());
}

// The save dialog adds the extension to a bare name; doing it here too keeps
// the rule whatever dialog the window uses.
std::string WithDefaultExtension(const std::string& chosen) {
  fs::path path = PathFromText(chosen);
  if (path.has_filename() && !path.has_extension()) path += std::string(".") + kExtension;
  return TextFromPath(path);
}

}  // namespace

FileDialogSettings SaveDialogSettings(const SharedState& state, const Operator& op) {
  return FileDialogSettings{op.Text(Txt::asavedialogtitle),
                            kFilterName,
                            kFilterPattern,
                            kExtension,
                            kFilterPattern,
                            InitialFolder(state)};
}

FileDialogSettings OpenDialogSettings(const SharedState& state, const Operator& op) {
  return FileDialogSettings{
      op.Text(Txt::anopendialogtitle), "", "", kExtension, kFilterPattern, InitialFolder(state)};
}

bool FileSave(const FileCommandPorts& p) {
  if (p.State.CurrentFileName.empty()) return FileSaveAs(p);
  // Copied: a successful write sets CurrentFileName from its argument.
  const std::string path = p.State.CurrentFileName;
  if (!WriteConfigFile(p.State, p.Op, path)) return false;
  p.Form.UIParamsSaved();
  return true;
}

bool FileSaveAs(const FileCommandPorts& p) {
  const std::optional<std::string> chosen = p.Dialogs.AskSaveFileName(SaveDialogSettings(p.State, p.Op));
  if (!chosen || chosen->empty()) return false;
  const std::string path = WithDefaultExtension(*chosen);

  std::error_code ec;
  if (fs::exists(path, ec) && !p.Op.AskOkCancel(p.Op.Text(Txt::dialog_fileexistsstr))) return false;

  const bool written = WriteConfigFile(p.State, p.Op, path);
  // The refresh shows the file name in the title, so it runs either way; the
  // edits count as saved only once they are on disk.
  p.Form.Update_Content();
  if (written) p.Form.UIParamsSaved();
  return written;
}

bool FileOpen(const FileCommandPorts& p) {
  if (!ConfirmDiscard(p.State, p.Op, p.Op.Text(Txt::dialog_clearopennewfilestr))) return false;
  const std::optional<std::string> chosen = p.Dialogs.AskOpenFileName(OpenDialogSettings(p.State, p.Op));
  if (!chosen || chosen->empty()) return false;

  p.Form.ReGenarateForm();
  if (ReadConfigFile(p.State, p.Op, *chosen)) {
    p.Form.ResetForm();
    p.Form.SelectMDevicexxx(p.State.Record.DeviceId, p.State.Record.FirmwareRev);
    p.Form.UIParamsSaved();
    return true;
  }
  p.Form.ReGenarateForm();
  p.Form.UIParamsSaved();
  return false;
}

// The box of a failed save, the same for every kind of file (shared by the
// POSIX and the Windows writer).
void ShowWriteFailure(Operator& op, const WriteOutcome& outcome) {
  const Txt message =
      outcome.Failed == WriteOutcome::Stage::Open ? Txt::dialog_fileopenerrorstr : Txt::dialog_filewriteerrorstr;
  op.ShowMessage(BoxKind::Error, op.Text(message) + std::to_string(outcome.ErrorCode));
}

}  // namespace qel
