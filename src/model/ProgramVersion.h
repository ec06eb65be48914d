// The program's own version, as the about box, the splash and reports show it
// ("V1.2 Rev : B" through FormatVersionText); also the format version the
// program writes into its files.
#pragma once

#include <cstdint>

namespace qel {

inline constexpr uint32_t kProgramVersion = 0x00010202;  // V1.2 Rev : B

}  // namespace qel
