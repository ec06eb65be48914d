// Numbers as texts for machines (CSV, JSON, files): always a decimal point,
// never a thousands separator, whatever locale the process runs under (the
// window's process takes the user's, where Turkish writes a decimal comma).
#pragma once

#include <cstdint>
#include <string>

namespace qel {

// A word in whole degrees (factor 1) or tenths (factor 10) with the places of
// its scale: 255 in tenths is "25.5", -5 is "-0.5".
std::string ScaledWordText(int word, int factor);

// `value` with exactly `decimals` places after the point: 1.5 with 3 is "1.500".
std::string FixedText(double value, int decimals);

}  // namespace qel
