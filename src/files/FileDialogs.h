// The file-name dialogs the file commands need. The window implements them
// with its toolkit's dialogs; tests answer from a script.
#pragma once

#include <optional>
#include <string>

namespace qel {

struct FileDialogSettings {
  std::string Title;             // "Save As" / "Open" from the table of named texts
  std::string FilterName;        // "QEL Cfg." (empty: no filter list)
  std::string FilterPattern;     // "*.qel"
  std::string DefaultExtension;  // "qel", without the dot: added to a name typed without one
  std::string FileNameText;      // what the file-name box shows at first: "*.qel"
  std::string InitialFolder;     // DataFolder, or the folder of the current file
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen path, or nothing when the user cancels. The save dialog must
  // not ask about overwriting itself: the Save As command asks.
  virtual std::optional<std::string> AskSaveFileName(const FileDialogSettings& settings) = 0;
  virtual std::optional<std::string> AskOpenFileName(const FileDialogSettings& settings) = 0;
};

}  // namespace qel
