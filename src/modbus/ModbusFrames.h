// Byte-level Modbus RTU: the CRC-16 that ends every frame, the three request
// kinds the program sends (functions 3, 4 and 16) and the unpacking of a read
// reply. Words are big-endian on the wire; the CRC travels low byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qel {

inline constexpr int kFrameBufferSize = 256;  // transmit and receive buffers
inline constexpr int kReplyWordCount = 300;   // unpacked reply words
inline constexpr int kMaxReadWords = 125;     // 5 + 250 = 255 reply bytes
inline constexpr int kMaxWriteWords = 123;    // 9 + 246 = 255 request bytes
inline constexpr int kExceptionReplyLength = 5;

inline constexpr uint8_t kFnReadHolding = 3;
inline constexpr uint8_t kFnReadInput = 4;
inline constexpr uint8_t kFnWriteMultiple = 16;

// Bytes to transmit and reply bytes to wait for, recorded by each builder.
struct FrameLengths {
  uint32_t TxLength;
  uint32_t RxExpected;
};

// CRC-16/MODBUS, bit by bit: register 0xFFFF, reflected polynomial 0xA001, no final XOR.
uint16_t Crc16Modbus(const uint8_t* bytes, size_t length);

// Eight-byte read request (function 3 or 4); expects 2 * count + 5 reply bytes.
FrameLengths BuildReadRequest(uint8_t* buffer, uint8_t function, uint8_t address, uint16_t start, uint16_t count);

// Write request (function 16) of `count` words given in host order; 2 * count + 9
// bytes, expects the 8-byte echo. `count` must be 1..kMaxWriteWords.
FrameLengths BuildWriteRequest(uint8_t* buffer, const uint16_t* words, uint8_t function, uint8_t address,
                               uint16_t start, uint16_t count);

// True when the last two of `length` bytes hold the CRC of the rest (low byte first).
bool CheckReplyCrc(const uint8_t* buffer, size_t length);

// Word i = byte (3 + 2i) * 256 + byte (4 + 2i); checks nothing.
void UnpackReplyWords(const uint8_t* buffer, uint16_t* words, size_t count);

// Keys of the guarded calibration adjustment write, shared by the program and
// the module: key 0 = challenge XOR kGuardMask, each next key the CRC-16 of the
// previous one's two bytes, low byte first. Word i of the write is key i XOR
// value i (millivolt, ohm and degree adjustment, then the mode), so the module
// recovers each value with the same XOR.
std::array<uint16_t, 4> GuardedAdjustKeys(uint16_t challenge);

}  // namespace qel
