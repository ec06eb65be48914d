// A stand-in for one temperature-controller module on the Modbus line: it takes
// a request frame and gives the reply frame the module would send (or none),
// with the delay before it. It answers at slave address 0 and at its own
// address, keeps every configuration block at its holding registers, runs a
// small process model (temperatures, soft-start, autotune, input/output/alarm
// bits, a press axis) on the time the caller passes in, and implements the
// guarded command register, calibration and the encoder registers with the
// constants of ModuleConstants.h. Tests arm named faults and read the log of
// the requests it received.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ModuleConstants.h"
#include "QEL_Declarations.h"
#include "SerialPort.h"

namespace qel {

// What a fault does to one answer.
enum class FaultKind {
  NoReply,     // the module takes the request in, ignores it and stays silent
  BadCrc,      // the request is carried out; the reply's last CRC byte is wrong
  Exception,   // the request is refused with an exception reply (ExceptionCode)
  WrongEcho,   // carried out; a write echo repeats a wrong register count, a read reply a wrong address byte
  ShortReply,  // carried out; the reply lacks its last MissingBytes bytes
  LateReply,   // carried out; the reply comes LateByMs after the usual time
};

enum class FaultRepeat {
  Once,     // only the Nth request after arming
  Always,   // every request after arming
  FromNth,  // the Nth request after arming and every later one
};

struct FaultPlan {
  FaultKind Kind = FaultKind::NoReply;
  FaultRepeat Repeat = FaultRepeat::Once;
  int Nth = 1;                // counted over the requests addressed to the module, from 1
  uint8_t ExceptionCode = 4;  // 4 = slave device failure
  int MissingBytes = 1;
  int LateByMs = 1500;        // beyond either time-out the program uses
};

// One request as the module understood it.
struct LoggedRequest {
  uint8_t Address = 0;
  uint8_t Function = 0;
  uint16_t Register = 0;
  uint16_t Count = 0;
  std::vector<uint16_t> Values;  // the words of a write
  bool operator==(const LoggedRequest&) const = default;
};

struct ModuleReply {
  std::vector<uint8_t> Bytes;
  int DelayMs = 0;  // from the end of the request to the start of the reply
};

// Standard Modbus exception codes the module sends.
inline constexpr uint8_t kExIllegalFunction = 1;
inline constexpr uint8_t kExIllegalAddress = 2;
inline constexpr uint8_t kExIllegalValue = 3;


class SimulatedModule {
 public:
  // Process constants, exposed so tests can reason about the motion.
  static constexpr double kAmbientC = 25.0;
  // The process answers like a heated mass behind its heater: a second-order
  // approach to the set point that overshoots it by about 13% of the step
  // (damping 0.55) and settles within some four minutes.
  static constexpr double kResponseTimeS = 25.0;       // 1 / natural angular frequency
  static constexpr double kDamping = 0.55;
  // Autotune drives the output full on and off around the set point (a relay
  // test): the process is pushed this far beyond it either way, and the relay
  // switches this far past the set point, which makes it oscillate.
  static constexpr double kAutotuneDriveC = 25.0;
  static constexpr double kAutotuneSwitchC = 1.5;
  static constexpr int kAutotuneStateSeconds = 90;     // autotune runs states 1..4
  static constexpr int kAutotuneStates = 4;
  static constexpr int kAxisSpeed = 1000;              // hundredths of a millimetre per second
  static constexpr int kPulsesPerHundredth = 4;

  // A module of this device type and firmware revision with the factory
  // configuration (address 11, 19200 baud, 8E1, no response delay). Unknown
  // device types get the largest layout: two channels, ten relays, three inputs.
  explicit SimulatedModule(uint16_t deviceId = 1, uint16_t revision = 115);

  // Hands one request frame to the module at time nowMs. Returns the reply, or
  // nothing when the module stays silent (another address, a bad CRC, a fault).
  std::optional<ModuleReply> Handle(const std::vector<uint8_t>& request, int64_t nowMs);
  // Runs the process model up to nowMs (time never goes back).
  void AdvanceTo(int64_t nowMs);

  // --- identity and settings ---------------------------------------------
  uint16_t DeviceId() const { return deviceId_; }
  uint16_t Revision() const { return revision_; }
  int ChannelCount() const { return channels_; }
  int OutputCount() const { return outputs_; }
  int InputCount() const { return inputs_; }
  // The holding-register configuration; tests may preset or inspect it.
  RegisterImage& Image() { return image_; }
  const RegisterImage& Image() const { return image_; }
  uint8_t Address() const { return static_cast<uint8_t>(image_.ModbusParams.DeviceAddressSetting); }
  // The line the module listens on; nullopt when its settings lie outside the tables.
  std::optional<LineSettings> Line() const;
  void SetAddress(int address) { image_.ModbusParams.DeviceAddressSetting = static_cast<int16_t>(address); }
  void SetLine(int baudIndex, int lineMode);
  void SetResponseDelay(int ms) { image_.ModbusParams.ResponseDelay = static_cast<int16_t>(ms); }

  // --- inputs a test sets ------------------------------------------------
  void SetDigitalInput(int input, bool on);         // 1..3
  void SetSensorFault(int channel, bool fault);     // the channel reports a bad measurement
  void SetTemperature(int channel, double degreesC);
  void SetCrcErrorFlags(uint16_t flags) { crcErrorFlags_ = flags; }           // status word 5
  void SetEncoderCrcFlags(bool calib, bool actual);  // status word 6, bits 5 and 6
  // Time a restart keeps the module silent (0: it answers at once).
  void SetRestartSilenceMs(int ms) { restartSilenceMs_ = ms; }
  // Measurement noise on the reported temperatures, as a real sensor's last
  // digits wander: each reading taken at a new moment moves by between half
  // and all of `amplitudeC` degrees, alternately up and down, so two readings
  // in a row always differ. Deterministic; 0 (the default) turns it off.
  void SetMeasurementNoise(double amplitudeC) { noiseAmplitudeC_ = amplitudeC; }
  // A module whose memory does not keep one kind of block: its writes are
  // acknowledged as usual, but the block keeps what it held (nothing: every
  // block is kept, the default).
  void SetUnkeptBlock(std::optional<Block> kind) { unkeptBlock_ = kind; }

  // --- faults and the request log ---------------------------------------
  void ArmFault(const FaultPlan& plan);
  void ClearFaults() { faults_.clear(); }
  const std::vector<LoggedRequest>& RequestLog() const { return log_; }
  void ClearRequestLog() { log_.clear(); }

  // --- what the module holds --------------------------------------------
  std::array<uint16_t, kLiveChannelWords> LiveWords(int channel) const;  // input registers of channel 1..n
  std::array<uint16_t, 7> StatusWords() const;           // input registers 1024..1030
  uint16_t NetInBits() const { return netIn_; }
  void SetNetInBits(uint16_t bits) { netIn_ = bits; }
  uint16_t OutputEnable(int word) const { return outputEnable_[word == 2 ? 1 : 0]; }
  double Temperature(int channel) const;
  bool AutotuneActive(int channel) const;
  int RestartCount() const { return restarts_; }
  bool InCalibrationMode() const { return calibrationMode_; }
  uint16_t Challenge() const { return challenge_; }
  std::array<int32_t, 3> CalibrationReadings() const;   // mV x 1000, ohm x 100, degC x 100
  std::array<int32_t, 3> CalibrationOffsets() const { return calOffsets_; }
  std::array<int32_t, 3> StoredCalibrationOffsets() const { return calStored_; }
  int CalibrationStoreCount() const { return calStores_; }
  int32_t EncoderVariable(int k) const;
  void SetEncoderVariable(int k, int32_t value);
  uint16_t LastEncoderCommand() const { return lastEncoderCommand_; }

 private:
  struct Channel {
    double Temp = kAmbientC;
    double Rate = 0;             // degrees C per second
    double RampSet = kAmbientC;  // soft-start set point, degrees C
    bool SoftStart = false;
    int16_t LastWorkingSet = 0;
    bool SensorFault = false;
    bool ControlOn = false;
    bool Autotune = false;
    int64_t AutotuneStartMs = 0;
  };

  // Request handling (SimulatedModule.cpp).
  static LoggedRequest Parse(const std::vector<uint8_t>& request);
  std::vector<uint8_t> Execute(const std::vector<uint8_t>& request, const LoggedRequest& entry);
  std::vector<uint8_t> ReadReply(uint8_t address, uint8_t function, uint16_t start, uint16_t count);
  std::vector<uint8_t> WriteReply(const std::vector<uint8_t>& request, uint16_t start, uint16_t count,
                                  const std::vector<uint16_t>& values);
  std::optional<uint16_t> InputRegister(uint16_t reg) const;
  std::optional<uint16_t> HoldingRegister(uint16_t reg) const;
  uint8_t WriteHolding(uint16_t start, const std::vector<uint16_t>& values);  // 0 or an exception code
  uint8_t WriteCommandRegister(uint16_t word);
  uint8_t WriteCalibrationAdjust(const std::vector<uint16_t>& words);
  uint8_t WriteAutotune(bool start, uint16_t word);
  const FaultPlan* DueFault();
  void Restart();

  // Process model (ModuleProcess.cpp).
  void Step(int64_t dtMs);
  double ProcessGoal(int channel, double setC) const;
  static void StepTemperature(Channel& c, double goalC, double dtS);
  void RefreshOutputs();
  bool ControlOutput(int channel) const;
  int16_t WorkingSetPoint(int channel) const;  // in the channel's scale
  int16_t MeasuredWord(int channel) const;
  // Measurement noise (MeasurementNoise.cpp): degrees to add to channel's reading now.
  double MeasurementNoise(int channel) const;
  void RestartSoftStart(int channel);
  bool AlarmCondition(int alarm, bool wasOn) const;
  bool OutputSource(int code) const;
  uint8_t ExecuteEncoderCommand(uint16_t code);
  void StepAxis(int64_t dtMs);
  void NewChallenge();

  uint16_t deviceId_;
  uint16_t revision_;
  int channels_ = 1;
  int outputs_ = 8;
  int inputs_ = 2;
  bool tenRelays_ = false;
  // Aligned although packed: the module hands out references to its words.
  alignas(8) RegisterImage image_{};
  uint16_t netIn_ = 0;
  std::array<uint16_t, 2> outputEnable_{15, 15};
  std::array<Channel, 2> ch_{};
  uint16_t inputBits_ = 0;
  uint16_t crcErrorFlags_ = 0;
  uint16_t controlBits_ = 0;
  uint16_t alarmBits_ = 0;
  uint16_t relayBits_ = 0;
  uint16_t ssrBits_ = 0;

  int64_t nowMs_ = 0;  // power-up at time 0
  double noiseAmplitudeC_ = 0;
  std::optional<Block> unkeptBlock_;
  struct NoiseState {
    int64_t AtMs = -1;  // the moment of the channel's last noisy reading
    uint32_t Step = 0;
    double Value = 0;
  };
  mutable std::array<NoiseState, 2> noise_{};
  int64_t silentUntilMs_ = 0;
  int restartSilenceMs_ = 0;
  int restarts_ = 0;

  int unlockProgress_ = 0;
  bool calibrationMode_ = false;
  uint16_t challenge_ = 0;
  uint16_t challengeSeed_ = 0xACE1;
  std::array<int32_t, 3> calOffsets_{};
  std::array<int32_t, 3> calStored_{};
  int calStores_ = 0;

  std::array<uint16_t, 20> encoderRegs_{};
  uint16_t encoderFlags_ = 0;  // status word 6
  bool axisMoving_ = false;
  uint16_t lastEncoderCommand_ = 0;

  struct ArmedFault {
    FaultPlan Plan;
    int Seen = 0;
  };
  std::vector<ArmedFault> faults_;
  std::vector<LoggedRequest> log_;
};

}  // namespace qel
