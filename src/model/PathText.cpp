/*
 * On Windows both directions go through wide strings, so the C runtime's locale plays no part;
 * elsewhere the bytes pass through unchanged.
 */
#include "PathText.h"

#ifdef _WIN32
#include "Win32Text.h"
#endif

namespace qel {

#ifdef _WIN32
std::filesystem::path PathFromText(std::string_view text) { return std::filesystem::path(WideName(std::string(text))); }

std::string TextFromPath(const std::filesystem::path& path) { return Utf8Text(path.native()); }
#else
std::filesystem::path PathFromText(std::string_view text) { return std::filesystem::path(text); }

std::string TextFromPath(const std::filesystem::path& path) { return path.string(); }
#endif

}  // namespace qel
