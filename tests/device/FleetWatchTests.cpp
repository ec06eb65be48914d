// The fleet watch: modules on two in-process lines, each line on its own
// thread and virtual clock; a module that goes silent costs its own
// time-outs, at the reopen pace, and the others keep cycling.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FleetWatch.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"
#include "VirtualClock.h"

namespace qel::test {
namespace {

struct Served {
  std::string Device;
  uint16_t Model;
  int Address;
};

class FleetRig {
 public:
  explicit FleetRig(const std::vector<Served>& served) {
    for (const Served& s : served) {
      modules_.push_back(std::make_unique<SimulatedModule>(s.Model));
      modules_.back()->SetAddress(s.Address);
      onDevice_[s.Device].push_back(modules_.back().get());
      targets.push_back({s.Device + "@" + std::to_string(s.Address), s.Device, s.Device, 1, s.Address});
    }
  }
  SimulatedModule& Module(size_t i) { return *modules_[i]; }

  // A line per device: the modules served there on a virtual clock of its own.
  FleetLineFactory Factory() {
    return [this](const std::string& device) {
      auto clock = std::make_unique<VirtualClock>();
      auto line = std::make_unique<SimulatedLine>(onDevice_.at(device), *clock);
      return FleetLineParts{std::move(line), std::move(clock)};
    };
  }

  std::vector<FleetTarget> targets;

 private:
  std::vector<std::unique_ptr<SimulatedModule>> modules_;
  std::map<std::string, std::vector<SimulatedModule*>> onDevice_;
};

// Takes cycles until `done` says so (or a generous deadline), then stops.
std::vector<FleetCycle> Collect(FleetWatch& watch, const std::function<bool(const std::vector<FleetCycle>&)>& done) {
  std::vector<FleetCycle> cycles;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done(cycles) && std::chrono::steady_clock::now() < deadline)
    if (auto c = watch.Next(std::chrono::milliseconds(100))) cycles.push_back(std::move(*c));
  watch.Stop();
  return cycles;
}

struct Tally {
  uint64_t Good = 0;
  uint64_t Failed = 0;
};
std::map<size_t, Tally> TallyOf(const std::vector<FleetCycle>& cycles) {
  std::map<size_t, Tally> t;
  for (const FleetCycle& c : cycles) (c.Ok ? t[c.Target].Good : t[c.Target].Failed)++;
  return t;
}

TEST(FleetWatch, ReadsEveryModuleOnEveryLineByItsAddress) {
  FleetRig rig({{"lineA", 2, 11}, {"lineA", 4, 12}, {"lineA", 1, 13}, {"lineB", 1, 11}});
  rig.Module(0).SetTemperature(1, 120.0);
  rig.Module(3).SetTemperature(1, 80.0);
  FleetWatch watch(rig.targets, rig.Factory());
  watch.Start();
  EXPECT_EQ(watch.LineCount(), 2u);
  const auto cycles = Collect(watch, [](const std::vector<FleetCycle>& c) {
    const auto t = TallyOf(c);
    return t.size() == 4 && std::all_of(t.begin(), t.end(), [](const auto& e) { return e.second.Good >= 5; });
  });
  const auto tally = TallyOf(cycles);
  ASSERT_EQ(tally.size(), 4u);
  for (const auto& [target, t] : tally) {
    EXPECT_GE(t.Good, 5u) << target;
    EXPECT_EQ(t.Failed, 0u) << target;
  }
  for (const FleetCycle& c : cycles) {
    const uint16_t models[] = {2, 4, 1, 1};
    EXPECT_EQ(c.DeviceId, models[c.Target]);
    EXPECT_EQ(c.Channels.size(), c.DeviceId == 1 ? 1u : 2u);
    EXPECT_FALSE(c.Outputs.empty());
  }
  // Each module's own readings, not a neighbour's (the first, before the
  // process drifts towards its set point).
  for (size_t target : {0u, 3u}) {
    const auto first = std::find_if(cycles.begin(), cycles.end(), [&](const FleetCycle& c) { return c.Target == target; });
    ASSERT_NE(first, cycles.end());
    EXPECT_NEAR(first->Channels[0].TemperatureC, target == 0 ? 120.0 : 80.0, 2.0) << target;
  }
  for (size_t i = 0; i < 4; ++i)
    for (const LoggedRequest& r : rig.Module(i).RequestLog()) EXPECT_EQ(r.Address, rig.targets[i].Address);
}

TEST(FleetWatch, AModuleThatGoesSilentCostsOnlyItsOwnTimeOuts) {
  FleetRig rig({{"lineA", 1, 11}, {"lineA", 1, 12}, {"lineA", 1, 13}, {"lineB", 1, 11}});
  // Module 12 answers its first 20 requests, then nothing.
  rig.Module(1).ArmFault({FaultKind::NoReply, FaultRepeat::FromNth, 21});
  FleetWatch watch(rig.targets, rig.Factory());
  watch.Start();
  const auto cycles = Collect(watch, [](const std::vector<FleetCycle>& c) {
    const auto t = TallyOf(c);
    return t.count(0) && t.at(0).Good >= 200 && t.count(1) && t.at(1).Failed >= 10 && t.count(3) && t.at(3).Good >= 10;
  });
  ASSERT_EQ(TallyOf(cycles).size(), 4u);
  const auto tally = TallyOf(cycles);
  // The other two on its line keep their pace: one cycle each per round.
  EXPECT_GE(tally.at(0).Good, 200u);
  EXPECT_LE(tally.at(0).Good - std::min(tally.at(0).Good, tally.at(2).Good), 1u);
  EXPECT_EQ(tally.at(0).Failed + tally.at(2).Failed, 0u);
  // The silent one failed, but at the reopen pace, not on every round: a
  // round of two one-channel modules takes about 2 x 2 exchanges (~250 ms),
  // a failed try one time-out (~400 ms), and tries come 500 ms apart.
  EXPECT_GE(tally.at(1).Failed, 10u);
  EXPECT_LE(tally.at(1).Failed, tally.at(0).Good / 2);
  // The other line runs on its own.
  EXPECT_GE(tally.at(3).Good, 10u);
  EXPECT_EQ(tally.at(3).Failed, 0u);
  // Cycle counts are carried per module.
  for (const FleetCycle& c : cycles) EXPECT_LE(c.Failed, c.Cycles);
}

TEST(FleetWatch, ALineWithoutItsPortFailsItsModulesAndLeavesTheOthers) {
  FleetRig rig({{"lineA", 1, 11}, {"lineB", 1, 11}});
  auto factory = rig.Factory();
  FleetWatch watch(rig.targets, [factory](const std::string& device) {
    FleetLineParts parts = factory(device);
    if (device == "lineA") static_cast<SimulatedLine&>(*parts.Port).SetPortAbsent(true);
    return parts;
  });
  watch.Start();
  const auto cycles = Collect(watch, [](const std::vector<FleetCycle>& c) {
    const auto t = TallyOf(c);
    return t.count(0) && t.count(1) && t.at(0).Failed >= 3 && t.at(1).Good >= 20;
  });
  const auto tally = TallyOf(cycles);
  EXPECT_EQ(tally.at(0).Good, 0u);
  EXPECT_GE(tally.at(0).Failed, 3u);
  EXPECT_GE(tally.at(1).Good, 20u);
  for (const FleetCycle& c : cycles)
    EXPECT_EQ(c.Problem, c.Target == 0 ? "the port cannot be opened" : "");
}

}  // namespace
}  // namespace qel::test
