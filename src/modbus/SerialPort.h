// The serial line beneath the Modbus link. The real one is termios on Linux;
// tests and the simulated module provide others.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qel {

// Operating-system codes of the line-setting tables: parity 0 none, 1 odd,
// 2 even; stop bits 0 one, 2 two.
struct LineSettings {
  int Baud = 19200;
  int Parity = 2;
  int StopBits = 0;
};

// Line settings by index, shared with the module's own Modbus settings: baud
// index 0..4, line mode 0 8E1, 1 8O1, 2 8N1, 3 8N2.
inline constexpr std::array<int, 5> BaudRateTable{9600, 19200, 38400, 57600, 115200};
inline constexpr std::array<int, 4> ParityTable{2, 1, 0, 0};
inline constexpr std::array<int, 4> StopBitsTable{0, 0, 0, 2};

// The settings for a baud index and line-mode index, nothing when either is
// outside its table (a configuration file or a module may carry any word).
inline std::optional<LineSettings> LineSettingsFor(int baudIndex, int lineModeIndex) {
  if (baudIndex < 0 || baudIndex >= static_cast<int>(BaudRateTable.size())) return std::nullopt;
  if (lineModeIndex < 0 || lineModeIndex >= static_cast<int>(ParityTable.size())) return std::nullopt;
  return LineSettings{BaudRateTable[baudIndex], ParityTable[lineModeIndex], StopBitsTable[lineModeIndex]};
}

// Why the last Open failed, where the system tells more than "no".
struct OpenFailure {
  bool PermissionDenied = false;  // the user may not open the device
  std::string Group;              // the group that owns the device, when known
  // A network line's: the server cannot run the line settings asked for (it
  // confirmed others). No module can answer there; other settings may do.
  bool SettingsRefused = false;
  // A gateway address whose unit id is no module's (0, a broadcast, or 248..255).
  bool UnitOutOfRange = false;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Opens the device exclusively and applies 8 data bits, the given baud rate,
  // parity and stop bits, no flow control, DTR and RTS inactive. False when
  // the device cannot be opened (absent, or held by another program).
  virtual bool Open(const std::string& deviceName, const LineSettings& settings) = 0;
  // Total time-out of each later read and write, in milliseconds.
  virtual void SetTimeoutMs(int ms) = 0;
  // Drops whatever is queued in either direction.
  virtual void Purge() = 0;
  // Returns the bytes written, or -1 on a device error.
  virtual int Write(const uint8_t* bytes, size_t count) = 0;
  // Returns when `count` bytes arrived or the total time-out ran out, with the
  // number received; -1 on a device error (a vanished adapter).
  virtual int Read(uint8_t* bytes, size_t count) = 0;
  // Puts back the settings the device had before Open and releases it.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Why the last Open returned false; nothing special by default.
  virtual OpenFailure LastOpenFailure() const { return {}; }
  // True when the line itself pairs every reply with its request (a Modbus
  // TCP transaction id), so that a late reply can never pass for the answer
  // to a later request. A serial wire has nothing of the kind.
  virtual bool PairsRepliesWithRequests() const { return false; }
};

}  // namespace qel
