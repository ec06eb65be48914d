// Several modules on one line through vantoro-cli: each command reaches a
// module by its own address (P@N, --address N) and sends nothing to slave
// address 0, where every module of the line answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CliTestSupport.h"

namespace qel::test {
namespace {

struct BusModule {
  uint16_t Model;
  int Address;
};

// Modules served together on one pseudo-terminal, reached as COM1.
class CliBus : public CliOnModule {
 protected:
  bool ServeBus(const std::vector<BusModule>& served) {
    for (const BusModule& m : served) {
      modules.push_back(std::make_unique<SimulatedModule>(m.Model));
      modules.back()->SetAddress(m.Address);
      pointers.push_back(modules.back().get());
    }
    bus = std::make_unique<ServedModule>(pointers);
    std::string error;
    if (!bus->Start(error)) return false;
    folder.MapCom1(bus->Path());
    return true;
  }
  // Stops serving, so the modules' request logs can be read.
  void StopBus() { bus.reset(); }
  int RequestsAtZero() const {
    int n = 0;
    for (const auto& m : modules)
      for (const LoggedRequest& r : m->RequestLog()) n += r.Address == 0;
    return n;
  }

  std::vector<std::unique_ptr<SimulatedModule>> modules;
  std::vector<SimulatedModule*> pointers;
  std::unique_ptr<ServedModule> bus;
};

const std::vector<BusModule> kThree = {{2, 11}, {4, 12}, {1, 13}};

TEST_F(CliBus, EachModuleByItsAddressWithNothingSentToAddressZero) {
  for (size_t count : {2u, 3u}) {
    SCOPED_TRACE(count);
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
    for (size_t i = 0; i < served.size(); ++i)
      for (const LoggedRequest& r : modules[i]->RequestLog()) EXPECT_EQ(r.Address, served[i].Address);
  }
}

TEST_F(CliBus, AnAddressWithoutAModuleFindsNone) {
  if (!ServeBus({{2, 11}, {4, 12}})) GTEST_SKIP() << "no pseudo-terminal here";
  const CliRun run = Cli({"identify", "--port", "COM1@40"});
  EXPECT_EQ(run.Code, 4) << run;
  StopBus();
  EXPECT_EQ(RequestsAtZero(), 0);
}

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
    ASSERT_FALSE(run.ErrLines().empty()) << run;
    EXPECT_EQ(run.ErrLines()[0], "vantoro-cli: " + c.Message) << run;
  }
}

TEST_F(CliBus, ScanBusListsExactlyTheModulesServed) {
  if (!ServeBus(kThree)) GTEST_SKIP() << "no pseudo-terminal here";
  const CliRun run = Cli({"scan-bus", "--port", "COM1", "--addresses", "9-14,40", "--json"});
  ASSERT_EQ(run.Code, 0) << run;
  const auto found = nlohmann::json::parse(run.Out);
  ASSERT_EQ(found.size(), 3u) << run;
  for (size_t i = 0; i < 3; ++i) {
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
  const CliRun none = Cli({"scan-bus", "--port", "COM1", "--addresses", "20-21", "--baud", "9600", "--line", "8N1"});
  EXPECT_EQ(none.Code, 4) << none;
  EXPECT_EQ(none.Out, "");
  StopBus();
  EXPECT_EQ(RequestsAtZero(), 0);
  for (const auto& m : modules) EXPECT_EQ(m->RequestLog().size(), 2u - (m->Address() != 12));
}

TEST_F(CliBus, ScanBusRefusesBadRanges) {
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

}  // namespace
}  // namespace qel::test
