// Names for the wide Win32 API. The program's texts and paths are UTF-8; a
// name that is not valid UTF-8 is taken in the system's ANSI code page, as
// the narrow API would take it.
#pragma once

#include <string>
#include <string_view>

namespace qel {

std::wstring WideName(const std::string& name);

// UTF-8 text as UTF-16, an invalid sequence as U+FFFD (for the screen).
std::wstring WideText(std::string_view text);

// UTF-16 from the system (a path, a registry value) as UTF-8.
std::string Utf8Text(std::wstring_view text);

}  // namespace qel
