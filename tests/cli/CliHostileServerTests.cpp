// vantoro-cli against servers that misbehave, on the loopback address: a
// gateway that answers for another unit first, a gateway address with the
// broadcast unit, a Telnet server that cannot run odd parity, one that never
// answers, servers that flood without end (raw bytes, Telnet commands, other
// transactions' frames), a resolver that hangs and a system with no thread to
// spare. Each ends with its exit code and message,
// in bounded time and memory, and never shows another unit's values.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "../support/ScriptedNetServer.h"
#include "CliTestSupport.h"
#include "ModbusFrames.h"
#include "ModbusTcpFrames.h"

namespace qel::test {
namespace {

using Connection = ScriptedNetServer::Connection;
using Ms = std::chrono::milliseconds;

Ms Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start);
}

// The simulated module shared by the server's connections (each on a thread
// of its own, one after another): every use under the lock.
class SharedModule {
 public:
  SharedModule() : start_(std::chrono::steady_clock::now()) {}
  SimulatedModule& Module() { return module_; }
  // The module's RTU reply to an RTU request, nothing when it is silent.
  Wire Answer(const Wire& request) {
    std::lock_guard lock(mutex_);
    const auto reply = module_.Handle(request, Since(start_).count());
    return reply ? reply->Bytes : Wire{};
  }

 private:
  std::mutex mutex_;
  SimulatedModule module_{1, 115};
  std::chrono::steady_clock::time_point start_;
};

// A number from /proc/PID/status ("VmHWM:", "Threads:"), 0 when gone.
long ProcStatus(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
  return 0;
}

// What the command cost while it ran: its peak memory and thread count.
struct Watched {
  long PeakKb = 0;
  long PeakThreads = 0;
};

// Runs the command line with `environment` added; a run past `killAtKb` of
// memory is ended (a line that buffers without bound must not take the
// machine with it).
CliRun RunWatched(const std::vector<std::string>& args, Watched& watched,
                  const std::vector<std::pair<std::string, std::string>>& environment = {}, long killAtKb = 256 * 1024) {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const auto& [name, value] : environment) {
    const char* was = std::getenv(name.c_str());
    saved.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  const CliRun run = RunCli(args, [&](pid_t pid, const std::string&) {
    watched.PeakKb = std::max(watched.PeakKb, ProcStatus(pid, "VmHWM:"));
    watched.PeakThreads = std::max(watched.PeakThreads, ProcStatus(pid, "Threads:"));
    if (watched.PeakKb > killAtKb) ::kill(pid, SIGKILL);
  });
  for (const auto& [name, was] : saved) {
    if (was) ::setenv(name.c_str(), was->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  return run;
}

// The resolver stand-in loaded into the command line (with the sanitizers'
// runtime not first, which they accept when told).
std::vector<std::pair<std::string, std::string>> StandInResolver(bool noThreads) {
  std::vector<std::pair<std::string, std::string>> environment{{"LD_PRELOAD", VANTORO_RESOLVER_STAND_IN}};
  const char* asan = std::getenv("ASAN_OPTIONS");
  environment.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0");
  if (noThreads) environment.emplace_back("VANTORO_TEST_NO_THREADS", "1");
  return environment;
}

class CliHostileServer : public testing::Test {
 protected:
  std::vector<std::string> Args(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--data-folder", folder.Path().string()});
    return args;
  }
  DataFolder folder;
  SharedModule shared;
};

// --- Modbus TCP -------------------------------------------------------------

// A gateway that answers every request first as another unit would (model 3,
// V9.9, address 99, every data byte 0x11), then as the module. Only the
// module's answers count.
TEST_F(CliHostileServer, AnotherUnitsAnswerIsNeverTaken) {
  ScriptedNetServer server([&](Connection& c) {
    for (;;) {
      Wire header = c.Receive(kMbapHeaderLength);
      if (header.size() < kMbapHeaderLength) return;
      const Wire pdu = c.Receive(static_cast<size_t>((header[4] << 8 | header[5]) - 1));
      const uint16_t transaction = static_cast<uint16_t>(header[0] << 8 | header[1]);
      const uint8_t unit = header[6];
      if (pdu.size() < 5) return;
      const uint16_t start = static_cast<uint16_t>(pdu[1] << 8 | pdu[2]);
      const uint8_t count = pdu[4];
      Wire foreign;
      if (pdu[0] == kFnWriteMultiple) {
        foreign.assign(pdu.begin(), pdu.begin() + 5);  // the echo
      } else {
        foreign = {pdu[0], static_cast<uint8_t>(2 * count)};
        foreign.resize(2 + 2 * count, 0x11);
        if (pdu[0] == kFnReadInput && start == 0xFF00) foreign = {pdu[0], 4, 0, 3, 0, 99};  // model 3, V9.9
        if (pdu[0] == kFnReadHolding && start == 0 && count == 1) foreign = {pdu[0], 2, 0, 99};  // address 99
      }
      const Wire reply = shared.Answer(RtuFrameOf(unit, pdu.data(), pdu.size()));
      Wire answer = BuildMbapFrame(transaction, static_cast<uint8_t>(unit + 1), foreign.data(), foreign.size());
      if (reply.size() >= 4) {
        const Wire own = BuildMbapFrame(transaction, unit, reply.data() + 1, reply.size() - 3);
        answer.insert(answer.end(), own.begin(), own.end());
      }
      if (!c.Send(answer)) return;
    }
  });
  folder.MapCom1(server.Name("modbus-tcp"));

  const CliRun identify = RunCli(Args({"identify", "--port", "COM1"}));
  ASSERT_EQ(identify.Code, 0) << identify;
  const std::vector<std::string> out = identify.OutLines();
  ASSERT_GE(out.size(), 4u) << identify;
  EXPECT_EQ(out[0], "model: 1");
  EXPECT_EQ(out[2], "revision: V1.1 Rev : E");
  EXPECT_EQ(out[3], "address: 11");

  const std::string csv = folder.File("watch.csv");
  const CliRun watch = RunCli(Args({"watch", "--port", "COM1", "--count", "3", "--csv", csv}));
  EXPECT_EQ(watch.Code, 0) << watch;
  EXPECT_EQ(watch.OutLines().size(), 3u) << watch;
  // The other unit's state words (0x1111) would show a bad measurement, set
  // flags and 436.9 degrees; the module's own show none of them.
  EXPECT_EQ(watch.Out.find("436.9"), std::string::npos) << watch;
  for (const std::string& line : watch.OutLines()) {
    EXPECT_NE(line.find("Channel 1 Temperature Measurement: GOOD  "), std::string::npos) << line;
    EXPECT_NE(line.find("CodeCRCErr: 0  CalibCRCErr: 0  DataCRCErr: 0  OutCRCErr: 0  ModbusCRCErr: 0"), std::string::npos)
        << line;
  }
  // Nor recorded: the rows hold the module's own values only.
  std::ifstream in(csv);
  std::vector<std::string> rows;
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 4u) << "the header and three rows";
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_NE(rows[i].find(",GOOD,"), std::string::npos) << rows[i];
    EXPECT_TRUE(rows[i].ends_with(",0,0,0,0,0,0,0,0")) << rows[i];
    EXPECT_EQ(rows[i].find("436.9"), std::string::npos) << rows[i];
  }
}

// Unit 0 is a broadcast: every module behind the gateway would take a
// download, its new address included. Refused before anything goes out.
TEST_F(CliHostileServer, TheBroadcastUnitIsRefusedBeforeAnyConnection) {
  ScriptedNetServer server([](Connection& c) { c.WaitForClose(); });
  const std::string address = server.Name("modbus-tcp", "?unit=0");
  const std::string why = ": the unit id of a Modbus TCP gateway must be 1 to 247 (unit 0 is a broadcast that every "
                          "module behind the gateway would take).";
  const CliRun given = RunCli(Args({"identify", "--port", address}));
  EXPECT_EQ(given.Code, 2) << given;
  EXPECT_EQ(given.ErrLines(), (std::vector<std::string>{"vantoro-cli: " + address + why})) << given;

  folder.MapCom1(address);
  SharedState state = StateOf(1);
  SaveFile(state, folder.File("approved.qel"));
  const CliRun mapped = RunCli(Args({"download", "--port", "COM1", folder.File("approved.qel")}));
  EXPECT_EQ(mapped.Code, 3) << mapped;
  EXPECT_EQ(mapped.ErrLines(), (std::vector<std::string>{"Error: Can not open COM port... " + address + why,
                                                         "Error: Download failed. Try again..."}))
      << mapped;
  EXPECT_EQ(server.Connections(), 0);
}

// --- RFC 2217 -------------------------------------------------------------------

// A device server whose UART cannot do odd parity (it confirms none instead):
// those settings are no answer, and the module at 38400 8N2 is found at the
// last attempt.
TEST_F(CliHostileServer, ASettingTheServerCannotRunIsNoAnswerAndTheSearchGoesOn) {
  shared.Module().SetLine(2, 3);
  ScriptedNetServer server([&](Connection& c) {
    telnet::AskedLine asked;
    if (!telnet::TakeSettings(c, asked)) return;
    telnet::AskedLine runs = asked;
    if (runs.Parity == 2) runs.Parity = 1;
    if (!c.Send(telnet::Confirmations(runs))) return;
    const bool moduleHears = runs.Baud == 38400 && runs.Parity == 1 && runs.StopSize == 2 && runs.Parity == asked.Parity;
    for (;;) {
      const Wire request = ReceiveRtuRequest([&](size_t n) { return ReceiveTelnetData(c, n); });
      if (request.empty()) return;
      if (!moduleHears) continue;
      Wire reply;
      for (uint8_t b : shared.Answer(request)) {
        reply.push_back(b);
        if (b == telnet::kIac) reply.push_back(b);
      }
      if (!c.Send(reply)) return;
    }
  });
  folder.MapCom1(server.Name("rfc2217"));
  const CliRun identify = RunCli(Args({"--verbose", "identify", "--port", "COM1"}));
  ASSERT_EQ(identify.Code, 0) << identify;
  EXPECT_NE(identify.Err.find("Trying to connect to device... 13 / 13"), std::string::npos) << identify;
  const std::vector<std::string> out = identify.OutLines();
  EXPECT_NE(std::find(out.begin(), out.end(), "line: 2 Stop Bits, No Parity"), out.end()) << identify;
}

// A server that takes the connection and never says a word: the open fails
// once, in its 3 s, and the search ends there with the port error.
TEST_F(CliHostileServer, ASilentServerCostsOneOpen) {
  ScriptedNetServer server([](Connection& c) { c.WaitForClose(10000); });
  const auto start = std::chrono::steady_clock::now();
  const CliRun identify = RunCli(Args({"identify", "--port", server.Name("rfc2217")}));
  const Ms took = Since(start);
  EXPECT_EQ(identify.Code, 3) << identify;
  EXPECT_EQ(identify.ErrLines(), (std::vector<std::string>{"Error: Can not open COM port..."})) << identify;
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_LE(took, Ms(3000 + 1500)) << "one open of 3 s, and the program's start and end";
}

// --- raw TCP ----------------------------------------------------------------------

// Under AddressSanitizer freed memory is held back (its quarantine, 256 MB
// by default) to catch late uses, so a command's peak would measure that
// rather than what the program keeps: such a command runs with a small one.
std::vector<std::pair<std::string, std::string>> OwnMemoryOnly() {
#if defined(__SANITIZE_ADDRESS__)
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string before = options && *options ? std::string(options) + ":" : std::string();
  return {{"ASAN_OPTIONS", before + "quarantine_size_mb=4"}};
#else
  return {};
#endif
}

// A server that answers the search and three requests of the watch, then
// floods without end: a raw one bytes that are no frame, a Telnet one
// no-operations or an option request, a gateway replies to other
// transactions. Each cycle fails within its time, the command ends when
// asked, and its memory stays put.
struct StreamCase {
  const char* Name;
  const char* Scheme;
  Wire Flood;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.Name; }

Wire Repeated(const Wire& piece, size_t size) {
  Wire out;
  while (out.size() < size) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

Wire OtherTransactions() {
  Wire out;
  const Wire pdu = {kFnReadHolding, 2, 0x11, 0x11};
  for (uint16_t t = 0x8000; out.size() < 16384; ++t) {
    const Wire frame = BuildMbapFrame(t, 11, pdu.data(), pdu.size());
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

Wire Garbage() {
  Wire garbage(16384);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 13 + 5);
  return garbage;
}

class CliStreamingServer : public CliHostileServer, public testing::WithParamInterface<StreamCase> {};

TEST_P(CliStreamingServer, CostsFailedCyclesNotTimeOrMemory) {
  const StreamCase& sc = GetParam();
  const std::string scheme = sc.Scheme;
  ScriptedNetServer server([&](Connection& c) {
    if (scheme == "rfc2217") {
      telnet::AskedLine asked;
      if (!telnet::TakeSettings(c, asked) || !c.Send(telnet::Confirmations(asked))) return;
    }
    // The search's probe and address read each have a connection of their own.
    for (int answered = 0; c.Index() < 2 || answered < 3; ++answered) {
      if (scheme == "modbus-tcp") {
        const Wire header = c.Receive(kMbapHeaderLength);
        if (header.size() < kMbapHeaderLength) return;
        const Wire pdu = c.Receive(static_cast<size_t>((header[4] << 8 | header[5]) - 1));
        const Wire reply = shared.Answer(RtuFrameOf(header[6], pdu.data(), pdu.size()));
        if (reply.size() < 4) return;
        const uint16_t transaction = static_cast<uint16_t>(header[0] << 8 | header[1]);
        if (!c.Send(BuildMbapFrame(transaction, header[6], reply.data() + 1, reply.size() - 3))) return;
        continue;
      }
      const Wire request = ReceiveRtuRequest([&](size_t n) {
        return scheme == "rfc2217" ? ReceiveTelnetData(c, n) : c.Receive(n);
      });
      Wire reply;
      for (uint8_t b : shared.Answer(request)) {
        reply.push_back(b);
        if (scheme == "rfc2217" && b == telnet::kIac) reply.push_back(b);
      }
      if (request.empty() || !c.Send(reply)) return;
    }
    c.Flood(sc.Flood, 60000);
  });
  Watched watched;
  const auto start = std::chrono::steady_clock::now();
  const CliRun watch =
      RunWatched(Args({"watch", "--port", server.Name(scheme), "--count", "6"}), watched, OwnMemoryOnly());
  const Ms took = Since(start);
  server.Stop();
  EXPECT_EQ(watch.Code, 6) << watch;
  ASSERT_FALSE(watch.ErrLines().empty()) << watch;
  EXPECT_EQ(watch.ErrLines().back().rfind("Scan Count: 6, Comm. Error Count: ", 0), 0u) << watch;
  EXPECT_EQ(watch.Out.find("436.9"), std::string::npos) << watch;
  EXPECT_LT(watched.PeakKb, 64 * 1024) << "kB at the peak";
  // Failed cycles, each ended by its reads' time-outs, not by the flood.
  EXPECT_LE(took, Ms(8000)) << watch;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, CliStreamingServer,
    testing::Values(StreamCase{"RawStreamsBytes", "tcp", Garbage()},
                    StreamCase{"TelnetFloodsNop", "rfc2217", Repeated({telnet::kIac, telnet::kNop}, 16384)},
                    StreamCase{"TelnetFloodsOptionRequest", "rfc2217", Repeated({telnet::kIac, telnet::kDo, 99}, 16383)},
                    StreamCase{"GatewayStreamsOtherTransactions", "modbus-tcp", OtherTransactions()}),
    CaseName());

// --- name lookups -------------------------------------------------------------------

// A resolver that never answers: the open gives up at its 3 s, once, with one
// lookup thread; a system without a thread to spare fails the open, and the
// program ends normally.
TEST_F(CliHostileServer, AHangingLookupCostsOneOpenAndOneThread) {
  Watched watched;
  auto start = std::chrono::steady_clock::now();
  const CliRun hanging =
      RunWatched(Args({"identify", "--port", "tcp://cabinet-7.hang.test:4001"}), watched, StandInResolver(false));
  EXPECT_LE(Since(start), Ms(3000 + 1500));
  EXPECT_EQ(hanging.Code, 3) << hanging;
  EXPECT_EQ(hanging.ErrLines(), (std::vector<std::string>{"Error: Can not open COM port..."})) << hanging;
  EXPECT_LE(watched.PeakThreads, 2) << "the program and one lookup";

  const CliRun noThreads =
      RunWatched(Args({"identify", "--port", "tcp://cabinet-7.example.test:4001"}), watched, StandInResolver(true));
  EXPECT_EQ(noThreads.Code, 3) << noThreads;
  EXPECT_EQ(noThreads.ErrLines(), (std::vector<std::string>{"Error: Can not open COM port..."})) << noThreads;
}

}  // namespace
}  // namespace qel::test
