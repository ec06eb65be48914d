#include "ModbusTcpPort.h"

#include "ModbusFrames.h"
#include "ModbusTcpFrames.h"

namespace qel {

bool ModbusTcpPort::Handshake(const NetAddress& address, const LineSettings&, NetClock::time_point) {
  // The gateway's own serial side runs whatever it was set up with.
  unit_ = address.Unit;
  return true;
}

bool ModbusTcpPort::Encode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& wire) {
  // Address, a PDU of at least the function code, and a good CRC: the CRC is
  // the gateway's to make again, so a spoilt one must not become valid.
  if (count < 4 || count - 3 > kMaxPduLength || !CheckReplyCrc(bytes, count)) return false;
  ++transactionId_;
  rtuAddress_ = bytes[0];
  unitAsked_ = unit_ >= 0 ? static_cast<uint8_t>(unit_) : bytes[0];
  wire = BuildMbapFrame(transactionId_, unitAsked_, bytes + 1, count - 3);
  awaiting_ = true;
  return true;
}

void ModbusTcpPort::Decode(const uint8_t* bytes, size_t count) {
  stream_.insert(stream_.end(), bytes, bytes + count);
  for (;;) {
    size_t dropped = 0;
    const auto frame = TakeMbapReply(stream_, dropped);
    if (!frame) return;
    // Another unit's answer is no reply, even to this transaction: its
    // address byte and CRC are made here, so the link could not tell.
    if (!awaiting_ || frame->TransactionId != transactionId_ || frame->Unit != unitAsked_) continue;
    awaiting_ = false;
    if (IsGatewayNoReply(frame->Pdu)) continue;
    const std::vector<uint8_t> rtu = RtuFrameOf(rtuAddress_, frame->Pdu.data(), frame->Pdu.size());
    Incoming().insert(Incoming().end(), rtu.begin(), rtu.end());
  }
}

void ModbusTcpPort::OnClose() {
  awaiting_ = false;
  stream_.clear();
}

}  // namespace qel
