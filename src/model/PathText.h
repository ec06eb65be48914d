// Paths between the program's texts and std::filesystem. The program holds
// paths as UTF-8 text (on Windows the program's manifest makes the narrow
// system calls and the C runtime take UTF-8 too), but on Windows
// std::filesystem converts narrow strings through the C runtime's locale,
// which turns every letter past Latin-1 (ğ, ş, ı) into others, or throws when
// it meets one on the way back. A path crosses between the two only here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qel {

std::filesystem::path PathFromText(std::string_view text);
std::string TextFromPath(const std::filesystem::path& path);

}  // namespace qel
