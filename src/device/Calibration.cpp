#include "Calibration.h"

#include <algorithm>
#include <limits>

#include "Commands.h"
#include "Connect.h"
#include "QELLanguages.h"
#include "model/ModuleConstants.h"

namespace qel {

namespace {

constexpr int kWriteDelayMs = 1;

// The caption of both prompts.
constexpr Txt kPromptCaption = Txt::mi_calibrationcaption;

struct ReadingFormat {
  int Decimals;     // of the shown value; the reading is in units of 10^-Decimals
  int Significant;  // digits kept
};

ReadingFormat FormatOf(CalibrationQuantity quantity) {
  switch (quantity) {
    case CalibrationQuantity::Millivolts:
      return {3, 5};
    case CalibrationQuantity::Ohms:
      return {2, 5};
    case CalibrationQuantity::Degrees:
      return {2, 4};
  }
  return {0, 0};
}

uint64_t PowerOfTen(int n) {
  uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

int DigitCount(uint64_t v) {
  int digits = 1;
  while (v >= 10) {
    v /= 10;
    ++digits;
  }
  return digits;
}

// The model's address as learned at connect; nothing outside the Modbus range.
std::optional<uint8_t> SlaveAddress(const SharedState& state) { return ModuleAddress(state.Link.DeviceAddress); }

bool KnownDevice(const SharedState& state, Operator& op) {
  if (ModelAt(DeviceIndexOf(state.Link.ConnectedDeviceId)) != nullptr) return true;
  op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_unknowndevicetype));
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Unlocking
// ---------------------------------------------------------------------------

void MI_CalibrationClick(SharedState& state, Operator& op, const ServiceCodes& codes) {
  bool enabledNow = false;
  // Each check takes about a second at the file's cost: the window stays painted.
  const auto matches = [&](ServiceCode code, const std::string& text) {
    return op.RunBusy([&] { return codes.Matches(code, text); });
  };
  const std::string first = op.PasswordBox(op.Text(kPromptCaption), op.Text(Txt::dialog_enterpassword_1));
  // The encoder code switches encoder mode on without a word; the check below
  // then ends in "Wrong Password..." as for any other text.
  if (matches(ServiceCode::Encoder, first)) state.EncoderModeEnabled = true;
  if (matches(ServiceCode::Calibration1, first)) {
    const std::string second = op.PasswordBox(op.Text(kPromptCaption), op.Text(Txt::dialog_enterpassword_2));
    if (matches(ServiceCode::Calibration2, second)) {
      state.CalibrationEnabled = true;
      enabledNow = true;
    }
  }
  if (enabledNow)
    op.ShowMessage(BoxKind::Information, op.Text(Txt::dialog_calibrationenabled));
  else
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_wrongpassword));
}

// ---------------------------------------------------------------------------
// Readings, adjustments and their display
// ---------------------------------------------------------------------------

std::string CalibrationReadingText(CalibrationQuantity quantity, int32_t value, char decimalSeparator) {
  const ReadingFormat f = FormatOf(quantity);
  const bool negative = value < 0;
  uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(value))
                                : static_cast<uint64_t>(value);
  const int digits = DigitCount(magnitude);
  if (digits > f.Significant) {
    const uint64_t step = PowerOfTen(digits - f.Significant);
    magnitude = (magnitude + step / 2) / step * step;
  }
  const uint64_t unit = PowerOfTen(f.Decimals);
  std::string fraction = std::to_string(magnitude % unit);
  fraction.insert(0, static_cast<size_t>(f.Decimals) - fraction.size(), '0');
  std::string text = negative && magnitude != 0 ? "-" : "";
  text += std::to_string(magnitude / unit);
  text += decimalSeparator;
  text += fraction;
  return text;
}

bool OhmRowEnabled(const SharedState& state) { return TakesResistanceSensors(state.Record.DeviceId); }

bool ReadCalibrationReadings(SharedState& state, ModbusLink& link, Operator& op) {
  if (!KnownDevice(state, op)) return false;
  const auto slave = SlaveAddress(state);
  if (!slave) return false;
  if (!link.ReadRegisters(kFnReadInput, *slave, kRegCalibrationReadings, kCalibrationReadingWords)) return false;
  for (int i = 0; i < kCalibrationReadings; ++i)
    state.CalibrationReadings[i] =
        static_cast<int32_t>(link.ReplyWords[2 * i] | static_cast<uint32_t>(link.ReplyWords[2 * i + 1]) << 16);
  return true;
}

bool SendCalibrationAdjust(SharedState& state, ModbusLink& link, Operator& op, uint16_t mode) {
  if (!KnownDevice(state, op)) return false;
  const auto slave = SlaveAddress(state);
  if (!slave) return false;
  const FrameLoggingOff quiet(state.Link);
  bool good = link.ReadRegisters(kFnReadInput, *slave, kRegCalibrationChallenge, kCalibrationChallengeWords);
  if (good) {
    state.CalibrationChallenge = link.ReplyWords[0];
    const std::array<uint16_t, 4> keys = GuardedAdjustKeys(state.CalibrationChallenge);
    const auto& adjust = state.CalibrationAdjust;
    const std::array<uint16_t, kCalibrationAdjustWords> words = {
        static_cast<uint16_t>(keys[0] ^ static_cast<uint16_t>(adjust[0])),
        static_cast<uint16_t>(keys[1] ^ static_cast<uint16_t>(adjust[1])),
        static_cast<uint16_t>(keys[2] ^ static_cast<uint16_t>(adjust[2])),
        static_cast<uint16_t>(keys[3] ^ mode)};
    good = link.WriteRegisters(words.data(), kRegCalibrationAdjust, kCalibrationAdjustWords, kWriteDelayMs);
  }
  return good;
}

void AdjustCalibration(SharedState& state, CalibrationQuantity quantity, int step) {
  int16_t& adjust = state.CalibrationAdjust[static_cast<int>(quantity)];
  // Many clicks between two cycles stop at the limit of the signed word
  // instead of wrapping round to the other sign.
  const int sum = std::clamp(int{adjust} + step, int{std::numeric_limits<int16_t>::min()},
                             int{std::numeric_limits<int16_t>::max()});
  adjust = static_cast<int16_t>(sum);
  state.AdjustPending = true;
}

// ---------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------

CalibrationRun::CalibrationRun(SharedState& state, ModbusLink& link, Operator& op, CalibrationView& view)
    : state_(state), link_(link), op_(op), view_(view) {}

void CalibrationRun::P_HVRCalibrationStartSaveButtonClick() {
  if (state_.ConfigNotSynchronised) {
    op_.ShowMessage(BoxKind::Error, op_.Text(Txt::dialog_editoranddevicenotsync));
    return;
  }
  // During a run the click is "Save Calibration": the store write goes out
  // here, between two cycles, and the loop ends after this event processing.
  if (state_.Calibrating || inLoop_) {
    state_.CalibrationStopRequested = true;
    if (left_ || !state_.Link.PortOpen) return;
    if (SendCalibrationAdjust(state_, link_, op_, kAdjustStore)) {
      saved_ = true;
      // The pending adjustments went out with the store; they must not be sent again.
      state_.CalibrationAdjust.fill(0);
      state_.AdjustPending = false;
    } else {
      state_.CalibrationFailed = true;
    }
    return;
  }

  const int connected = ConnectToDevice(state_, link_, op_);
  const bool wrongDevice = connected == kConnected && state_.Record.DeviceId != state_.Link.ConnectedDeviceId;
  if (connected != kConnected || wrongDevice) {
    state_.CalibrationFailed = true;
  } else {
    if (!OpenWithLastSettings(state_, link_)) {
      ShowOpenPortError(link_, op_);
      return;
    }
    {
      // Neither the readings of every cycle nor the guarded writes reach the
      // traffic log while the module calibrates.
      const FrameLoggingOff quiet(state_.Link);
      RunLoop();
      EndRun();
    }
    if (quiet_) return;
    if (!state_.CalibrationFailed) {
      // A run ended by an edit or a re-initialisation stored nothing, and says so.
      if (saved_)
        op_.ShowMessage(BoxKind::Information, op_.Text(Txt::dialog_calibrationsuccess));
      else
        op_.ShowMessage(BoxKind::Warning, op_.Text(Txt::dialog_calibrationnotsaved));
      return;
    }
  }
  if (wrongDevice) op_.ShowMessage(BoxKind::Error, op_.Text(Txt::dialog_deviceidmismatch));
  op_.ShowMessage(BoxKind::Error, op_.Text(Txt::dialog_calibrationfailed));
}

void CalibrationRun::RunLoop() {
  saved_ = false;
  left_ = false;
  quiet_ = false;
  state_.CalibrationStopRequested = false;
  state_.CalibrationFailed = false;
  state_.Calibrating = true;
  // Clicks left over from an earlier run never reach this one.
  state_.CalibrationAdjust.fill(0);
  state_.AdjustPending = false;
  inLoop_ = true;
  view_.SetCalibrationButton(op_.Text(Txt::p_hvrcalibrationsavecaption), WatchColour::Red);
  op_.ProcessPendingEvents();

  if (!left_ && !SendDeviceCommand(state_, link_, op_, kCommandEnterCalibration)) {
    state_.CalibrationStopRequested = true;
    state_.CalibrationFailed = true;
  }
  op_.ProcessPendingEvents();

  while (!state_.CalibrationStopRequested) {
    view_.EnableHVRACalibrationDataDisplay(OhmRowEnabled(state_));
    if (!ReadCalibrationReadings(state_, link_, op_)) {
      state_.CalibrationStopRequested = true;
      state_.CalibrationFailed = true;
    } else {
      view_.UpdateHVRACalibrationDataDisplay();
      if (state_.AdjustPending) {
        state_.AdjustPending = false;
        if (!SendCalibrationAdjust(state_, link_, op_, kAdjustApply)) {
          state_.CalibrationStopRequested = true;
          state_.CalibrationFailed = true;
        }
      }
      state_.CalibrationAdjust.fill(0);
    }
    op_.ProcessPendingEvents();
    if (state_.ConfigNotSynchronised) state_.CalibrationStopRequested = true;
  }
}

void CalibrationRun::LeaveCalibrationMode() {
  left_ = true;
  if (!SendDeviceCommand(state_, link_, op_, kCommandLeaveCalibration)) state_.CalibrationFailed = true;
}

void CalibrationRun::EndRun() {
  // Also after a failure: the module must not stay in calibration mode.
  if (!left_) LeaveCalibrationMode();
  view_.SetCalibrationButton(op_.Text(Txt::p_hvrcalibrationstartcaption), WatchColour::Neutral);
  state_.Calibrating = false;
  view_.DisableHVRACalibrationDataDisplay();
  link_.CloseCommPort();
  inLoop_ = false;
}

void CalibrationRun::StopRun(bool quiet) {
  if (!inLoop_) return;
  quiet_ = quiet_ || quiet;
  state_.CalibrationStopRequested = true;
  if (!left_ && state_.Link.PortOpen) LeaveCalibrationMode();
  left_ = true;
  link_.CloseCommPort();
}

}  // namespace qel
