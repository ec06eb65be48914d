/*
 * Ties the program's shown values to the module's register words. Device IDs are looked up in a
 * fixed catalogue through DeviceIndexOf and ModelAt, and the support, relay, firmware and model
 * selection functions build on that pair. Blocks are resolved twice, to a register range on the
 * module and to the matching words in the record's image, so both switches must agree on index
 * rules. Temperatures pass through ChannelFactor in both directions, which makes a stored word's
 * meaning depend on the channel's current sensor type. State is held by the caller and passed in;
 * the tables here are constant.
 */
#include "QEL_Declarations.h"

#include <cmath>
#include <cstdio>

namespace qel {

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

std::optional<BlockLocation> BlockLocationOf(Block block, int index) {
  // Channels and alarms count from 1. The check comes before any address arithmetic, so index 0 or
  // 17 gives nothing rather than an address outside the block's range.
  const bool entryOk = index >= 1 && index <= kMaxEntries;
  switch (block) {
    case Block::ModbusParams:
      return BlockLocation{0x0000, 6};
    case Block::OutputParams:
      if (index < 1 || index > kOutputWords) return std::nullopt;
      return BlockLocation{0x0100, static_cast<uint16_t>(index)};
    case Block::SetPair:
      if (!entryOk) return std::nullopt;
      // Each step of index moves 256 registers: SetPair 1 starts at 512 and SetPair 2 at 768. The
      // largest result in this switch is 256 * 16 + 2304 = 6400, so narrowing to uint16_t loses
      // nothing.
      return BlockLocation{static_cast<uint16_t>(256 * index + 256), 2};
    case Block::SensorChannelParams:
      if (!entryOk) return std::nullopt;
      return BlockLocation{static_cast<uint16_t>(256 * index + 1280), 14};
    case Block::AlarmBlockParams:
      if (!entryOk) return std::nullopt;
      return BlockLocation{static_cast<uint16_t>(256 * index + 2304), 6};
    case Block::NetInBits:
      return BlockLocation{0x0E00, 1};
  }
  return std::nullopt;
}

namespace {
// One body serves the const and the mutable overload; Word must be const when Image is, as
// reinterpret_cast cannot drop const. Viewing a block as a word array relies on the packed structs
// holding 16-bit members only, so a member of another size would shift the words after it.
template <typename Image, typename Word>
Word* WordsOf(Image& image, Block block, int index) {
  const bool entryOk = index >= 1 && index <= kMaxEntries;
  switch (block) {
    case Block::ModbusParams:
      return reinterpret_cast<Word*>(&image.ModbusParams);
    case Block::OutputParams:
      // The index is ignored here and the pointer is to the first output word. The number of words
      // to transfer comes from BlockLocationOf, where the index is that count.
      return image.OutputParams.data();
    case Block::SetPair:
      return entryOk ? reinterpret_cast<Word*>(&image.SetPair[index - 1]) : nullptr;
    case Block::SensorChannelParams:
      return entryOk ? reinterpret_cast<Word*>(&image.SensorChannelParams[index - 1]) : nullptr;
    case Block::AlarmBlockParams:
      return entryOk ? reinterpret_cast<Word*>(&image.AlarmBlockParams[index - 1]) : nullptr;
    case Block::NetInBits:
      return nullptr;
  }
  return nullptr;
}
}  // namespace

int16_t* BlockWords(RegisterImage& image, Block block, int index) {
  return WordsOf<RegisterImage, int16_t>(image, block, index);
}
const int16_t* BlockWords(const RegisterImage& image, Block block, int index) {
  return WordsOf<const RegisterImage, const int16_t>(image, block, index);
}

// ---------------------------------------------------------------------------
// Shared state
// ---------------------------------------------------------------------------

void SetRecordDefaults(SharedState& state) {
  ConfigRecord& r = state.Record;
  r.Crc = 0xFFFFFFFFu;
  r.Magic = kConfigMagic;
  r.RecordSize = kRecordSize;
  r.FormatVersion = kFormatVersion;
  r.Language = 0;
  r.SavedComPort = 1;
  r.DeviceId = 0;
  r.FirmwareRev = 0;

  RegisterImage& im = r.Image;
  // Address 11, baud index 1 (19200), line mode 0 (even parity), no response delay, then the two
  // reserved words.
  im.ModbusParams = {11, 1, 0, 0, 0xFFFF, 0xFFFF};
  // These words hold source codes, not list positions: code 9 is Alarm-1, which stands at position
  // 2 in kSources1 but at position 3 in kSources2.
  im.OutputParams.fill(0);
  im.OutputParams[0] = 1;   // Control-1
  im.OutputParams[1] = 9;   // Alarm-1
  im.OutputParams[2] = 10;  // Alarm-2
  for (auto& p : im.SetPair) p = {100, 70};
  // Sensor type 0 has factor 1, so the SET defaults of 100 and 70 and the alarm SET of 400 read as
  // whole degrees. With a default type of factor 10 the same words would mean 10.0, 7.0 and 40.0.
  for (auto& c : im.SensorChannelParams) c = {0, 0, 0, 4, 30, 300, 60, 0, 0, 0, 0, 15, 0, 0xFFFF};
  for (auto& live : state.LiveChannelState) live.fill(0);
  for (auto& a : im.AlarmBlockParams) a = {1, 400, 3, 1, 3, 0xFFFF};
  state.IoStatusWords.fill(0);
  // Cleared together with the words, so that the zeros are not taken for a status that was read.
  state.IoStatusValid = false;
  state.Link.PortOpen = false;  // the invalid port handle
}

void ResetSharedState(SharedState& state) {
  // The defaults must be written before the copies below are taken. Assigning a fresh SharedState
  // zeroes the record, magic and sizes included, so the record is carried across and put back. A
  // field added to SharedState falls back to its member initialiser unless it is saved here as
  // well.
  SetRecordDefaults(state);
  const bool calibration = state.CalibrationEnabled;
  const bool encoder = state.EncoderModeEnabled;
  ConfigRecord record = state.Record;
  auto live = state.LiveChannelState;
  state = SharedState{};
  state.Record = record;
  state.LiveChannelState = live;
  state.CalibrationEnabled = calibration;
  state.EncoderModeEnabled = encoder;
}

// ---------------------------------------------------------------------------
// Catalogue
// ---------------------------------------------------------------------------

const std::array<SensorTypeInfo, kSensorTypeCount> SensorTypes = {{
    {"T/C J", 1, 1, -100, 600},
    {"T/C K", 1, 1, -100, 1300},
    {"T/C T", 1, 1, -100, 400},
    {"T/C S", 1, 1, 0, 1750},
    {"T/C R", 1, 1, 0, 1750},
    {"Pt100", 1, 2, -100, 600},
    {"Pt100.0", 10, 2, -100, 600},
    {"T/C J.0", 10, 1, -100, 600},
    {"T/C K.0", 10, 1, -100, 1750},
    {"T/C T.0", 10, 1, -100, 400},
}};

namespace {
// Entry i belongs to SensorTypes[i] and repeats its class when the model supports it. Since the
// classes are 1 and 2, a 0 matches none; in kThermocoupleOnly that shuts out the two Pt100 entries
// at 5 and 6.
constexpr int kAllClasses[kSensorTypeCount] = {1, 1, 1, 1, 1, 2, 2, 1, 1, 1};
constexpr int kThermocoupleOnly[kSensorTypeCount] = {1, 1, 1, 1, 1, 0, 0, 1, 1, 1};

// Names and codes run in parallel, and the code follows from the name: Control-n is n, Alarm-n is
// 8 + n, NetIn-n is 24 + n. NetIn-8 is therefore 32 in each of the tables.
constexpr std::string_view kSources1[] = {"---------", "Control-1", "Alarm-1", "Alarm-2", "Alarm-3", "Alarm-4",
                                          "NetIn-1",   "NetIn-2",   "NetIn-3", "NetIn-4", "NetIn-5", "NetIn-6",
                                          "NetIn-7",   "NetIn-8",   "end"};
constexpr int kCodes1[] = {0, 1, 9, 10, 11, 12, 25, 26, 27, 28, 29, 30, 31, 32};
constexpr std::string_view kSources2[] = {"---------", "Control-1", "Control-2", "Alarm-1", "Alarm-2",
                                          "Alarm-3",   "Alarm-4",   "NetIn-1",   "NetIn-2", "NetIn-3",
                                          "NetIn-4",   "NetIn-5",   "NetIn-6",   "NetIn-7", "NetIn-8",
                                          "end"};
constexpr int kCodes2[] = {0, 1, 2, 9, 10, 11, 12, 25, 26, 27, 28, 29, 30, 31, 32};
constexpr std::string_view kSources3[] = {"---------", "Control-1", "Alarm-1", "Alarm-2", "Alarm-3", "Alarm-4",
                                          "NetIn-1",   "NetIn-2",   "NetIn-3", "NetIn-4", "NetIn-5", "NetIn-6",
                                          "NetIn-7",   "NetIn-8",   "NetIn-9", "NetIn-10", "end"};
constexpr int kCodes3[] = {0, 1, 9, 10, 11, 12, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};
constexpr std::string_view kSources4[] = {"---------", "Control-1", "Control-2", "Alarm-1", "Alarm-2", "Alarm-3",
                                          "Alarm-4",   "NetIn-1",   "NetIn-2",   "NetIn-3", "NetIn-4", "NetIn-5",
                                          "NetIn-6",   "NetIn-7",   "NetIn-8",   "NetIn-9", "NetIn-10", "end"};
constexpr int kCodes4[] = {0, 1, 2, 9, 10, 11, 12, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};

constexpr std::string_view kInputs2[] = {"-----", "Inp-1", "Inp-2", "end"};
constexpr std::string_view kInputs3[] = {"-----", "Inp-1", "Inp-2", "Inp-3", "end"};

constexpr std::string_view kOutputs8[] = {"RELAY 1", "RELAY 2", "RELAY 3", "RELAY 4",
                                          "SSR 1",   "SSR 2",   "SSR 3",   "SSR 4"};
constexpr std::string_view kOutputs10[] = {"RELAY 1", "RELAY 2", "RELAY 3", "RELAY 4", "RELAY 5",
                                           "RELAY 6", "RELAY 7", "RELAY 8", "RELAY 9", "RELAY 10"};

// The extra name is the closing "end", which has no code. Only the lengths are compared, so a name
// and code swapped within a table would still compile.
static_assert(std::size(kSources1) == std::size(kCodes1) + 1);
static_assert(std::size(kSources2) == std::size(kCodes2) + 1);
static_assert(std::size(kSources3) == std::size(kCodes3) + 1);
static_assert(std::size(kSources4) == std::size(kCodes4) + 1);
}  // namespace

// The four numbers after the firmware revision are channels, outputs, digital inputs and net
// inputs, in that order; the last number is the relay count. The first entry has 8 outputs with 4
// relays, which leaves 4 SSR outputs.
const std::array<DeviceModel, kModelCount> DeviceModels = {{
    {1, "MI_HVRA1TP", "VRIX-1P", "VRIX-1P  ", "1xTC/Pt100, 4xRLY, 4xSSR, 2xINP", 115, 1, 8, 2, 8, kSources1, kCodes1,
     kInputs2, kOutputs8, kAllClasses, 4},
    {2, "MI_HVRA2T", "VRIX-2", "VRIX-2  ", "2xTC, 4xRLY, 4xSSR, 2xINP", 115, 2, 8, 2, 8, kSources2, kCodes2, kInputs2,
     kOutputs8, kThermocoupleOnly, 4},
    {3, "MI_HVRA1TP_10R", "---------", "---------  ", "1xTC/Pt100, 10xRLY, 3xINP", 114, 1, 10, 3, 10, kSources3,
     kCodes3, kInputs3, kOutputs10, kAllClasses, 10},
    {4, "MI_HVRA2T_10R", "---------", "---------  ", "2xTC, 10xRLY, 3xINP", 114, 2, 10, 3, 10, kSources4, kCodes4,
     kInputs3, kOutputs10, kThermocoupleOnly, 10},
}};

const std::array<std::string_view, 5> BaudRateTexts = {"9600", "19200", "38400", "57600", "115200"};
// The order is that of StopBitParityIndex, so moving a text would give stored settings the wrong
// label.
const std::array<std::string_view, 4> LineModeTexts = {"1 Stop Bit, Even Parity", "1 Stop Bit, Odd Parity",
                                                       "1 Stop Bit, No Parity", "2 Stop Bits, No Parity"};

// The result 0 is outside ModelAt's range, so ModelAt(DeviceIndexOf(id)) gives nullptr for an
// unknown ID without a separate check.
int DeviceIndexOf(uint16_t deviceId) {
  for (int p = 1; p <= kModelCount; ++p)
    if (DeviceModels[p - 1].DeviceId == deviceId) return p;
  return 0;
}

const DeviceModel* ModelAt(int position) {
  if (position < 1 || position > kModelCount) return nullptr;
  return &DeviceModels[position - 1];
}

// The argument is an int, so a negative word from a record is turned away before it can index the
// table.
std::optional<SensorTypeInfo> SensorTypeAt(int sensorType) {
  if (sensorType < 0 || sensorType >= kSensorTypeCount) return std::nullopt;
  return SensorTypes[sensorType];
}

bool SensorSupported(uint16_t deviceId, int sensorIndex) {
  const DeviceModel* m = ModelAt(DeviceIndexOf(deviceId));
  if (!m || sensorIndex < 0 || sensorIndex >= kSensorTypeCount) return false;
  return m->SensorClasses[sensorIndex] == SensorTypes[sensorIndex].SensorClass;
}

// Worked out from the class tables rather than stored: device 1 matches at Pt100, index 5, while
// device 2 has 0 there and at index 6 and ends with false.
bool TakesResistanceSensors(uint16_t deviceId) {
  constexpr int kResistanceThermometer = 2;
  for (int s = 0; s < kSensorTypeCount; ++s)
    if (SensorTypes[s].SensorClass == kResistanceThermometer && SensorSupported(deviceId, s)) return true;
  return false;
}

int RelayCount(uint16_t deviceId) {
  const DeviceModel* m = ModelAt(DeviceIndexOf(deviceId));
  return m ? m->Relays : 0;
}

int ListLength(const std::string_view* list) {
  // The list must contain "end", since nothing else stops the loop. The text is compared, not the
  // pointer.
  int n = 0;
  while (list[n] != kListEnd) ++n;
  return n;
}

// The last digit, shown elsewhere as the revision letter, is dropped: 114 and 115 both become 11
// and count as Same, while 120 becomes 12 and is Newer than 115. For an unknown device the
// catalogue side is 0, so a revision of 10 or more is Newer and a smaller one Same.
FirmwareOrder FirmwareCompare(uint16_t revision, uint16_t deviceId) {
  const DeviceModel* m = ModelAt(DeviceIndexOf(deviceId));
  const int catalogue = m ? m->FirmwareRevision / 10 : 0;
  const int given = revision / 10;
  if (given < catalogue) return FirmwareOrder::Older;
  if (given > catalogue) return FirmwareOrder::Newer;
  return FirmwareOrder::Same;
}

std::string DeviceTitleOf(const DeviceModel& model) {
  return std::string(model.DisplayName) + "  -  " + std::string(model.FeatureSummary);
}

const DeviceModel* SelectModel(SharedState& state, uint16_t deviceId) {
  const DeviceModel* model = ModelAt(DeviceIndexOf(deviceId));
  // Leaving before the first write keeps the state whole for an unknown ID. For a known one the
  // register image is not touched, so output codes set under the previous model stay as they were.
  if (!model) return nullptr;
  state.Record.DeviceId = model->DeviceId;
  state.Record.FirmwareRev = model->FirmwareRevision;
  state.DeviceTitle = DeviceTitleOf(*model);
  state.ChannelCount = model->Channels;
  state.NetInCount = model->NetInputs;
  state.DigitalInputCount = model->DigitalInputs;
  state.OutputWordCount = model->Outputs;
  // The index of the last offered baud rate, one below kOfferedBaudCount.
  state.MaxBaudIndex = 2;
  return model;
}

std::string ModelMenuCaption(const DeviceModel& model) {
  // MenuName ends in two spaces, which form the gap before the version; DisplayName has none.
  return std::string(model.MenuName) + ShortRevisionText(model.FirmwareRevision) + "  -  " +
         std::string(model.FeatureSummary);
}

// ---------------------------------------------------------------------------
// Encodings
// ---------------------------------------------------------------------------

int ChannelFactor(const RegisterImage& image, int channel) {
  // The fallback of 1 also keeps FromRegisterValue from dividing by zero.
  if (channel < 1 || channel > kMaxEntries) return 1;
  auto info = SensorTypeAt(image.SensorChannelParams[channel - 1].SensorType);
  return info ? info->Factor : 1;
}

std::optional<int16_t> RoundToWord(double value) {
  // NaN would pass the range test below, as both comparisons are false for it, and converting it
  // to an integer is undefined.
  if (!std::isfinite(value)) return std::nullopt;
  // Spin edits hand over binary approximations of their decimal text (25.5 may
  // arrive as 25.499999999); snap to the nearest millionth before rounding.
  const double snapped = std::nearbyint(value * 1e6) / 1e6;
  // 25.499999999 has been snapped to 25.5 and becomes 26; 24.5 becomes 24.
  const double rounded = std::nearbyint(snapped);  // default mode: halves to even
  // Tested after rounding, so 32767.4 still fits as 32767, while 32767.5 rounds to 32768 and gives
  // nothing.
  if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
  return static_cast<int16_t>(rounded);
}

std::optional<int16_t> ToRegisterValue(const RegisterImage& image, int channel, double value) {
  // Scaling comes before rounding to keep the tenth: 25.5 is stored as 255 for a channel of factor
  // 10 and as 26 for one of factor 1.
  return RoundToWord(value * ChannelFactor(image, channel));
}

double FromRegisterValue(const RegisterImage& image, int channel, int16_t word) {
  // The word is read in the scale of the current sensor type. After a change from Pt100.0 to
  // Pt100, a stored 255 shows as 255 instead of 25.5 unless the word is converted too.
  return static_cast<double>(word) / ChannelFactor(image, channel);
}

// Ramps are in tenths whatever the channel's sensor type, so ChannelFactor plays no part.
std::optional<int16_t> RampToWord(double value) { return RoundToWord(value * 10.0); }
double RampFromWord(int16_t word) { return static_cast<double>(word) / 10.0; }

std::string SecondsToTimeText(int seconds) {
  // 3661 gives h = 1, m = 61 - 60 = 1 and s = 3661 - 3600 - 60 = 1, shown as 01:01:01. Hours do
  // not wrap at 24.
  const int h = seconds / 3600;
  const int m = seconds / 60 - h * 60;
  const int s = seconds - h * 3600 - m * 60;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
  return text;
}

int TimeToSeconds(int hours, int minutes, int seconds) { return hours * 3600 + minutes * 60 + seconds; }

bool TimeWithinLimit(int hours, int minutes, int seconds, int limit) {
  // The limit is a time written as the digits hhmmss, not a number of seconds: kTiLimit 3000 means
  // 00:30:00. 0:30:00 packs to 3000 and passes, 0:30:01 to 3001 and fails. Minutes and seconds
  // must be below 60 for the comparison to follow the real duration.
  return hours * 10000 + minutes * 100 + seconds <= limit;
}

int OutputCodeOf(int model, int position) {
  const DeviceModel* m = ModelAt(model);
  // The name list's length bounds the code array, which carries no terminator. The fallback 0 is
  // also the code of the "---------" entry.
  if (!m || position < 0 || position >= ListLength(m->OutputSourceNames)) return 0;
  return m->OutputSourceCodes[position];
}

int OutputPositionOf(int model, int code) {
  const DeviceModel* m = ModelAt(model);
  if (!m) return 0;
  const int n = ListLength(m->OutputSourceNames);
  // A code the model lacks ends at position 0: Control-2, code 2, is missing from the first
  // model's table and shows as "---------". Converting that position back gives 0, not the
  // original code.
  for (int p = 0; p < n; ++p)
    if (m->OutputSourceCodes[p] == code) return p;
  return 0;
}

std::string FormatVersionText(uint32_t version) {
  // The revision is a letter from "A" up; a byte whose letter would not be a
  // printable character (a file's version may hold anything) is shown as its
  // number instead.
  const uint32_t revision = version & 0xFF;
  // Revision 2 gives 66, "B", so 0x00010202 reads "V1.2 Rev : B". The last revision shown as a
  // character is 62; 63 becomes "#63".
  const uint32_t letter = 64 + revision;
  const std::string shown =
      letter <= 0x7E ? std::string(1, static_cast<char>(letter)) : "#" + std::to_string(revision);
  return "V" + std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xFF) + " Rev : " + shown;
}

std::string RevisionText(uint16_t revision) {
  // The last decimal digit selects the letter: 115 ends in 5, 64 + 5 is "E", and the text is "V1.1
  // Rev : E". A last digit of 0 gives "@".
  return ShortRevisionText(revision) + " Rev : " + static_cast<char>(64 + revision % 10);
}

std::string ShortRevisionText(uint16_t revision) {
  // Hundreds are the major number and tens the minor one, so 115 and 114 both give "V1.1".
  return "V" + std::to_string(revision / 100) + "." + std::to_string((revision % 100) / 10);
}

}  // namespace qel
