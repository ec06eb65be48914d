// Text for the user's screen. The program's texts are UTF-8, but a Windows
// console shows bytes in its own code page (437, 857 and the like, never
// UTF-8 unless asked), so "°C" and the Turkish letters would come out
// garbled: text bound for a console goes to it as wide characters instead.
// Text bound anywhere else (a pipe, a file) stays UTF-8 bytes, as on Linux.
#pragma once

#include <cstdio>
#include <string_view>

namespace qel::cli {

// Writes `text` to `stream` (stdout, stderr); false when writing failed.
bool WriteText(std::FILE* stream, std::string_view text);

// WriteText of a printf-formatted text.
bool PrintText(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qel::cli
