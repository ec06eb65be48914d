/*
 * Converts between PDUs and the two framings around them, MBAP and RTU. No state is kept here: the
 * caller owns the stream, appends what arrives and calls a Take function again until it yields
 * nothing. TakeMbapFrame checks only the length field and gives up on a bad one, while
 * TakeMbapReply also weighs the PDU's own length and searches onward byte by byte.
 */
#include "ModbusTcpFrames.h"

#include <cstring>

#include "ModbusFrames.h"

namespace qel {

std::vector<uint8_t> BuildMbapFrame(uint16_t transactionId, uint8_t unit, const uint8_t* pdu, size_t pduLength) {
  const size_t length = pduLength + 1;  // the unit id counts
  // The vector starts zeroed, which leaves bytes 2 and 3, the protocol id, at 0.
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
  // The length counts the unit id, so 2 is a bare function code and 254 the largest PDU.
  if (length < 2 || length > kMaxPduLength + 1) {
    broken = true;
    return std::nullopt;
  }
  // Six bytes precede the counted part: a length of 6 makes a frame of 12.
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

namespace {

// The PDU length a reply of this line's functions has, from its first bytes
// (function code, byte count): 0 for no such reply, nothing while too few
// bytes have come.
std::optional<size_t> ReplyPduLength(const uint8_t* pdu, size_t available) {
  if (available < 1) return std::nullopt;
  const uint8_t function = pdu[0] & 0x7F;
  if (function != kFnReadHolding && function != kFnReadInput && function != kFnWriteMultiple) return 0;
  if (pdu[0] & 0x80) return 2;  // function, exception code
  if (function == kFnWriteMultiple) return 5;  // function, start, count
  if (available < 2) return std::nullopt;
  return 2 + static_cast<size_t>(pdu[1]);  // function, byte count, data
}

}  // namespace

std::optional<MbapFrame> TakeMbapReply(std::vector<uint8_t>& stream, size_t& dropped) {
  size_t p = 0;  // where a frame may start
  std::optional<MbapFrame> frame;
  // At least seven bytes remain whenever p advances, so the unsigned subtraction cannot wrap.
  while (stream.size() - p >= kMbapHeaderLength) {
    const uint8_t* h = stream.data() + p;
    const size_t length = (static_cast<size_t>(h[4]) << 8) | h[5];
    bool boundary = h[2] == 0 && h[3] == 0 && length >= 2 && length <= kMaxPduLength + 1;
    if (boundary) {
      const auto pduLength = ReplyPduLength(h + kMbapHeaderLength, stream.size() - p - kMbapHeaderLength);
      if (!pduLength) break;  // the byte count is still to come
      // Two registers read give a PDU of 2 + 4 = 6 bytes, so the length field must be 7.
      boundary = *pduLength != 0 && length == *pduLength + 1;
    }
    if (!boundary) {
      // One byte at a time, since a real header may begin inside the rejected one.
      ++p;
      continue;
    }
    const size_t total = 6 + length;
    if (stream.size() - p < total) break;
    frame = MbapFrame{};
    frame->TransactionId = static_cast<uint16_t>((h[0] << 8) | h[1]);
    frame->ProtocolId = 0;
    frame->Unit = h[6];
    // h points into the stream, so the PDU is copied before the erase.
    frame->Pdu.assign(h + kMbapHeaderLength, h + total);
    stream.erase(stream.begin(), stream.begin() + static_cast<long>(p + total));
    dropped += p;
    return frame;
  }
  // The undecided tail from p on stays for the next call.
  stream.erase(stream.begin(), stream.begin() + static_cast<long>(p));
  dropped += p;
  return std::nullopt;
}

std::vector<uint8_t> RtuFrameOf(uint8_t address, const uint8_t* pdu, size_t pduLength) {
  std::vector<uint8_t> frame(pduLength + 3);
  frame[0] = address;
  if (pduLength > 0) std::memcpy(frame.data() + 1, pdu, pduLength);
  // The CRC covers the address as well as the PDU.
  const uint16_t crc = Crc16Modbus(frame.data(), pduLength + 1);
  frame[pduLength + 1] = static_cast<uint8_t>(crc & 0xFF);
  frame[pduLength + 2] = static_cast<uint8_t>(crc >> 8);
  return frame;
}

bool IsGatewayNoReply(const std::vector<uint8_t>& pdu) {
  return pdu.size() == 2 && (pdu[0] & 0x80) != 0 && (pdu[1] == kGatewayPathUnavailable || pdu[1] == kGatewayTargetFailed);
}

}  // namespace qel
