// The module's process side: measured temperatures that approach the set point,
// soft-start, autotune progress, the control, alarm and output bits that follow
// the configuration, the calibration readings and the press axis behind the
// encoder registers. Everything moves on the time the caller passes in.
#include <algorithm>
#include <cmath>

#include "ModuleConstants.h"
#include "SimulatedModule.h"

namespace qel {

namespace {

constexpr int64_t kStepMs = 100;

// Bits of status word 6.
constexpr uint16_t kDownRelay = 1 << 0;
constexpr uint16_t kUpRelay = 1 << 1;
constexpr uint16_t kCalibLowDone = 1 << 2;
constexpr uint16_t kCalibHighDone = 1 << 3;
constexpr uint16_t kDestinationChanged = 1 << 4;
constexpr uint16_t kCalibCrcError = 1 << 5;
constexpr uint16_t kActualCrcError = 1 << 6;

// Encoder variables by number.
constexpr int kVarLowerLimit = 0;
constexpr int kVarUpperLimit = 1;
constexpr int kVarPulsesDown = 2;
constexpr int kVarPulsesUp = 3;
constexpr int kVarDownOffset = 4;
constexpr int kVarUpOffset = 5;
constexpr int kVarDestination = 7;
constexpr int kVarPulseCount = 8;
constexpr int kVarActual = 9;

int16_t ToWord(double value) { return static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L)); }

void SetBit(uint16_t& word, int bit, bool on) {
  if (on)
    word = static_cast<uint16_t>(word | (1u << bit));
  else
    word = static_cast<uint16_t>(word & ~(1u << bit));
}

}  // namespace

void SimulatedModule::AdvanceTo(int64_t nowMs) {
  while (nowMs_ < nowMs) Step(std::min(kStepMs, nowMs - nowMs_));
  RefreshOutputs();
}

void SimulatedModule::Step(int64_t dtMs) {
  for (int n = 1; n <= channels_; ++n) {
    Channel& c = ch_[n - 1];
    const SensorChannelParamsBlock& p = image_.SensorChannelParams[n - 1];
    const double target = static_cast<double>(WorkingSetPoint(n)) / ChannelFactor(image_, n);
    if (c.SoftStart) {
      // Ramp_C_t is tenths of a degree per minute.
      const double stepC = p.Ramp_C_t / 10.0 * static_cast<double>(dtMs) / 60000.0;
      if (p.Ramp_C_t <= 0 || std::abs(target - c.RampSet) <= stepC) {
        c.SoftStart = false;
        c.RampSet = target;
      } else {
        c.RampSet += target > c.RampSet ? stepC : -stepC;
      }
    }
    const double goal = ProcessGoal(n, c.SoftStart ? c.RampSet : target);
    StepTemperature(c, goal, static_cast<double>(dtMs) / 1000.0);
  }
  StepAxis(dtMs);
  nowMs_ += dtMs;
  for (int n = 1; n <= channels_; ++n) {
    Channel& c = ch_[n - 1];
    if (c.Autotune && nowMs_ - c.AutotuneStartMs >= int64_t{kAutotuneStates} * kAutotuneStateSeconds * 1000)
      c.Autotune = false;  // finished
  }
  RefreshOutputs();
}

// Where the process heads: the set point (or the soft-start set point); during
// an autotune, well beyond the set point on the side the relay output drives.
double SimulatedModule::ProcessGoal(int channel, double setC) const {
  const Channel& c = ch_[channel - 1];
  if (!c.Autotune || c.SensorFault) return setC;
  const bool heating = image_.SensorChannelParams[channel - 1].Function != 1;
  return setC + ((c.ControlOn == heating) ? kAutotuneDriveC : -kAutotuneDriveC);
}

// The second-order motion toward the goal, in steps of at most 100 ms
// (semi-implicit Euler, stable and close to the exact response at this step).
void SimulatedModule::StepTemperature(Channel& c, double goalC, double dtS) {
  const double w = 1.0 / kResponseTimeS;
  const double acceleration = w * w * (goalC - c.Temp) - 2.0 * kDamping * w * c.Rate;
  c.Rate += acceleration * dtS;
  c.Temp += c.Rate * dtS;
}

int16_t SimulatedModule::WorkingSetPoint(int channel) const {
  const SetPairBlock& set = image_.SetPair[channel - 1];
  const int select = image_.SensorChannelParams[channel - 1].SET_2_InputSelect;
  const bool second = select >= 1 && select <= inputs_ && (inputBits_ >> (select - 1) & 1);
  return second ? set.SET_2 : set.SET_1;
}

int16_t SimulatedModule::MeasuredWord(int channel) const {
  return ToWord(ch_[channel - 1].Temp * ChannelFactor(image_, channel) +
                image_.SensorChannelParams[channel - 1].SensorOffset);
}

void SimulatedModule::RestartSoftStart(int channel) {
  Channel& c = ch_[channel - 1];
  c.LastWorkingSet = WorkingSetPoint(channel);
  c.RampSet = c.Temp;
  const double target = static_cast<double>(c.LastWorkingSet) / ChannelFactor(image_, channel);
  c.SoftStart = image_.SensorChannelParams[channel - 1].Ramp_C_t > 0 && std::abs(target - c.Temp) > 1e-9;
}

bool SimulatedModule::ControlOutput(int channel) const {
  const Channel& c = ch_[channel - 1];
  if (c.SensorFault) return false;
  const SensorChannelParamsBlock& p = image_.SensorChannelParams[channel - 1];
  const int factor = ChannelFactor(image_, channel);
  const int set = c.SoftStart ? ToWord(c.RampSet * factor) : WorkingSetPoint(channel);
  const int measured = MeasuredWord(channel);
  const int demand = p.Function == 1 ? measured - set : set - measured;  // > 0: heat (or cool) wanted
  if (c.Autotune) {
    // The relay test switches a little past the set point either way.
    const int band = static_cast<int>(std::lround(kAutotuneSwitchC * factor));
    return c.ControlOn ? demand > -band : demand > band;
  }
  if (p.H_HYS > 0) return c.ControlOn ? demand > 0 : demand > p.H_HYS;  // on/off with hysteresis
  // PID: time-proportional output over the cycle time, full on beyond the proportional band.
  const double duty = std::clamp(static_cast<double>(demand) / (std::max<int>(p.Pbc, 1) * factor), 0.0, 1.0);
  const int64_t cycleMs = int64_t{std::max<int>(p.Ct, 1)} * 1000;
  return static_cast<double>(nowMs_ % cycleMs) < duty * static_cast<double>(cycleMs);
}

bool SimulatedModule::AlarmCondition(int alarm, bool wasOn) const {
  const AlarmBlockParamsBlock& a = image_.AlarmBlockParams[alarm - 1];
  if (a.ALR_ChNo < 1 || a.ALR_ChNo > channels_) return false;
  const Channel& c = ch_[a.ALR_ChNo - 1];
  if (a.ALRType == 8) return c.SensorFault;   // "Sensor Err. ON"
  if (a.ALRType == 9) return !c.SensorFault;  // "Sensor Err. FLS": held while the sensor is good
  if (a.ALRType < 0 || a.ALRType > 7 || c.SensorFault) return false;
  const int measured = MeasuredWord(a.ALR_ChNo);
  const int set = WorkingSetPoint(a.ALR_ChNo);
  // How far the value is into the alarm zone; the "minus" types are the mirror images.
  int depth = 0;
  switch (a.ALRType % 4) {
    case 0: depth = measured - a.AbsAlr_SET; break;
    case 1: depth = measured - (set + a.RAlr); break;
    case 2: depth = std::abs(measured - set) - a.RAlr; break;
    case 3: depth = a.RAlr - std::abs(measured - set); break;
  }
  if (a.ALRType >= 4) depth = -depth;
  return wasOn ? depth > -a.AHys : depth > 0;
}

bool SimulatedModule::OutputSource(int code) const {
  if (code >= 1 && code <= 2) return controlBits_ >> (code - 1) & 1;
  if (code >= 9 && code <= 12) return alarmBits_ >> (code - 9) & 1;
  if (code >= 25 && code <= 34) return netIn_ >> (code - 25) & 1;
  return false;
}

void SimulatedModule::RefreshOutputs() {
  for (int n = 1; n <= channels_; ++n)
    if (WorkingSetPoint(n) != ch_[n - 1].LastWorkingSet) RestartSoftStart(n);
  for (int n = 1; n <= channels_; ++n) {
    ch_[n - 1].ControlOn = ControlOutput(n);
    SetBit(controlBits_, n - 1, ch_[n - 1].ControlOn);
  }
  for (int a = 1; a <= 4; ++a) SetBit(alarmBits_, a - 1, AlarmCondition(a, alarmBits_ >> (a - 1) & 1));
  relayBits_ = 0;
  ssrBits_ = 0;
  for (int o = 0; o < outputs_; ++o) {
    const bool on = OutputSource(image_.OutputParams[o]);
    if (tenRelays_ || o < 4)
      SetBit(relayBits_, o, on);
    else
      SetBit(ssrBits_, o - 4, on);
  }
}

std::array<uint16_t, kLiveChannelWords> SimulatedModule::LiveWords(int channel) const {
  std::array<uint16_t, kLiveChannelWords> w{};
  if (channel < 1 || channel > channels_) return w;
  const Channel& c = ch_[channel - 1];
  const int factor = ChannelFactor(image_, channel);
  w[LiveWord::MeasurementState] = c.SensorFault ? 1 : 0;
  w[LiveWord::MeasuredTemperature] = static_cast<uint16_t>(MeasuredWord(channel) + ToWord(MeasurementNoise(channel) * factor));
  w[LiveWord::CurrentSet] = static_cast<uint16_t>(WorkingSetPoint(channel));
  w[LiveWord::SoftStartOn] = c.SoftStart ? 1 : 0;
  w[LiveWord::SoftStartSet] = static_cast<uint16_t>(c.SoftStart ? ToWord(c.RampSet * factor) : WorkingSetPoint(channel));
  if (c.Autotune) {
    const int64_t seconds = (nowMs_ - c.AutotuneStartMs) / 1000;
    w[LiveWord::AutotuneOn] = 1;
    w[LiveWord::AutotuneState] = static_cast<uint16_t>(1 + seconds / kAutotuneStateSeconds);
    w[LiveWord::AutotuneElapsedS] = static_cast<uint16_t>(seconds);
  }
  return w;
}

std::array<uint16_t, 7> SimulatedModule::StatusWords() const {
  return {static_cast<uint16_t>(inputBits_ & ((1u << inputs_) - 1)), controlBits_, alarmBits_, relayBits_, ssrBits_,
          crcErrorFlags_, encoderFlags_};
}

double SimulatedModule::Temperature(int channel) const {
  return channel >= 1 && channel <= channels_ ? ch_[channel - 1].Temp : 0.0;
}

bool SimulatedModule::AutotuneActive(int channel) const {
  return channel >= 1 && channel <= channels_ && ch_[channel - 1].Autotune;
}

void SimulatedModule::SetDigitalInput(int input, bool on) {
  if (input < 1 || input > inputs_) return;
  SetBit(inputBits_, input - 1, on);
  RefreshOutputs();
}

void SimulatedModule::SetSensorFault(int channel, bool fault) {
  if (channel < 1 || channel > channels_) return;
  ch_[channel - 1].SensorFault = fault;
  RefreshOutputs();
}

void SimulatedModule::SetTemperature(int channel, double degreesC) {
  if (channel < 1 || channel > channels_) return;
  ch_[channel - 1].Temp = degreesC;
  ch_[channel - 1].Rate = 0;
  RefreshOutputs();
}

void SimulatedModule::SetEncoderCrcFlags(bool calib, bool actual) {
  encoderFlags_ = static_cast<uint16_t>((encoderFlags_ & ~(kCalibCrcError | kActualCrcError)) |
                                       (calib ? kCalibCrcError : 0) | (actual ? kActualCrcError : 0));
}

// The analogue input of channel 1 as the calibration page sees it: a type K
// thermocouple voltage, a Pt100 resistance and the temperature, each with the
// adjustment made in calibration mode.
std::array<int32_t, 3> SimulatedModule::CalibrationReadings() const {
  const double t = ch_[0].Temp;
  return {static_cast<int32_t>(std::lround(t * 41.0)) + calOffsets_[0],
          10000 + static_cast<int32_t>(std::lround(t * 38.5)) + calOffsets_[1],
          static_cast<int32_t>(std::lround(t * 100.0)) + calOffsets_[2]};
}

int32_t SimulatedModule::EncoderVariable(int k) const {
  if (k < 0 || k >= kEncoderVariableCount) return 0;
  return static_cast<int32_t>(encoderRegs_[2 * k] | uint32_t{encoderRegs_[2 * k + 1]} << 16);
}

void SimulatedModule::SetEncoderVariable(int k, int32_t value) {
  if (k < 0 || k >= kEncoderVariableCount) return;
  encoderRegs_[2 * k] = static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF);
  encoderRegs_[2 * k + 1] = static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16);
}

uint8_t SimulatedModule::ExecuteEncoderCommand(uint16_t code) {
  switch (code) {
    case kEncoderSetDown:  // the lower limit was written; remember its pulse count
      SetEncoderVariable(kVarPulsesDown, EncoderVariable(kVarPulseCount));
      encoderFlags_ |= kCalibLowDone;
      break;
    case kEncoderSetUp:
      SetEncoderVariable(kVarPulsesUp, EncoderVariable(kVarPulseCount));
      encoderFlags_ |= kCalibHighDone;
      break;
    case kEncoderRefreshPosition:  // the axis is where the user says it is
      SetEncoderVariable(kVarActual, EncoderVariable(kVarDestination));
      break;
    case kEncoderSetDestination:
      encoderFlags_ |= kDestinationChanged;
      axisMoving_ = true;
      break;
    case kEncoderEnableAllOuts:
    case kEncoderDisableAllOuts:
    case kEncoderSetOffset:
      break;  // the words were written just before; the code confirms them
    default:
      return kExIllegalValue;
  }
  lastEncoderCommand_ = code;
  return 0;
}

// The axis drives towards the destination (kept within the limits once they
// are set) at a fixed speed. The relay drops the offset before the destination
// and the axis coasts the rest of the way.
void SimulatedModule::StepAxis(int64_t dtMs) {
  encoderFlags_ &= static_cast<uint16_t>(~(kDownRelay | kUpRelay));
  if (!axisMoving_) return;
  int32_t destination = EncoderVariable(kVarDestination);
  const int32_t low = EncoderVariable(kVarLowerLimit);
  const int32_t high = EncoderVariable(kVarUpperLimit);
  if (high > low) destination = std::clamp(destination, low, high);
  const int32_t actual = EncoderVariable(kVarActual);
  const int32_t distance = destination - actual;
  if (distance == 0) {
    axisMoving_ = false;
    encoderFlags_ &= static_cast<uint16_t>(~kDestinationChanged);
    return;
  }
  if (outputEnable_[0] == 0 && outputEnable_[1] == 0) return;  // outputs disabled: the axis stands
  const bool down = distance < 0;
  const int32_t offset = EncoderVariable(down ? kVarDownOffset : kVarUpOffset);
  const int32_t move = static_cast<int32_t>(std::min<int64_t>(std::abs(distance), kAxisSpeed * dtMs / 1000));
  if (std::abs(distance) - move > offset) encoderFlags_ |= down ? kDownRelay : kUpRelay;
  const int32_t sign = down ? -1 : 1;
  SetEncoderVariable(kVarActual, actual + sign * move);
  SetEncoderVariable(kVarPulseCount, EncoderVariable(kVarPulseCount) + sign * move * kPulsesPerHundredth);
}

}  // namespace qel
