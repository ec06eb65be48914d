// Byte strings for tests, written the way the traffic log shows them.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "ModbusFrames.h"

namespace qel::test {

// "0B 10 0E" -> {0x0B, 0x10, 0x0E}
inline std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  std::istringstream in(hex);
  unsigned value = 0;
  while (in >> std::hex >> value) out.push_back(static_cast<uint8_t>(value));
  return out;
}

// The bytes followed by their CRC, low byte first.
inline std::vector<uint8_t> WithCrc(const std::string& hex) {
  std::vector<uint8_t> out = Bytes(hex);
  const uint16_t crc = Crc16Modbus(out.data(), out.size());
  out.push_back(static_cast<uint8_t>(crc & 0xFF));
  out.push_back(static_cast<uint8_t>(crc >> 8));
  return out;
}

}  // namespace qel::test
