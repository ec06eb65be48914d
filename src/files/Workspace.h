// The workspace-level pieces that the file commands share with the window:
// the question before unsaved edits are lost, and the state half of the
// re-initialisation (defaults, data folder, settings file).
#pragma once

#include <filesystem>
#include <string_view>

#include "AppSettings.h"
#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel {

// True when there is nothing to lose or the user answers Yes to `message`
// (a "Warning" box with Yes and Cancel, Cancel the default).
bool ConfirmDiscard(const SharedState& state, Operator& op, std::string_view message);

// The state steps of ReGenarateForm: the record and the shared state back to
// their defaults, then the data folder beside `programFile` and the settings
// file read from it. The window closes the port before and resets the form
// after; it tells the user when there is no data folder (the choice's problem).
DataFolderChoice ResetWorkspaceState(SharedState& state, const std::filesystem::path& programFile);

}  // namespace qel
