// Row names of the watch page's status grids, under the identifiers of the
// captions they stand for, with their English texts. The messages and the
// other captions of the device workflows come from the table of named texts
// (QELLanguages.h).
#pragma once

#include <array>
#include <string_view>

namespace qel::DeviceTexts {

// Row names of the input/output status grid.
inline constexpr std::array<std::string_view, 3> l_hvra_watchinputtitlecaption = {"Input 1", "Input 2", "Input 3"};
inline constexpr std::array<std::string_view, 4> l_hvra_watchcontroltitlecaption = {"Control 1", "Control 2",
                                                                                    "Control 3", "Control 4"};
inline constexpr std::array<std::string_view, 4> l_hvra_watchalarmtitlecaption = {"Alarm 1", "Alarm 2", "Alarm 3",
                                                                                  "Alarm 4"};
inline constexpr std::array<std::string_view, 10> l_hvr_rlytitlecaption = {
    "RELAY 1", "RELAY 2", "RELAY 3", "RELAY 4", "RELAY 5", "RELAY 6", "RELAY 7", "RELAY 8", "RELAY 9", "RELAY 10"};
inline constexpr std::array<std::string_view, 4> l_hvr_ssrtitlecaption = {"SSR 1", "SSR 2", "SSR 3", "SSR 4"};

// Row names of the CRC error grid (bits 0..7 of status word 5).
inline constexpr std::array<std::string_view, 8> l_hvra_watchcrcerrtitlecaption = {
    "CodeCRCErr", "CalibCRCErr", "DataCRCErr", "OutCRCErr", "ModbusCRCErr", "SET12CRCErr", "CntCRCErr", "AlrCRCErr"};

}  // namespace qel::DeviceTexts
