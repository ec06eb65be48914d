#include "ConsoleText.h"

#include <algorithm>
#include <cstdarg>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "Win32Text.h"
#endif

namespace qel::cli {

namespace {

#ifdef _WIN32
// The console behind the stream, or nothing when it leads elsewhere (a
// console answers GetConsoleMode; a pipe or a file does not).
HANDLE ConsoleOf(std::FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return nullptr;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

bool WriteToConsole(HANDLE console, std::string_view text) {
  const std::wstring wide = WideText(text);
  size_t done = 0;
  while (done < wide.size()) {
    // The console takes a bounded piece at a time.
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + done, piece, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}
#endif

}  // namespace

bool WriteText(std::FILE* stream, std::string_view text) {
#ifdef _WIN32
  if (const HANDLE console = ConsoleOf(stream)) {
    // What the runtime still buffers goes first, in order.
    std::fflush(stream);
    return WriteToConsole(console, text);
  }
#endif
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

bool PrintText(std::FILE* stream, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  bool ok = false;
  if (length >= 0) {
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(length));
    ok = WriteText(stream, text);
  }
  va_end(again);
  return ok;
}

}  // namespace qel::cli
