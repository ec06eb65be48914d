// A module behind a Modbus TCP to RTU gateway. Each RTU request the link
// sends goes out as an MBAP frame with a new transaction id and the unit id of
// the address (or the request's own address byte); the reply to that
// transaction comes back as the RTU frame the link expects, CRC included.
// Replies to other transactions (late answers to earlier requests) and from
// other units than asked are dropped, a reply whose length field lies is
// skipped up to the next header, and a gateway's "path unavailable" or "target failed to respond"
// exception counts as silence, as the module's own silence would on a wire.
#pragma once

#include <cstdint>
#include <vector>

#include "NetworkPort.h"

namespace qel {

class ModbusTcpPort : public NetworkPort {
 public:
  ModbusTcpPort() : NetworkPort(NetScheme::ModbusTcp) {}
  bool PairsRepliesWithRequests() const override { return true; }

 protected:
  bool Handshake(const NetAddress& address, const LineSettings& settings, NetClock::time_point deadline) override;
  bool Encode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& wire) override;
  void Decode(const uint8_t* bytes, size_t count) override;
  void OnClose() override;

 private:
  int unit_ = -1;
  uint16_t transactionId_ = 0;
  bool awaiting_ = false;  // a request is out and its reply not yet taken
  uint8_t rtuAddress_ = 0;
  uint8_t unitAsked_ = 0;
  // What has come of the current frame. Kept across a purge: TCP loses no
  // bytes, so frames stay in step, and a part dropped would put them out.
  std::vector<uint8_t> stream_;
};

}  // namespace qel
