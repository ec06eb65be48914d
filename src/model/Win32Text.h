// Names for the wide Win32 API. The program's texts and paths are UTF-8; a
// name that is not valid UTF-8 is taken in the system's ANSI code page, as
// the narrow API would take it.
#pragma once

#include <string>

namespace qel {

std::wstring WideName(const std::string& name);

}  // namespace qel
