// What the POSIX and the Windows atomic writers share: the file a save path
// finally names, and the names of the temporaries a save writes beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qel::save {

// The file a path finally names: a link is followed so that saving through it
// replaces the file it points at instead of the link itself.
inline std::filesystem::path ResolveTarget(const std::filesystem::path& target) {
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec))) {
    std::filesystem::path resolved = std::filesystem::canonical(target, ec);
    if (!ec) return resolved;
  }
  return target;
}

// Temporaries are named ".vantoro-" + 16 hexadecimal digits + ".tmp"; only
// names of exactly that form are ever cleaned up as left by a killed save.
inline constexpr std::string_view kTempPrefix = ".vantoro-";
inline constexpr std::string_view kTempSuffix = ".tmp";
inline constexpr size_t kTempDigits = 16;

inline std::string TemporaryName(uint64_t random) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kTempPrefix);
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(random >> shift) & 0xF];
  return name += kTempSuffix;
}

inline bool IsTemporaryName(std::string_view n) {
  if (n.size() != kTempPrefix.size() + kTempDigits + kTempSuffix.size() || !n.starts_with(kTempPrefix) ||
      !n.ends_with(kTempSuffix))
    return false;
  for (const char c : n.substr(kTempPrefix.size(), kTempDigits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace qel::save
