/*
 * Formats scaled words with integer arithmetic and doubles with std::to_chars, so no locale takes
 * part.
 */
#include "NumberText.h"

#include <charconv>
#include <cstdlib>
#include <system_error>

namespace qel {

std::string ScaledWordText(int word, int factor) {
  if (factor != 10) return std::to_string(word);
  const int magnitude = std::abs(word);
  // The sign is written separately because -5 / 10 is 0 and would lose it.
  return (word < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

std::string FixedText(double value, int decimals) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return {};
  return std::string(text, end);
}

}  // namespace qel
