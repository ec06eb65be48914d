// Modbus TCP framing: the MBAP header (transaction id, protocol 0, length,
// unit id) before a PDU, and the RTU frame a PDU makes with an address byte
// and the CRC. Shared by the gateway line and the simulated gateway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qel {

inline constexpr size_t kMbapHeaderLength = 7;
inline constexpr size_t kMaxPduLength = 253;
// Exceptions a gateway answers with when the module behind it is unreachable
// or silent.
inline constexpr uint8_t kGatewayPathUnavailable = 0x0A;
inline constexpr uint8_t kGatewayTargetFailed = 0x0B;

struct MbapFrame {
  uint16_t TransactionId = 0;
  uint16_t ProtocolId = 0;
  uint8_t Unit = 0;
  std::vector<uint8_t> Pdu;
};

std::vector<uint8_t> BuildMbapFrame(uint16_t transactionId, uint8_t unit, const uint8_t* pdu, size_t pduLength);

// Takes the first whole frame off the front of `stream`. Nothing while it is
// incomplete; `broken` is set (and nothing taken) when the header cannot
// start a frame, so the stream cannot be followed any further.
std::optional<MbapFrame> TakeMbapFrame(std::vector<uint8_t>& stream, bool& broken);

// Takes the first reply of this line's functions (3, 4 and 16, or an
// exception to one) off the front of `stream`. A header that cannot start
// such a reply, or whose length field disagrees with the PDU's own length (a
// read's byte count, a write's echo, an exception), is no frame boundary:
// bytes are dropped (counted in `dropped`) until one that can. So a reply with
// a wrong length field is lost alone, and the next is found. Nothing while the
// front frame is incomplete.
std::optional<MbapFrame> TakeMbapReply(std::vector<uint8_t>& stream, size_t& dropped);

// The RTU frame of `address` and a PDU: address, PDU, CRC low byte first.
std::vector<uint8_t> RtuFrameOf(uint8_t address, const uint8_t* pdu, size_t pduLength);

// True for an exception PDU with either gateway code: no module answered.
bool IsGatewayNoReply(const std::vector<uint8_t>& pdu);

}  // namespace qel
