/*
 * Carries out the encoder commands queued in the shared state and turns the encoder variables into
 * display texts. QueueEncoderCommand only stores a code and its arguments; the next
 * EncoderStep::Run writes them to the module, or refreshes the variables when the code is 0, so a
 * cycle that executes a command reads no variables. The text and grid functions work on the shared
 * state alone and never use the link.
 */
#include "Encoder.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "QELLanguages.h"
#include "model/ModuleConstants.h"

namespace qel {

namespace {

constexpr int kWriteDelayMs = 1;

// Writes the low 16 bits of a value to one register.
bool WriteWord(ModbusLink& link, uint16_t reg, int32_t value) {
  // The upper half is dropped: 70000 goes out as 4464, and -5 as 0xFFFB.
  const auto word = static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF);
  return link.WriteRegisters(&word, reg, 1, kWriteDelayMs);
}

// Indexed by grid row, which is also the bit number in the status word, so the order must follow
// the bits.
constexpr Txt kFlagNames[kEncoderFlagRows] = {
    Txt::l_ustbaski_hvrxxx_downrelay,          Txt::l_ustbaski_hvrxxx_uprelay,
    Txt::l_ustbaski_hvrxxx_caliblowdoneflag,   Txt::l_ustbaski_hvrxxx_calibhighdoneflag,
    Txt::l_ustbaski_hvrxxx_destinationchangedflag, Txt::l_ustbaski_hvrxxx_calibcrcerrorflag,
    Txt::l_ustbaski_hvrxxx_actualcrcerrorflag};

}  // namespace

int32_t EncoderArgument(double millimetres) {
  const double hundredths = std::nearbyint(millimetres * 100.0);  // the default rounding: ties to even
  // Written as a negated comparison so that NaN, which fails every comparison, also ends here and
  // never reaches the cast, where it would be undefined.
  if (!(hundredths >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (hundredths > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(hundredths);
}

void QueueEncoderCommand(SharedState& state, uint16_t code, int32_t arg1, int32_t arg2) {
  state.EncoderCommand.Arg1 = arg1;
  state.EncoderCommand.Arg2 = arg2;
  // A code other than 0 is what marks a command as pending for EncoderStep::Run.
  state.EncoderCommand.Code = code;
}

bool ExecuteEncoderCommand(SharedState& state, ModbusLink& link) {
  const EncoderCommandState& c = state.EncoderCommand;
  switch (c.Code) {
    case kEncoderSetDown:
      // Each variable spans two registers, hence the factor 2; only the low word is written here.
      return WriteWord(link, kRegEncoderVariables + 2 * kEncLowerLimit, c.Arg1);
    case kEncoderSetUp:
      return WriteWord(link, kRegEncoderVariables + 2 * kEncUpperLimit, c.Arg1);
    case kEncoderRefreshPosition:
    case kEncoderSetDestination:
      // Both put their value into the destination; the code tells the module which is meant.
      return WriteWord(link, kRegEncoderVariables + 2 * kEncDestination, c.Arg1);
    case kEncoderEnableAllOuts:
      return WriteWord(link, kRegOutputEnable1, 15) && WriteWord(link, kRegOutputEnable2, 15);
    case kEncoderDisableAllOuts:
      return WriteWord(link, kRegOutputEnable1, 0) && WriteWord(link, kRegOutputEnable2, 0);
    case kEncoderSetOffset:
      // If the second write fails, the first offset has already been written to the module.
      return WriteWord(link, kRegEncoderVariables + 2 * kEncDownOffset, c.Arg1) &&
             WriteWord(link, kRegEncoderVariables + 2 * kEncUpOffset, c.Arg2);
    // Returning true lets EncoderStep::Run go on to write the code itself.
    default:
      // No register write of its own; the module judges the code.
      return true;
  }
}

bool EncoderStep::Run(SharedState& state, ModbusLink& link) {
  if (state.EncoderCommand.Code == 0) {
    link.LogLine("Load Encoder Var Content");
    const auto address = ModuleAddress(state.Link.DeviceAddress);
    if (!address) return false;
    if (!link.ReadRegisters(kFnReadHolding, *address, kRegEncoderVariables, kEncoderRegisterCount))
      return false;
    // Low word first: 0xFFFB then 0xFFFF gives -5. The high word is widened to unsigned before the
    // shift so that it cannot overflow a signed int.
    for (int k = 0; k < kEncoderVariables; ++k)
      state.EncoderVariables[k] =
          static_cast<int32_t>(link.ReplyWords[2 * k] | static_cast<uint32_t>(link.ReplyWords[2 * k + 1]) << 16);
    return true;
  }
  bool good = ExecuteEncoderCommand(state, link);
  state.EncoderCommand.Arg1 = 0;
  if (good) {
    // The code goes out last, after its arguments are in their registers, and not at all if one of
    // those writes failed.
    const uint16_t code = state.EncoderCommand.Code;
    good = link.WriteRegisters(&code, kRegEncoderCommand, 1, kWriteDelayMs);
  }
  // Dropped on failure too, so a failed command is not retried and the next cycle reads the
  // variables again.
  state.EncoderCommand.Code = 0;
  return good;
}

std::string EncoderMillimetreText(int32_t hundredths) {
  std::string text = std::to_string(hundredths);
  text.insert(text.size() >= 2 ? text.size() - 2 : 0, 1, ',');
  return text;
}

std::string EncoderOffsetText(int32_t hundredths) {
  std::string text = EncoderMillimetreText(hundredths);
  if (text.size() == 3) text.insert(0, 1, '0');
  return text;
}

std::optional<EncoderValueTexts> UpdateUstBaskiScan(SharedState& state, bool clear) {
  if (!state.EncoderModeEnabled) return std::nullopt;
  EncoderValueTexts texts;
  if (clear) {
    // Variable 6 is not shown and keeps its value.
    for (int k = 0; k < kEncoderVariables; ++k)
      if (k != 6) state.EncoderVariables[k] = 0;
    texts.fill(std::string(kDashes));
    return texts;
  }
  const auto& v = state.EncoderVariables;
  // The order is that of the boxes, not of the variable numbers: variable 9, the actual position,
  // comes fourth.
  texts = {EncoderMillimetreText(v[kEncLowerLimit]),  EncoderMillimetreText(v[kEncUpperLimit]),
           EncoderMillimetreText(v[kEncDestination]), EncoderMillimetreText(v[kEncActual]),
           std::to_string(v[kEncPulseCount]),         std::to_string(v[kEncPulsesDown]),
           std::to_string(v[kEncPulsesUp]),           EncoderOffsetText(v[kEncDownOffset]),
           EncoderOffsetText(v[kEncUpOffset])};
  return texts;
}

std::optional<GridCell> SG_HVRAUstBaskiStatusCellContent(const SharedState& state, int column, int row) {
  if (row < 0 || row >= kEncoderFlagRows || column < 0 || column >= kStatusGridColumns) return std::nullopt;
  // Answered before the validity check, so the row names show even while no status has been read.
  if (column == 0) return GridCell{std::string(QELLanguages::DefaultOf(kFlagNames[row])), WatchColour::Default};
  if (!state.IoStatusValid) return GridCell{std::string(kDashes), WatchColour::Silver};
  // Row 2 tests bit 2: a status word of 4 shows "1" in that row and "0" in the others.
  const bool set = (state.IoStatusWords[kEncoderStatusWord] >> row) & 1;
  return set ? GridCell{"1", WatchColour::Red} : GridCell{"0", WatchColour::Green};
}

}  // namespace qel
