/*
 * Asks before unsaved edits are dropped and rebuilds the shared state, resetting it first so that
 * the folder and settings found afterwards are kept.
 */
#include "Workspace.h"

#include <string>

#include "AppSettings.h"

namespace qel {

bool ConfirmDiscard(const SharedState& state, Operator& op, std::string_view message) {
  if (!state.UnsavedChanges) return true;
  return op.AskYesCancel(std::string(message));
}

DataFolderChoice ResetWorkspaceState(SharedState& state, const std::filesystem::path& programFile) {
  ResetSharedState(state);
  DataFolderChoice place = LocateDataFolder(state, programFile);
  ReadSettings(state);
  return place;
}

}  // namespace qel
