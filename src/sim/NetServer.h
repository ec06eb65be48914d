// Serves a simulated module over TCP, as a device server in raw mode (RTU
// frames as they are) or as a Modbus TCP to RTU gateway (MBAP frames), so the
// network lines can be tried without hardware. One connection at a time: a
// new one takes over from the old, as a server set to drop a stale client
// does. The module answers under whatever settings the client believes the
// line has: a raw server's UART is set up at the server, not by the client.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ModuleBus.h"
#include "SimulatedModule.h"

namespace qel {

enum class NetServeMode { RawTcp, ModbusTcp };

// Loopback only unless the user names another address to listen on.
inline constexpr char kDefaultListenAddress[] = "127.0.0.1";

class NetServer {
 public:
  NetServer(SimulatedModule& module, NetServeMode mode);
  // Several modules behind the one server, as on the line of a device server.
  NetServer(std::vector<SimulatedModule*> modules, NetServeMode mode);
  ~NetServer();
  NetServer(const NetServer&) = delete;
  NetServer& operator=(const NetServer&) = delete;

  // Listens on address:port; port 0 takes a free one (see Port()).
  bool Open(const std::string& address, int port, std::string& error);
  int Port() const { return port_; }
  // The server hangs up on its client when the Nth frame (counted from 1)
  // comes in, unanswered: a device server that restarts (and takes the next
  // connection) or goes away for good (and stops listening).
  void HangUpAtFrame(int nth, bool keepListening) {
    hangUpAt_ = nth;
    keepListening_ = keepListening;
  }

  // Answers until stopFd becomes readable. False when listening fails.
  bool Serve(int stopFd);
  int FramesTaken() const { return framesTaken_.load(); }

 private:
  int64_t NowMs() const;
  // Answers the complete frames in pending_; false when the client went.
  bool TakeFrames(bool gapEnded, int stopFd);
  bool AnswerRtu(const std::vector<uint8_t>& request, int stopFd);
  bool AnswerMbap(uint16_t transactionId, uint8_t unit, const std::vector<uint8_t>& pdu, int stopFd);
  bool Send(const std::vector<uint8_t>& bytes);
  // False when the frame is the one to hang up at (the connection is gone).
  bool CountFrame();
  void DropClient();

  ModuleBus bus_;
  NetServeMode mode_;
  int listen_ = -1;
  int client_ = -1;
  int port_ = 0;
  int hangUpAt_ = 0;
  bool keepListening_ = false;
  std::vector<uint8_t> pending_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<int> framesTaken_{0};
};

}  // namespace qel
