// The texts of the command line in the language chosen: the window's table of
// named texts, with the language's catalogue where there is one.
#pragma once

#include <cstdint>

#include "CliContext.h"

namespace qel::cli {

// 0 Turkish, 1 English (the record's Language values); `asked` when the
// language was given on the command line rather than by the settings file.
void LoadLanguage(CliContext& cli, uint32_t language, bool asked);

}  // namespace qel::cli
