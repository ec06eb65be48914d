// The configuration model: the one configuration record with its register
// image of the module's holding registers, the program-wide shared state, the
// catalogue of the four models and the conversions between shown values and
// register words. Plain C++ (no Qt): used by the device workflows, the file
// formats, the window and the simulated module alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

// ---------------------------------------------------------------------------
// Configuration record (808 bytes, packed, little-endian in files)
// ---------------------------------------------------------------------------

#pragma pack(push, 1)

// The module's own serial settings (holding registers 0..5).
struct ModbusParamsBlock {
  int16_t DeviceAddressSetting;  // 1..247
  int16_t BaudRateIndex;         // 0 9600, 1 19200, 2 38400
  int16_t StopBitParityIndex;    // 0 8E1, 1 8O1, 2 8N1, 3 8N2
  int16_t ResponseDelay;         // ms the module waits before answering, 0..250
  uint16_t Reserved4;            // 0xFFFF, transferred untouched
  uint16_t Reserved5;
};

// Set points of one channel (holding registers 256 * n + 256).
struct SetPairBlock {
  int16_t SET_1;  // temperature in the channel's scale
  int16_t SET_2;
};

// Control parameters of one channel (holding registers 256 * n + 1280).
struct SensorChannelParamsBlock {
  int16_t SensorType;         // 0..9, index into the sensor-type list
  int16_t Function;           // 0 HEAT, 1 COOL
  int16_t H_HYS;              // temperature in the channel's scale
  int16_t Ct;                 // cycle time, s, 1..200
  int16_t Pbc;                // proportional band, whole degrees, 5..150
  int16_t ti;                 // integral time, s, <= 1800
  int16_t td;                 // derivative time, s, <= 600
  int16_t Overshoot;          // list index 0..5
  int16_t Ramp_C_t;           // soft-start ramp, tenths of a degree per t
  int16_t SensorOffset;       // temperature in the channel's scale
  int16_t PowErr;             // percent, 0..100
  int16_t CDly;               // s, 0..300
  int16_t SET_2_InputSelect;  // 0 none, 1..3 Inp-n
  uint16_t Reserved13;        // 0xFFFF
};

// One alarm block (holding registers 256 * a + 2304).
struct AlarmBlockParamsBlock {
  int16_t ALR_ChNo;     // channel the alarm watches, 1..ChannelCount
  int16_t AbsAlr_SET;   // temperature in the scale of channel ALR_ChNo
  int16_t AHys;
  int16_t ALRType;      // list index 0..9
  int16_t RAlr;
  uint16_t Reserved5;   // 0xFFFF
};

inline constexpr int kMaxEntries = 16;   // entries of SetPair/SensorChannelParams/AlarmBlockParams
inline constexpr int kOutputWords = 32;  // words of OutputParams (10..31 reserved)

struct RegisterImage {
  ModbusParamsBlock ModbusParams;
  std::array<SetPairBlock, kMaxEntries> SetPair;                     // entry n at [n - 1]
  std::array<SensorChannelParamsBlock, kMaxEntries> SensorChannelParams;
  std::array<AlarmBlockParamsBlock, kMaxEntries> AlarmBlockParams;
  std::array<int16_t, kOutputWords> OutputParams;                    // source code of output n + 1
};

struct ConfigRecord {
  uint32_t Crc;            // CRC-32 of the record in a file
  uint32_t Magic;          // 0x73DE86A9
  uint32_t RecordSize;     // 808
  uint32_t FormatVersion;  // 0x00010202 = V1.2 Rev B
  uint32_t Language;       // 0 Turkish, 1 English
  uint32_t SavedComPort;
  uint16_t DeviceId;       // 0 none, 1..4
  uint16_t FirmwareRev;    // 115 = V1.1 Rev E
  RegisterImage Image;
};

#pragma pack(pop)

static_assert(sizeof(ConfigRecord) == 808);
static_assert(offsetof(ConfigRecord, Crc) == 0);
static_assert(offsetof(ConfigRecord, Magic) == 4);
static_assert(offsetof(ConfigRecord, RecordSize) == 8);
static_assert(offsetof(ConfigRecord, FormatVersion) == 12);
static_assert(offsetof(ConfigRecord, Language) == 16);
static_assert(offsetof(ConfigRecord, SavedComPort) == 20);
static_assert(offsetof(ConfigRecord, DeviceId) == 24);
static_assert(offsetof(ConfigRecord, FirmwareRev) == 26);
static_assert(offsetof(ConfigRecord, Image) + offsetof(RegisterImage, ModbusParams) == 28);
static_assert(offsetof(ConfigRecord, Image) + offsetof(RegisterImage, SetPair) == 40);
static_assert(offsetof(ConfigRecord, Image) + offsetof(RegisterImage, SensorChannelParams) == 104);
static_assert(offsetof(ConfigRecord, Image) + offsetof(RegisterImage, AlarmBlockParams) == 552);
static_assert(offsetof(ConfigRecord, Image) + offsetof(RegisterImage, OutputParams) == 744);
static_assert(sizeof(RegisterImage) == 390 * 2);
static_assert(sizeof(SensorChannelParamsBlock) == 28 && sizeof(AlarmBlockParamsBlock) == 12);

inline constexpr uint32_t kConfigMagic = 0x73DE86A9u;
inline constexpr uint32_t kRecordSize = 808;
inline constexpr uint32_t kFormatVersion = 0x00010202u;
inline constexpr int kHeaderSize = 28;

// ---------------------------------------------------------------------------
// Blocks and their holding registers
// ---------------------------------------------------------------------------

enum class Block { ModbusParams, OutputParams, SetPair, SensorChannelParams, AlarmBlockParams, NetInBits };

struct BlockLocation {
  uint16_t FirstRegister;
  uint16_t WordCount;
};

// First holding register and word count of a block; `index` is the channel
// (SetPair, SensorChannelParams, 1..16) or alarm (1..16) number. For
// OutputParams the count is the model's OutputWordCount, passed as `index`.
// Returns nothing for an index outside its range.
std::optional<BlockLocation> BlockLocationOf(Block block, int index = 1);

// The words of a block inside the register image (host order), or nullptr for
// an index outside 1..16 (NetInBits lives outside the record).
int16_t* BlockWords(RegisterImage& image, Block block, int index = 1);
const int16_t* BlockWords(const RegisterImage& image, Block block, int index = 1);

// ---------------------------------------------------------------------------
// Shared state
// ---------------------------------------------------------------------------

// Words of one LiveChannelState entry: the module's eight live registers of
// the channel (input registers (n - 1) * 256 + 0..7), then the program's own
// mark that they came in this cycle.
namespace LiveWord {
enum : int {
  MeasurementState,     // 0 measuring; anything else a sensor fault (every other word meaningless)
  MeasuredTemperature,  // in the channel's scale
  CurrentSet,           // the SET the channel works to now
  SoftStartOn,          // not 0 while the soft-start ramp runs
  SoftStartSet,         // the ramp's SET now
  AutotuneOn,           // not 0 while an autotune runs
  AutotuneState,
  AutotuneElapsedS,     // seconds, counting upwards (unsigned)
  Valid,                // 1 when the words above were read in the last good cycle
  Count
};
}  // namespace LiveWord

inline constexpr int kLiveWords = LiveWord::Count;  // words of one LiveChannelState entry
inline constexpr int kStatusWords = 7;  // IoStatusWords

// The link part of the shared state (the port handle itself lives with the serial layer).
struct LinkState {
  bool PortOpen = false;
  int LinkBaud = 0;
  bool TrafficLogEnabled = true;
  int TxCounter = 1;
  int LastBaudIndex = -1;
  int LastLineModeIndex = -1;
  int DeviceAddress = -1;
  // The module's own address as the user named it (1..247), for a module on
  // a line shared with others: every module answers at slave address 0, so
  // then nothing is sent there. 0: none named, the search asks at address 0.
  int GivenAddress = 0;
  uint16_t ConnectedDeviceId = 0;
  uint16_t ConnectedRevision = 0;
};

// The pending encoder command: code 0 = none; the arguments are hundredths
// of a millimetre, written to the module as their low 16 bits.
struct EncoderCommandState {
  uint16_t Code = 0;
  int32_t Arg1 = 0;
  int32_t Arg2 = 0;
};

inline constexpr int kEncoderVariables = 10;  // mirrored from holding registers 0x1100..0x1113
inline constexpr int kCalibrationReadings = 3;  // millivolts x 1000, ohms x 100, degrees C x 100

struct SharedState {
  ConfigRecord Record{};

  bool UnsavedChanges = false;
  bool ConfigNotSynchronised = true;
  std::string CurrentFileName;
  std::string DataFolder;
  std::string DeviceTitle;
  int ComPortNumber = 1;
  int ChannelCount = 4;
  int NetInCount = 8;
  int DigitalInputCount = 2;
  int OutputWordCount = 8;
  int MaxBaudIndex = 2;
  uint16_t NetInBits = 0;

  LinkState Link;

  bool Scanning = false;
  bool StopRequested = true;
  bool ScanFailed = false;
  std::array<std::array<uint16_t, kLiveWords>, kMaxEntries> LiveChannelState{};  // entry n at [n - 1]
  bool IoStatusValid = false;
  std::array<uint16_t, kStatusWords> IoStatusWords{};

  EncoderCommandState EncoderCommand;
  std::array<int32_t, kEncoderVariables> EncoderVariables{};
  bool CalibrationEnabled = false;
  bool EncoderModeEnabled = false;

  bool Calibrating = false;
  bool CalibrationStopRequested = true;
  bool CalibrationFailed = false;
  bool AdjustPending = false;
  std::array<int32_t, kCalibrationReadings> CalibrationReadings{};
  // Millivolt, ohm and degree adjustments; the fourth word of the block stays 0.
  std::array<int16_t, 4> CalibrationAdjust{};
  uint16_t CalibrationChallenge = 0;
};

// Every default of the record, the zeroed live channel state and status words.
void SetRecordDefaults(SharedState& state);
// SetRecordDefaults, then every other shared value to its initial value.
// The unlock flags are kept: only the first activation clears them.
void ResetSharedState(SharedState& state);

// ---------------------------------------------------------------------------
// Device catalogue
// ---------------------------------------------------------------------------

inline constexpr int kModelCount = 4;
inline constexpr int kSensorTypeCount = 10;

struct SensorTypeInfo {
  std::string_view Name;
  int Factor;       // 1 whole degrees, 10 tenths
  int SensorClass;  // 1 thermocouple, 2 resistance thermometer
  int Lowest;       // degrees C
  int Highest;
};

struct DeviceModel {
  uint16_t DeviceId;
  std::string_view MenuItemName;
  std::string_view DisplayName;
  std::string_view MenuName;
  std::string_view FeatureSummary;
  uint16_t FirmwareRevision;
  int Channels;
  int Outputs;
  int DigitalInputs;
  int NetInputs;
  const std::string_view* OutputSourceNames;  // ends with "end"
  const int* OutputSourceCodes;               // one per name before "end"
  const std::string_view* InputList;          // ends with "end"
  const std::string_view* OutputNames;        // Outputs entries
  const int* SensorClasses;                   // kSensorTypeCount entries, 0 = not supported
  int Relays;                                 // the first Relays outputs are relays, the rest SSR outputs
};

inline constexpr std::string_view kListEnd = "end";

extern const std::array<SensorTypeInfo, kSensorTypeCount> SensorTypes;
extern const std::array<DeviceModel, kModelCount> DeviceModels;  // position p at [p - 1]
extern const std::array<std::string_view, 5> BaudRateTexts;      // "9600" .. "115200"
extern const std::array<std::string_view, 4> LineModeTexts;
inline constexpr int kOfferedBaudCount = 3;
inline constexpr int kMinDeviceAddress = 1;
inline constexpr int kMaxDeviceAddress = 247;
// A module's own address as it goes on the line in a read or write addressed
// to it: 1..247 (0 is the broadcast and identification address, 248..255 are
// reserved); nothing for any other number.
constexpr std::optional<uint8_t> ModuleAddress(int address) {
  if (address < kMinDeviceAddress || address > kMaxDeviceAddress) return std::nullopt;
  return static_cast<uint8_t>(address);
}

// Position 1..4 of the entry with this device ID, 0 when there is none.
int DeviceIndexOf(uint16_t deviceId);
// Catalogue entry at position 1..4, nullptr otherwise.
const DeviceModel* ModelAt(int position);
// Sensor-type entry for a word from a record, nullopt outside 0..9.
std::optional<SensorTypeInfo> SensorTypeAt(int sensorType);
bool SensorSupported(uint16_t deviceId, int sensorIndex);
// Whether the model takes resistance thermometers (and so calibrates an ohm
// reading besides millivolts and degrees); false for an unknown device.
bool TakesResistanceSensors(uint16_t deviceId);
// Relay outputs of the model (the rest of its outputs are SSRs); 0 for an
// unknown device.
int RelayCount(uint16_t deviceId);
// Entries of a list ending in "end" (the "end" not counted).
int ListLength(const std::string_view* list);

enum class FirmwareOrder { Older, Same, Newer };
// Compares revisions by tens against the catalogue's revision of the model.
FirmwareOrder FirmwareCompare(uint16_t revision, uint16_t deviceId);

// "VRIX-1P  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP"
std::string DeviceTitleOf(const DeviceModel& model);
// "VRIX-1P  V1.1  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP"
std::string ModelMenuCaption(const DeviceModel& model);

// What choosing a model does to the shared state: the record's device ID and
// the catalogue's firmware revision, the title, the model's counts and the
// search's highest baud rate. A device ID outside the catalogue changes
// nothing and gives nullptr.
const DeviceModel* SelectModel(SharedState& state, uint16_t deviceId);

// ---------------------------------------------------------------------------
// Value encodings
// ---------------------------------------------------------------------------

// Decimal factor (1 or 10) of a channel 1..16 from its current sensor type;
// an out-of-range channel or sensor type counts as whole degrees.
int ChannelFactor(const RegisterImage& image, int channel);
// Rounds to the nearest integer, halves to even; nullopt when it does not fit a word.
std::optional<int16_t> RoundToWord(double value);
std::optional<int16_t> ToRegisterValue(const RegisterImage& image, int channel, double value);
double FromRegisterValue(const RegisterImage& image, int channel, int16_t word);
std::optional<int16_t> RampToWord(double value);
double RampFromWord(int16_t word);

std::string SecondsToTimeText(int seconds);
int TimeToSeconds(int hours, int minutes, int seconds);
bool TimeWithinLimit(int hours, int minutes, int seconds, int limit);
inline constexpr int kTiLimit = 3000;
inline constexpr int kTdLimit = 1000;
inline constexpr std::string_view kTiPutBack = "00:30:00";
inline constexpr std::string_view kTdPutBack = "00:10:00";

// Model position 1..4 and list position -> source code (0 for anything unknown).
int OutputCodeOf(int model, int position);
// Model position 1..4 and code -> list position (0 when the model's table lacks it).
int OutputPositionOf(int model, int code);

std::string FormatVersionText(uint32_t version);
std::string RevisionText(uint16_t revision);
std::string ShortRevisionText(uint16_t revision);

}  // namespace qel
