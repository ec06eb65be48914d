// What the POSIX and the Windows atomic writers share: the file a save path
// finally names, and the names of the temporaries a save writes beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qel::save {

// The file a path finally names. A link is followed, so that saving through
// it writes the file it points at and the link stays: also a link to nothing
// yet (the file it names is then made), and a chain of links. A loop (more
// links in a row than the system would follow) is refused with its code.
struct ResolvedTarget {
  std::filesystem::path Path;
  int Error = 0;  // ELOOP for a loop; the system's code when a link cannot be read
};

inline ResolvedTarget ResolveTarget(const std::filesystem::path& target) {
  constexpr int kMostLinks = 40;  // the system's own limit on links followed in one look-up
  std::filesystem::path path = target;
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return {path, 0};
    const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
    if (ec) return {path, ec.value()};
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return {target, static_cast<int>(std::errc::too_many_symbolic_link_levels)};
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
