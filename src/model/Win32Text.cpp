/*
 * Converts between UTF-8 and UTF-16 in two calls to the system, one that measures and one that
 * fills a string of that size. An empty result stands for both empty input and a failed
 * conversion.
 */
#include "Win32Text.h"

#include <windows.h>

namespace qel {

std::wstring WideName(const std::string& name) {
  if (name.empty()) return {};
  const int size = static_cast<int>(name.size());
  UINT page = CP_UTF8;
  // This flag makes invalid UTF-8 fail instead of being replaced, which is what leads to the ANSI
  // attempt below. A lone byte 0xE9, for example, gives n == 0 here.
  DWORD flags = MB_ERR_INVALID_CHARS;
  int n = MultiByteToWideChar(page, flags, name.data(), size, nullptr, 0);
  if (n <= 0) {
    page = CP_ACP;
    flags = 0;
    n = MultiByteToWideChar(page, flags, name.data(), size, nullptr, 0);
    if (n <= 0) return {};
  }
  // The length was passed explicitly, so n counts no terminator and the string needs no trimming.
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(page, flags, name.data(), size, wide.data(), n);
  return wide;
}

std::wstring WideText(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8Text(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // For CP_UTF8 the last two arguments must be null, or the call fails.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

}  // namespace qel
