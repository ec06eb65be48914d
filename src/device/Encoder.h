// The encoder functions of press-axis modules. Nothing here talks to the
// module on its own: the watch scan's read cycle runs EncoderStep, which reads
// the ten encoder variables or, when the Encoder tab queued a command,
// executes it. The tab's setting buttons are armed for 7 seconds by their
// radio buttons, counted on the clock: the window's 100 ms timer only looks
// at the deadline, so scan cycles that hold the event loop cannot stretch it.
// Each button queues at most one command.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ModbusLink.h"
#include "Ports.h"
#include "WatchDisplay.h"
#include "WatchScan.h"
#include "model/QEL_Declarations.h"

namespace qel {

// How long an armed action stays available.
inline constexpr int64_t kEncoderArmMs = 7000;
inline constexpr int kEncoderFlagRows = 7;  // SG_HVRAUstBaskiStatus: status word 6, bits 0..6
inline constexpr int kEncoderStatusWord = 6;

// Encoder variables by number (registers 0x1100 + 2k, low word first).
enum EncoderVariable : int {
  kEncLowerLimit = 0,
  kEncUpperLimit = 1,
  kEncPulsesDown = 2,
  kEncPulsesUp = 3,
  kEncDownOffset = 4,
  kEncUpOffset = 5,
  kEncDestination = 7,
  kEncPulseCount = 8,
  kEncActual = 9,
};

// A spin edit's millimetres as hundredths, rounded to the nearest whole
// number, ties to even (0.125 -> 12, 12.35 -> 1235).
int32_t EncoderArgument(double millimetres);

// A setting button: the command replaces any one not yet executed.
void QueueEncoderCommand(SharedState& state, uint16_t code, int32_t arg1 = 0, int32_t arg2 = 0);

// The arming window of the setting buttons: a radio button that became
// checked starts 7 seconds on the clock.
class EncoderArming {
 public:
  void Arm(Clock& clock) { deadlineMs = clock.NowMs() + kEncoderArmMs; }
  // True while an armed action is still inside its window.
  bool Armed(Clock& clock) const { return deadlineMs && clock.NowMs() < *deadlineMs; }
  // True once, when the window has lapsed (the window then unchecks the five
  // radio buttons); the arming is over with it.
  bool Lapsed(Clock& clock) {
    if (!deadlineMs || Armed(clock)) return false;
    deadlineMs.reset();
    return true;
  }

 private:
  std::optional<int64_t> deadlineMs;
};

// ExecuteEncoderCommand: the pending command's register writes (one register
// each, the low 16 bits of the argument); a write is skipped once one failed.
bool ExecuteEncoderCommand(SharedState& state, ModbusLink& link);

// The encoder part of the read cycle: with no command pending, read the ten
// variables; otherwise execute the command, clear its argument, write its
// code to 0xFF15 if all went well and drop the command.
class EncoderStep : public EncoderScanStep {
 public:
  bool Run(SharedState& state, ModbusLink& link) override;
};

// UpdateUstBaskiScan: the nine value boxes of the Encoder tab, in the order
// TE_Encoder_mm_Down, TE_Encoder_mm_Up, TE_Encoder_mm_Destination,
// TE_Encoder_mm_Actual, TE_EncoderPulseValue, TE_EncoderPulseDownValue,
// TE_EncoderPulseUpValue, TE_mmAltOfsetValue, TE_mmUstOfsetValue.
inline constexpr int kEncoderValueBoxes = 9;
using EncoderValueTexts = std::array<std::string, kEncoderValueBoxes>;
// clear = true zeroes every variable but number 6 and gives "---" everywhere;
// clear = false gives the values. Nothing outside encoder mode.
std::optional<EncoderValueTexts> UpdateUstBaskiScan(SharedState& state, bool clear);

// Hundredths of a millimetre as shown: "," before the last two characters of
// the decimal text (1234 -> "12,34", 50 -> ",50", 5 -> ",5").
std::string EncoderMillimetreText(int32_t hundredths);
// An offset: the same, with a "0" in front of a three-character result (50 -> "0,50").
std::string EncoderOffsetText(int32_t hundredths);

// Content of SG_HVRAUstBaskiStatus cell (column, row); nothing outside the grid.
std::optional<GridCell> SG_HVRAUstBaskiStatusCellContent(const SharedState& state, int column, int row);

}  // namespace qel
