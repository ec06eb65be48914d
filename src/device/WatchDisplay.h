// What the Watch tab and the NetIn test panels show, worked out from the live
// state as plain data: texts and colour choices for the per-channel watch
// labels, the cells of the input/output status grid and the CRC error grid,
// the scan counters and the NetIn panels. The window only paints them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "model/QELLanguages.h"
#include "model/QEL_Declarations.h"

namespace qel {

// Colours of the watch displays. Default is the grid's own background (the
// toolkit's default drawing); Neutral is the window's one stand-in for the
// Windows system colours (the scan toggle at rest, a NetIn panel switched off).
enum class WatchColour { Default, Neutral, Black, Red, Green, Silver };

struct Rgb {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  bool operator==(const Rgb&) const = default;
};

// The fixed colour of a choice; nothing for Default and Neutral.
std::optional<Rgb> RgbOf(WatchColour colour);

inline constexpr int kWatchChannels = 4;  // label columns on the Watch tab
inline constexpr std::string_view kDashes = "---";

// A live temperature or set-point word as text: decimal, and with the
// channel's sensor type in tenths a "." before the last digit (253 -> 25.3,
// -5 -> -.5). The sensor type is the one the editor holds for the channel.
std::string FormatChannelValue(const RegisterImage& image, int16_t value, int channel);

// What a channel's labels do with their enabled state.
enum class LabelEnable { Keep, Enable, Disable };

// The seven watch labels of one channel column.
struct WatchChannelView {
  LabelEnable Enabled = LabelEnable::Keep;
  std::string MeasState;  // WatchMeasStateLabel
  WatchColour MeasStateColour = WatchColour::Black;
  std::string MeasTemp;        // WatchMeasTempLabel
  std::string CurrentSet;      // WatchCurrentSetLabel
  std::string RampStatus;      // WatchRampStatusLabel
  std::string RampSet;         // WatchRampSetLabel
  std::string AutotuneStatus;  // WatchAutotuneStatusLabel
  std::string AutotuneTime;    // WatchAutotuneTimeLabel
  bool operator==(const WatchChannelView&) const = default;
};

// ShowWatchValues for channel 1..4: a channel the model lacks is disabled
// with dashes; a channel not read in this scan (or forceDashes) shows dashes;
// a bad measurement shows "BAD" in red and dashes; otherwise the values. The
// autotune buttons' captions are the table's start and cancel texts, set for
// every channel each time.
// Texts come from the given table (the English defaults unless one is given).
WatchChannelView WatchChannelValues(const SharedState& state, int channel, bool forceDashes,
                                    const QELLanguages& texts = EnglishTexts());

// One cell of a status grid: its text (black, centred at the top) and fill.
struct GridCell {
  std::string Text;
  WatchColour Fill = WatchColour::Default;
  WatchColour TextColour = WatchColour::Black;
  bool operator==(const GridCell&) const = default;
};

inline constexpr int kStatusGridColumns = 2;
inline constexpr int kStatusGridRows = 21;  // SG_HVRAStatus
inline constexpr int kCrcGridRows = 8;      // SG_HVRAStatusCRC

// The heat hysteresis values now in the Control tab's edits, channels 1..4:
// a control output whose hysteresis is not above 0 runs PID and shows "PID".
using HeatHysteresisValues = std::array<double, kWatchChannels>;

// Content of SG_HVRAStatus cell (column, row); nothing outside the grid.
std::optional<GridCell> SG_HVRAStatusCellContent(const SharedState& state, const HeatHysteresisValues& heatHysteresis,
                                                 int column, int row, const QELLanguages& texts = EnglishTexts());
// Content of SG_HVRAStatusCRC cell (column, row); nothing outside the grid.
std::optional<GridCell> SG_HVRAStatusCRCCellContent(const SharedState& state, int column, int row,
                                                    const QELLanguages& texts = EnglishTexts());

// Texts of the counter labels L_HVRA_CommErrCount and L_HVRA_ScanCount.
std::string CommErrorCountText(uint32_t count, const QELLanguages& texts = EnglishTexts());
std::string ScanCountText(uint32_t count, const QELLanguages& texts = EnglishTexts());

// ---------------------------------------------------------------------------
// NetIn test panels (network inputs 1..10, bit n - 1 of NetInBits)
// ---------------------------------------------------------------------------

inline constexpr int kNetInPanels = 10;

// Inputs outside 1..10 are ignored (read as off).
void SetNetInBit(SharedState& state, int n, bool on);
bool NetInBit(const SharedState& state, int n);
// TP_ContactNetInnClick: inverts input n.
void ToggleNetIn(SharedState& state, int n);
// TB_NetInAllONClick / TB_NetInAllOFFClick: inputs 1..NetInCount only; the
// panels to repaint are 1..NetInCountOf(state).
void SetAllNetIns(SharedState& state, bool on);
int NetInCountOf(const SharedState& state);

struct NetInPanelView {
  std::string Caption;  // "NetIn3 ON", "NetIn3 OFF"
  WatchColour Colour = WatchColour::Neutral;
  bool operator==(const NetInPanelView&) const = default;
};
// ShowNetInPanel: red with " ON" when the bit is set, else neutral with " OFF".
NetInPanelView NetInPanel(const SharedState& state, int n);

}  // namespace qel
