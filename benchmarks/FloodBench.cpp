// The memory a network line costs while its server floods it: the link keeps
// exchanging (as a watch scan does) for 30 s (VANTORO_BENCH_FLOOD_S) against a
// loopback server that, after confirming the line, sends without pause:
//   raw       bytes that are no frame;
//   rfc2217   Telnet no-operations, option requests and a long
//             subnegotiation among data bytes;
//   rfc2217sub one subnegotiation that never ends (its bytes for 30 s);
//   modbustcp replies to other transactions.
// flood-rss-growth-mb-<transport> is the resident memory at the end less that
// after the first exchanges, at its peak (aim <= 16 MB); flood-exchanges-
// <transport> how many exchanges the link made meanwhile (each ends at its
// time-out or sooner: a few a second).
#include <chrono>
#include <cstdlib>
#include <string>

#include "../tests/support/ScriptedNetServer.h"
#include "BenchSupport.h"
#include "ModbusLink.h"
#include "ModbusTcpFrames.h"
#include "NamedSerialPort.h"
#include "SystemClock.h"

namespace qel::bench {
namespace {

using test::ScriptedNetServer;
using test::Wire;
using Connection = ScriptedNetServer::Connection;
using namespace test::telnet;

class NoLog : public TrafficLogSink {
 public:
  void AppendLine(const std::string&) override {}
};

int FloodSeconds() {
  const char* text = std::getenv("VANTORO_BENCH_FLOOD_S");
  const int seconds = text ? std::atoi(text) : 30;
  return seconds > 0 ? seconds : 30;
}

Wire Repeat(const Wire& piece, size_t size) {
  Wire out;
  while (out.size() < size) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

enum class Flood { Raw, Rfc2217, Rfc2217Sub, ModbusTcp };

void BM_Flood(benchmark::State& st, Flood kind, const char* name) {
  const int floodMs = FloodSeconds() * 1000 + 5000;
  ScriptedNetServer server([&](Connection& c) {
    switch (kind) {
      case Flood::Raw: {
        Wire garbage(16384);
        for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 13 + 5);
        c.Flood(garbage, floodMs);
        break;
      }
      case Flood::Rfc2217: {
        AskedLine asked;
        if (!TakeSettings(c, asked) || !c.Send(Confirmations(asked))) return;
        Wire piece = Repeat({kIac, kNop, 0x0B, 0x03, kIac, kDo, 99, kIac, kWill, 98, kIac, kIac}, 8192);
        const Wire endless = {kIac, kSb, kComPort, 107};
        piece.insert(piece.end(), endless.begin(), endless.end());
        piece.resize(16384, 0x30);
        c.Flood(piece, floodMs);
        break;
      }
      case Flood::Rfc2217Sub: {
        AskedLine asked;
        if (!TakeSettings(c, asked) || !c.Send(Confirmations(asked))) return;
        if (!c.Send({kIac, kSb, kComPort, 107})) return;
        c.Flood(Wire(16384, 0x30), floodMs);
        break;
      }
      case Flood::ModbusTcp: {
        Wire others;
        const Wire pdu = {3, 2, 0x11, 0x11};
        for (uint16_t t = 0x8000; others.size() < 16384; ++t) {
          const Wire frame = BuildMbapFrame(t, 11, pdu.data(), pdu.size());
          others.insert(others.end(), frame.begin(), frame.end());
        }
        c.Flood(others, floodMs);
        break;
      }
    }
  });
  const std::string scheme = kind == Flood::Raw ? "tcp" : kind == Flood::ModbusTcp ? "modbus-tcp" : "rfc2217";

  SharedState state;
  ResetSharedState(state);
  NamedSerialPort port;
  SystemClock clock;
  HookOperator op;
  NoLog log;
  ModbusLink link(state, port, clock, op, log);
  link.SetDeviceNameResolver([&](int) { return server.Name(scheme); });
  double growth = 0;
  long exchanges = 0;
  for (auto _ : st) {
    if (!link.OpenCommPort(19200, 2, 0)) {
      st.SkipWithError("the line did not open");
      return;
    }
    for (int i = 0; i < 3; ++i) link.ReadRegisters(kFnReadHolding, 11, 0, 1);
    const double before = ResidentMb();
    double peak = before;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(FloodSeconds());
    while (std::chrono::steady_clock::now() < end) {
      link.ReadRegisters(kFnReadHolding, 11, 0, 1);
      ++exchanges;
      peak = std::max(peak, ResidentMb());
    }
    growth = peak - before;
    link.CloseCommPort();
  }
  server.Stop();
  st.counters[std::string("flood-rss-growth-mb-") + name] = growth;
  st.counters[std::string("flood-exchanges-") + name] = static_cast<double>(exchanges);
}

BENCHMARK_CAPTURE(BM_Flood, raw, Flood::Raw, "raw")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Flood, rfc2217, Flood::Rfc2217, "rfc2217")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Flood, rfc2217sub, Flood::Rfc2217Sub, "rfc2217sub")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Flood, modbustcp, Flood::ModbusTcp, "modbustcp")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace qel::bench

int main(int argc, char** argv) { return qel::bench::RunBenchmarks(argc, argv); }
