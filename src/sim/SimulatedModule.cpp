/*
 * Takes Modbus RTU request frames and builds the module's answers from its simulated state. Handle
 * moves the process model to the caller's time, drops frames that get no answer, logs the rest and
 * picks at most one armed fault; Execute then passes the request to the read or write path. Reads
 * and writes of configuration work on the same register image, so a written block reads back at
 * once, while command registers drive unlocking, calibration, autotune and restart. A lookup that
 * finds no register, or a write that returns a nonzero code, ends as an exception frame.
 */
#include "SimulatedModule.h"

#include <algorithm>

#include "ModbusFrames.h"
#include "ModuleConstants.h"

namespace qel {

namespace {


// Appends the CRC low byte first, the reverse of the register words. It covers the bytes present
// at the call, so this has to be the last step on a frame.
void PutCrc(std::vector<uint8_t>& frame) {
  const uint16_t crc = Crc16Modbus(frame.data(), frame.size());
  frame.push_back(crc & 0xFF);
  frame.push_back(crc >> 8);
}

// The top bit of the function code marks a refusal: 0x10 comes back as 0x90, followed by the code.
std::vector<uint8_t> ExceptionReply(uint8_t address, uint8_t function, uint8_t code) {
  std::vector<uint8_t> frame = {address, static_cast<uint8_t>(function | 0x80), code};
  PutCrc(frame);
  return frame;
}

// High byte first: 0x04 0x00 gives 1024. The caller makes sure that at + 1 lies inside the frame.
uint16_t WordAt(const std::vector<uint8_t>& frame, size_t at) {
  return static_cast<uint16_t>(frame[at] << 8 | frame[at + 1]);
}

// A write request carries exactly its byte count of data, two bytes a word.
bool WellFormedWrite(const std::vector<uint8_t>& request) {
  // The 9 bytes are address, function, register, count, byte count and CRC, so two words make 13
  // bytes. The size test comes first because the others index into the frame. A count of 0 with no
  // data passes here and is refused in WriteReply.
  return request.size() >= 9 && request[6] == 2 * WordAt(request, 4) && request.size() == 9u + request[6];
}

}  // namespace

SimulatedModule::SimulatedModule(uint16_t deviceId, uint16_t revision) : deviceId_(deviceId), revision_(revision) {
  if (const DeviceModel* model = ModelAt(DeviceIndexOf(deviceId))) {
    channels_ = model->Channels;
    outputs_ = model->Outputs;
    inputs_ = model->DigitalInputs;
    tenRelays_ = model->Outputs == 10;
  } else {
    channels_ = 2;
    outputs_ = 10;
    inputs_ = 3;
    tenRelays_ = true;
  }
  SharedState factory;
  SetRecordDefaults(factory);
  image_ = factory.Record.Image;
  NewChallenge();
  for (int n = 1; n <= channels_; ++n) RestartSoftStart(n);
  RefreshOutputs();
}

// Worked out from the image on each call, so newly written settings show in the next call without
// a restart.
std::optional<LineSettings> SimulatedModule::Line() const {
  return LineSettingsFor(image_.ModbusParams.BaudRateIndex, image_.ModbusParams.StopBitParityIndex);
}

// Stores both indexes unchecked, unlike a write over the line; values outside the tables make
// Line() return nullopt.
void SimulatedModule::SetLine(int baudIndex, int lineMode) {
  image_.ModbusParams.BaudRateIndex = static_cast<int16_t>(baudIndex);
  image_.ModbusParams.StopBitParityIndex = static_cast<int16_t>(lineMode);
}

// Each plan counts from its own arming: armed after three requests with Nth 2, it hits the fifth.
void SimulatedModule::ArmFault(const FaultPlan& plan) { faults_.push_back({plan, 0}); }

// Goes through all plans even after a hit, because each must count the request. When several are
// due, the one armed first wins, and a Once plan that loses is used up all the same. The pointer
// refers into faults_, so it holds only until that list changes.
const FaultPlan* SimulatedModule::DueFault() {
  const FaultPlan* due = nullptr;
  for (ArmedFault& f : faults_) {
    ++f.Seen;
    const bool hit = f.Plan.Repeat == FaultRepeat::Always ||
                     (f.Plan.Repeat == FaultRepeat::Once && f.Seen == f.Plan.Nth) ||
                     (f.Plan.Repeat == FaultRepeat::FromNth && f.Seen >= f.Plan.Nth);
    if (hit && !due) due = &f.Plan;
  }
  return due;
}

std::optional<ModuleReply> SimulatedModule::Handle(const std::vector<uint8_t>& request, int64_t nowMs) {
  // Comes before the filters, so a frame meant for another module also moves the process forward.
  AdvanceTo(nowMs);
  // A garbled frame or one for another slave is not answered at all.
  if (request.size() < 4 || !CheckReplyCrc(request.data(), request.size())) return std::nullopt;
  if (request[0] != 0 && request[0] != Address()) return std::nullopt;
  // Requests dropped up to here are neither logged nor counted towards a fault's Nth.
  if (nowMs < silentUntilMs_) return std::nullopt;  // still restarting

  const LoggedRequest entry = Parse(request);
  log_.push_back(entry);
  // Read before Execute, since the request may itself rewrite the delay: a write changing it from
  // 0 to 50 is still answered with 0. A negative value preset in the image counts as 0.
  const int delayMs = std::max<int>(image_.ModbusParams.ResponseDelay, 0);  // the delay in force at the request
  const FaultPlan* fault = DueFault();
  if (fault && fault->Kind == FaultKind::NoReply) return std::nullopt;
  // Like NoReply, this returns before Execute, so the request changes no registers.
  if (fault && fault->Kind == FaultKind::Exception)
    return ModuleReply{ExceptionReply(request[0], request[1], fault->ExceptionCode), delayMs};

  ModuleReply out{Execute(request, entry), delayMs};
  if (!fault) return out;
  switch (fault->Kind) {
    case FaultKind::BadCrc:
      out.Bytes.back() ^= 0x5A;
      break;
    case FaultKind::WrongEcho:
      // Takes the CRC off, alters one byte and adds a fresh CRC, so the frame passes the CRC check
      // and only its content is wrong. Six bytes without CRC is a successful write echo, whose
      // count of 4 becomes 5; an exception reply has three and gets the wrong address instead.
      out.Bytes.resize(out.Bytes.size() - 2);
      if (request[1] == kFnWriteMultiple && out.Bytes.size() == 6)
        out.Bytes[5] = static_cast<uint8_t>(out.Bytes[5] + 1);
      else
        out.Bytes[0] = static_cast<uint8_t>(out.Bytes[0] + 1);
      PutCrc(out.Bytes);
      break;
    case FaultKind::ShortReply:
      // At least one byte goes and at least one stays: with MissingBytes 20, an 8-byte echo
      // shrinks to 1 byte.
      out.Bytes.resize(out.Bytes.size() - std::clamp<size_t>(fault->MissingBytes, 1, out.Bytes.size() - 1));
      break;
    case FaultKind::LateReply:
      out.DelayMs += fault->LateByMs;
      break;
    case FaultKind::NoReply:
    case FaultKind::Exception:
      break;
  }
  return out;
}

// Relies on Handle having checked for at least four bytes. Under 8 bytes, register and count stay
// 0; Values is filled only for a well-formed write.
LoggedRequest SimulatedModule::Parse(const std::vector<uint8_t>& request) {
  LoggedRequest entry;
  entry.Address = request[0];
  entry.Function = request[1];
  if (request.size() >= 8) {
    entry.Register = WordAt(request, 2);
    entry.Count = WordAt(request, 4);
  }
  if (entry.Function == kFnWriteMultiple && WellFormedWrite(request))
    for (uint16_t i = 0; i < entry.Count; ++i) entry.Values.push_back(WordAt(request, 7 + 2 * i));
  return entry;
}

std::vector<uint8_t> SimulatedModule::Execute(const std::vector<uint8_t>& request, const LoggedRequest& entry) {
  const uint8_t address = request[0];
  const uint8_t function = request[1];
  if (function != kFnReadHolding && function != kFnReadInput && function != kFnWriteMultiple)
    return ExceptionReply(address, function, kExIllegalFunction);
  if (function != kFnWriteMultiple) {
    if (request.size() != 8) return ExceptionReply(address, function, kExIllegalValue);
    return ReadReply(address, function, entry.Register, entry.Count);
  }
  if (!WellFormedWrite(request)) return ExceptionReply(address, function, kExIllegalValue);
  return WriteReply(request, entry.Register, entry.Count, entry.Values);
}

std::vector<uint8_t> SimulatedModule::ReadReply(uint8_t address, uint8_t function, uint16_t start, uint16_t count) {
  if (count < 1 || count > kMaxReadWords) return ExceptionReply(address, function, kExIllegalValue);
  std::vector<uint8_t> frame = {address, function, static_cast<uint8_t>(2 * count)};
  // The 32-bit counter keeps a read from wrapping: start 0xFFFF with count 2 reaches 0x10000 and
  // is refused instead of going on at register 0. One unknown register refuses the whole read, and
  // the words gathered so far are dropped.
  for (uint32_t reg = start; reg < static_cast<uint32_t>(start) + count; ++reg) {
    const auto word = reg > 0xFFFF ? std::nullopt
                      : function == kFnReadInput ? InputRegister(static_cast<uint16_t>(reg))
                                                 : HoldingRegister(static_cast<uint16_t>(reg));
    if (!word) return ExceptionReply(address, function, kExIllegalAddress);
    frame.push_back(*word >> 8);
    frame.push_back(*word & 0xFF);
  }
  PutCrc(frame);
  return frame;
}

std::vector<uint8_t> SimulatedModule::WriteReply(const std::vector<uint8_t>& request, uint16_t start, uint16_t count,
                                                 const std::vector<uint16_t>& values) {
  if (count < 1 || count > kMaxWriteWords) return ExceptionReply(request[0], request[1], kExIllegalValue);
  if (const uint8_t code = WriteHolding(start, values)) return ExceptionReply(request[0], request[1], code);
  // Echoes address, function, start and count. The address comes from the request, so a write that
  // changes the module's address is still answered under the old one.
  std::vector<uint8_t> frame(request.begin(), request.begin() + 6);
  PutCrc(frame);
  return frame;
}

std::optional<uint16_t> SimulatedModule::InputRegister(uint16_t reg) const {
  if (reg == kRegDeviceId) return deviceId_;
  if (reg == kRegFirmwareRev) return revision_;
  // Each channel owns one stride: register kRegLiveChannelStride is word 0 of channel 2. Registers
  // between a channel's last word and the next stride do not match here.
  if (reg < channels_ * kRegLiveChannelStride && reg % kRegLiveChannelStride < kLiveChannelWords)
    return LiveWords(reg / kRegLiveChannelStride + 1)[reg % kRegLiveChannelStride];
  if (reg >= kRegIoStatus && reg < kRegIoStatus + kIoStatusWordCount) return StatusWords()[reg - kRegIoStatus];
  if (reg >= kRegCalibrationReadings && reg < kRegCalibrationReadings + kCalibrationReadingWords) {
    const int i = reg - kRegCalibrationReadings;
    // Low word first, and unsigned so that negative readings split cleanly: -2 reads as 0xFFFE,
    // then 0xFFFF.
    const auto value = static_cast<uint32_t>(CalibrationReadings()[i / 2]);
    return static_cast<uint16_t>(i % 2 == 0 ? value & 0xFFFF : value >> 16);
  }
  if (reg == kRegCalibrationChallenge) return challenge_;
  if (reg == kRegCalibrationChallenge + 1) return 0;
  return std::nullopt;
}

std::optional<uint16_t> SimulatedModule::HoldingRegister(uint16_t reg) const {
  // The index depends on the kind: the output count for OutputParams, a channel or alarm number
  // for others, 1 for ModbusParams. An empty result lets the search go on to the next block.
  const auto inBlock = [&](Block block, int index) -> std::optional<uint16_t> {
    const auto where = BlockLocationOf(block, index);
    if (!where || reg < where->FirstRegister || reg >= where->FirstRegister + where->WordCount) return std::nullopt;
    return static_cast<uint16_t>(BlockWords(image_, block, index)[reg - where->FirstRegister]);
  };
  if (auto w = inBlock(Block::ModbusParams, 1)) return w;
  if (auto w = inBlock(Block::OutputParams, outputs_)) return w;
  for (int n = 1; n <= channels_; ++n) {
    if (auto w = inBlock(Block::SetPair, n)) return w;
    if (auto w = inBlock(Block::SensorChannelParams, n)) return w;
  }
  for (int a = 1; a <= 4; ++a)
    if (auto w = inBlock(Block::AlarmBlockParams, a)) return w;
  if (reg == kRegNetIn) return netIn_;
  if (reg == kRegOutputEnable1) return outputEnable_[0];
  if (reg == kRegOutputEnable2) return outputEnable_[1];
  if (reg >= kRegEncoderVariables && reg < kRegEncoderVariables + kEncoderRegisterCount)
    return encoderRegs_[reg - kRegEncoderVariables];
  return std::nullopt;
}

// Returns 0 or an exception code. The first range the write touches decides the outcome, and a
// refused write stores no values.
uint8_t SimulatedModule::WriteHolding(uint16_t start, const std::vector<uint16_t>& values) {
  const uint32_t end = static_cast<uint32_t>(start) + values.size();  // one past the last register
  const auto within = [&](uint16_t first, uint16_t count) { return start >= first && end <= first + count; };
  // For a range of 4 words at 100, a write of 3 words at 102 ends at 105: it overlaps but is not
  // within, so it gets an illegal address.
  const auto overlaps = [&](uint16_t first, uint16_t count) { return start < first + count && end > first; };

  // The command registers take one word (four at the adjustment register) and nothing else.
  struct Command {
    uint16_t Reg;
    uint16_t Words;
  };
  for (const Command c : {Command{kRegCommand, 1}, Command{kRegCalibrationAdjust, kCalibrationAdjustWords},
                          Command{kRegAutotuneStart, 1}, Command{kRegAutotuneCancel, 1},
                          Command{kRegEncoderCommand, 1}}) {
    if (!overlaps(c.Reg, c.Words)) continue;
    if (!within(c.Reg, c.Words)) return kExIllegalAddress;
    // Inside the command's range but not an exact match, such as two words at the adjustment
    // register: illegal value rather than illegal address.
    if (values.size() != c.Words || start != c.Reg) return kExIllegalValue;
    if (c.Reg == kRegCommand) return WriteCommandRegister(values[0]);
    if (c.Reg == kRegCalibrationAdjust) return WriteCalibrationAdjust(values);
    if (c.Reg == kRegAutotuneStart || c.Reg == kRegAutotuneCancel)
      return WriteAutotune(c.Reg == kRegAutotuneStart, values[0]);
    return ExecuteEncoderCommand(values[0]);
  }

  // Configuration blocks: a write stays inside one block.
  struct Target {
    Block Kind;
    int Index;
  };
  std::vector<Target> targets = {{Block::ModbusParams, 1}, {Block::OutputParams, outputs_}};
  for (int n = 1; n <= channels_; ++n) targets.push_back({Block::SetPair, n});
  for (int n = 1; n <= channels_; ++n) targets.push_back({Block::SensorChannelParams, n});
  for (int a = 1; a <= 4; ++a) targets.push_back({Block::AlarmBlockParams, a});
  for (const Target& t : targets) {
    // Dereferenced without a check, so a target added to the list must have a location for its
    // index.
    const BlockLocation where = *BlockLocationOf(t.Kind, t.Index);
    if (!overlaps(where.FirstRegister, where.WordCount)) continue;
    if (!within(where.FirstRegister, where.WordCount)) return kExIllegalAddress;
    int16_t* words = BlockWords(image_, t.Kind, t.Index);
    const size_t offset = start - where.FirstRegister;
    if (t.Kind == Block::ModbusParams) {
      // The module refuses settings it could not run with.
      ModbusParamsBlock next = image_.ModbusParams;
      // The values go into a copy and the whole copy is checked, so a refused write leaves the
      // image untouched and a partial write is judged together with the words it keeps. A delay of
      // 250 passes, 251 does not.
      auto* nextWords = reinterpret_cast<int16_t*>(&next);
      for (size_t i = 0; i < values.size(); ++i) nextWords[offset + i] = static_cast<int16_t>(values[i]);
      if (!ModuleAddress(next.DeviceAddressSetting) ||
          !LineSettingsFor(next.BaudRateIndex, next.StopBitParityIndex) || next.ResponseDelay < 0 ||
          next.ResponseDelay > 250)
        return kExIllegalValue;
    }
    // Placed after the checks, so an unkept block still refuses bad settings; good ones get the
    // normal echo.
    if (unkeptBlock_ == t.Kind) return 0;
    for (size_t i = 0; i < values.size(); ++i) words[offset + i] = static_cast<int16_t>(values[i]);
    RefreshOutputs();
    return 0;
  }

  // NetIn contacts and the two output enable words are neighbours.
  if (within(kRegNetIn, 3)) {
    for (size_t i = 0; i < values.size(); ++i) {
      const uint16_t reg = static_cast<uint16_t>(start + i);
      if (reg == kRegNetIn)
        netIn_ = values[i];
      else
        outputEnable_[reg - kRegOutputEnable1] = values[i];
    }
    RefreshOutputs();
    return 0;
  }
  if (within(kRegEncoderVariables, kEncoderRegisterCount)) {
    for (size_t i = 0; i < values.size(); ++i) encoderRegs_[start - kRegEncoderVariables + i] = values[i];
    return 0;
  }
  return kExIllegalAddress;
}

// The unlock words must arrive in order, one per write, and then open the register for a single
// command.
uint8_t SimulatedModule::WriteCommandRegister(uint16_t word) {
  if (unlockProgress_ < static_cast<int>(kUnlockWords.size())) {
    if (word == kUnlockWords[unlockProgress_]) {
      ++unlockProgress_;
      return 0;
    }
    // Out of order: the sequence starts again (a first unlock word counts as its start).
    unlockProgress_ = word == kUnlockWords[0] ? 1 : 0;
    // The refusal is sent even when the word counted as a new start; the second unlock word is
    // then expected next.
    return kExIllegalValue;
  }
  // Cleared before the command is judged, so a refused command also needs a new unlock.
  unlockProgress_ = 0;
  if (word >> 8 != kCommandMarker) return kExIllegalValue;
  switch (word & 0xFF) {
    case kCommandRestart:
      Restart();
      return 0;
    case kCommandEnterCalibration:
      calibrationMode_ = true;
      // A challenge read before entering calibration mode no longer fits afterwards.
      NewChallenge();
      return 0;
    case kCommandLeaveCalibration:
      calibrationMode_ = false;
      calOffsets_ = calStored_;  // what was not stored is dropped
      return 0;
    default:
      return kExIllegalValue;
  }
}

uint8_t SimulatedModule::WriteCalibrationAdjust(const std::vector<uint16_t>& words) {
  // The keys must be taken before NewChallenge replaces the value the sender used.
  const auto keys = GuardedAdjustKeys(challenge_);
  NewChallenge();  // every challenge serves one write, accepted or not
  if (!calibrationMode_) return kExIllegalValue;
  const uint16_t mode = words[3] ^ keys[3];
  if (mode != kAdjustApply && mode != kAdjustStore) return kExIllegalValue;
  // The unmasked word is signed and adds to the offset: 0xFFFB lowers it by 5, and two writes of
  // 10 raise it by 20. Storing therefore also saves what earlier writes applied.
  for (int i = 0; i < 3; ++i) calOffsets_[i] += static_cast<int16_t>(words[i] ^ keys[i]);
  if (mode == kAdjustStore) {
    calStored_ = calOffsets_;
    ++calStores_;
  }
  return 0;
}

uint8_t SimulatedModule::WriteAutotune(bool start, uint16_t word) {
  const int channel = word & 0xFF;
  // The channel must stand in both bytes: 0x0202 means channel 2, while 0x0002 is refused.
  if (word >> 8 != channel || channel < 1 || channel > channels_) return kExIllegalValue;
  Channel& c = ch_[channel - 1];
  c.Autotune = start;
  c.AutotuneStartMs = nowMs_;
  return 0;
}

// The register image and stored calibration survive; unlock progress, calibration mode, unsaved
// offsets, autotune and axis motion do not. The restart command itself is still answered, as
// Handle tested the silence before executing it.
void SimulatedModule::Restart() {
  ++restarts_;
  unlockProgress_ = 0;
  calibrationMode_ = false;
  calOffsets_ = calStored_;
  for (int n = 1; n <= channels_; ++n) {
    ch_[n - 1].Autotune = false;
    RestartSoftStart(n);
  }
  axisMoving_ = false;
  silentUntilMs_ = nowMs_ + restartSilenceMs_;
}

void SimulatedModule::NewChallenge() {
  // xorshift: a different challenge for every adjustment write, the same run every time.
  uint16_t x = challengeSeed_;
  // The casts drop bits shifted past 16. From the seed 0xACE1 the three steps give 0xDC61, 0xDC0F
  // and 0xD30F, the first challenge. The seed must not be 0, which would stay 0 for good; from any
  // other value 0 is never reached.
  x ^= static_cast<uint16_t>(x << 7);
  x ^= static_cast<uint16_t>(x >> 9);
  x ^= static_cast<uint16_t>(x << 8);
  challengeSeed_ = x;
  challenge_ = x;
}

}  // namespace qel
