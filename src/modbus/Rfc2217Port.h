// A serial line behind a Telnet server with the COM port option (RFC 2217).
// Opening offers binary transmission and the option, sends the baud rate,
// data size (8), parity and stop bits, and waits until the server has
// confirmed each one: only then is the remote UART known to run with the
// settings the link asked for. Data bytes 0xFF travel doubled both ways.
// A server that confirms other settings than asked, or leaves one of them
// unconfirmed at the open's deadline while it confirms the others, cannot run
// the line there: the open fails with SettingsRefused, which the connection
// search takes as no answer at that setting. Options the server asks for are
// refused once per change of its request (RFC 1143), never once per request
// received.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "NetworkPort.h"

namespace qel {

class Rfc2217Port : public NetworkPort {
 public:
  Rfc2217Port() : NetworkPort(NetScheme::Rfc2217) {}

  // The settings the server confirmed at the last open.
  struct Confirmed {
    std::optional<uint32_t> Baud;
    std::optional<uint8_t> DataSize;
    std::optional<uint8_t> Parity;    // the option's codes: 1 none, 2 odd, 3 even
    std::optional<uint8_t> StopSize;  // 1 one, 2 two
  };
  const Confirmed& ConfirmedSettings() const { return confirmed_; }

 protected:
  bool Handshake(const NetAddress& address, const LineSettings& settings, NetClock::time_point deadline) override;
  bool SettingsRefused() const override { return settingsRefused_; }
  bool Encode(const uint8_t* bytes, size_t count, std::vector<uint8_t>& wire) override;
  void Decode(const uint8_t* bytes, size_t count) override;
  void OnPurge() override;
  void OnClose() override;

 private:
  enum class State { Data, Iac, Option, Sub, SubIac };
  void HandleOption(uint8_t verb, uint8_t option);
  void HandleSub();
  // Takes what the server sends until `done`: 1 then, 0 at the deadline, -1
  // when the connection went.
  int WaitUntil(bool (Rfc2217Port::*done)() const, NetClock::time_point deadline);
  bool OptionAnswered() const { return comPortAccepted_ || comPortRefused_; }
  bool AllConfirmed() const;
  bool AnyConfirmed() const;

  State state_ = State::Data;
  uint8_t verb_ = 0;
  std::vector<uint8_t> sub_;
  bool comPortAccepted_ = false;
  bool comPortRefused_ = false;
  bool settingsRefused_ = false;
  Confirmed confirmed_;
  // The server's last request for each option we do (DO or DONT) and each it
  // does (WILL or WONT); 0 before any. A refusal is sent only when it changes.
  std::array<uint8_t, 256> theirDo_{};
  std::array<uint8_t, 256> theirWill_{};
};

// The COM port option's code for a parity code of the line settings (0 none,
// 1 odd, 2 even, 3 mark, 4 space).
uint8_t Rfc2217Parity(int parity);

}  // namespace qel
