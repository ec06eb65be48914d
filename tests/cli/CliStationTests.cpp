// vantoro-cli station against real vantoro-sim processes, each linked at a
// slot's port: starting a simulator plugs a module in, stopping it pulls the
// module out.
#include <sys/resource.h>

#include <csignal>
#include <nlohmann/json.hpp>

#include "CliTestSupport.h"
#include "StationLog.h"

namespace qel::test {
namespace {

class CliStation : public testing::Test {
 protected:
  CliStation() {
    // A configuration unlike the factory's, so a module that does not keep
    // its set points is caught.
    SharedState state = StateOf(1);
    state.Record.Image.SetPair[0].SET_1 = 321;
    SaveFile(state, folder.File("approved.qel"));
  }
  std::string Port(const std::string& slot) const { return folder.File("slot-" + slot); }
  std::vector<std::string> Args(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--data-folder", folder.Path().string()});
    return args;
  }
  std::vector<std::string> Lines(const std::string& name) const {
    std::ifstream in(folder.File(name), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string Text(const std::string& name) const {
    std::ifstream in(folder.File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Sends `signal` (count times, apart) once the output shows the slot writing its second block.
  static std::function<void(pid_t, const std::string&)> SignalWhileWriting(int signal, int count) {
    auto sent = std::make_shared<int>(0);
    return [=](pid_t pid, const std::string& out) {
      if (*sent < count && out.find("programming block 1 of") != std::string::npos) {
        ++*sent;
        kill(pid, signal);
      }
    };
  }

  DataFolder folder;
};

TEST_F(CliStation, FourModulesPassAndTheLogsReadBack) {
  SimProcess sims[4];
  const std::string slots[] = {"A", "B", "C", "D"};
  std::vector<std::string> args = {"station", "--config", folder.File("approved.qel"), "--log", folder.File("s.csv"),
                                   "--json-log", folder.File("s.jsonl"), "--once"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(sims[i].Start({"--link", Port(slots[i]), "--restart-pause", "0"}));
    args.push_back("--slot");
    args.push_back(slots[i] + "=" + Port(slots[i]));
  }
  const CliRun run = RunCli(Args(args));
  ASSERT_EQ(run.Code, 0) << run;
  EXPECT_EQ(run.OutLines().back(), "Station stopped: 4 passed, 0 failed.") << run;
  for (const std::string& s : slots)
    EXPECT_NE(run.Out.find(" " + s + "  " + Port(s) + "  PASS  [PASS 1, FAIL 0]\n"), std::string::npos) << run;

  const auto csv = Lines("s.csv");
  ASSERT_EQ(csv.size(), 5u) << Text("s.csv");
  EXPECT_EQ(SplitCsvLine(csv[0]), StationLogColumns());
  const std::string crc = FileCrc32(folder.File("approved.qel"));
  ASSERT_EQ(crc.size(), 8u);
  std::set<std::string> seen;
  for (size_t n = 1; n < csv.size(); ++n) {
    const auto f = SplitCsvLine(csv[n]);
    ASSERT_EQ(f.size(), 13u) << csv[n];
    seen.insert(f[1]);
    EXPECT_EQ(f[2], Port(f[1]));
    EXPECT_EQ(f[7], "PASS");
    EXPECT_EQ(f[10], "approved.qel");
    EXPECT_EQ(f[11], crc);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"A", "B", "C", "D"}));
  const auto json = Lines("s.jsonl");
  ASSERT_EQ(json.size(), 4u);
  for (const std::string& line : json) {
    const auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j.at("result"), "PASS");
    EXPECT_EQ(j.at("device_id"), 1);
    EXPECT_EQ(j.at("address"), 11);
    EXPECT_EQ(j.at("config_crc32"), crc);
  }
}

// One slot, modules plugged and pulled by starting and stopping simulators:
// the first pulled out in the middle of its download (FAIL naming the
// block), the next two taken normally once the slot has seen the one before
// gone; Ctrl+C ends the station, which met a failure (exit 10).
TEST_F(CliStation, ModulesComeAndGoInOneSlot) {
  auto sim = std::make_unique<SimProcess>();
  ASSERT_TRUE(sim->Start({"--link", Port("A")}));
  int phase = 0;
  size_t seen = 0;  // output already judged
  const auto after = [&](const std::string& out, const std::string& text) {
    const size_t at = out.find(text, seen);
    if (at == std::string::npos) return false;
    seen = at + text.size();
    return true;
  };
  const CliRun run = RunCli(
      Args({"station", "--config", folder.File("approved.qel"), "--slot", "A=" + Port("A"), "--log",
            folder.File("s.csv")}),
      [&](pid_t pid, const std::string& out) {
        switch (phase) {
          case 0:  // pulled out mid-download
            if (after(out, "programming block 1 of")) sim.reset(), ++phase;
            break;
          case 1:
          case 3:  // seen gone: the next one goes in
            if (after(out, "no adapter on the port")) {
              sim = std::make_unique<SimProcess>();
              if (!sim->Start({"--link", Port("A")})) ADD_FAILURE() << "no simulator";
              ++phase;
            }
            break;
          case 2:  // passed: pulled out
            if (after(out, "PASS  [PASS 1, FAIL 1]")) sim.reset(), ++phase;
            break;
          case 4:
            if (after(out, "PASS  [PASS 2, FAIL 1]")) kill(pid, SIGINT), ++phase;
            break;
        }
      });
  EXPECT_EQ(phase, 5) << run;
  EXPECT_EQ(run.Code, 10) << run;
  EXPECT_EQ(run.OutLines().back(), "Station stopped: 2 passed, 1 failed.") << run;
  const auto csv = Lines("s.csv");
  ASSERT_EQ(csv.size(), 4u) << run;
  const auto first = SplitCsvLine(csv[1]);
  EXPECT_EQ(first[7], "FAIL");
  EXPECT_EQ(first[8].rfind("write failed at ", 0), 0u) << first[8];
  EXPECT_EQ(SplitCsvLine(csv[2])[7], "PASS");
  EXPECT_EQ(SplitCsvLine(csv[3])[7], "PASS");
}

// A module that does not keep its set points and one of another model fail
// with their reasons; the exit code tells a failed module apart. In Turkish.
TEST_F(CliStation, FailuresGiveTheirReasonsAndExitTen) {
  SimProcess lying;
  SimProcess other;
  ASSERT_TRUE(lying.Start({"--link", Port("A"), "--unkept", "set-points"}));
  ASSERT_TRUE(other.Start({"--link", Port("B"), "--model", "2"}));
  const CliRun run = RunCli(Args({"--language", "tr", "station", "--config", folder.File("approved.qel"), "--slot",
                                  "A=" + Port("A"), "--slot", "B=" + Port("B"), "--log", folder.File("s.csv"),
                                  "--once"}));
  EXPECT_EQ(run.Code, 10) << run;
  EXPECT_NE(run.Out.find("KALDI: "), std::string::npos) << run;
  EXPECT_EQ(run.OutLines().back(), "İstasyon durdu: 0 geçti, 2 kaldı.") << run;
  const auto csv = Lines("s.csv");
  ASSERT_EQ(csv.size(), 3u);
  std::map<std::string, std::string> detail;
  for (size_t n = 1; n < csv.size(); ++n) {
    const auto f = SplitCsvLine(csv[n]);
    EXPECT_EQ(f[7], "FAIL");
    detail[f[1]] = f[8];
  }
  // The log stays English whatever the operator reads.
  EXPECT_EQ(detail["A"].rfind("Channel 1 / SET 1 (°C) differs: written 321, held ", 0), 0u) << detail["A"];
  EXPECT_EQ(detail["B"].rfind("wrong model: ", 0), 0u) << detail["B"];
}

// Ctrl+C while a module is being written: it is finished and recorded, then
// the station ends with its summary (exit 0); a second Ctrl+C stops it at
// once, recorded as interrupted (exit 10).
TEST_F(CliStation, CtrlCFinishesTheModuleASecondOneInterruptsIt) {
  for (const int count : {1, 2}) {
    SCOPED_TRACE(count);
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--link", Port("A")}));
    const std::string log = "ctrl-c-" + std::to_string(count) + ".csv";
    const CliRun run = RunCli(Args({"station", "--config", folder.File("approved.qel"), "--slot", "A=" + Port("A"),
                                    "--log", folder.File(log)}),
                              SignalWhileWriting(SIGINT, count));
    EXPECT_EQ(run.Code, count == 1 ? 0 : 10) << run;
    EXPECT_NE(run.Err.find("Ctrl+C again"), std::string::npos) << run;
    const auto csv = Lines(log);
    ASSERT_EQ(csv.size(), 2u) << run;
    EXPECT_EQ(SplitCsvLine(csv[1])[7], count == 1 ? "PASS" : "INTERRUPTED") << csv[1];
  }
}

// A station killed outright leaves only whole records; a partial line (a
// write cut short) is cut off at the next start, which says so.
TEST_F(CliStation, AKilledStationLeavesOnlyWholeRecords) {
  SimProcess sims[2];
  ASSERT_TRUE(sims[0].Start({"--link", Port("A")}));
  ASSERT_TRUE(sims[1].Start({"--link", Port("B")}));
  const std::vector<std::string> args = Args({"station", "--config", folder.File("approved.qel"), "--slot",
                                              "A=" + Port("A"), "--slot", "B=" + Port("B"), "--log", folder.File("k.csv")});
  const CliRun killed = RunCli(args, [](pid_t pid, const std::string& out) {
    if (out.find("PASS  [PASS 1") != std::string::npos) kill(pid, SIGKILL);
  });
  EXPECT_EQ(killed.Code, 128 + SIGKILL) << killed;
  const std::string text = Text("k.csv");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  for (const std::string& line : Lines("k.csv")) EXPECT_EQ(SplitCsvLine(line).size(), 13u) << line;
  const size_t whole = Lines("k.csv").size();
  EXPECT_GE(whole, 2u);

  // As a write cut short would leave it.
  std::ofstream(folder.File("k.csv"), std::ios::binary | std::ios::app) << "2026-12-15T01:02:03.456Z,A,/dev/tt";
  const CliRun again = RunCli(Args({"station", "--config", folder.File("approved.qel"), "--slot", "A=" + Port("A"),
                                    "--log", folder.File("k.csv"), "--once"}));
  EXPECT_EQ(again.Code, 0) << again;
  EXPECT_NE(again.Err.find("k.csv: an unfinished record at its end (34 bytes"), std::string::npos) << again;
  const auto lines = Lines("k.csv");
  EXPECT_EQ(lines.size(), whole + 1);
  for (const std::string& line : lines) EXPECT_EQ(SplitCsvLine(line).size(), 13u) << line;
}

// A log that cannot take the next record (a full disk; here a file-size
// limit): that module is not shown as PASS, the file keeps its whole records
// only, and the station ends with exit 7.
TEST_F(CliStation, ARecordThatCannotBeWrittenIsNeverShownAsPass) {
  SimProcess sims[2];
  ASSERT_TRUE(sims[0].Start({"--link", Port("A")}));
  ASSERT_TRUE(sims[1].Start({"--link", Port("B")}));
  // The size of the header and of one record, from a run of the same kind.
  ASSERT_EQ(RunCli(Args({"station", "--config", folder.File("approved.qel"), "--slot", "A=" + Port("A"), "--log",
                         folder.File("probe.csv"), "--once"}))
                .Code,
            0);
  const std::string probe = Text("probe.csv");
  const size_t header = probe.find('\n') + 1;
  const size_t record = probe.size() - header;

  CliRun run;
  {
    const auto previous = std::signal(SIGXFSZ, SIG_DFL);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const rlimit limit{static_cast<rlim_t>(header + record + record / 2), old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    run = RunCli(Args({"station", "--config", folder.File("approved.qel"), "--slot", "A=" + Port("A"), "--slot",
                       "B=" + Port("B"), "--log", folder.File("full.csv"), "--once"}));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_EQ(run.Code, 7) << run;
  EXPECT_NE(run.Out.find("FAIL: not recorded: the log could not be written"), std::string::npos) << run;
  EXPECT_EQ(run.Out.find("PASS  [PASS 1, FAIL 1]"), std::string::npos) << run;
  EXPECT_NE(run.Err.find("could not be written to " + folder.File("full.csv") + " (error code = " +
                         std::to_string(EFBIG) + ")"),
            std::string::npos)
      << run;
  const std::string text = Text("full.csv");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(Lines("full.csv").size(), 2u) << text;
}

// The station file holds the whole set-up (paths from its own folder); the
// command line cannot change it.
TEST_F(CliStation, StationFileFixesTheSetUp) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--link", Port("A")}));
  folder.Write("line3.station", "# line 3\nconfig approved.qel\nslot A=" + Port("A") + "\nlog line3.csv\n");
  const CliRun run = RunCli(Args({"station", "--station", folder.File("line3.station"), "--once"}));
  EXPECT_EQ(run.Code, 0) << run;
  EXPECT_EQ(Lines("line3.csv").size(), 2u);

  const CliRun changed = RunCli(Args({"station", "--station", folder.File("line3.station"), "--slot", "B=/dev/null"}));
  EXPECT_EQ(changed.Code, 2) << changed;
  EXPECT_NE(changed.Err.find("--station FILE holds the whole set-up"), std::string::npos) << changed;
}

// A module named by its own address on a line it shares with another (where
// replies at address 0 collide): found at its address, written, and read
// back at the file's address.
TEST_F(CliStation, AModuleAtItsOwnAddressOnASharedLine) {
  SimProcess bus;
  ASSERT_TRUE(bus.Start({"--link", Port("A"), "--bus", "1@17,2@18"}));
  const CliRun run = RunCli(Args({"station", "--config", folder.File("approved.qel"), "--slot", "A=" + Port("A"),
                                  "--address", "17", "--log", folder.File("a.csv"), "--once"}));
  EXPECT_EQ(run.Code, 0) << run;
  const auto csv = Lines("a.csv");
  ASSERT_EQ(csv.size(), 2u) << run;
  const auto f = SplitCsvLine(csv[1]);
  EXPECT_EQ(f[7], "PASS") << csv[1];
  EXPECT_EQ(f[6], "11");  // the file's address, where the read-back found it

  const CliRun twice = RunCli(Args({"station", "--config", folder.File("approved.qel"), "--slot",
                                    "A=" + Port("A") + "@12", "--address", "17", "--once"}));
  EXPECT_EQ(twice.Code, 2) << twice;
}

}  // namespace
}  // namespace qel::test
