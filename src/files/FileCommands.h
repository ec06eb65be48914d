// The File menu's Save, Save As and Open commands, free of any toolkit: the
// window's handlers (MI_FileSaveClick, MI_FileSaveAsClick, MI_FileOpenClick)
// call these with the shared state and the ports.
#pragma once

#include "FileDialogs.h"
#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel {

struct FileCommandPorts {
  SharedState& State;
  Operator& Op;
  FormOperations& Form;
  FileDialogs& Dialogs;
};

// The dialogs open in DataFolder until a file has been opened or saved, then
// in that file's folder; their titles are the operator's current texts.
FileDialogSettings SaveDialogSettings(const SharedState& state, const Operator& op);
FileDialogSettings OpenDialogSettings(const SharedState& state, const Operator& op);

// Saves to CurrentFileName, or asks for a name (Save As) when there is none.
// Returns whether the file was written.
bool FileSave(const FileCommandPorts& ports);

// Asks for a name (and whether to overwrite an existing file), writes the
// file and refreshes the window. UnsavedChanges is cleared only when the file
// was written. Returns whether the file was written.
bool FileSaveAs(const FileCommandPorts& ports);

// Asks before unsaved edits are lost, asks for a file, re-initialises the
// workspace and reads the file: an accepted file selects its model, a refused
// one leaves the no-model state with defaults. Returns whether a file was
// accepted.
bool FileOpen(const FileCommandPorts& ports);

}  // namespace qel
