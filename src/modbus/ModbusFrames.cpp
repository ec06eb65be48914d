/*
 * Builds request frames in a caller's buffer and checks and unpacks the replies. Each builder
 * writes the header and any data first and the CRC last, since the CRC covers everything before
 * it, and returns the lengths to send and to expect.
 */
#include "ModbusFrames.h"

#include "ModuleConstants.h"

namespace qel {

uint16_t Crc16Modbus(const uint8_t* bytes, size_t length) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    // A set low bit is shifted out and then folds 0xA001 into the register.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

namespace {
void PutCrc(uint8_t* buffer, size_t length) {
  const uint16_t crc = Crc16Modbus(buffer, length);
  buffer[length] = crc & 0xFF;
  buffer[length + 1] = crc >> 8;
}

void PutHeader(uint8_t* buffer, uint8_t function, uint8_t address, uint16_t start, uint16_t count) {
  buffer[0] = address;
  buffer[1] = function;
  buffer[2] = start >> 8;
  buffer[3] = start & 0xFF;
  buffer[4] = count >> 8;
  buffer[5] = count & 0xFF;
}
}  // namespace

FrameLengths BuildReadRequest(uint8_t* buffer, uint8_t function, uint8_t address, uint16_t start, uint16_t count) {
  PutHeader(buffer, function, address, start, count);
  PutCrc(buffer, 6);
  // Two words give 9 reply bytes: address, function, byte count, four data bytes and the CRC.
  return {8, 2u * count + 5u};
}

FrameLengths BuildWriteRequest(uint8_t* buffer, const uint16_t* words, uint8_t function, uint8_t address,
                               uint16_t start, uint16_t count) {
  // The header, byte count and returned lengths all use the clamped count, so the frame stays
  // consistent.
  if (count > kMaxWriteWords) count = kMaxWriteWords;  // never past the 256-byte buffer
  PutHeader(buffer, function, address, start, count);
  buffer[6] = static_cast<uint8_t>((2 * count) & 0xFF);
  for (uint16_t i = 0; i < count; ++i) {
    buffer[7 + 2 * i] = words[i] >> 8;
    buffer[8 + 2 * i] = words[i] & 0xFF;
  }
  PutCrc(buffer, 7u + 2u * count);
  return {2u * count + 9u, 8};
}

bool CheckReplyCrc(const uint8_t* buffer, size_t length) {
  // A shorter length has no byte besides the CRC, and below 2 the unsigned length - 2 would wrap.
  if (length < 3) return false;
  const uint16_t received = static_cast<uint16_t>(buffer[length - 2] | (buffer[length - 1] << 8));
  return Crc16Modbus(buffer, length - 2) == received;
}

void UnpackReplyWords(const uint8_t* buffer, uint16_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(buffer[3 + 2 * i] * 256 + buffer[4 + 2 * i]);
}

std::array<uint16_t, 4> GuardedAdjustKeys(uint16_t challenge) {
  std::array<uint16_t, 4> keys{};
  keys[0] = challenge ^ kGuardMask;
  // Each key is derived from the one before, so the order is fixed and a different challenge
  // changes the whole chain.
  for (size_t i = 1; i < keys.size(); ++i) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(keys[i - 1] & 0xFF), static_cast<uint8_t>(keys[i - 1] >> 8)};
    keys[i] = Crc16Modbus(bytes, 2);
  }
  return keys;
}

}  // namespace qel
