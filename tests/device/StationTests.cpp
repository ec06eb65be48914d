// The production station's slots against simulated modules on
// pseudo-terminals, each reached through a link that stands for the slot's
// stable port name: plugging a module is serving it at that link, pulling it
// out is stopping the server (the link goes with it).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "../support/ScratchFolder.h"
#include "ModbusFrames.h"
#include "ServedModule.h"
#include "SimulatedModule.h"
#include "Station.h"
#include "StationLog.h"
#include "Transfers.h"

namespace qel::test {
namespace {

using namespace std::chrono_literals;

// The events of every slot, as the front end's thread would take them.
class Events : public StationEvents {
 public:
  void OnSlotEvent(SlotEvent event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  // Waits (generously) until `done` holds for the events so far.
  bool WaitFor(const std::function<bool(const std::vector<SlotEvent>&)>& done, std::chrono::seconds bound = 60s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return done(events_); });
  }
  std::vector<SlotEvent> All() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SlotEvent> events_;
};

std::vector<ModuleRecord> RecordsOf(const std::vector<SlotEvent>& events, size_t slot) {
  std::vector<ModuleRecord> records;
  for (const SlotEvent& e : events)
    if (e.SlotIndex == slot && e.Record) records.push_back(*e.Record);
  return records;
}

size_t CountOf(const std::vector<SlotEvent>& events, size_t slot, SlotState state, int block = 0) {
  size_t n = 0;
  for (const SlotEvent& e : events)
    if (e.SlotIndex == slot && e.State == state && (block == 0 || e.Block == block)) ++n;
  return n;
}

// A module in a slot: served on a pseudo-terminal linked at the slot's port.
struct Plugged {
  explicit Plugged(uint16_t deviceId) : Module(deviceId, 115) { Module.SetRestartSilenceMs(0); }
  SimulatedModule Module;
  std::unique_ptr<ServedModule> Served;
};

size_t WritesIn(const SimulatedModule& module) {
  size_t n = 0;
  for (const LoggedRequest& r : module.RequestLog()) n += r.Function == 16 ? 1 : 0;
  return n;
}

class StationSlots : public testing::Test {
 protected:
  StationSlots() {
    // A configuration unlike the factory's: another set point and address.
    ResetSharedState(state_);
    SelectModel(state_, 1);
    state_.Record.DeviceId = 1;
    state_.Record.Image.SetPair[0].SET_1 = 321;
    state_.Record.Image.ModbusParams.DeviceAddressSetting = 12;
    setup_.Record = state_.Record;
    setup_.NetIn = 0x0005;
    setup_.ConfigName = "approved.qel";
    setup_.ConfigCrc32 = "01234567";
    setup_.ProgramVersion = "9.9.9";
    setup_.SearchPause = 50ms;
    setup_.AbsentPause = 50ms;
    setup_.GonePause = 50ms;
    setup_.GoneCycles = 3;
  }

  std::string PortOf(size_t slot) const { return (dir_.Path() / ("slot" + std::to_string(slot))).string(); }

  std::vector<StationSlot> Slots(size_t count) const {
    std::vector<StationSlot> slots;
    for (size_t i = 0; i < count; ++i)
      slots.push_back({std::string(1, static_cast<char>('A' + i)), PortOf(i), PortOf(i), 0});
    return slots;
  }

  // Serves `plugged` at the slot's port.
  void Plug(Plugged& plugged, size_t slot) {
    plugged.Served = std::make_unique<ServedModule>(plugged.Module);
    std::string error;
    ASSERT_TRUE(plugged.Served->Start(error)) << error;
    ASSERT_TRUE(plugged.Served->Link(PortOf(slot), error)) << error;
  }
  // Pulls it out: the server stops, its link goes.
  static void Unplug(Plugged& plugged) { plugged.Served.reset(); }

  std::vector<std::string> LogLines(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  ScratchFolder dir_;
  SharedState state_;
  StationSetup setup_;
  Events events_;
};

// Four modules in four slots: each programmed, verified and recorded once;
// a module left in its slot is not programmed again; once it is pulled out
// the slot takes the next one.
TEST_F(StationSlots, FourModulesPassOnceEachAndTheNextComesOnlyAfterRemoval) {
  const std::string logPath = (dir_.Path() / "station.csv").string();
  StationLog log;
  int error = 0;
  size_t cut = 0;
  ASSERT_TRUE(log.Open(logPath, StationLogFormat::Csv, error, cut)) << error;
  std::vector<std::unique_ptr<Plugged>> modules;
  for (size_t i = 0; i < 4; ++i) {
    modules.push_back(std::make_unique<Plugged>(1));
    Plug(*modules.back(), i);
  }
  {
    Station station(setup_, Slots(4), events_, {&log});
    station.Start();
    ASSERT_TRUE(events_.WaitFor([](const auto& e) {
      for (size_t i = 0; i < 4; ++i)
        if (CountOf(e, i, SlotState::Pass) != 1) return false;
      return true;
    }));
    // Well past the cycles that would tell a module gone: each stays as it was.
    std::this_thread::sleep_for(setup_.GonePause * setup_.GoneCycles * 4);
    const auto seen = events_.All();
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(CountOf(seen, i, SlotState::Programming, 1), 1u) << "slot " << i;

    // Slot A's module goes; the next one there passes too.
    Unplug(*modules[0]);
    const size_t sent = TransferPlan(1, TransferDirection::Download).size();
    EXPECT_EQ(WritesIn(modules[0]->Module), sent);
    EXPECT_EQ(modules[0]->Module.Image().SetPair[0].SET_1, 321);
    EXPECT_EQ(modules[0]->Module.Address(), 12);
    // On a pseudo-terminal the port goes with the module, as with an adapter pulled out.
    ASSERT_TRUE(events_.WaitFor([](const auto& e) { return CountOf(e, 0, SlotState::NoAdapter) == 1; }));
    Plugged next(1);
    Plug(next, 0);
    ASSERT_TRUE(events_.WaitFor([](const auto& e) { return CountOf(e, 0, SlotState::Pass) == 2; }));
    station.Finish();
    ASSERT_TRUE(events_.WaitFor([](const auto& e) {
      for (size_t i = 0; i < 4; ++i)
        if (CountOf(e, i, SlotState::Stopped) != 1) return false;
      return true;
    }));
    Unplug(next);
  }
  for (size_t i = 1; i < 4; ++i) {
    Unplug(*modules[i]);
    EXPECT_EQ(WritesIn(modules[i]->Module), TransferPlan(1, TransferDirection::Download).size());
  }

  // The log read back: the header, then one whole record per module.
  const auto lines = LogLines(logPath);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(SplitCsvLine(lines[0]), StationLogColumns());
  std::map<std::string, int> perSlot;
  for (size_t n = 1; n < lines.size(); ++n) {
    const auto f = SplitCsvLine(lines[n]);
    ASSERT_EQ(f.size(), StationLogColumns().size()) << lines[n];
    ++perSlot[f[1]];
    EXPECT_EQ(f[2], PortOf(static_cast<size_t>(f[1][0] - 'A')));
    EXPECT_EQ(f[4], "1");
    EXPECT_EQ(f[5], "115");
    EXPECT_EQ(f[6], "12");  // the address as the read-back found it
    EXPECT_EQ(f[7], "PASS");
    EXPECT_EQ(f[8], "");
    EXPECT_EQ(f[10], "approved.qel");
    EXPECT_EQ(f[11], "01234567");
    EXPECT_EQ(f[12], "9.9.9");
    EXPECT_EQ(f[0].size(), std::string("2026-12-15T01:02:03.456Z").size());
    EXPECT_EQ(f[0].back(), 'Z');
  }
  EXPECT_EQ(perSlot, (std::map<std::string, int>{{"A", 2}, {"B", 1}, {"C", 1}, {"D", 1}}));
}

// Modules that must fail, each with its reason and, where nothing may be
// written, nothing written: a module that does not keep its set points, one
// of another model, one running an autotune, one that keeps its old address
// (found there again by the read-back's search).
TEST_F(StationSlots, FailuresNameTheirReasonAndRefusedModulesGetNoWrite) {
  Plugged lying(1);
  lying.Module.SetUnkeptBlock(Block::SetPair);
  Plugged other(2);
  Plugged busy(1);
  Plugged unmoved(1);  // keeps its old address: found there again, the address named
  unmoved.Module.SetUnkeptBlock(Block::ModbusParams);
  {
    // Autotune on channel 1, started as the window's command starts it.
    std::array<uint8_t, 64> frame{};
    const uint16_t word = AutotuneWord(1);
    const FrameLengths f = BuildWriteRequest(frame.data(), &word, 16, 11, kRegAutotuneStart, 1);
    ASSERT_TRUE(busy.Module.Handle(std::vector<uint8_t>(frame.begin(), frame.begin() + f.TxLength), 0));
    busy.Module.ClearRequestLog();
  }
  Plug(lying, 0);
  Plug(other, 1);
  Plug(busy, 2);
  Plug(unmoved, 3);
  setup_.Once = true;
  {
    Station station(setup_, Slots(4), events_, {});
    station.Start();
    ASSERT_TRUE(events_.WaitFor([](const auto& e) {
      for (size_t i = 0; i < 4; ++i)
        if (CountOf(e, i, SlotState::Stopped) != 1) return false;
      return true;
    }));
    EXPECT_TRUE(station.Done() || events_.WaitFor([&](const auto&) { return station.Done(); }, 10s));
  }
  const auto seen = events_.All();
  struct Expected {
    size_t Slot;
    FailKind Kind;
    std::string Text;
  };
  const Expected table[] = {
      {0, FailKind::Parameter, "Channel 1 / SET 1 (°C) differs: written 321, held "},
      {1, FailKind::WrongModel, "wrong model: " + StationModelText(2)},
      {2, FailKind::Busy, "autotune running"},
      {3, FailKind::Parameter, "MODBUS / Device Address differs: written 12, held 11"},
  };
  for (const Expected& x : table) {
    const auto records = RecordsOf(seen, x.Slot);
    ASSERT_EQ(records.size(), 1u) << "slot " << x.Slot;
    EXPECT_EQ(records[0].Result, ModuleResult::Fail);
    EXPECT_EQ(records[0].Failure.Kind, x.Kind) << "slot " << x.Slot;
    EXPECT_EQ(FailureText(records[0].Failure, records[0].DeviceId, EnglishTexts()).rfind(x.Text, 0), 0u)
        << FailureText(records[0].Failure, records[0].DeviceId, EnglishTexts());
  }
  Unplug(lying);
  Unplug(other);
  Unplug(busy);
  Unplug(unmoved);
  EXPECT_EQ(WritesIn(other.Module), 0u);
  EXPECT_EQ(WritesIn(busy.Module), 0u);
}

// Pulled out in the middle of the download: FAIL naming the block, the slot
// sees the module gone and takes the next one normally.
TEST_F(StationSlots, UnpluggedMidDownloadFailsAtItsBlockAndTheSlotTakesTheNext) {
  Plugged first(1);
  Plug(first, 0);
  Station station(setup_, Slots(1), events_, {});
  station.Start();
  ASSERT_TRUE(events_.WaitFor([](const auto& e) { return CountOf(e, 0, SlotState::Programming, 3) == 1; }));
  Unplug(first);
  ASSERT_TRUE(events_.WaitFor([](const auto& e) { return CountOf(e, 0, SlotState::Fail) == 1; }));
  const auto failed = RecordsOf(events_.All(), 0).at(0);
  EXPECT_EQ(failed.Failure.Kind, FailKind::Block);
  const auto plan = TransferPlan(1, TransferDirection::Download);
  const auto at = std::find_if(plan.begin(), plan.end(), [&](const auto& b) { return b.LogText == failed.Failure.Item; });
  ASSERT_NE(at, plan.end()) << failed.Failure.Item;
  EXPECT_GE(at - plan.begin(), 2);  // block 3 or a later one
  EXPECT_EQ(FailureText(failed.Failure, 1, EnglishTexts()), "write failed at " + failed.Failure.Item);

  Plugged second(1);
  Plug(second, 0);
  ASSERT_TRUE(events_.WaitFor([](const auto& e) { return CountOf(e, 0, SlotState::Pass) == 1; }));
  station.Finish();
  ASSERT_TRUE(events_.WaitFor([](const auto& e) { return CountOf(e, 0, SlotState::Stopped) == 1; }));
}

// A first stop lets the module being written finish (PASS); a second one
// stops it at the next block, recorded as interrupted.
TEST_F(StationSlots, FirstStopFinishesTheModuleSecondInterruptsIt) {
  for (const bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "two stops" : "one stop");
    Events events;
    Plugged module(1);
    Plug(module, 0);
    Station station(setup_, Slots(1), events, {});
    station.Start();
    ASSERT_TRUE(events.WaitFor([](const auto& e) { return CountOf(e, 0, SlotState::Programming, 2) == 1; }));
    station.Finish();
    if (twice) station.Abort();
    ASSERT_TRUE(events.WaitFor([](const auto& e) { return CountOf(e, 0, SlotState::Stopped) == 1; }));
    const auto records = RecordsOf(events.All(), 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Result, twice ? ModuleResult::Interrupted : ModuleResult::Pass);
    EXPECT_EQ(records[0].Failure.Kind, twice ? FailKind::Interrupted : FailKind::None);
  }
}

// The log keeps only whole records: a partial line left by a killed station
// is cut off at the next start, the header comes once, JSON lines are whole
// objects.
TEST_F(StationSlots, LogCutsAPartialLastLineAndKeepsWholeRecords) {
  const std::string path = (dir_.Path() / "log.csv").string();
  ModuleRecord record;
  record.TimeUtc = "2026-12-15T01:02:03.456Z";
  record.Slot = "A, left";  // a comma and a quote are quoted
  record.Port = "/dev/serial/by-path/x\"y";
  record.DeviceId = 1;
  record.Revision = 115;
  record.Address = 12;
  record.Result = ModuleResult::Fail;
  record.Failure.Kind = FailKind::Block;
  record.Failure.Item = "SET_1 & SET_2 for CH:1";
  record.Seconds = 1.5;
  {
    StationLog log;
    int error = 0;
    size_t cut = 0;
    ASSERT_TRUE(log.Open(path, StationLogFormat::Csv, error, cut));
    EXPECT_EQ(cut, 0u);
    ASSERT_TRUE(log.Append(record, setup_));
  }
  const std::string partial = "2026-12-15T01:02:04.000Z,B,/dev/tt";
  std::ofstream(path, std::ios::binary | std::ios::app) << partial;
  {
    StationLog log;
    int error = 0;
    size_t cut = 0;
    ASSERT_TRUE(log.Open(path, StationLogFormat::Csv, error, cut));
    EXPECT_EQ(cut, partial.size());
    ASSERT_TRUE(log.Append(record, setup_));
  }
  const auto lines = LogLines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(SplitCsvLine(lines[0]), StationLogColumns());
  EXPECT_EQ(lines[1], lines[2]);
  EXPECT_EQ(SplitCsvLine(lines[1]),
            (std::vector<std::string>{"2026-12-15T01:02:03.456Z", "A, left", "/dev/serial/by-path/x\"y",
                                      StationModelText(1), "1", "115", "12", "FAIL",
                                      "write failed at SET_1 & SET_2 for CH:1", "1.500", "approved.qel", "01234567",
                                      "9.9.9"}));
  EXPECT_EQ(StationJsonLine(record, setup_).substr(0, 69),
            "{\"time_utc\":\"2026-12-15T01:02:03.456Z\",\"slot\":\"A, left\",\"port\":\"/dev/");
  EXPECT_NE(StationJsonLine(record, setup_).find("\"device_id\":1,\"revision\":115,\"address\":12,\"result\":\"FAIL\""),
            std::string::npos);
}

// Only a regular file keeps the station's records: a FIFO, a device or a
// folder named as the log is refused at the start, before any module is
// programmed (a FIFO or /dev/null would take every record and keep none).
TEST(StationLogPlaces, OnlyARegularFileIsTakenAsTheLog) {
  ScratchFolder dir;
  const std::string fifo = (dir.Path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    int error;
  } places[] = {{fifo, ENXIO}, {"/dev/null", ENXIO}, {dir.Path().string(), EISDIR}};
  for (const auto& place : places) {
    for (const StationLogFormat format : {StationLogFormat::Csv, StationLogFormat::JsonLines}) {
      StationLog log;
      int error = 0;
      size_t cut = 0;
      EXPECT_FALSE(log.Open(place.path, format, error, cut)) << place.path;
      EXPECT_EQ(error, place.error) << place.path;
    }
  }
  struct stat info {};
  ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
}  // namespace qel::test
