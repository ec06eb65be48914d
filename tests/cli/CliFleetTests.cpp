// Several modules on one line through vantoro-cli: each command reaches a
// module by its own address (P@N, --address N) and sends nothing to slave
// address 0, where every module of the line answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace qel::test
