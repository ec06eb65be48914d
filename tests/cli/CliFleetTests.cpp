// Several modules on one line through vantoro-cli: each command reaches a
// module by its own address (P@N, --address N) and sends nothing to slave
// address 0, where every module of the line answers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CliTestSupport.h"

namespace qel::test {
namespace {

// Puts simulated modules with different addresses on one pseudo-terminal line, runs vantoro-cli
// commands against them and judges the commands by exit code, printed text and the requests the
// modules logged. Tests that need modules call ServeBus first, which fills the fixture's shared
// lists and maps COM1 to the line; tests of bad arguments and fleet files serve nothing. Logs are
// read after StopBus. The metrics tests first give each channel a temperature of its own, then
// fetch what the running command reports, directly or through a Prometheus server, and compare the
// two.
struct BusModule {
  uint16_t Model;
  int Address;
};

// Modules served together on one pseudo-terminal, reached as COM1.
class CliBus : public CliOnModule {
 protected:
  // `prepare` may set the modules up before they are served.
  bool ServeBus(const std::vector<BusModule>& served, const std::function<void()>& prepare = {}) {
    for (const BusModule& m : served) {
      modules.push_back(std::make_unique<SimulatedModule>(m.Model));
      modules.back()->SetAddress(m.Address);
      // The raw pointer stays valid while `modules` grows: reallocation moves the unique_ptr, not
      // the module it owns.
      pointers.push_back(modules.back().get());
    }
    // Has to follow the loop, since the callbacks reach into `modules` by index or walk through
    // it. The default argument is an empty function, and calling that would throw, hence the test.
    if (prepare) prepare();
    bus = std::make_unique<ServedModule>(pointers);
    std::string error;
    // On false COM1 has not been mapped to this line, so callers skip their test instead of
    // running commands.
    if (!bus->Start(error)) return false;
    folder.MapCom1(bus->Path());
    return true;
  }
  // Stops serving, so the modules' request logs can be read.
  void StopBus() { bus.reset(); }
  // Sums over the logs, each comparison adding 0 or 1. A request to address 0 that several modules
  // logged counts once for each of them, so the result is meant for comparison with 0, not as a
  // number of requests sent. Call StopBus first.
  int RequestsAtZero() const {
    int n = 0;
    for (const auto& m : modules)
      for (const LoggedRequest& r : m->RequestLog()) n += r.Address == 0;
    return n;
  }

  // Owns the modules; `pointers` holds the same ones in the same order without owning them. The
  // two must be cleared together, and only while no bus is serving them.
  std::vector<std::unique_ptr<SimulatedModule>> modules;
  std::vector<SimulatedModule*> pointers;
  // Declared after the modules so that it is destroyed before them: members go in reverse order,
  // and the bus holds pointers to the modules until its end.
  std::unique_ptr<ServedModule> bus;
};

// The tests rely on this order: one takes the first two or three entries as its line, and the scan
// test compares results by index, which needs rising addresses. The models differ so that an
// answer from the wrong module shows up.
const std::vector<BusModule> kThree = {{2, 11}, {4, 12}, {1, 13}};

TEST_F(CliBus, EachModuleByItsAddressWithNothingSentToAddressZero) {
  for (size_t count : {2u, 3u}) {
    SCOPED_TRACE(count);
    // ServeBus appends, so without clearing the second pass would serve 2 + 3 = 5 modules, with 11
    // and 12 on the line twice. The StopBus at the end of the first pass has already dropped the
    // bus that pointed at the old ones.
    modules.clear();
    pointers.clear();
    const std::vector<BusModule> served(kThree.begin(), kThree.begin() + static_cast<long>(count));
    if (!ServeBus(served)) GTEST_SKIP() << "no pseudo-terminal here";
    for (const BusModule& m : served) {
      const std::string a = std::to_string(m.Address);
      const std::string file = folder.File("m" + a + ".qel");
      const CliRun id = Cli({"identify", "--port", "COM1@" + a, "--json"});
      ASSERT_EQ(id.Code, 0) << id;
      EXPECT_NE(id.Out.find("\"model\": " + std::to_string(m.Model)), std::string::npos) << id;
      EXPECT_NE(id.Out.find("\"address\": " + a), std::string::npos) << id;
      // Upload comes before download because download sends back the file written here. The
      // address is given as --address in this command and as COM1@N in the others, so both
      // spellings are exercised on each module.
      const CliRun up = Cli({"upload", "--port", "COM1", "--address", a, "-o", file, "--force"});
      ASSERT_EQ(up.Code, 0) << up;
      const CliRun down = Cli({"download", "--port", "COM1@" + a, file, "--verify"});
      EXPECT_EQ(down.Code, 0) << down;
      const CliRun watch = Cli({"watch", "--port", "COM1@" + a, "--count", "2"});
      EXPECT_EQ(watch.Code, 0) << watch;
      EXPECT_EQ(watch.OutLines().size(), 2u) << watch;
    }
    StopBus();
    EXPECT_EQ(RequestsAtZero(), 0);
    // modules[i] belongs to served[i] because ServeBus creates them in the order given. This is
    // stricter than the check for address 0: a request meant for a neighbour would fail here too.
    for (size_t i = 0; i < served.size(); ++i)
      for (const LoggedRequest& r : modules[i]->RequestLog()) EXPECT_EQ(r.Address, served[i].Address);
  }
}

TEST_F(CliBus, AnAddressWithoutAModuleFindsNone) {
  if (!ServeBus({{2, 11}, {4, 12}})) GTEST_SKIP() << "no pseudo-terminal here";
  const CliRun run = Cli({"identify", "--port", "COM1@40"});
  // The same code that scan-bus gives when nothing answers. The check for address 0 below shows
  // that the command did not fall back to asking the whole line.
  EXPECT_EQ(run.Code, 4) << run;
  StopBus();
  EXPECT_EQ(RequestsAtZero(), 0);
}

// No bus is served, so the refusal has to come from the arguments alone, with exit code 2. The
// cases take the values just outside 1..247 (0 and 248), a word instead of a number, two sources
// that disagree about one port's address, and an address with no port to belong to.
TEST_F(CliBus, AddressesOutsideAModulesRangeAreRefused) {
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {{"identify", "--port", "COM1@0"}, "the module's address must be 1..247, not 0 (every module on a line answers at address 0)"},
      {{"identify", "--port", "COM1", "--address", "248"}, "the module's address must be 1..247, not 248 (248..255 are reserved)"},
      {{"identify", "--port", "COM1", "--address", "x"}, "the module's address must be a whole number 1..247, not 'x'"},
      {{"identify", "--port", "COM1@12", "--address", "13"}, "two addresses for COM1: @12 and --address 13"},
      {{"identify", "--port", "modbus-tcp://127.0.0.1:1502?unit=5@12"},
       "the address 12 contradicts the unit id 5 of modbus-tcp://127.0.0.1:1502?unit=5 (the unit id is the module's address)"},
      {{"identify", "--address", "12"}, "--address 12 belongs to no --port"},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(c.Args);
    EXPECT_EQ(run.Code, 2) << run;
    // Stops the test before ErrLines()[0] is read from an empty list.
    ASSERT_FALSE(run.ErrLines().empty()) << run;
    EXPECT_EQ(run.ErrLines()[0], "vantoro-cli: " + c.Message) << run;
  }
}

TEST_F(CliBus, ScanBusListsExactlyTheModulesServed) {
  if (!ServeBus(kThree)) GTEST_SKIP() << "no pseudo-terminal here";
  // The ranges ask 9 to 14 and 40, seven addresses of which three are served. The gaps before,
  // after and far from the modules must add no entries.
  const CliRun run = Cli({"scan-bus", "--port", "COM1", "--addresses", "9-14,40", "--json"});
  ASSERT_EQ(run.Code, 0) << run;
  const auto found = nlohmann::json::parse(run.Out);
  ASSERT_EQ(found.size(), 3u) << run;
  for (size_t i = 0; i < 3; ++i) {
    // Comparing by index also demands that the scan reports in rising address order.
    EXPECT_EQ(found[i]["address"], kThree[i].Address);
    EXPECT_EQ(found[i]["model"], kThree[i].Model);
    EXPECT_EQ(found[i]["revision"], 115);
    EXPECT_EQ(found[i]["baud"], 19200);
    EXPECT_EQ(found[i]["line"], "1 Stop Bit, Even Parity");
  }
  // Text for people; no progress line when stderr is no terminal.
  const CliRun text = Cli({"scan-bus", "--port", "COM1", "--addresses", "12"});
  EXPECT_EQ(text.Code, 0) << text;
  EXPECT_EQ(text.Out, "address 12: model 4 (---------  -  2xTC, 10xRLY, 3xINP), revision V1.1 Rev : E, 19200 baud, "
                      "1 Stop Bit, Even Parity\n");
  EXPECT_EQ(text.Err, "");
  // Nobody is at 20 or 21: exit code 4 and an empty standard output, not an empty listing with
  // code 0.
  const CliRun none = Cli({"scan-bus", "--port", "COM1", "--addresses", "20-21", "--baud", "9600", "--line", "8N1"});
  EXPECT_EQ(none.Code, 4) << none;
  EXPECT_EQ(none.Out, "");
  StopBus();
  EXPECT_EQ(RequestsAtZero(), 0);
  // The JSON scan asks each served module once and the text scan asks 12 once more; the last scan
  // reaches none of them. For 12 the comparison is false, giving 2 - 0 = 2 requests; for 11 and 13
  // it is true, giving 2 - 1 = 1. A scan that needed a second request to identify a module would
  // fail here.
  for (const auto& m : modules) EXPECT_EQ(m->RequestLog().size(), 2u - (m->Address() != 12));
}

TEST_F(CliBus, ScanBusRefusesBadRanges) {
  // Only the arguments that differ are listed; the loop puts them behind `scan-bus --port COM1`.
  // Of the two bad ranges, 0-5 starts below 1 and 9-3 runs backwards.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--addresses", "0-5"}, "--addresses takes ranges of module addresses within 1..247 such as 1-247 or 11-13,20, not 0-5"},
      {{"--addresses", "9-3"}, "--addresses takes ranges of module addresses within 1..247 such as 1-247 or 11-13,20, not 9-3"},
      {{"--baud", "4800"}, "--baud takes 9600, 19200 or 38400, not 4800"},
      {{"--line", "7E1"}, "--line takes 8E1, 8O1, 8N1 or 8N2, not 7E1"},
      {{"--all-settings", "--baud", "9600"}, "--all-settings tries every baud rate and line mode: give it without --baud and --line"},
  };
  for (const auto& [extra, message] : cases) {
    std::vector<std::string> args = {"scan-bus", "--port", "COM1"};
    args.insert(args.end(), extra.begin(), extra.end());
    const CliRun run = Cli(args);
    EXPECT_EQ(run.Code, 2) << run;
    ASSERT_FALSE(run.ErrLines().empty()) << run;
    EXPECT_EQ(run.ErrLines()[0], "vantoro-cli: " + message);
  }
}

TEST_F(CliBus, FleetFileErrorsNameTheirLine) {
  struct Case {
    std::string Text;
    std::string Message;  // after "FILE:"
  };
  // The number in front is the line in the file, with comment and blank lines counted: `# header`,
  // an empty line and `a COM1 0` give 3. For a repeated name or module it is the later line, and
  // the message refers back to the earlier one. A `#` after the address starts a comment, so `b
  // COM1 11  # again` is still a well-formed entry.
  const std::vector<Case> cases = {
      {"a COM1 11\nb NOPORT 12\n", "2: unknown port name NOPORT"},
      {"# header\n\na COM1 0\n", "3: the module's address must be 1..247, not 0 (every module on a line answers at address 0)"},
      {"a COM1 248\n", "1: the module's address must be 1..247, not 248 (248..255 are reserved)"},
      {"a COM1 11\na COM1 12\n", "2: the name a is used twice (first on line 1)"},
      {"a COM1 11\nb COM1 11  # again\n", "2: the module at COM1@11 is named twice (a and b)"},
      {"a COM1 11 extra\n", "1: expected NAME PORT ADDRESS, not 'a COM1 11 extra'"},
      {"lonely\n", "1: expected NAME PORT ADDRESS, not 'lonely'"},
      {"a COM1\n", "1: the module a needs its address (NAME PORT ADDRESS)"},
      {"a=b COM1 11\n", "1: the name 'a=b' may hold only letters, digits and _ . : - (at most 64)"},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same file, so the path in the expected message stays the same and
    // only the part after it changes.
    folder.Write("fleet.txt", c.Text);
    const std::string path = folder.File("fleet.txt");
    const CliRun run = Cli({"watch", "--fleet", path});
    EXPECT_EQ(run.Code, 2) << run;
    ASSERT_FALSE(run.ErrLines().empty()) << run;
    EXPECT_EQ(run.ErrLines()[0], "vantoro-cli: " + path + ":" + c.Message);
  }
  // A file of comments and blank lines names no module, and that is refused with exit code 2
  // rather than watched as an empty fleet.
  folder.Write("empty.txt", "# nothing\n\n");
  const CliRun empty = Cli({"watch", "--fleet", folder.File("empty.txt")});
  EXPECT_EQ(empty.Code, 2) << empty;
  // Targets on the command line share a port only with their addresses.
  const CliRun bare = Cli({"watch", "--port", "COM1", "--port", "COM1@12"});
  EXPECT_EQ(bare.Code, 2) << bare;
  EXPECT_EQ(bare.ErrLines().at(0), "vantoro-cli: the modules sharing COM1 need their addresses (COM1@N)") << bare;
}

// Gives an empty string when the file can't be opened, so it can be used inside a failure message
// without a check.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A plain HTTP GET on the loopback address; the body, or empty.
std::string HttpGet(int port, const std::string& path) {
  // Asks with HTTP/1.0, where the server closes the connection after its reply. The read loop
  // therefore needs no content length: it runs until read returns 0 or an error. A failed connect
  // or a short write leaves `reply` empty, and so does the result. The body starts 4 bytes after
  // the start of the first blank-line sequence.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    }
  }
  if (fd >= 0) close(fd);
  const size_t body = reply.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

int FreeLoopbackPort() {
  // The zeroed sin_port asks the system to pick a free port, and getsockname tells which one it
  // was. The socket is then closed so that the program under test can bind the number. A failure
  // gives 0, which callers must check.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0)
    port = ntohs(at.sin_port);
  close(fd);
  return port;
}

// The samples of one metric: labels text -> value.
std::map<std::string, double> Samples(const std::string& exposition, const std::string& metric) {
  std::map<std::string, double> samples;
  std::istringstream in(exposition);
  for (std::string line; std::getline(in, line);) {
    // Adding the brace to the name keeps out a longer metric that begins the same way, and the
    // comment lines of the format, which begin with `#`.
    if (line.rfind(metric + "{", 0) != 0) continue;
    const size_t close = line.find("} ");
    // The key is the text between the braces, unparsed, so lookups must spell the labels in the
    // printed order. In `vantoro_up{port="COM1"} 1` the name has 10 characters and the closing
    // brace is at 22: the key is the 22 - 10 - 1 = 11 characters from position 11, and the value
    // starts at 24.
    samples[line.substr(metric.size() + 1, close - metric.size() - 1)] = std::stod(line.substr(close + 2));
  }
  return samples;
}

TEST_F(CliBus, FleetWatchKeepsPaceWhenOneModuleDropsOutAndServesItsMetrics) {
  // Line A: 11 (two channels), 12 (goes silent after its 40th request), 13;
  // line B: one module at 11. Each holds a temperature at its set value, so
  // what the metrics say can be compared with what the module holds.
  const std::vector<BusModule> lineA = {{2, 11}, {1, 12}, {1, 13}};
  // Has address 11 like the first module of line A, so the two can be told apart only by name and
  // port.
  SimulatedModule other(1);
  other.SetAddress(11);
  std::map<std::string, SimulatedModule*> byName;
  std::map<std::pair<std::string, int>, double> holds;
  const auto prepare = [&] {
    byName = {{"a11", modules[0].get()}, {"a12", modules[1].get()}, {"a13", modules[2].get()}, {"b11", &other}};
    // The map is walked in name order, which gives a11 45 and 50, a12 55, a13 60 and b11 65. Since
    // no two channels hold the same value, a temperature under the wrong label can't pass.
    // Channels count from 1 and SetPair from 0.
    double held = 40;
    for (auto& [name, module] : byName) {
      for (int ch = 1; ch <= module->ChannelCount(); ++ch) {
        held += 5;
        holds[{name, ch}] = held;
        module->Image().SetPair[static_cast<size_t>(ch - 1)].SET_1 = static_cast<int16_t>(held);
        module->SetTemperature(ch, held);
      }
    }
    modules[1]->ArmFault({FaultKind::NoReply, FaultRepeat::FromNth, 40});
  };
  if (!ServeBus(lineA, prepare)) GTEST_SKIP() << "no pseudo-terminal here";
  ServedModule lineB(other);
  std::string error;
  ASSERT_TRUE(lineB.Start(error)) << error;
  // Mixes the accepted spellings on purpose: fields parted by spaces, fields parted by commas, and
  // PORT@ADDRESS in one field. b11 names its port by the path of the pseudo-terminal instead of a
  // COM name.
  folder.Write("fleet.txt", "# line A\na11 COM1 11\na12, COM1, 12\na13 COM1@13\n\nb11 " + lineB.Path() + " 11\n");
  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  std::string exposition;
  const CliRun run = RunCli(Args({"watch", "--fleet", folder.File("fleet.txt"), "--format", "json", "--metrics",
                                  "127.0.0.1:" + std::to_string(port)}),
                            [&](pid_t pid, const std::string& out) {
                              if (!exposition.empty()) return;
                              // Enough once a12 has failed twice after the others went on.
                              size_t failed = 0;
                              // Looks at the output so far, from each mention of a12 to the next
                              // `"ok": ` behind it. That key is 6 characters long, so the 5
                              // characters after it are compared with `false`. This relies on
                              // `module` being printed before `ok`.
                              for (size_t at = out.find("\"module\": \"a12\""); at != std::string::npos;
                                   at = out.find("\"module\": \"a12\"", at + 1))
                                failed += out.compare(out.find("\"ok\": ", at) + 6, 5, "false") == 0;
                              if (failed < 2) return;
                              // The metrics must be fetched before the interrupt, because the
                              // command that serves them ends with it.
                              exposition = HttpGet(port, "/metrics");
                              kill(pid, SIGINT);
                            });
  EXPECT_EQ(run.Code, 6) << run;  // a12's cycles failed
  ASSERT_FALSE(exposition.empty()) << run;

  // A name that never appeared in the output starts at 0 and 0 when it is looked up, so a missing
  // module fails the minimum counts below.
  std::map<std::string, std::pair<int, int>> tally;  // good, failed
  for (const std::string& line : run.OutLines()) {
    const auto j = nlohmann::json::parse(line);
    auto& t = tally[j["module"].get<std::string>()];
    (j["ok"].get<bool>() ? t.first : t.second)++;
  }
  // a11 and a13 share the line and a round: their counts stay together.
  EXPECT_GE(tally["a11"].first, 10) << run;
  // A difference of one is allowed because the interrupt can land between two modules of the same
  // round.
  EXPECT_LE(std::abs(tally["a11"].first - tally["a13"].first), 1) << run;
  EXPECT_EQ(tally["a11"].second + tally["a13"].second + tally["b11"].second, 0) << run;
  EXPECT_GE(tally["a12"].second, 2) << run;
  EXPECT_GE(tally["b11"].first, 10) << run;

  const auto up = Samples(exposition, "vantoro_up");
  const auto temperature = Samples(exposition, "vantoro_temperature_celsius");
  for (auto& [name, module] : byName) {
    // Spells the labels exactly as the exposition prints them, in alphabetical order, because
    // Samples uses the whole text as its key.
    const std::string base = "address=\"" + std::to_string(module->Address()) + "\",model=\"" +
                             std::to_string(module->DeviceId()) + "\",module=\"" + name + "\",port=\"" +
                             (name[0] == 'a' ? std::string("COM1") : lineB.Path()) + "\"";
    EXPECT_EQ(up.count(base), 1u) << name << "\n" << exposition;
    // The -1 stands in for a missing sample, so the comparison fails instead of `at` throwing.
    EXPECT_EQ(up.count(base) ? up.at(base) : -1, name == "a12" ? 0 : 1) << name;
    for (int ch = 1; ch <= module->ChannelCount(); ++ch) {
      // Puts the channel between address and model. The tail cut from `base` starts with the quote
      // that closed the address and now closes the channel: `address="11",channel="1` followed by
      // `",model="2",module="a11",port="COM1"`.
      const std::string labels = "address=\"" + std::to_string(module->Address()) + "\",channel=\"" + std::to_string(ch) +
                                 base.substr(base.find("\",model="));
      if (name == "a12") {
        EXPECT_EQ(temperature.count(labels), 0u) << "a stale temperature for the silent module\n" << exposition;
      } else {
        ASSERT_EQ(temperature.count(labels), 1u) << labels << "\n" << exposition;
        EXPECT_NEAR(temperature.at(labels), holds.at({name, ch}), 0.5) << name << " channel " << ch;
      }
    }
  }
  // One sample for each of the four modules: the counter is expected even for the three whose
  // cycles did not fail.
  EXPECT_EQ(Samples(exposition, "vantoro_failed_cycles_total").size(), 4u);
}

TEST_F(CliBus, FleetOutputsNameEachModule) {
  // Model 2 has two channels, model 1 one; each module holds 61 degrees.
  const auto prepare = [&] {
    for (auto& m : modules)
      for (int ch = 1; ch <= m->ChannelCount(); ++ch) {
        m->Image().SetPair[static_cast<size_t>(ch - 1)].SET_1 = 61;
        m->SetTemperature(ch, 61.0);
      }
  };
  if (!ServeBus({{2, 11}, {1, 12}}, prepare)) GTEST_SKIP() << "no pseudo-terminal here";
  // --address belongs to the --port before it, so this names the modules at 11 and 12, once in
  // each spelling, for two cycles.
  const std::vector<std::string> targets = {"--port", "COM1@11", "--port", "COM1", "--address", "12", "--count", "2"};
  const auto run = [&](const std::string& format) {
    std::vector<std::string> args = {"watch", "--format", format};
    args.insert(args.end(), targets.begin(), targets.end());
    return Cli(args);
  };
  const CliRun influx = run("influx");
  ASSERT_EQ(influx.Code, 0) << influx;
  const std::regex module(R"(vantoro_module,module=COM1@1[12],port=COM1,address=1[12],model=[12] up=1i,cycles=[12]i,failed=0i \d{19})");
  const std::regex channel(R"(vantoro_channel,module=COM1@1[12],port=COM1,address=1[12],model=[12],channel=[12] temperature=61,set=61,control_output=[01]i \d{19})");
  // These counters hide the fixture's `modules` for the rest of the test; StopBus and
  // RequestsAtZero still work on the member. Two cycles of two modules give 4 module lines, and
  // with the 6 channel lines that makes the 10 lines expected, so no line of another form can slip
  // in.
  size_t modules = 0, channels = 0;
  for (const std::string& line : influx.OutLines()) {
    modules += std::regex_match(line, module);
    channels += std::regex_match(line, channel);
  }
  EXPECT_EQ(modules, 4u) << influx;
  EXPECT_EQ(channels, 6u) << influx;  // 2 cycles x (2 + 1) channels
  EXPECT_EQ(influx.OutLines().size(), 10u) << influx;

  const CliRun csv = run("csv");
  ASSERT_EQ(csv.Code, 0) << csv;
  // The header and one row for each channel and cycle: 1 + 2 x (2 + 1) = 7.
  ASSERT_EQ(csv.OutLines().size(), 7u) << csv;
  EXPECT_EQ(csv.OutLines()[0], "time,module,port,address,model,channel,temperature,set,control_output");
  const std::regex row(R"([0-9T:.-]+Z,COM1@1[12],COM1,1[12],[12],[12],61,61,[01])");
  for (size_t i = 1; i < 7; ++i) EXPECT_TRUE(std::regex_match(csv.OutLines()[i], row)) << csv.OutLines()[i];

  const CliRun text = run("text");
  ASSERT_EQ(text.Code, 0) << text;
  // The text form prints one line for each module and cycle, 2 x 2 = 4, not one for each channel.
  ASSERT_EQ(text.OutLines().size(), 4u) << text;
  for (const std::string& line : text.OutLines())
    EXPECT_TRUE(line.find("  COM1@11  Channel 1 ") != std::string::npos ||
                line.find("  COM1@12  Channel 1 ") != std::string::npos)
        << line;
  // The closing counts are the last two lines, in the order of the targets. Other messages may
  // come before them, so the total is only checked from below.
  const auto lines = text.ErrLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "COM1@11: Scan Count: 2, Comm. Error Count: 0");
  EXPECT_EQ(lines.back(), "COM1@12: Scan Count: 2, Comm. Error Count: 0");
  StopBus();
  EXPECT_EQ(RequestsAtZero(), 0);
}

// A program of the test's own, stopped by its process id when the object goes.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, const std::string& logPath) {
    // The constructor returns without waiting for the program to come up, so callers have to poll
    // for it. In the new process both output streams go to the log.
    pid_ = fork();
    if (pid_ == 0) {
      const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int nothing = open("/dev/null", O_RDWR);
      dup2(nothing, 0);
      dup2(log, 1);
      dup2(log, 2);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      // Reached only when execv fails. _exit ends the copy at once; returning would let a second
      // copy of the test program carry on with the tests.
      _exit(127);
    }
  }
  ~Child() {
    // Covers a failed fork, where pid_ is -1: kill with -1 would signal every process this user
    // may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits for the real end, so the program no longer uses the line or its files when the fixture
    // takes them down, and no zombie is left.
    waitpid(pid_, &status, 0);
  }
  // A copy would signal and wait for the same process id a second time.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid_ = -1;
};

// Child starts programs with execv, which does not search PATH, so the full path is worked out
// here. Empty PATH entries are passed over, and an empty result means that nothing executable was
// found.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return {};
}

// Debian's Prometheus scraping vantoro-cli watch --metrics: each module's
// temperature, read back through the query API, is the one it holds.
TEST_F(CliBus, RealPrometheusScrapesEachModulesTemperature) {
  const std::string prometheus = FindProgram("prometheus");
  if (prometheus.empty()) GTEST_SKIP() << "prometheus is not installed (Debian package prometheus): no real scrape tried";
  std::map<std::pair<std::string, int>, double> holds;
  const auto prepare = [&] {
    // Gives m11 57 and 64 and m12 71, a different whole number for each channel.
    double held = 50;
    for (size_t i = 0; i < modules.size(); ++i)
      for (int ch = 1; ch <= modules[i]->ChannelCount(); ++ch) {
        held += 7;
        holds[{"m" + std::to_string(modules[i]->Address()), ch}] = held;
        modules[i]->Image().SetPair[static_cast<size_t>(ch - 1)].SET_1 = static_cast<int16_t>(held);
        modules[i]->SetTemperature(ch, held);
      }
  };
  if (!ServeBus({{2, 11}, {1, 12}}, prepare)) GTEST_SKIP() << "no pseudo-terminal here";
  folder.Write("fleet.txt", "m11 COM1 11\nm12 COM1 12\n");
  const int metricsPort = FreeLoopbackPort();
  const int apiPort = FreeLoopbackPort();
  // The first port is free again before the second is asked for, so the system may hand out the
  // same number twice.
  ASSERT_TRUE(metricsPort > 0 && apiPort > 0 && metricsPort != apiPort);
  folder.Write("prometheus.yml", "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\nscrape_configs:\n"
                                 "  - job_name: vantoro\n    static_configs:\n      - targets: ['127.0.0.1:" +
                                     std::to_string(metricsPort) + "']\n");
  Child watch(VANTORO_CLI,
              Args({"watch", "--fleet", folder.File("fleet.txt"), "--format", "json", "--metrics",
                    "127.0.0.1:" + std::to_string(metricsPort)}),
              folder.File("watch.log"));
  Child server(prometheus,
               {"--config.file=" + folder.File("prometheus.yml"), "--storage.tsdb.path=" + folder.File("tsdb"),
                "--web.listen-address=127.0.0.1:" + std::to_string(apiPort)},
               folder.File("prometheus.log"));
  // The expression must come percent-encoded, since HttpGet puts it into the request line as it
  // is. While the server is still starting the body is empty; parsing without exceptions then
  // gives a value that is no object, and the caller tries again.
  const auto query = [&](const std::string& encoded) {
    const std::string body = HttpGet(apiPort, "/api/v1/query?query=" + encoded);
    return nlohmann::json::parse(body, nullptr, false);
  };
  // Two scrapes of the target, on a loaded machine within a minute.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  bool scraped = false;
  while (!scraped && std::chrono::steady_clock::now() < deadline) {
    const auto r = query("count_over_time(up%7Bjob%3D%22vantoro%22%7D%5B5m%5D)");
    // The order of the tests matters: the result is looked into only after the reply is known to
    // be a successful object, and its first entry only when there is one. A sample is a pair of
    // time and value with the value as text, hence stod.
    scraped = r.is_object() && r.value("status", "") == "success" && !r["data"]["result"].empty() &&
              std::stod(r["data"]["result"][0]["value"][1].get<std::string>()) >= 2;
    if (!scraped) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_TRUE(scraped) << "no two scrapes; prometheus said:\n" << ReadText(folder.File("prometheus.log"));
  const auto r = query("vantoro_temperature_celsius");
  ASSERT_TRUE(r.is_object() && r.value("status", "") == "success") << r;
  std::map<std::pair<std::string, int>, double> seen;
  for (const auto& sample : r["data"]["result"])
    seen[{sample["metric"]["module"].get<std::string>(), std::stoi(sample["metric"]["channel"].get<std::string>())}] =
        std::stod(sample["value"][1].get<std::string>());
  // Comparing whole maps also catches a missing or an extra channel. Exact equality of doubles
  // works because the temperatures set are whole numbers, which come through the text forms
  // unchanged.
  EXPECT_EQ(seen, holds) << r;
}

}  // namespace
}  // namespace qel::test
