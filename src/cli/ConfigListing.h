// A configuration as text: every parameter on a line as the window labels and
// shows it, the same as JSON with stable keys for scripts, and the parameters
// in which two configurations differ. Names, units and formats come from the
// parameter table of the model.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QELLanguages.h"
#include "QEL_Declarations.h"
#include "RecordText.h"  // JsonString, for the --json listings

namespace qel::cli {

// "Device: VRIX-1P  -  ...", then one "label: value [unit]" line per parameter.
std::vector<std::string> ShowLines(const ConfigRecord& record, const QELLanguages& texts);

// {"model": 1, "device": "...", "firmware": 115, "parameters": {"Channel1.SET_1":
// {"label": ..., "value": 100, "text": "100", "unit": "°C", "word": 100}, ...}}.
// "value" is a number where the window shows one, else the shown text.
std::string ShowJson(const ConfigRecord& record, const QELLanguages& texts);

// One line per parameter whose word differs ("Channel 1 / SET 1 (°C): 250.0 ->
// 260.0"), in the window's order; a different model first ("Device: A -> B"),
// and a parameter that only one side's model has shows "(none)" on the other.
std::vector<std::string> DiffLines(const ConfigRecord& a, const ConfigRecord& b, const QELLanguages& texts);


}  // namespace qel::cli
