/*
 * Turns the shared live state into plain cell, label and panel data, so nothing here paints or
 * talks to the module. The watch labels come from one channel's live words, and each grid cell
 * from one bit of the status words or a fixed text chosen by row, model and hysteresis. Validity
 * marks in the state decide whether values or dashes appear. Only the NetIn setters write to the
 * state; the rest reads it and returns fresh values.
 */
#include "WatchDisplay.h"

#include "DeviceTexts.h"
#include "QELLanguages.h"

namespace qel {

namespace {

namespace T = DeviceTexts;

// IoStatusWords: inputs, control outputs, alarms, relays, SSRs, CRC flags.
enum StatusWord { kInputs, kControls, kAlarms, kRelays, kSsrs, kCrcFlags };

// Bit 0 is the lowest: a word of 0x0005 has bits 0 and 2 set. Neither index is checked here, so
// callers must pass a valid word and bit.
bool Bit(const SharedState& state, int word, int bit) { return (state.IoStatusWords[word] >> bit) & 1u; }

// The models with ten relays and three inputs; the others have four relays,
// four SSR outputs and two inputs.
bool TenRelayModel(const SharedState& state) { return RelayCount(state.Record.DeviceId) == 10; }

// The values are matched to WatchChannelView's fields by position. Most are strings, so reordering
// those fields would still compile but put texts under the wrong label.
WatchChannelView AllDashes(LabelEnable enabled) {
  const std::string d(kDashes);
  return {enabled, d, WatchColour::Black, d, d, d, d, d, d};
}

// Column 1 of the status grid: the row's bit, or a fixed "---" / "PID" text.
struct StatusRow {
  std::string_view Name;
  // Word and BitNo are filled in even for rows with a Fixed text, but are not read there.
  int Word = 0;
  int BitNo = 0;
  std::string_view Fixed;  // shown instead of the bit when not empty
};

// Expects a row already checked to be 0..20. Rows 0-2 are inputs, 3-6 controls, 7-10 alarms and
// 11-14 relays 1-4; what rows 15-20 show depends on the model.
StatusRow StatusRowOf(const SharedState& state, const HeatHysteresisValues& heatHysteresis, int row,
                      const QELLanguages& texts) {
  const bool ten = TenRelayModel(state);
  const auto name = [&texts](Txt id) -> std::string_view { return texts.Text(id); };
  if (row <= 2) {
    if (row == 2 && !ten) return {kDashes, kInputs, 2, kDashes};
    return {name(T::l_hvra_watchinputtitlecaption[row]), kInputs, row, {}};
  }
  if (row <= 6) {
    const int channel = row - 2;
    StatusRow r{name(T::l_hvra_watchcontroltitlecaption[channel - 1]), kControls, channel - 1, {}};
    // A channel the model lacks gets dashes before its hysteresis is looked at, so an unused
    // channel with hysteresis 0 does not show "PID".
    if (channel > state.ChannelCount)
      r.Fixed = kDashes;
    else if (!(heatHysteresis[channel - 1] > 0.0))
      r.Fixed = "PID";
    return r;
  }
  if (row <= 10) return {name(T::l_hvra_watchalarmtitlecaption[row - 7]), kAlarms, row - 7, {}};
  if (row <= 14) return {name(T::l_hvr_rlytitlecaption[row - 11]), kRelays, row - 11, {}};
  if (row <= 18) {
    // Relay bits simply run on with row - 11, so row 15 is bit 4 (relay 5) here, while on the
    // other models the same row is SSR bit 0.
    if (ten) return {name(T::l_hvr_rlytitlecaption[row - 11]), kRelays, row - 11, {}};
    return {name(T::l_hvr_ssrtitlecaption[row - 15]), kSsrs, row - 15, {}};
  }
  // Relays 9 and 10: the bit is shown for every model.
  return {ten ? name(T::l_hvr_rlytitlecaption[row - 11]) : kDashes, kRelays, row - 11, {}};
}

// The text is copied into the cell, which therefore does not depend on the lifetime of the view
// passed in.
GridCell NameCell(std::string_view name) { return {std::string(name), WatchColour::Default, WatchColour::Black}; }
GridCell SilverCell(std::string_view text) { return {std::string(text), WatchColour::Silver, WatchColour::Black}; }

}  // namespace

std::optional<Rgb> RgbOf(WatchColour colour) {
  switch (colour) {
    case WatchColour::Black: return Rgb{0, 0, 0};
    case WatchColour::Red: return Rgb{255, 0, 0};
    case WatchColour::Green: return Rgb{0, 128, 0};
    case WatchColour::Silver: return Rgb{192, 192, 192};
    case WatchColour::Default:
    // Both give nullopt, so a caller that must tell them apart has to look at the colour itself.
    case WatchColour::Neutral: break;
  }
  return std::nullopt;
}

std::string FormatChannelValue(const RegisterImage& image, int16_t value, int channel) {
  std::string text = std::to_string(value);
  // The number has at least one digit, so the position is valid; a single digit gets no leading
  // zero, 7 becoming ".7".
  if (ChannelFactor(image, channel) == 10) text.insert(text.size() - 1, ".");
  return text;
}

WatchChannelView WatchChannelValues(const SharedState& state, int channel, bool forceDashes,
                                    const QELLanguages& texts) {
  // Must come before the array access below, which relies on channel being 1..4.
  if (channel < 1 || channel > kWatchChannels || channel > state.ChannelCount) return AllDashes(LabelEnable::Disable);
  const auto& live = state.LiveChannelState[channel - 1];
  if (live[LiveWord::Valid] == 0 || forceDashes) return AllDashes(LabelEnable::Keep);

  // Starting from dashes means each field not set below, such as the ramp SET with soft-start off,
  // still shows "---".
  WatchChannelView v = AllDashes(LabelEnable::Enable);
  if (live[LiveWord::MeasurementState] != 0) {
    v.MeasState = texts.Text(Txt::l_hvra_watchmoorbadcaption);
    v.MeasStateColour = WatchColour::Red;
    return v;
  }
  const auto value = [&](int w) {
    // The raw word is reinterpreted as signed: 0xFFFB is shown as -5, not 65531.
    return FormatChannelValue(state.Record.Image, static_cast<int16_t>(live[w]), channel);
  };
  v.MeasState = texts.Text(Txt::l_hvra_watchmoorgoodcaption);
  v.MeasTemp = value(LiveWord::MeasuredTemperature);
  v.CurrentSet = value(LiveWord::CurrentSet);
  if (live[LiveWord::SoftStartOn] != 0) {
    v.RampStatus = "ON";
    v.RampSet = value(LiveWord::SoftStartSet);
  } else {
    v.RampStatus = "OFF";
  }
  if (live[LiveWord::AutotuneOn] != 0) {
    v.AutotuneStatus = "ON / " + std::to_string(static_cast<int16_t>(live[LiveWord::AutotuneState]));
    // The module counts elapsed seconds upwards; a word past 32767 is a longer
    // run, not a negative time.
    v.AutotuneTime = SecondsToTimeText(live[LiveWord::AutotuneElapsedS]);
  } else {
    v.AutotuneStatus = "OFF";
  }
  return v;
}

std::optional<GridCell> SG_HVRAStatusCellContent(const SharedState& state, const HeatHysteresisValues& heatHysteresis,
                                                 int column, int row, const QELLanguages& texts) {
  if (column < 0 || column >= kStatusGridColumns || row < 0 || row >= kStatusGridRows) return std::nullopt;
  const StatusRow r = StatusRowOf(state, heatHysteresis, row, texts);
  if (column == 0) return NameCell(r.Name);
  // A failed scan cycle resets only IoStatusValid and leaves the words as they were, so this test
  // keeps old bits off the grid. It precedes the Fixed test, so "PID" also waits for a valid read.
  if (!state.IoStatusValid) return SilverCell(kDashes);
  if (!r.Fixed.empty()) return SilverCell(r.Fixed);
  if (Bit(state, r.Word, r.BitNo)) return GridCell{"ON", WatchColour::Red, WatchColour::Black};
  return SilverCell("OFF");
}

std::optional<GridCell> SG_HVRAStatusCRCCellContent(const SharedState& state, int column, int row,
                                                    const QELLanguages& texts) {
  if (column < 0 || column >= kStatusGridColumns || row < 0 || row >= kCrcGridRows) return std::nullopt;
  if (column == 0) return NameCell(texts.Text(T::l_hvra_watchcrcerrtitlecaption[row]));
  if (!state.IoStatusValid) return SilverCell(kDashes);
  if (Bit(state, kCrcFlags, row)) return GridCell{"1", WatchColour::Red, WatchColour::Black};
  return GridCell{"0", WatchColour::Green, WatchColour::Black};
}

std::string CommErrorCountText(uint32_t count, const QELLanguages& texts) {
  return texts.Text(Txt::l_hvra_commerrcountcaption) + std::to_string(count);
}

std::string ScanCountText(uint32_t count, const QELLanguages& texts) {
  return texts.Text(Txt::l_hvra_scancountcaption) + std::to_string(count);
}

// ---------------------------------------------------------------------------
// NetIn panels
// ---------------------------------------------------------------------------

void SetNetInBit(SharedState& state, int n, bool on) {
  if (n < 1 || n > kNetInPanels) return;
  const auto mask = static_cast<uint16_t>(1u << (n - 1));
  // The operands are widened to int, where ~mask has its upper bits set; the cast brings the
  // result back to 16 bits. For n = 3 the mask is 0x0004.
  state.NetInBits = static_cast<uint16_t>(on ? state.NetInBits | mask : state.NetInBits & ~mask);
}

bool NetInBit(const SharedState& state, int n) {
  return n >= 1 && n <= kNetInPanels && ((state.NetInBits >> (n - 1)) & 1u);
}

// Outside 1..10 the read gives off and the write is ignored, so nothing changes.
void ToggleNetIn(SharedState& state, int n) { SetNetInBit(state, n, !NetInBit(state, n)); }

// Clamps the stored count to 0..10: -1 gives 0 and 12 gives 10.
int NetInCountOf(const SharedState& state) {
  return state.NetInCount < 0 ? 0 : state.NetInCount > kNetInPanels ? kNetInPanels : state.NetInCount;
}

void SetAllNetIns(SharedState& state, bool on) {
  // Inputs above the count keep their bits: with a count of 4, inputs 5..10 are untouched.
  for (int n = 1; n <= NetInCountOf(state); ++n) SetNetInBit(state, n, on);
}

NetInPanelView NetInPanel(const SharedState& state, int n) {
  const bool on = NetInBit(state, n);
  return {"NetIn" + std::to_string(n) + (on ? " ON" : " OFF"), on ? WatchColour::Red : WatchColour::Neutral};
}

}  // namespace qel
