#include "ModbusTcpFrames.h"

#include <cstring>

#include "ModbusFrames.h"

namespace qel {

std::vector<uint8_t> BuildMbapFrame(uint16_t transactionId, uint8_t unit, const uint8_t* pdu, size_t pduLength) {
  const size_t length = pduLength + 1;  // the unit id counts
  std::vector<uint8_t> frame(kMbapHeaderLength + pduLength);
  frame[0] = static_cast<uint8_t>(transactionId >> 8);
  frame[1] = static_cast<uint8_t>(transactionId & 0xFF);
  frame[4] = static_cast<uint8_t>(length >> 8);
  frame[5] = static_cast<uint8_t>(length & 0xFF);
  frame[6] = unit;
  if (pduLength > 0) std::memcpy(frame.data() + kMbapHeaderLength, pdu, pduLength);
  return frame;
}

std::optional<MbapFrame> TakeMbapFrame(std::vector<uint8_t>& stream, bool& broken) {
  broken = false;
  if (stream.size() < kMbapHeaderLength) return std::nullopt;
  const size_t length = (static_cast<size_t>(stream[4]) << 8) | stream[5];
  if (length < 2 || length > kMaxPduLength + 1) {
    broken = true;
    return std::nullopt;
  }
  const size_t total = 6 + length;
  if (stream.size() < total) return std::nullopt;
  MbapFrame frame;
  frame.TransactionId = static_cast<uint16_t>((stream[0] << 8) | stream[1]);
  frame.ProtocolId = static_cast<uint16_t>((stream[2] << 8) | stream[3]);
  frame.Unit = stream[6];
  frame.Pdu.assign(stream.begin() + kMbapHeaderLength, stream.begin() + static_cast<long>(total));
  stream.erase(stream.begin(), stream.begin() + static_cast<long>(total));
  return frame;
}

std::vector<uint8_t> RtuFrameOf(uint8_t address, const uint8_t* pdu, size_t pduLength) {
  std::vector<uint8_t> frame(pduLength + 3);
  frame[0] = address;
  if (pduLength > 0) std::memcpy(frame.data() + 1, pdu, pduLength);
  const uint16_t crc = Crc16Modbus(frame.data(), pduLength + 1);
  frame[pduLength + 1] = static_cast<uint8_t>(crc & 0xFF);
  frame[pduLength + 2] = static_cast<uint8_t>(crc >> 8);
  return frame;
}

bool IsGatewayNoReply(const std::vector<uint8_t>& pdu) {
  return pdu.size() == 2 && (pdu[0] & 0x80) != 0 && (pdu[1] == kGatewayPathUnavailable || pdu[1] == kGatewayTargetFailed);
}

}  // namespace qel
