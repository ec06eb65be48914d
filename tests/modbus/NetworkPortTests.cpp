// The network lines against scripted servers on the loopback address: what
// each transport puts on the wire, what it makes of what comes back, and how
// it fails (nobody listening, a name that does not resolve, a server that
// never answers or hangs up, an address this program already holds).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/CaseNames.h"
#include "FrameBytes.h"
#include "LinkFakes.h"
#include "ModbusLink.h"
#include "ModbusTcpFrames.h"
#include "NamedSerialPort.h"
#include "NetAddress.h"
#include "Rfc2217Port.h"
#include "SystemClock.h"

namespace qel {
namespace {

using test::Bytes;
using test::WithCrc;
using Wire = std::vector<uint8_t>;

// One connection's conversation, run on a thread: the script reads and
// writes the accepted socket and returns when it is done (closing it).
class ScriptedServer {
 public:
  using Script = std::function<void(ScriptedServer&)>;

  explicit ScriptedServer(Script script) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      ADD_FAILURE() << "no loopback listener";
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, script = std::move(script)] {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return;
      client_ = ::accept(listen_, nullptr, nullptr);
      if (client_ < 0) return;
      script(*this);
      ::close(client_);
    });
  }
  ~ScriptedServer() {
    thread_.join();
    ::close(listen_);
  }
  std::string Name(const char* scheme, const std::string& suffix = "") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + suffix;
  }

  // Exactly n bytes, or what came before the client went or 5 s passed.
  Wire Receive(size_t n) {
    Wire got;
    while (got.size() < n) {
      pollfd p{client_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      uint8_t b[512];
      const ssize_t r = ::recv(client_, b, std::min(sizeof b, n - got.size()), 0);
      if (r <= 0) break;
      got.insert(got.end(), b, b + r);
    }
    return got;
  }
  void Send(const Wire& bytes) { (void)!::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Until the client closes (or 5 s pass): what a server that never answers does.
  void WaitForClose() {
    pollfd p{client_, POLLIN, 0};
    uint8_t b[256];
    while (::poll(&p, 1, 5000) > 0 && ::recv(client_, b, sizeof b, 0) > 0) {
    }
  }

 private:
  int listen_ = -1;
  int client_ = -1;
  int port_ = 0;
  std::thread thread_;
};

Wire Concat(std::initializer_list<Wire> parts) {
  Wire out;
  for (const Wire& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// --- addresses ---------------------------------------------------------------

struct AddressCase {
  const char* Name;
  bool Valid;
  NetScheme Scheme;
  const char* Host;
  int Port;
  int Unit;
};

class NetAddressParse : public testing::TestWithParam<AddressCase> {};

TEST_P(NetAddressParse, TakesWellFormedAddressesOnly) {
  const AddressCase& c = GetParam();
  const auto parsed = ParseNetAddress(c.Name);
  ASSERT_EQ(parsed.has_value(), c.Valid) << c.Name;
  EXPECT_TRUE(IsNetworkPortName(c.Name)) << c.Name;
  if (!parsed) return;
  EXPECT_EQ(parsed->Scheme, c.Scheme);
  EXPECT_EQ(parsed->Host, c.Host);
  EXPECT_EQ(parsed->Port, c.Port);
  EXPECT_EQ(parsed->Unit, c.Unit);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NetAddressParse,
    testing::Values(AddressCase{"tcp://10.0.0.7:4001", true, NetScheme::RawTcp, "10.0.0.7", 4001, -1},
                    AddressCase{"RFC2217://cabinet-3.plant:7000/", true, NetScheme::Rfc2217, "cabinet-3.plant", 7000, -1},
                    AddressCase{"modbus-tcp://[fe80::1]:502?unit=17", true, NetScheme::ModbusTcp, "fe80::1", 502, 17},
                    AddressCase{"modbus-tcp://gw:502?unit=247", true, NetScheme::ModbusTcp, "gw", 502, 247},
                    // A broadcast, and the reserved units: no module's.
                    AddressCase{"modbus-tcp://gw:502?unit=0", false, NetScheme::ModbusTcp, "", 0, -1},
                    AddressCase{"modbus-tcp://gw:502?unit=248", false, NetScheme::ModbusTcp, "", 0, -1},
                    AddressCase{"tcp://10.0.0.7", false, NetScheme::RawTcp, "", 0, -1},
                    AddressCase{"tcp://10.0.0.7:", false, NetScheme::RawTcp, "", 0, -1},
                    AddressCase{"tcp://:502", false, NetScheme::RawTcp, "", 0, -1},
                    AddressCase{"tcp://10.0.0.7:0", false, NetScheme::RawTcp, "", 0, -1},
                    AddressCase{"tcp://10.0.0.7:65536", false, NetScheme::RawTcp, "", 0, -1},
                    AddressCase{"tcp://10.0.0.7:+502", false, NetScheme::RawTcp, "", 0, -1},
                    AddressCase{"tcp://fe80::1:502", false, NetScheme::RawTcp, "", 0, -1},
                    AddressCase{"tcp://10.0.0.7:502?unit=3", false, NetScheme::RawTcp, "", 0, -1},
                    AddressCase{"modbus-tcp://gw:502?unit=256", false, NetScheme::ModbusTcp, "", 0, -1},
                    AddressCase{"modbus-tcp://gw:502?slave=3", false, NetScheme::ModbusTcp, "", 0, -1},
                    AddressCase{"tcp://user@gw:502", false, NetScheme::RawTcp, "", 0, -1}),
    test::CaseName());

TEST(NetAddressParse, DevicePathsAreNoNetworkNames) {
  for (const char* path : {"/dev/ttyUSB0", "/tmp/tcp://x:1", "COM1", "udp://gw:502"}) {
    EXPECT_FALSE(IsNetworkPortName(path)) << path;
    EXPECT_FALSE(ParseNetAddress(path)) << path;
  }
}

// --- opening -----------------------------------------------------------------

// Where nothing can be opened: a port nobody listens on, a name that does not
// resolve, and malformed addresses (never tried as device paths either).
class NetworkOpenFails : public testing::TestWithParam<std::string> {};

TEST_P(NetworkOpenFails, ReportsThePortAsNotOpened) {
  std::string name = GetParam();
  if (name.find("FREE") != std::string::npos) {
    // A port that was free a moment ago.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    name.replace(name.find("FREE"), 4, std::to_string(ntohs(a.sin_port)));
  }
  NamedSerialPort port;
  EXPECT_FALSE(port.Open(name, LineSettings{})) << name;
  EXPECT_FALSE(port.IsOpen());
  uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(port.Write(b, 4), -1);
  EXPECT_EQ(port.Read(b, 4), -1);
}

INSTANTIATE_TEST_SUITE_P(Names, NetworkOpenFails,
                         testing::Values("tcp://127.0.0.1:FREE", "rfc2217://127.0.0.1:FREE", "modbus-tcp://127.0.0.1:FREE",
                                         "tcp://no-such-cabinet.invalid:4001", "tcp://127.0.0.1",
                                         "modbus-tcp://127.0.0.1:502?unit=999"),
                         [](const auto& info) { return test::NameText(info.param); });

TEST(NetworkOpen, OneConnectionPerAddressFromThisProgram) {
  ScriptedServer server([](ScriptedServer& s) { s.WaitForClose(); });
  NamedSerialPort first;
  NamedSerialPort second;
  ASSERT_TRUE(first.Open(server.Name("tcp"), LineSettings{}));
  // The same server under another scheme is the same address.
  EXPECT_FALSE(second.Open(server.Name("modbus-tcp"), LineSettings{}));
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  // Released with the close: the listener's queue takes the new connection.
  EXPECT_TRUE(second.Open(server.Name("tcp"), LineSettings{}));
}

// --- raw TCP -------------------------------------------------------------------

TEST(RawTcpLine, CarriesFramesAsTheyAreAndTellsSilenceFromAHangUp) {
  const Wire request = WithCrc("0B 03 00 00 00 01");
  const Wire reply = WithCrc("0B 03 02 00 2A");
  Wire heard;
  ScriptedServer server([&](ScriptedServer& s) {
    heard = s.Receive(request.size());
    s.Send(reply);
    // The second request is heard and never answered; then the server goes.
    s.Receive(request.size());
  });
  NamedSerialPort port;
  ASSERT_TRUE(port.Open(server.Name("tcp"), LineSettings{}));
  port.SetTimeoutMs(300);
  ASSERT_EQ(port.Write(request.data(), request.size()), static_cast<int>(request.size()));
  Wire got(reply.size());
  ASSERT_EQ(port.Read(got.data(), got.size()), static_cast<int>(reply.size()));
  EXPECT_EQ(got, reply);
  EXPECT_EQ(heard, request);

  ASSERT_EQ(port.Write(request.data(), request.size()), static_cast<int>(request.size()));
  // Silence until the server hangs up reads as a device error, as a pulled
  // adapter does; until then the time-out ends each read with nothing.
  int n = 0;
  for (int i = 0; i < 40 && n == 0; ++i) n = port.Read(got.data(), got.size());
  EXPECT_EQ(n, -1);
  EXPECT_TRUE(port.IsOpen()) << "held until the link closes it";
}

// --- RFC 2217 ------------------------------------------------------------------

constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kDo = 253, kDont = 254, kWill = 251;

Wire Sub(uint8_t command, const Wire& value) {
  Wire w{kIac, kSb, 44, command};
  for (uint8_t b : value) w.push_back(b);
  w.push_back(kIac);
  w.push_back(kSe);
  return w;
}

// A telnet server that takes the option and confirms the settings; `confirm`
// may change what it reports back.
struct TelnetServerScript {
  std::function<Wire(Wire)> Confirm = [](Wire sub) { return sub; };
  bool RefuseOption = false;
  std::function<void(ScriptedServer&)> AfterOpen;
  Wire Offer;           // what the client offered on connecting
  Wire Refusals;        // its answers to the server's own requests
  Wire SettingsHeard;   // the settings commands it sent
  Wire ControlsHeard;   // and the flow control, DTR and RTS it asked for
};

void RunTelnetServer(ScriptedServer& s, TelnetServerScript& t) {
  t.Offer = s.Receive(15);
  // A server asks for options of its own; the client must refuse them.
  s.Send({kIac, kDo, 24 /* terminal type */, kIac, kWill, 1 /* echo */});
  if (t.RefuseOption) {
    s.Send({kIac, kDont, 44});
    s.WaitForClose();
    return;
  }
  s.Send({kIac, kDo, 44, kIac, kDo, 0, kIac, kWill, 0});
  t.Refusals = s.Receive(6);
  // Baud (4 bytes), data size, parity, stop size: four commands of 10, 7, 7
  // and 7 bytes, then three controls.
  t.SettingsHeard = s.Receive(10 + 7 + 7 + 7);
  t.ControlsHeard = s.Receive(3 * 7);
  const Wire& h = t.SettingsHeard;
  if (h.size() < 31) return;
  // An empty value from Confirm: that setting is never confirmed.
  const auto confirmation = [&](size_t at, size_t valueLength) {
    Wire value(h.begin() + static_cast<long>(at + 4), h.begin() + static_cast<long>(at + 4 + valueLength));
    const Wire confirmed = t.Confirm(value);
    return confirmed.empty() ? Wire{} : Sub(static_cast<uint8_t>(h[at + 3] + 100), confirmed);
  };
  s.Send(Concat({confirmation(0, 4), confirmation(10, 1), confirmation(17, 1), confirmation(24, 1)}));
  if (t.AfterOpen) t.AfterOpen(s);
  s.WaitForClose();
}

struct LineCase {
  LineSettings Line;
  Wire Baud;
  uint8_t Parity;
  uint8_t Stop;
};

class Rfc2217Settings : public testing::TestWithParam<LineCase> {};

TEST_P(Rfc2217Settings, ReachTheServerAndAreConfirmedBeforeTheOpenEnds) {
  const LineCase& c = GetParam();
  TelnetServerScript script;
  ScriptedServer server([&](ScriptedServer& s) { RunTelnetServer(s, script); });
  Rfc2217Port port;
  ASSERT_TRUE(port.Open(server.Name("rfc2217"), c.Line));
  ASSERT_TRUE(port.ConfirmedSettings().StopSize.has_value());
  port.Close();
  EXPECT_EQ(script.Offer, (Wire{kIac, kWill, 0, kIac, kDo, 0, kIac, kWill, 3, kIac, kDo, 3, kIac, kWill, 44}));
  EXPECT_EQ(script.Refusals, (Wire{kIac, 252, 24, kIac, kDont, 1}));
  EXPECT_EQ(script.SettingsHeard, Concat({Sub(1, c.Baud), Sub(2, {8}), Sub(3, {c.Parity}), Sub(4, {c.Stop})}));
  // No flow control, DTR and RTS off.
  EXPECT_EQ(script.ControlsHeard, Concat({Sub(5, {1}), Sub(5, {9}), Sub(5, {12})}));
}

INSTANTIATE_TEST_SUITE_P(Lines, Rfc2217Settings,
                         testing::Values(LineCase{{9600, 2, 0}, {0, 0, 0x25, 0x80}, 3, 1},
                                         LineCase{{19200, 1, 0}, {0, 0, 0x4B, 0x00}, 2, 1},
                                         LineCase{{38400, 0, 2}, {0, 0, 0x96, 0x00}, 1, 2},
                                         LineCase{{115200, 0, 0}, {0, 1, 0xC2, 0x00}, 1, 1}),
                         [](const auto& info) {
                           const LineSettings& l = info.param.Line;
                           return "Baud" + std::to_string(l.Baud) + "Parity" + std::to_string(l.Parity) + "Stop" +
                                  std::to_string(l.StopBits);
                         });

// A server that refuses the option, or confirms another value than asked for
// any one setting, or leaves one unconfirmed: no open. Another value, or none
// while the others are confirmed, means the server's UART cannot run the line
// there, which the connection search takes as no answer at that setting
// (SettingsRefused); a refused option, or no setting confirmed at all, is no
// COM port.
struct RefusalCase {
  const char* Name;
  bool RefuseOption;
  uint8_t Command;  // the setting confirmed otherwise (1 baud, 2 data size, 3 parity, 4 stop size; 0 none, 5 every one)
  Wire Confirmed;   // ... with this value (empty: not confirmed)
  bool SettingsRefused;
};

class Rfc2217Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Rfc2217Refusal, NoOpenWhenTheServerRefusesOrRunsOtherSettings) {
  const RefusalCase& c = GetParam();
  TelnetServerScript script;
  script.RefuseOption = c.RefuseOption;
  // The settings arrive in order: baud, data size, parity, stop size.
  script.Confirm = [&c, n = 0](Wire v) mutable { return ++n == c.Command || c.Command == 5 ? c.Confirmed : v; };
  ScriptedServer server([&](ScriptedServer& s) { RunTelnetServer(s, script); });
  Rfc2217Port port;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port.Open(server.Name("rfc2217"), LineSettings{19200, 2, 0}));
  EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kNetOpenBudgetMs + 500));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.LastOpenFailure().SettingsRefused, c.SettingsRefused);
}

INSTANTIATE_TEST_SUITE_P(Settings, Rfc2217Refusal,
                         testing::Values(RefusalCase{"OptionRefused", true, 0, {}, false},
                                         RefusalCase{"BaudConfirmedAs9600", false, 1, {0, 0, 0x25, 0x80}, true},
                                         RefusalCase{"DataSizeConfirmedAs7", false, 2, {7}, true},
                                         RefusalCase{"ParityConfirmedAsNone", false, 3, {1}, true},
                                         RefusalCase{"StopSizeConfirmedAsTwo", false, 4, {2}, true},
                                         RefusalCase{"ParityNeverConfirmed", false, 3, {}, true},
                                         RefusalCase{"NothingConfirmed", false, 5, {}, false}),
                         test::CaseName());

TEST(Rfc2217Line, DataBytes0xFFTravelDoubledBothWaysAmongTelnetCommands) {
  const Wire frame = WithCrc("FF 10 00 FF 00 01 02 FF FF");
  Wire heard;
  TelnetServerScript script;
  script.AfterOpen = [&](ScriptedServer& s) {
    // The purge before the frame, then the frame with each 0xFF doubled.
    const Wire purge = Sub(12, {3});
    const Wire got = s.Receive(purge.size());
    EXPECT_EQ(got, purge);
    heard = s.Receive(frame.size() + static_cast<size_t>(std::count(frame.begin(), frame.end(), uint8_t{0xFF})));
    // A reply split by a modem-state note, a no-operation and a doubled 0xFF.
    s.Send(Concat({{0x01, kIac, kIac}, Sub(107, {0x30}), {kIac, 241, 0x02}, {kIac, kIac}}));
  };
  ScriptedServer server([&](ScriptedServer& s) { RunTelnetServer(s, script); });
  Rfc2217Port port;
  ASSERT_TRUE(port.Open(server.Name("rfc2217"), LineSettings{19200, 2, 0}));
  port.SetTimeoutMs(2000);
  port.Purge();
  ASSERT_EQ(port.Write(frame.data(), frame.size()), static_cast<int>(frame.size()));
  Wire got(4);
  ASSERT_EQ(port.Read(got.data(), got.size()), 4);
  EXPECT_EQ(got, (Wire{0x01, 0xFF, 0x02, 0xFF}));
  port.Close();
  Wire doubled;
  for (uint8_t b : frame) {
    doubled.push_back(b);
    if (b == 0xFF) doubled.push_back(0xFF);
  }
  EXPECT_EQ(heard, doubled);
}

// --- Modbus TCP ----------------------------------------------------------------

// The link over a gateway: the request goes out as MBAP, a reply to another
// transaction is dropped, a gateway's "no answer" exception is silence.
TEST(ModbusTcpLine, TheLinkGetsTheRepliesToItsOwnTransactionsOnly) {
  std::vector<MbapFrame> heard;
  ScriptedServer server([&](ScriptedServer& s) {
    for (int i = 0; i < 3; ++i) {
      Wire header = s.Receive(kMbapHeaderLength);
      if (header.size() < kMbapHeaderLength) return;
      Wire pdu = s.Receive(static_cast<size_t>((header[4] << 8 | header[5]) - 1));
      bool broken = false;
      Wire whole = Concat({header, pdu});
      heard.push_back(*TakeMbapFrame(whole, broken));
      const MbapFrame& f = heard.back();
      const Wire stale = Bytes("03 02 11 11");
      const Wire fresh = Bytes("03 02 00 2A");
      const Wire noModule = {0x83, kGatewayTargetFailed};
      if (i == 0) {
        // A late answer to an earlier transaction first, then the answer.
        s.Send(BuildMbapFrame(static_cast<uint16_t>(f.TransactionId - 1), f.Unit, stale.data(), stale.size()));
        s.Send(BuildMbapFrame(f.TransactionId, f.Unit, fresh.data(), fresh.size()));
      } else if (i == 1) {
        s.Send(BuildMbapFrame(f.TransactionId, f.Unit, noModule.data(), noModule.size()));
      } else {
        s.Send(BuildMbapFrame(static_cast<uint16_t>(f.TransactionId + 7), f.Unit, fresh.data(), fresh.size()));
      }
    }
    s.WaitForClose();
  });

  SharedState state;
  ResetSharedState(state);
  NamedSerialPort port;
  SystemClock clock;
  test::RecordingOperator op;
  test::LogLines log;
  ModbusLink link(state, port, clock, op, log);
  link.SetDeviceNameResolver([&](int) { return server.Name("modbus-tcp", "?unit=5"); });
  state.Link.TrafficLogEnabled = true;
  ASSERT_TRUE(link.OpenCommPort(19200, 2, 0));

  ASSERT_TRUE(link.ReadRegisters(kFnReadHolding, 11, 0, 1));
  EXPECT_EQ(link.ReplyWords[0], 42);
  EXPECT_FALSE(link.ReadRegisters(kFnReadHolding, 11, 0, 1)) << "the gateway found no module";
  EXPECT_FALSE(link.ReadRegisters(kFnReadHolding, 11, 0, 1)) << "only another transaction's reply came";
  link.CloseCommPort();

  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].Unit, 5) << "the unit of the address, not the request's";
  EXPECT_EQ(heard[0].Pdu, Bytes("03 00 00 00 01"));
  EXPECT_NE(heard[1].TransactionId, heard[0].TransactionId);
  EXPECT_NE(heard[2].TransactionId, heard[1].TransactionId);
  // The traffic log shows RTU frames: the reply with the request's address and its CRC.
  const Wire rtuReply = WithCrc("0B 03 02 00 2A");
  std::string shown = "Rx < ";
  for (uint8_t b : rtuReply) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    shown += kHex[b >> 4];
    shown += kHex[b & 0x0F];
    shown += ' ';
  }
  EXPECT_NE(std::find(log.Lines.begin(), log.Lines.end(), shown), log.Lines.end());
  EXPECT_EQ(std::count(log.Lines.begin(), log.Lines.end(), "---> Error..."), 2);
}

// A late reply whose first part has come when the next request purges the
// line: the rest still arrives, and the frames must stay in step for the
// next reply to be found.
TEST(ModbusTcpLine, AReplyCutByThePurgeKeepsTheFramesInStep) {
  const auto takeRequest = [](ScriptedServer& s) {
    Wire header = s.Receive(kMbapHeaderLength);
    if (header.size() < kMbapHeaderLength) return MbapFrame{};
    Wire whole = Concat({header, s.Receive(static_cast<size_t>((header[4] << 8 | header[5]) - 1))});
    bool broken = false;
    return TakeMbapFrame(whole, broken).value_or(MbapFrame{});
  };
  ScriptedServer server([&](ScriptedServer& s) {
    const MbapFrame first = takeRequest(s);
    const Wire stale = Bytes("03 02 11 11");
    const Wire late = BuildMbapFrame(first.TransactionId, first.Unit, stale.data(), stale.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(420));  // past the link's time-out
    s.Send(Wire(late.begin(), late.begin() + 5));
    const MbapFrame second = takeRequest(s);
    const Wire fresh = Bytes("03 02 00 2A");
    s.Send(Concat({Wire(late.begin() + 5, late.end()), BuildMbapFrame(second.TransactionId, second.Unit, fresh.data(), fresh.size())}));
    s.WaitForClose();
  });
  SharedState state;
  ResetSharedState(state);
  NamedSerialPort port;
  SystemClock clock;
  test::RecordingOperator op;
  test::LogLines log;
  ModbusLink link(state, port, clock, op, log);
  link.SetDeviceNameResolver([&](int) { return server.Name("modbus-tcp"); });
  ASSERT_TRUE(link.OpenCommPort(19200, 2, 0));
  EXPECT_FALSE(link.ReadRegisters(kFnReadHolding, 11, 0, 1));
  ASSERT_TRUE(link.ReadRegisters(kFnReadHolding, 11, 0, 1));
  EXPECT_EQ(link.ReplyWords[0], 42);
  link.CloseCommPort();
}

}  // namespace
}  // namespace qel
