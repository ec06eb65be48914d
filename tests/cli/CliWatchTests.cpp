// vantoro-cli watch where the world misbehaves: an adapter pulled out and
// plugged back in, a module whose replies come late, a CSV target that is no
// regular file, and a disk that is full when the recording starts.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <memory>

#include "../support/CaseNames.h"
#include "../device/LateCycleTrial.h"
#include "CliTestSupport.h"
#include "QELLanguages.h"

namespace qel::test {
namespace {

// Tests of the watch command on a served module.
class CliWatch : public CliOnModule {};

std::vector<std::vector<std::string>> CsvRows(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == ',')
        fields.emplace_back();
      else
        fields.back().push_back(c);
    }
    rows.push_back(fields);
  }
  return rows;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The adapter pulled out mid-watch and plugged in again under the same name
// (as /dev/serial/by-id/... names it): the watch reopens it at the window's
// pace, counting each cycle until then as failed, and goes on by itself.
TEST_F(CliWatch, ComesBackWhenThePulledAdapterIsPluggedInAgain) {
  SimulatedModule module(1, 115);
  const std::string linkPath = folder.File("by-id-adapter");
  auto served = std::make_unique<ServedModule>(module);
  std::string error;
  if (!served->Start(error)) GTEST_SKIP() << "no pseudo-terminal here: " << error;
  ASSERT_TRUE(served->Link(linkPath, error)) << error;
  folder.MapCom1(linkPath);

  using Steady = std::chrono::steady_clock;
  const auto started = Steady::now();
  Steady::time_point pulledAt{};
  enum { Running, Pulled, Back, Done } phase = Running;
  size_t goodAtPull = 0, errorsWhilePulled = 0;
  const CliRun run = RunCli(Args({"watch", "--port", "COM1"}), [&](pid_t pid, const std::string& out) {
    const size_t good = Count(out, "\n");
    if (phase == Running && good >= 2) {
      served.reset();  // pulled out
      pulledAt = Steady::now();
      goodAtPull = good;
      phase = Pulled;
    } else if (phase == Pulled && Steady::now() - pulledAt >= std::chrono::milliseconds(1500)) {
      served = std::make_unique<ServedModule>(module);
      std::string e;
      EXPECT_TRUE(served->Start(e) && served->Link(linkPath, e)) << e;
      phase = Back;
    } else if (phase == Back && good >= goodAtPull + 2) {
      kill(pid, SIGINT);
      phase = Done;
    }
    if (phase != Done && Steady::now() - started > std::chrono::seconds(30)) {
      ADD_FAILURE() << "the watch did not come back";
      kill(pid, SIGINT);
      phase = Done;
    }
  });
  errorsWhilePulled = Count(run.Err, "Comm. Error Count: ") - 1;  // without the closing summary
  EXPECT_EQ(phase, Done);
  EXPECT_EQ(run.Code, 6) << run;
  EXPECT_GE(Count(run.Out, "\n"), goodAtPull + 2) << run;
  // One failed cycle per reopen attempt, one attempt per 500 ms (not dozens a
  // second), and a little slack for a busy machine.
  EXPECT_GE(errorsWhilePulled, 2u) << run;
  EXPECT_LE(errorsWhilePulled, 8u) << run;
  const auto lines = run.ErrLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Scan Count: " + std::to_string(Count(run.Out, "\n") + errorsWhilePulled) +
                              ", Comm. Error Count: " + std::to_string(errorsWhilePulled));
}

// A two-channel module answering some requests late, far past the time-out:
// every row of the CSV shows each channel's own set point.
class CliWatchLate : public CliWatch, public testing::WithParamInterface<std::pair<const char*, LatePlan>> {};

TEST_P(CliWatchLate, NeverShowsOneChannelsValuesAsTheOthers) {
  SimulatedModule module(kTwoChannelModel, 115);
  // Connecting and the channel parameters take the first four requests.
  ArmLateReplies(module, GetParam().second);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string csv = folder.File("late.csv");
  const CliRun run = RunCli(Args({"watch", "--port", "COM1", "--csv", csv, "--count", "10"}));
  ASSERT_TRUE(run.Code == 0 || run.Code == 6) << run;
  const auto rows = CsvRows(csv);
  ASSERT_GE(rows.size(), 2u) << "no good cycle\n" << run;
  // Per channel seven columns after the time; the working SET is the third.
  for (int ch = 1; ch <= 2; ++ch) {
    const size_t column = 1 + 7 * static_cast<size_t>(ch - 1) + 2;
    EXPECT_EQ(rows[0][column].rfind("Channel " + std::to_string(ch) + " ", 0), 0u) << rows[0][column];
    for (size_t r = 1; r < rows.size(); ++r)
      EXPECT_EQ(rows[r][column], std::to_string(kChannelSet[ch - 1])) << "row " << r << ", channel " << ch;
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, CliWatchLate,
                         ::testing::Values(std::pair{"Fixed740", LatePlan{740, 740, 28, 4, 31, 5}},
                                           std::pair{"Fixed800", LatePlan{800, 800, 28, 4, 32, 5}},
                                           std::pair{"Fixed1000", LatePlan{1000, 1000, 28, 4, 33, 5}},
                                           std::pair{"Fixed1500", LatePlan{1500, 1500, 28, 4, 34, 5}},
                                           std::pair{"Random360To1500", LatePlan{360, 1500, 28, 3, 35, 5}}),
                         qel::test::CaseName());

// A FIFO (with or without a link to it) or a folder named as the CSV file:
// refused at once with the open error, even with --force, and left as it was.
TEST_F(CliWatch, ACsvTargetThatIsNoRegularFileIsRefusedAtOnce) {
  SimulatedModule module(1, 115);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string fifo = folder.File("pipe.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = folder.File("link.csv");
  std::filesystem::create_symlink(fifo, link);
  struct Case {
    std::string Target;
    int Code;
  };
  for (const Case& c : {Case{fifo, ENXIO}, Case{link, ENXIO}, Case{folder.Path().string(), EISDIR}}) {
    SCOPED_TRACE(c.Target);
    const CliRun run = RunCli(Args({"watch", "--port", "COM1", "--csv", c.Target, "--force", "--count", "1"}));
    EXPECT_EQ(run.Code, 7) << run;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.ErrLines(), std::vector<std::string>{"Error: Error while opening file. Error code = " +
                                                       std::to_string(c.Code)});
  }
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// The disk is full as the recording starts: the watch ends with the write
// error and leaves no empty CSV behind.
TEST_F(CliWatch, AFullDiskAtTheStartLeavesNoFile) {
  SimulatedModule module(1, 115);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string csv = folder.File("full.csv");
  CliRun run;
  {
    // Inherited by the command: no file it writes may grow at all.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const rlimit none{0, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    run = RunCli(Args({"watch", "--port", "COM1", "--csv", csv, "--count", "3"}));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_EQ(run.Code, 7) << run;
  const auto lines = run.ErrLines();
  ASSERT_EQ(lines.size(), 2u) << run;
  EXPECT_EQ(lines[0], "Error: " + std::string(DefaultText(Txt::dialog_filewriteerrorstr)) + std::to_string(EFBIG));
  EXPECT_EQ(lines[1], "Scan Count: 1, Comm. Error Count: 0");
  EXPECT_FALSE(std::filesystem::exists(csv)) << "an empty CSV was left behind";
}

}  // namespace
}  // namespace qel::test
