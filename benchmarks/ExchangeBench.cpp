// Real register exchanges against a responder thread that answers as soon as
// a request is complete: over a pseudo-terminal, and over raw TCP on the
// loopback address (a device server in raw mode). Prints the median exchange
// time divided by the pacing floor (15 ms + frame time + 15 ms + extra delay):
// anything above 1 is time the link (and its line) adds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ModbusFrames.h"
#include "ModbusLink.h"
#include "NamedSerialPort.h"
#include "SystemClock.h"

namespace {

using namespace qel;

class SilentOperator : public Operator {
 public:
  void ShowMessage(BoxKind, const std::string& text) override { std::fprintf(stderr, "box: %s\n", text.c_str()); }
  bool AskYesCancel(const std::string&) override { return false; }
  bool AskOkCancel(const std::string&) override { return false; }
  std::string InputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
  void SetStatusText(const std::string&) override {}
  void ProcessPendingEvents() override {}
};

class DiscardLog : public TrafficLogSink {
 public:
  void AppendLine(const std::string&) override {}
};

// Answers reads with counting words and writes with their echo.
void Respond(int master, const std::atomic<bool>& stop) {
  std::vector<uint8_t> in;
  uint8_t reply[kFrameBufferSize];
  while (!stop) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    uint8_t chunk[kFrameBufferSize];
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) return;
    in.insert(in.end(), chunk, chunk + n);
    if (in.size() < 8) continue;
    size_t length = 0;
    if (in[1] == kFnWriteMultiple) {
      if (in.size() < 9u + in[6]) continue;
      std::copy(in.begin(), in.begin() + 6, reply);
      length = 6;
    } else {
      const int count = in[4] * 256 + in[5];
      reply[0] = in[0];
      reply[1] = in[1];
      reply[2] = static_cast<uint8_t>(2 * count);
      for (int i = 0; i < count; ++i) {
        reply[3 + 2 * i] = 0;
        reply[4 + 2 * i] = static_cast<uint8_t>(i);
      }
      length = 3 + 2 * static_cast<size_t>(count);
    }
    const uint16_t crc = Crc16Modbus(reply, length);
    reply[length++] = crc & 0xFF;
    reply[length++] = crc >> 8;
    if (write(master, reply, length) != static_cast<ssize_t>(length)) return;
    in.clear();
  }
}

// The median ratio of 40 alternating reads and writes (after two to warm up)
// on the line `device` leads to; nothing when an exchange fails.
std::optional<double> MedianRatio(const std::string& device) {
  SharedState state;
  ResetSharedState(state);
  NamedSerialPort port;
  SystemClock clock;
  SilentOperator op;
  DiscardLog log;
  ModbusLink link(state, port, clock, op, log);
  link.SetDeviceNameResolver([&](int) { return device; });

  const LineSettings line = *LineSettingsFor(1, 0);  // 19200 8E1
  bool ok = link.OpenCommPort(line.Baud, line.Parity, line.StopBits);
  state.Link.DeviceAddress = 1;
  const std::vector<uint16_t> block(14, 0x1234);

  std::vector<double> ratios;
  constexpr int kRounds = 42;
  for (int i = 0; ok && i < kRounds; ++i) {
    const bool write = i % 2 == 1;
    const int extra = write ? 1 : 0;
    const auto start = std::chrono::steady_clock::now();
    ok = write ? link.WriteRegisters(block.data(), 1280, 14, extra) : link.ReadRegisters(3, 1, 256, 10);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double floor = 15.0 + link.FrameDelayMs(link.TxLength) + 15.0 + extra;
    if (i >= 2) ratios.push_back(ms / floor);  // the first two warm up
  }
  link.CloseCommPort();
  if (!ok || ratios.empty()) return std::nullopt;
  std::sort(ratios.begin(), ratios.end());
  const size_t mid = ratios.size() / 2;
  return ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
}

std::optional<double> OverPseudoTerminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
    std::fprintf(stderr, "exchange: no pseudo-terminal available\n");
    return std::nullopt;
  }
  const std::string slave = ptsname(master);
  std::atomic<bool> stop{false};
  std::thread responder(Respond, master, std::cref(stop));
  const auto ratio = MedianRatio(slave);
  stop = true;
  responder.join();
  close(master);
  return ratio;
}

std::optional<double> OverRawTcp() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    std::fprintf(stderr, "exchange: no loopback listener\n");
    return std::nullopt;
  }
  std::atomic<bool> stop{false};
  std::thread responder([&] {
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) return;
    Respond(client, stop);
    close(client);
  });
  const auto ratio = MedianRatio("tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
  stop = true;
  shutdown(listener, SHUT_RDWR);  // frees an accept that never came
  responder.join();
  close(listener);
  return ratio;
}

}  // namespace

int main() {
  const auto pty = OverPseudoTerminal();
  const auto tcp = OverRawTcp();
  if (pty) std::printf("exchange-ratio: %.3f\n", *pty);
  if (tcp) std::printf("exchange-ratio-tcp: %.3f\n", *tcp);
  if (!pty || !tcp) {
    std::fprintf(stderr, "exchange: an exchange failed\n");
    return 1;
  }
  return 0;
}
