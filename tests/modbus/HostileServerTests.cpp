// The network lines against servers that misbehave, on the loopback address:
// ones that stream without end, flood Telnet commands or option requests,
// answer other transactions or other units, lie in their length fields, hold
// part of a frame, or never answer. Whatever they do, each open ends within
// its 3 s, each read within its time-out (plus a little), memory stays put,
// and no value of another unit or transaction reaches the link.
#include <gtest/gtest.h>

#include <netdb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "../support/ScriptedNetServer.h"
#include "FrameBytes.h"
#include "LinkFakes.h"
#include "ModbusLink.h"
#include "ModbusTcpFrames.h"
#include "NamedSerialPort.h"
#include "NetSocket.h"
#include "NetworkPort.h"
#include "Rfc2217Port.h"
#include "SystemClock.h"

namespace qel {
namespace {

using test::Bytes;
using test::ScriptedNetServer;
using test::WithCrc;
using test::Wire;
using Connection = ScriptedNetServer::Connection;
using namespace test::telnet;
using Ms = std::chrono::milliseconds;

// Bounds with room for a busy machine: they catch a read that runs on while
// bytes arrive (seconds), not a slow scheduler.
constexpr int kReadTimeoutMs = 350;
constexpr auto kReadBound = Ms(kReadTimeoutMs + 50 + 250);
constexpr auto kOpenBound = Ms(3000 + 500);
constexpr auto kPurgeBound = Ms(20 + 250);
// A flood lasts this long at most, so a line that never stops reading still
// lets the test end.
constexpr int kFloodMs = 4000;

Ms Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start);
}

Wire Concat(std::initializer_list<Wire> parts) {
  Wire out;
  for (const Wire& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The value a server puts in every answer that is not the module's own: it
// must never reach the link.
constexpr uint16_t kForeign = 0x1111;
const Wire kGoodPdu = Bytes("03 02 00 2A");     // holding register = 42
const Wire kForeignPdu = Bytes("03 02 11 11");  // ... = kForeign

// Reads one MBAP request; an empty frame when none came.
MbapFrame TakeRequest(Connection& c) {
  Wire header = c.Receive(kMbapHeaderLength);
  if (header.size() < kMbapHeaderLength) return MbapFrame{};
  Wire whole = Concat({header, c.Receive(static_cast<size_t>((header[4] << 8 | header[5]) - 1))});
  bool broken = false;
  return TakeMbapFrame(whole, broken).value_or(MbapFrame{});
}

Wire Mbap(uint16_t transaction, uint8_t unit, const Wire& pdu) {
  return BuildMbapFrame(transaction, unit, pdu.data(), pdu.size());
}

// A settled telnet server: takes the option and confirms what was asked.
bool AcceptTelnet(Connection& c) {
  AskedLine asked;
  return TakeSettings(c, asked) && c.Send(Confirmations(asked));
}

// --- a link over a misbehaving server -------------------------------------

struct HostileCase {
  const char* Name;
  const char* Scheme;
  // The server: answers (or not) the requests of the connection.
  std::function<void(Connection&)> Script;
  // Expected of the two reads the link makes: true for the module's 42.
  bool FirstRead;
  bool SecondRead;
};

class HostileServer : public testing::TestWithParam<HostileCase> {};

// Two register reads through the link; the server answers as its script says.
// Each read ends in its time-out (plus a little) and never yields a value the
// module did not send.
TEST_P(HostileServer, EachReadEndsInTimeAndNoForeignValueIsTaken) {
  const HostileCase& c = GetParam();
  ScriptedNetServer server(c.Script);
  SharedState state;
  ResetSharedState(state);
  NamedSerialPort port;
  SystemClock clock;
  test::RecordingOperator op;
  test::LogLines log;
  ModbusLink link(state, port, clock, op, log);
  link.SetDeviceNameResolver([&](int) { return server.Name(c.Scheme, std::string(c.Scheme) == "modbus-tcp" ? "?unit=11" : ""); });

  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(link.OpenCommPort(19200, 2, 0));
  EXPECT_LE(Since(start), kOpenBound) << "open";
  const bool expected[2] = {c.FirstRead, c.SecondRead};
  for (int i = 0; i < 2; ++i) {
    link.ReplyWords.fill(0);
    start = std::chrono::steady_clock::now();
    const bool ok = link.ReadRegisters(kFnReadHolding, 11, 0, 1);
    // Purge, pacing (15 + 25 + 15 ms) and one read: the first exchange after
    // a success, or on a line that pairs replies with requests, does not
    // resynchronise first.
    EXPECT_LE(Since(start), kPurgeBound + Ms(55) + kReadBound) << "read " << i + 1;
    EXPECT_EQ(ok, expected[i]) << "read " << i + 1;
    if (ok) {
      EXPECT_EQ(link.ReplyWords[0], 42) << "read " << i + 1;
    }
    EXPECT_NE(link.ReplyWords[0], kForeign) << "read " << i + 1;
  }
  link.CloseCommPort();
}

// A raw server that answers once, then streams bytes without end.
void RawStream(Connection& c) {
  const Wire request = test::ReceiveRtuRequest([&](size_t n) { return c.Receive(n); });
  c.Send(WithCrc("0B 03 02 00 2A"));
  Wire garbage(4096);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7 + 1);
  c.Flood(garbage, kFloodMs);
}

// A telnet server that confirms, answers once, then sends `start` and floods
// `flood`.
std::function<void(Connection&)> TelnetFlood(Wire flood, Wire start = {}) {
  return [flood, start](Connection& c) {
    if (!AcceptTelnet(c)) return;
    test::ReceiveRtuRequest([&](size_t n) { return test::ReceiveTelnetData(c, n); });
    c.Send(Concat({WithCrc("0B 03 02 00 2A"), start}));
    Wire chunk;
    while (chunk.size() < 4096) chunk.insert(chunk.end(), flood.begin(), flood.end());
    c.Flood(chunk, kFloodMs);
  };
}

// A gateway that answers each request as `answer` says.
std::function<void(Connection&)> Gateway(std::function<Wire(const MbapFrame&, int nth)> answer) {
  return [answer](Connection& c) {
    for (int nth = 0;; ++nth) {
      const MbapFrame f = TakeRequest(c);
      if (f.Pdu.empty() || !c.Send(answer(f, nth))) return;
    }
  };
}

// The first answer twice, first with its length field set to `length`: the
// right one after it is still found, and so is the next reply.
std::function<void(Connection&)> LengthField(int length) {
  return Gateway([length](const MbapFrame& f, int nth) {
    const Wire reply = Mbap(f.TransactionId, f.Unit, kGoodPdu);
    if (nth != 0) return reply;
    Wire lying = reply;
    lying[4] = static_cast<uint8_t>(length >> 8);
    lying[5] = static_cast<uint8_t>(length & 0xFF);
    return Concat({lying, reply});
  });
}

INSTANTIATE_TEST_SUITE_P(
    Servers, HostileServer,
    testing::Values(
        HostileCase{"RawServerStreamsAfterOneReply", "tcp", RawStream, true, false},
        HostileCase{"TelnetFloodsNop", "rfc2217", TelnetFlood({kIac, kNop}), true, false},
        HostileCase{"TelnetFloodsOptionRequests", "rfc2217", TelnetFlood({kIac, kDo, 99, kIac, kWill, 98}), true, false},
        // A subnegotiation that never ends: everything after it is inside it.
        HostileCase{"TelnetEndlessSubnegotiation", "rfc2217", TelnetFlood({0x30, 0x31}, {kIac, kSb, kComPort, 107}),
                    true, false},
        HostileCase{"GatewayStreamsOtherTransactions", "modbus-tcp",
                    [](Connection& c) {
                      const MbapFrame f = TakeRequest(c);
                      c.Send(Mbap(f.TransactionId, f.Unit, kGoodPdu));
                      TakeRequest(c);
                      Wire others;
                      for (uint16_t t = 0; others.size() < 4096; ++t)
                        if (t != static_cast<uint16_t>(f.TransactionId + 1))
                          others = Concat({others, Mbap(t, f.Unit, kForeignPdu)});
                      c.Flood(others, kFloodMs);
                    },
                    true, false},
        // The right transaction from another unit: no reply, however it looks.
        HostileCase{"GatewayAnswersForAnotherUnit", "modbus-tcp",
                    Gateway([](const MbapFrame& f, int) { return Mbap(f.TransactionId, 99, kForeignPdu); }), false,
                    false},
        HostileCase{"GatewayAnswersForAnotherUnitFirst", "modbus-tcp",
                    Gateway([](const MbapFrame& f, int) {
                      return Concat({Mbap(f.TransactionId, 99, kForeignPdu), Mbap(f.TransactionId, f.Unit, kGoodPdu)});
                    }),
                    true, true},
        HostileCase{"MbapLength0", "modbus-tcp", LengthField(0), true, true},
        HostileCase{"MbapLength1", "modbus-tcp", LengthField(1), true, true},
        HostileCase{"MbapLengthShort", "modbus-tcp", LengthField(3), true, true},
        HostileCase{"MbapLengthLong", "modbus-tcp", LengthField(40), true, true},
        HostileCase{"MbapLength65535", "modbus-tcp", LengthField(65535), true, true}),
    test::CaseName());

// --- a purge under a flood -------------------------------------------------------

// What has piled up while nobody read (far more than a purge may take): the
// purge takes its bound and no more, within its time, and leaves the rest.
TEST(NetworkPurge, TakesItsBoundAndNoMoreWhateverWaits) {
  for (const char* scheme : {"tcp", "rfc2217"}) {
    SCOPED_TRACE(scheme);
    const bool telnet = std::string(scheme) == "rfc2217";
    ScriptedNetServer server([telnet](Connection& c) {
      if (telnet && !AcceptTelnet(c)) return;
      c.Flood(Wire(4096, 0x30), kFloodMs);
    });
    RawTcpPort raw;
    Rfc2217Port rfc2217;
    NetworkPort& port = telnet ? static_cast<NetworkPort&>(rfc2217) : raw;
    ASSERT_TRUE(port.Open(server.Name(scheme), LineSettings{}));
    std::this_thread::sleep_for(Ms(300));
    const auto start = std::chrono::steady_clock::now();
    port.Purge();
    EXPECT_LE(Since(start), kPurgeBound);
    EXPECT_GT(port.LineNoiseBytes(), 0u);
    EXPECT_LE(port.LineNoiseBytes(), kNetPurgeByteBound + kNetIncomingCap);
    port.SetTimeoutMs(kReadTimeoutMs);
    uint8_t b[8];
    EXPECT_EQ(port.Read(b, sizeof b), 8) << "the rest is still there";
    port.Close();
  }
}

// --- the Telnet option under floods --------------------------------------------

// A server that floods option requests is refused once per change of its
// request, not once per request; one that floods before confirming the
// settings cannot hold the open past its 3 s.
TEST(Rfc2217Flood, RepeatedRequestsAreRefusedOnceAndTheOpenEndsInTime) {
  std::atomic<size_t> answers{0};
  ScriptedNetServer server([&](Connection& c) {
    if (c.Index() == 0) {
      if (!AcceptTelnet(c)) return;
      // DO 99 a thousand times, then DONT 99 and DO 99 again (a change).
      Wire flood;
      for (int i = 0; i < 1000; ++i) flood.insert(flood.end(), {kIac, kDo, 99});
      c.Send(flood);
      c.Send({kIac, kDont, 99, kIac, kDo, 99});
      answers = c.Drain(1500).size();
      c.WaitForClose();
    } else {
      // Accepts the option, then floods instead of confirming.
      c.Receive(15);
      c.Send({kIac, kDo, kComPort});
      c.Flood({kIac, kNop, kIac, kNop, kIac, kDo, 99}, kFloodMs);
    }
  });
  {
    NamedSerialPort port;
    ASSERT_TRUE(port.Open(server.Name("rfc2217"), LineSettings{}));
    port.SetTimeoutMs(200);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) {
      // Reads let the answers go, each within its time-out however much comes.
      const auto start = std::chrono::steady_clock::now();
      port.Read(b, sizeof b);
      EXPECT_LE(Since(start), Ms(200 + 50 + 250));
    }
  }
  // WONT 99, and once more after the change: two answers of 3 bytes.
  EXPECT_EQ(answers.load(), 6u);

  NamedSerialPort port;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port.Open(server.Name("rfc2217"), LineSettings{}));
  EXPECT_LE(Since(start), kOpenBound);
}

// --- a send cut off part-way ---------------------------------------------------

// A server that takes bytes slowly: once a write stops part-way at its
// deadline, the connection is dropped and a new one carries the next frame
// whole, so the server never reads the rest of one frame as another.
TEST(NetworkSend, ACutOffFrameDropsTheConnectionBeforeTheNextFrame) {
  // More than the server's window and this end's buffer (which grows to a
  // few megabytes) take at once.
  Wire frame(8 * 1024 * 1024);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i % 251);
  Wire heardOnSecond;
  std::atomic<bool> heard{false};
  ScriptedNetServer server(
      [&](Connection& c) {
        if (c.Index() == 0) {
          c.Hold();  // reads nothing
        } else {
          heardOnSecond = c.Receive(frame.size());
          heard = true;
        }
      },
      2048);
  NamedSerialPort port;
  ASSERT_TRUE(port.Open(server.Name("tcp"), LineSettings{}));
  port.SetTimeoutMs(1000);
  // The server stops taking bytes part-way through the frame.
  while (server.Connections() < 1) std::this_thread::sleep_for(Ms(5));
  EXPECT_EQ(port.Write(frame.data(), frame.size()), 0);
  // The whole frame on the new connection needs only a reader: a loaded
  // machine may take more than a second for 8 MB.
  port.SetTimeoutMs(20000);
  EXPECT_EQ(port.Write(frame.data(), frame.size()), static_cast<int>(frame.size()));
  for (int i = 0; i < 2000 && !heard; ++i) std::this_thread::sleep_for(Ms(10));
  port.Close();
  server.Stop();
  EXPECT_EQ(server.Connections(), 2);
  EXPECT_TRUE(heardOnSecond == frame) << "the next frame, whole, on a new connection: " << heardOnSecond.size();
}

// The line's own answers are sends too: a Telnet server that keeps changing
// an option request and reads nothing fills this end's buffer with refusals
// until one is cut off part-way. The connection goes with it, and the next
// frame travels whole on a new one instead of completing the refusal.
TEST(NetworkSend, ACutOffTelnetAnswerDropsTheConnectionBeforeTheNextFrame) {
  const Wire frame = WithCrc("0B 03 00 00 00 01");
  Wire heardOnSecond;
  std::atomic<bool> heard{false};
  ScriptedNetServer server(
      [&](Connection& c) {
        if (!AcceptTelnet(c)) return;
        if (c.Index() == 0) {
          // DO 99, DONT 99, again and again: a refusal owed for each DO.
          Wire flood;
          while (flood.size() < 4096) flood.insert(flood.end(), {kIac, kDo, 99, kIac, kDont, 99});
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (!c.Stopped() && std::chrono::steady_clock::now() < until && c.Send(flood)) {
          }
        } else {
          heardOnSecond = test::ReceiveTelnetData(c, frame.size());
          heard = true;
          c.WaitForClose();
        }
      },
      2048);
  NamedSerialPort port;
  ASSERT_TRUE(port.Open(server.Name("rfc2217"), LineSettings{}));
  port.SetTimeoutMs(100);
  // Reads take the requests in and owe the refusals, until they cannot go.
  uint8_t b[8];
  int reads = 0;
  while (reads < 200 && port.Read(b, sizeof b) >= 0) ++reads;
  ASSERT_LT(reads, 200) << "the refusals never filled the buffers";
  port.SetTimeoutMs(2000);
  EXPECT_EQ(port.Write(frame.data(), frame.size()), static_cast<int>(frame.size()));
  for (int i = 0; i < 300 && !heard; ++i) std::this_thread::sleep_for(Ms(10));
  port.Close();
  server.Stop();
  EXPECT_EQ(server.Connections(), 2);
  EXPECT_EQ(heardOnSecond, frame) << "the next frame, whole, on a new connection";
}

// --- name lookups ----------------------------------------------------------------

// A resolver that hangs on one name: each open gives up at its deadline, and
// the opens that follow wait for the same lookup instead of starting more.
// When no thread can start for a lookup, the open fails and the program goes on.
TEST(NameLookup, OneLookupPerNameAtATimeAndNoThreadIsAnOpenFailure) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  SetNameLookupHooks({[&](const char* host, const char* service, const addrinfo* hints, addrinfo** list) {
                        if (std::string(host) == "cabinet.hang.test") {
                          std::unique_lock lock(mutex);
                          released.wait(lock, [&] { return release; });
                        }
                        addrinfo numeric = *hints;
                        numeric.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
                        return ::getaddrinfo("127.0.0.1", service, &numeric, list);
                      },
                      {}});
  ScriptedNetServer server([](Connection& c) { c.WaitForClose(); });
  const std::string name = "tcp://cabinet.hang.test:" + std::to_string(server.Port());
  const int before = NameLookupsStarted();
  for (int i = 0; i < 2; ++i) {
    NamedSerialPort port;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.Open(name, LineSettings{}));
    EXPECT_LE(Since(start), kOpenBound);
  }
  EXPECT_EQ(NameLookupsStarted() - before, 1);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  {
    // The answer that came after everyone left serves the next open.
    NamedSerialPort port;
    EXPECT_TRUE(port.Open(name, LineSettings{}));
    EXPECT_EQ(NameLookupsStarted() - before, 1);
  }

  SetNameLookupHooks({{}, [](std::function<void()>) {
                        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                      }});
  NamedSerialPort port;
  EXPECT_FALSE(port.Open("tcp://cabinet.no-thread.test:502", LineSettings{}));
  SetNameLookupHooks({});
}

}  // namespace
}  // namespace qel
