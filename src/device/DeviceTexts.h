// Row names of the watch page's status grids: the named texts they show, in
// row order. Their wording comes from the table of named texts
// (QELLanguages.h) at the moment a grid is painted.
#pragma once

#include <array>

#include "model/QELLanguages.h"

namespace qel::DeviceTexts {

// Row names of the input/output status grid.
inline constexpr std::array<Txt, 3> l_hvra_watchinputtitlecaption = {
    Txt::l_hvra_watchinput1titlecaption, Txt::l_hvra_watchinput2titlecaption, Txt::l_hvra_watchinput3titlecaption};
inline constexpr std::array<Txt, 4> l_hvra_watchcontroltitlecaption = {
    Txt::l_hvra_watchcontrol1titlecaption, Txt::l_hvra_watchcontrol2titlecaption,
    Txt::l_hvra_watchcontrol3titlecaption, Txt::l_hvra_watchcontrol4titlecaption};
inline constexpr std::array<Txt, 4> l_hvra_watchalarmtitlecaption = {
    Txt::l_hvra_watchalarm1titlecaption, Txt::l_hvra_watchalarm2titlecaption, Txt::l_hvra_watchalarm3titlecaption,
    Txt::l_hvra_watchalarm4titlecaption};
inline constexpr std::array<Txt, 10> l_hvr_rlytitlecaption = {
    Txt::l_hvr_rly1titlecaption, Txt::l_hvr_rly2titlecaption, Txt::l_hvr_rly3titlecaption,
    Txt::l_hvr_rly4titlecaption, Txt::l_hvr_rly5titlecaption, Txt::l_hvr_rly6titlecaption,
    Txt::l_hvr_rly7titlecaption, Txt::l_hvr_rly8titlecaption, Txt::l_hvr_rly9titlecaption,
    Txt::l_hvr_rly10titlecaption};
inline constexpr std::array<Txt, 4> l_hvr_ssrtitlecaption = {Txt::l_hvr_ssr1titlecaption, Txt::l_hvr_ssr2titlecaption,
                                                             Txt::l_hvr_ssr3titlecaption, Txt::l_hvr_ssr4titlecaption};

// Row names of the CRC error grid (bits 0..7 of status word 5).
inline constexpr std::array<Txt, 8> l_hvra_watchcrcerrtitlecaption = {
    Txt::l_hvra_watchcodecrcerrtitlecaption,   Txt::l_hvra_watchcalibcrcerrtitlecaption,
    Txt::l_hvra_watchdatacrcerrtitlecaption,   Txt::l_hvra_watchoutcrcerrtitlecaption,
    Txt::l_hvra_watchmodbuscrcerrtitlecaption, Txt::l_hvra_watchset12crcerrtitlecaption,
    Txt::l_hvra_watchcntcrcerrtitlecaption,    Txt::l_hvra_watchalrcrcerrtitlecaption};

}  // namespace qel::DeviceTexts
