// Calibration of a module's analogue input, and the unlocking of the
// calibration and encoder pages by service codes.
//
// A calibration run is a loop inside the Start/Save panel's click, in the
// pattern of the watch scan: the port stays open, the module is put into
// calibration mode (guarded command 0x55), and each cycle reads the three
// readings (millivolts, ohms, degrees), shows them, and sends the technician's
// pending adjustments as one guarded write. The Save click stores the
// calibration (mode 2); a failure or an edit ends the run. However the run
// ends, the module is told to leave calibration mode (0x56) before the port
// closes. Frame logging is off for the whole run, so neither the command
// sequence nor an adjustment frame reaches the traffic log.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ModbusLink.h"
#include "ServiceCodes.h"
#include "WatchDisplay.h"
#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel {

// MI_CalibrationClick: the first prompt takes the encoder code (encoder mode
// on, though "Wrong Password..." follows) or the first calibration code, which
// leads to the second prompt; both calibration codes unlock the Calibration
// page. The prompts mask what is typed. The pages appear at the next model
// selection.
void MI_CalibrationClick(SharedState& state, Operator& op, const ServiceCodes& codes);

// The readings, in CalibrationReadings and CalibrationAdjust order.
enum class CalibrationQuantity { Millivolts = 0, Ohms = 1, Degrees = 2 };

// What the run asks of the Calibration tab.
class CalibrationView {
 public:
  virtual ~CalibrationView() = default;
  // P_HVRCalibrationStartSaveButton: "Save Calibration" and red while a run
  // goes on, "Start Calibration" and neutral at rest.
  virtual void SetCalibrationButton(std::string_view caption, WatchColour colour) = 0;
  // EnableHVRACalibrationDataDisplay: captions, the mV and degree rows and
  // their adjusters; the ohm row only when `ohmRow`.
  virtual void EnableHVRACalibrationDataDisplay(bool ohmRow) = 0;
  // DisableHVRACalibrationDataDisplay: all of them disabled, "---" in the
  // three measurement labels.
  virtual void DisableHVRACalibrationDataDisplay() = 0;
  // UpdateHVRACalibrationDataDisplay: the readings now in the shared state
  // (CalibrationReadingText formats them).
  virtual void UpdateHVRACalibrationDataDisplay() = 0;
};

// A reading as the Calibration tab shows it: millivolts / 1000 with 3
// decimals and 5 significant digits, ohms / 100 with 2 decimals and 5
// significant digits, degrees / 100 with 2 decimals and 4 significant digits,
// with the given decimal separator. Digits beyond the significant ones are
// rounded away (half away from zero) and shown as zeros.
std::string CalibrationReadingText(CalibrationQuantity quantity, int32_t value, char decimalSeparator);

// The ohm row exists on models with a resistance-thermometer input (device IDs 1 and 3).
bool OhmRowEnabled(const SharedState& state);

// Reads the three readings (input registers 0xFE00.., low word first) into
// CalibrationReadings. Refuses an unknown connected device type with its box.
bool ReadCalibrationReadings(SharedState& state, ModbusLink& link, Operator& op);

// The guarded adjustment write: the challenge (input register 0xFE20), then
// the three adjustments and the mode (1 apply, 2 store) each XORed with its
// key of the chain that starts at challenge XOR the guard mask, to holding
// registers 0xFF10..0xFF13. Frame logging is off while it runs.
bool SendCalibrationAdjust(SharedState& state, ModbusLink& link, Operator& op, uint16_t mode);

// An adjuster click: `step` (+1, -1, +10, -10) added to the quantity's pending
// adjustment, which stops at the signed 16-bit limits instead of wrapping.
void AdjustCalibration(SharedState& state, CalibrationQuantity quantity, int step);

class CalibrationRun {
 public:
  CalibrationRun(SharedState& state, ModbusLink& link, Operator& op, CalibrationView& view);
  CalibrationRun(const CalibrationRun&) = delete;
  CalibrationRun& operator=(const CalibrationRun&) = delete;

  // P_HVRCalibrationStartSaveButtonClick: starts a run and returns when it has
  // ended; during a run, stores the calibration and asks the run to end.
  void P_HVRCalibrationStartSaveButtonClick();

  // Ends a running run from outside its loop (the window closing or being
  // re-initialised): the module is told to leave calibration mode now and the
  // port is released; the loop then ends after the event processing that
  // called this, without a box when `quiet`. Nothing when no run goes on.
  void StopRun(bool quiet);

  bool Running() const { return inLoop_; }

 private:
  void RunLoop();
  void EndRun();
  void LeaveCalibrationMode();

  SharedState& state_;
  ModbusLink& link_;
  Operator& op_;
  CalibrationView& view_;
  bool inLoop_ = false;
  bool saved_ = false;        // the store write of this run succeeded
  bool left_ = false;         // the leave command of this run has been sent
  bool quiet_ = false;        // no box at the end (the window is closing)
};

}  // namespace qel
