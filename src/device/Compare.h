// Comparing the editor with a module: the module's configuration read as an
// upload reads it, but into a copy and without the upload's sensor repair
// (what the module really holds), the parameters in which the two differ,
// and taking the module's values into the editor when the user asks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ModbusLink.h"
#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel {

// What a module holds: its configuration and its NetIn test contacts.
struct ModuleConfiguration {
  ConfigRecord Record{};
  uint16_t NetInBits = 0;
};

enum class CompareOutcome { Read, PortBusy, NoModule, WrongModel, ReadFailed };

// Data Transfer > Compare with Device: the connection search, the model check
// (a module of another model is reported as the download reports it, "Wrong
// device. Device ID mismatch..."), then every block an upload reads. A port
// in use, a failed search or a failed read end with the upload's boxes; the
// editor's record and NetIn contacts are the same afterwards in every case.
CompareOutcome ReadModuleForCompare(SharedState& state, ModbusLink& link, Operator& op, ModuleConfiguration& module);

// One parameter that differs, with its texts as the window shows them.
struct CompareRow {
  std::string Page;     // "Control"
  std::string Group;    // "Channel 1", "Alarm 2"; "" on MODBUS and Outputs
  std::string Caption;  // "SET 1 (°C)"
  std::string Unit;     // "" when the caption carries it
  std::string EditorValue;
  std::string ModuleValue;
};

// The parameters of the same model in which the editor and the module differ,
// in the window's order, the NetIn test contacts last.
std::vector<CompareRow> CompareRows(const SharedState& editor, const ModuleConfiguration& module,
                                    const QELLanguages& texts, char decimalPoint);

// The rows as tab-separated text under a heading line, for the clipboard.
std::string CompareRowsText(const std::vector<CompareRow>& rows, const QELLanguages& texts);

// Take from Device: the module's parameters and NetIn contacts into the editor,
// marked as an edit (unsaved, not in step with the module until a transfer).
void TakeModuleConfiguration(SharedState& state, const ModuleConfiguration& module, FormOperations& form);

}  // namespace qel
