// The messages, captions and watch texts the device workflows and the watch
// displays show, under the identifiers of the table of named texts (without the
// "qellanguages." prefix), with their English texts. The workflows hand the
// English text to the Operator and the displays return it in their cells; the
// window's language table maps it to the current translation.
#pragma once

#include <array>
#include <string_view>

namespace qel::DeviceTexts {

// Boxes and the status label.
inline constexpr std::string_view dialog_opencommporterrorstr = "Can not open COM port...";
inline constexpr std::string_view dialog_noconnectiontodevice = "Can not connect to device...";
inline constexpr std::string_view dialog_deviceidmismatch = "Wrong device. Device ID mismatch...";
inline constexpr std::string_view dialog_commportbeingusedstr = "COM Port is already being used now...";
inline constexpr std::string_view dialog_scanfailed = "Device COM Port error. Scanning failed...";
inline constexpr std::string_view dialog_editoranddevicenotsync =
    "Configuration in device may not be synchronized with editor. Download or Upload before starting a "
    "communication...";
inline constexpr std::string_view dialog_operationfailed = "Operation failed...";
inline constexpr std::string_view dialog_unknowndevicetype =
    "Detected an unknown device type. Try a newer version of software...";
inline constexpr std::string_view l_info_main_caption_synching = "Trying to connect to device...";

// The scan toggle and its counters.
inline constexpr std::string_view tp_hvrwatchscanbuttoncaption = "Scan";
inline constexpr std::string_view tp_hvrwatchstopbuttoncaption = "Stop";
inline constexpr std::string_view l_hvra_commerrcountcaption = "Comm. Error Count: ";
inline constexpr std::string_view l_hvra_scancountcaption = "Scan Count: ";

// Watch labels and buttons.
inline constexpr std::string_view l_hvra_watchmoorgoodcaption = "GOOD";
inline constexpr std::string_view l_hvra_watchmoorbadcaption = "BAD";
inline constexpr std::string_view l_hvra_watchstartautotunecaption = "Start Autotune";
inline constexpr std::string_view l_hvra_watchcancelautotunecaption = "Cancel Autotune";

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
