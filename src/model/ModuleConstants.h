// Values that the program and a module's firmware must agree on: the register
// map of the module beyond the configuration blocks, the guarded command
// sequence and the guard mask of the calibration adjustment write. The
// program's device workflows and the simulated module both take them from here,
// so the two sides cannot drift apart.
#pragma once

#include <array>
#include <cstdint>

namespace qel {

// ---------------------------------------------------------------------------
// Input registers (function 4)
// ---------------------------------------------------------------------------

inline constexpr uint16_t kRegDeviceId = 0xFF00;        // device type, 1..4 for the known models
inline constexpr uint16_t kRegFirmwareRev = 0xFF01;     // 115 = V1.1 Rev E
inline constexpr uint16_t kRegLiveChannelStride = 256;  // channel n at (n - 1) * 256 + 0..7
inline constexpr uint16_t kLiveChannelWords = 8;
inline constexpr uint16_t kRegIoStatus = 1024;          // seven status words, 1024..1030
inline constexpr uint16_t kIoStatusWordCount = 7;
inline constexpr uint16_t kRegCalibrationReadings = 0xFE00;  // three 32-bit readings, low word first
inline constexpr uint16_t kCalibrationReadingWords = 6;
inline constexpr uint16_t kRegCalibrationChallenge = 0xFE20;  // two words, the first is the challenge
inline constexpr uint16_t kCalibrationChallengeWords = 2;

// ---------------------------------------------------------------------------
// Holding registers (functions 3 and 16) besides the configuration blocks
// ---------------------------------------------------------------------------

inline constexpr uint16_t kRegNetIn = 0x0E00;             // NetIn contact states, bit n - 1 = NetIn-n
inline constexpr uint16_t kRegOutputEnable1 = 0x0E01;     // output enable words of press-axis modules
inline constexpr uint16_t kRegOutputEnable2 = 0x0E02;
inline constexpr uint16_t kRegAutotuneStart = 0x0F00;     // word n * 257 starts channel n
inline constexpr uint16_t kRegAutotuneCancel = 0x1000;    // word n * 257 cancels channel n
inline constexpr uint16_t kRegEncoderVariables = 0x1100;  // ten 32-bit variables, low word first
inline constexpr uint16_t kEncoderVariableCount = 10;
inline constexpr uint16_t kEncoderRegisterCount = 2 * kEncoderVariableCount;
inline constexpr uint16_t kRegCommand = 0xFF05;           // guarded command register
inline constexpr uint16_t kRegCalibrationAdjust = 0xFF10;  // four guarded adjustment words
inline constexpr uint16_t kCalibrationAdjustWords = 4;
inline constexpr uint16_t kRegEncoderCommand = 0xFF15;

// The autotune word for channel n carries n in both bytes.
constexpr uint16_t AutotuneWord(int channel) { return static_cast<uint16_t>(channel * 257); }

// ---------------------------------------------------------------------------
// Guarded command sequence (register 0xFF05)
// ---------------------------------------------------------------------------

// Written one by one, in this order, before every command word.
inline constexpr std::array<uint16_t, 4> kUnlockWords = {0x5AC3, 0x3C96, 0xA50F, 0x69E1};
// High byte of every command word; the low byte is the command code.
inline constexpr uint8_t kCommandMarker = 0xC7;

inline constexpr uint8_t kCommandRestart = 0x00;
inline constexpr uint8_t kCommandEnterCalibration = 0x55;
inline constexpr uint8_t kCommandLeaveCalibration = 0x56;

constexpr uint16_t CommandWord(uint8_t code) { return static_cast<uint16_t>((kCommandMarker << 8) | code); }

// ---------------------------------------------------------------------------
// Guarded calibration adjustment (register 0xFF10)
// ---------------------------------------------------------------------------

// XORed into the challenge to start the key chain (see GuardedAdjustKeys).
inline constexpr uint16_t kGuardMask = 0x9E37;

// Mode word of the adjustment write.
inline constexpr uint16_t kAdjustApply = 1;
inline constexpr uint16_t kAdjustStore = 2;

// ---------------------------------------------------------------------------
// Encoder command codes (register 0xFF15)
// ---------------------------------------------------------------------------

enum EncoderCommandCode : uint16_t {
  kEncoderSetDown = 1,
  kEncoderSetUp = 2,
  kEncoderRefreshPosition = 3,
  kEncoderSetDestination = 4,
  kEncoderEnableAllOuts = 5,
  kEncoderDisableAllOuts = 6,
  kEncoderSetOffset = 7,
};

}  // namespace qel
