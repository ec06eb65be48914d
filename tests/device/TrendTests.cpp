// The scan's trend: the series the trend view draws and the CSV recording,
// against the simulated module on the virtual clock.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "../support/CaseNames.h"
#include "../support/ScratchFolder.h"
#include "DeviceTestSupport.h"
#include "ScanTrend.h"
#include "TrendCsv.h"
#include "TrendSeries.h"
#include "model/ModuleConstants.h"

namespace qel::test {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kWallStartMs = 1'797'000'000'000;  // some day in 2026, UTC

// A two-channel module being scanned, with the trend told of every cycle.
struct TrendRig : SimRig {
  // The wall clock handed to the trend is a constant, so the times in the recording can move on
  // only with the virtual clock, which makes them exactly predictable in the tests.
  TrendRig() : SimRig(2, 115, 2), trend(state, clock, op, [] { return kWallStartMs; }) {
    scan.AddCycleObserver(&trend);
    // The callback captures the rig's address and appends to its own list, so a rig has to stay
    // where it was constructed; a copy or a move would leave the trend reporting into the old
    // object.
    trend.SetNotice([this](const std::string& text) { notices.push_back(text); });
  }
  // Runs a scan of `cycles` cycles; `each` runs after every cycle (1, 2, ...).
  void Scan(int cycles, const std::function<void(int)>& each = {}) {
    // The handler holds `each` by reference while `cycles` is copied. That works because the click
    // below returns only once the scan is over, so the caller's function is still alive for every
    // call.
    op.OnEvents = [&, cycles](int n) {
      if (each) each(n);
      // The same button starts and stops the scan. Clicking it from inside the handler of the last
      // wanted cycle ends the scan there, and `each` has already seen that cycle by then.
      if (n == cycles) scan.TP_HVRWatchScanButtonClick();
    };
    scan.TP_HVRWatchScanButtonClick();
  }
  // The module stops answering before cycle `from` and answers again from cycle `to`.
  void Silence(int n, int from, int to) {
    // The handler runs after a cycle, so a fault meant for cycle `from` is armed at the end of the
    // one before. With from 11 and to 15 it is armed after cycle 10 and cleared after cycle 14,
    // which leaves 11 to 14 silent.
    if (n == from - 1) module.ArmFault({FaultKind::NoReply, FaultRepeat::Always});
    if (n == to - 1) module.ClearFaults();
  }
  std::vector<TrendSpan> Spans() const {
    std::vector<TrendSpan> all;
    // A billion seconds either way takes in every span a test can produce. The spans are copied
    // out, so the result stays usable whatever the series does later.
    trend.Series().Visit(-1e9, 1e9, [&](const TrendSpan& s) { all.push_back(s); });
    return all;
  }
  ScanTrend trend;
  std::vector<std::string> notices;
};

// Reads back a watch label, including one without a leading zero such as ".7". The placeholder
// "---" would make std::stof throw, so callers first check that the label holds a number.
float Shown(const std::string& text) { return std::stof(text); }

// ---------------------------------------------------------------------------
// The series follows the scan
// ---------------------------------------------------------------------------

TEST(TrendSeriesOfScan, EachCycleHoldsTheValuesTheWatchPageShows) {
  TrendRig rig;
  // Channel 1 in tenths of a degree (Pt100, sensor type 6) with a soft-start
  // ramp, channel 2 in whole degrees (T/C J); both heating.
  rig.state.Record.Image.SensorChannelParams[0].SensorType = 6;
  // The sensor type goes into the editor's record as well as the module's image. The watch labels
  // place their decimal point by the record, so a type set on one side only could put the two out
  // by a factor of ten.
  rig.module.Image().SensorChannelParams[0].SensorType = 6;
  rig.state.Record.Image.SetPair[0].SET_1 = 1500;
  rig.module.Image().SetPair[0].SET_1 = 1500;
  rig.module.Image().SensorChannelParams[0].Ramp_C_t = 600;
  rig.module.Image().SetPair[1].SET_1 = 80;
  rig.module.SetTemperature(2, 30);
  rig.module.AdvanceTo(1);

  // An ASSERT inside the handler leaves only the lambda, not the test. `checked` therefore counts
  // the handlers that ran to their end, and `ramping` shows that the soft-start branch was taken
  // at all.
  int checked = 0, ramping = 0;
  rig.Scan(40, [&](int n) {
    // The handler runs right after the cycle was added, so the span nearest to the present is the
    // one of cycle n.
    const TrendSpan* last = rig.trend.Series().Nearest(rig.trend.NowS());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(rig.trend.Series().Cycles(), static_cast<uint64_t>(n));
    for (int ch = 1; ch <= 2; ++ch) {
      const WatchChannelView& shown = rig.watch.Channels[ch - 1];
      ASSERT_EQ(shown.MeasState, "GOOD");
      // A span of one cycle has the same Min and Max, so either end can be compared with the
      // label. The label is the reference here: the trend must agree with what the operator reads.
      EXPECT_FLOAT_EQ(last->Of(ch, TrendValue::Measured).Min, Shown(shown.MeasTemp)) << "cycle " << n;
      EXPECT_FLOAT_EQ(last->Of(ch, TrendValue::Set).Max, Shown(shown.CurrentSet)) << "cycle " << n;
      if (shown.RampStatus == "ON") {
        ++ramping;
        EXPECT_FLOAT_EQ(last->Of(ch, TrendValue::SoftStartSet).Min, Shown(shown.RampSet));
      } else {
        // Outside the ramp the soft-start value must be missing rather than zero or a repeat of
        // the final set value, or the curve would go on after the ramp has ended.
        EXPECT_TRUE(last->Of(ch, TrendValue::SoftStartSet).Empty());
      }
    }
    EXPECT_TRUE(last->Of(3, TrendValue::Measured).Empty());  // the model has two channels
    ++checked;
  });
  EXPECT_EQ(checked, 40);
  EXPECT_GT(ramping, 0);
  // The set word 1500 counts tenths of a degree, so the very first cycle must already hold 150.0.
  EXPECT_FLOAT_EQ(rig.Spans().front().Of(1, TrendValue::Set).Min, 150.0f);
}

TEST(TrendSeriesOfScan, AModuleThatStopsAnsweringLeavesAGapAndTheSeriesResumes) {
  TrendRig rig;
  rig.module.SetTemperature(1, 40);
  rig.Scan(30, [&](int n) { rig.Silence(n, 11, 15); });

  const std::vector<TrendSpan> spans = rig.Spans();
  ASSERT_EQ(spans.size(), 31u);  // 30 cycles and the break at the end of the scan
  // Silent in cycles 11 to 14; cycle 15 still waits for the marker the link
  // sent while the module was silent (it may yet answer), 16 is in step.
  for (int i = 0; i < 30; ++i) {
    // `i` counts from 0 and cycles from 1, so the failed cycles 11 to 15 are the indices 10 to 14.
    // These are the five failures expected of the series and of the scan's error counter below.
    const bool failed = i + 1 >= 11 && i + 1 < 16;
    EXPECT_EQ(spans[i].IsGap(), failed) << "cycle " << i + 1;
    for (int ch = 1; ch <= 2; ++ch)
      EXPECT_EQ(spans[i].Of(ch, TrendValue::Measured).Empty(), failed) << "cycle " << i + 1;
    if (i > 0) {
      EXPECT_GT(spans[i].StartS, spans[i - 1].StartS);
    }
  }
  EXPECT_TRUE(spans.back().IsGap());
  // The closing break is a gap without a failed cycle in it. This is what tells it from the gaps
  // of a silent module and keeps the failure total at 5 instead of 6.
  EXPECT_EQ(spans.back().Failed, 0u);
  EXPECT_EQ(rig.trend.Series().FailedCycles(), 5u);
  EXPECT_EQ(rig.scan.CommErrorCount(), 5u);
}

TEST(TrendSeriesOfScan, AFaultySensorLeavesItsChannelEmptyWhileTheOtherGoesOn) {
  TrendRig rig;
  rig.module.SetTemperature(1, 40);
  rig.module.SetTemperature(2, 60);
  rig.module.SetMeasurementNoise(0.3);
  // Channel 2's sensor fails before cycle 4 and is back from cycle 8; the
  // module keeps reporting a temperature word meanwhile, which means nothing.
  rig.Scan(10, [&](int n) {
    if (n == 3) rig.module.SetSensorFault(2, true);
    if (n == 7) rig.module.SetSensorFault(2, false);
  });

  const std::vector<TrendSpan> spans = rig.Spans();
  // The scan's end may add a closing break, so at least ten spans are asked for and only the first
  // ten, one per cycle, are examined.
  ASSERT_GE(spans.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    const bool faulty = i + 1 >= 4 && i + 1 < 8;
    // A faulty sensor is not a failed cycle: the module did answer, so the span counts as good and
    // only the values of channel 2 are missing.
    EXPECT_FALSE(spans[i].IsGap()) << "cycle " << i + 1;
    EXPECT_FALSE(spans[i].Of(1, TrendValue::Measured).Empty()) << "cycle " << i + 1;
    // The set value disappears together with the measured one, just as the watch page shows dashes
    // for both when a sensor is BAD.
    for (const TrendValue v : {TrendValue::Measured, TrendValue::Set})
      EXPECT_EQ(spans[i].Of(2, v).Empty(), faulty) << "cycle " << i + 1;
  }
}

TEST(TrendSeriesOfScan, AutotunePeriodsFollowTheModule) {
  TrendRig rig;
  rig.module.SetTemperature(1, 40);
  // Autotune of channel 2 started before cycle 6 and cancelled before cycle 16.
  const auto autotune = [&](uint16_t reg) {
    const uint16_t word = 2 << 8 | 2;
    ASSERT_TRUE(rig.link.WriteRegisters(&word, reg, 1, 0));
  };
  double startS = 0, endS = 0;
  rig.Scan(20, [&](int n) {
    if (n == 5) autotune(kRegAutotuneStart);
    // The period starts with the first cycle that reports autotune, not with the command: the
    // start is written after cycle 5, so the time of cycle 6 counts.
    if (n == 6) startS = rig.trend.NowS();
    if (n == 15) {
      // Cycle 15 is the last one to see autotune running. Its time is taken before the cancel is
      // sent, so the write cannot shift the expected value.
      endS = rig.trend.NowS();
      autotune(kRegAutotuneCancel);
    }
  });
  const auto& periods = rig.trend.Series().AutotunePeriods();
  ASSERT_EQ(periods.size(), 1u);
  EXPECT_EQ(periods[0].Channel, 2);
  // Exact comparison is possible because the test and the series read the same virtual clock,
  // which stands at the same time for both.
  EXPECT_DOUBLE_EQ(periods[0].StartS, startS);
  EXPECT_DOUBLE_EQ(periods[0].EndS, endS);
  EXPECT_FALSE(periods[0].Open);
}

// ---------------------------------------------------------------------------
// Bounded memory
// ---------------------------------------------------------------------------

TEST(TrendSeriesBound, AMillionCyclesStayWithinFourMegabytesAndKeepTheWholeStory) {
  VirtualClock clock;
  RecordingOperator op;
  SharedState state;
  ChooseModel(state, 2);
  ScanTrend trend(state, clock, op, [] { return kWallStartMs; });
  constexpr size_t kBound = 4u << 20;
  // The capacity is checked before the first cycle and again after the last, so neither the
  // initial reservation nor later growth may exceed 4 MiB (4,194,304 bytes).
  ASSERT_LE(trend.Series().CapacityBytes(), kBound);

  constexpr int kCycles = 1'000'000;
  constexpr int kCycleMs = 150;
  constexpr int kSpike = 1000;  // one cycle early on reads 999 degrees
  for (int n = 0; n < kCycles; ++n) {
    for (int ch = 1; ch <= 2; ++ch) {
      auto& live = state.LiveChannelState[ch - 1];
      // The sine swings by 50 around 100, so apart from the spike the readings lie between 50 and
      // 150. One swing takes about 12,566 cycles, so the run holds many full waves and surely
      // reaches the lower limit of 50.
      const double wave = 50.0 * std::sin(n / 2000.0 + ch);
      // The nine words are those the scan leaves for a channel: the second is the measured value,
      // the third the set value, and the final 1 marks the channel as read. Without that mark the
      // values would not count.
      live = {0, static_cast<uint16_t>(static_cast<int16_t>(n == kSpike ? 999 : std::lround(100 + wave))), 100, 0, 0,
              0, 0, 0, 1};
    }
    // Cycles 999, 1999 and so on fail, 1000 in all. The spike at cycle 1000 comes directly after a
    // failure but is itself a good cycle, so its value has to be kept.
    trend.ScanCycleDone(state, n % 1000 != 999);
    // The clock moves after the cycle, so the first one lies at 0 s and the last at 999,999 times
    // 0.15 s, which is 149,999.85 s.
    clock.Advance(kCycleMs);
  }

  const TrendSeries& s = trend.Series();
  EXPECT_EQ(s.Cycles(), static_cast<uint64_t>(kCycles));
  EXPECT_EQ(s.FailedCycles(), static_cast<uint64_t>(kCycles / 1000));
  EXPECT_LE(s.CapacityBytes(), kBound);
  EXPECT_LE(s.RecentCount(), s.Bounds().RecentCapacity);
  EXPECT_LE(s.HistoryCount(), s.Bounds().HistoryCapacity);
  EXPECT_DOUBLE_EQ(s.FirstS(), 0.0);
  EXPECT_DOUBLE_EQ(s.LastS(), (kCycles - 1) * kCycleMs / 1000.0);
  // The newest half hour one by one, the rest folded.
  EXPECT_EQ(s.RecentCount(), static_cast<size_t>(1800 * 1000 / kCycleMs + 1));

  TrendRange all;
  uint64_t good = 0, failed = 0;
  double lastStart = -1;
  // Starting the visit at -1 keeps the span at 0 s clear of the range's edge, and `lastStart`
  // begins there too. Starts must rise strictly, also where the folded history meets the recent
  // cycles.
  s.Visit(-1, 1e9, [&](const TrendSpan& span) {
    EXPECT_GT(span.StartS, lastStart);
    lastStart = span.StartS;
    all.Take(span.Of(1, TrendValue::Measured));
    good += span.Good;
    failed += span.Failed;
  });
  // Folding may join cycles but must neither lose one nor count it twice, so the good and failed
  // counts of all spans add up to the million that went in.
  EXPECT_EQ(good + failed, static_cast<uint64_t>(kCycles));
  EXPECT_EQ(failed, static_cast<uint64_t>(kCycles / 1000));
  EXPECT_FLOAT_EQ(all.Max, 999.0f);  // the spike survives every merge
  EXPECT_FLOAT_EQ(all.Min, 50.0f);
}

// ---------------------------------------------------------------------------
// CSV recording
// ---------------------------------------------------------------------------

// RFC 4180 without quoting (no field here needs it): every record ends with
// CRLF, no field holds a quote, a CR or a LF, every record has the header's
// field count. Anything else fails the test.
std::vector<std::vector<std::string>> StrictCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    // An unfinished tail is reported and not added as a row, so a half-written record also shows
    // up as a row count that is too small.
    if (end == std::string::npos) {
      ADD_FAILURE() << "a record without CRLF at byte " << at;
      break;
    }
    const std::string line = text.substr(at, end - at);
    // The text was already split at CRLF, so what this can still find is a quote or a CR or LF
    // standing alone, as in "a\nb".
    EXPECT_EQ(line.find_first_of("\"\r\n"), std::string::npos) << line;
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
      const size_t comma = line.find(',', from);
      // After the last comma the length is npos minus `from`, which substr cuts to what is left.
      // An empty last field is kept: "a," gives "a" and "", which matters for the field count.
      fields.push_back(line.substr(from, comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    if (!rows.empty()) {
      EXPECT_EQ(fields.size(), rows.front().size()) << line;
    }
    rows.push_back(std::move(fields));
    at = end + 2;
  }
  return rows;
}

std::string FileText(const fs::path& path) {
  // Binary mode keeps the CRLF pairs as they are on disk. A file that cannot be opened gives an
  // empty text and so no rows at all.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Twenty columns: three for the cycle, six for each of two channels, five status words. Channel 1
// starts at index 3, channel 2 at 9 and the words at 15; the tests below use these numbers
// directly.
const std::vector<std::string> kHeader = {
    "time", "elapsed_s", "cycle",
    "ch1_sensor", "ch1_measured_degC", "ch1_set_degC", "ch1_softstart_set_degC", "ch1_autotune_state",
    "ch1_autotune_elapsed_s",
    "ch2_sensor", "ch2_measured_degC", "ch2_set_degC", "ch2_softstart_set_degC", "ch2_autotune_state",
    "ch2_autotune_elapsed_s",
    "inputs_word", "control_outputs_word", "alarms_word", "relays_word", "ssrs_word"};

TEST(TrendCsv, AHundredCycleScanWithThreeFailuresGivesOneRowPerCycle) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  ScratchFolder folder;
  const fs::path file = folder.Path() / "scan.csv";
  TrendRig rig;
  rig.state.Record.Image.SensorChannelParams[0].SensorType = 6;  // tenths of a degree
  rig.module.Image().SensorChannelParams[0].SensorType = 6;
  rig.module.Image().SetPair[0].SET_1 = 1205;
  rig.state.Record.Image.SetPair[0].SET_1 = 1205;
  rig.module.SetTemperature(2, 300);
  rig.module.SetDigitalInput(2, true);
  // Taken just before the recording starts, since both the time of a row and its elapsed seconds
  // are counted from here.
  const int64_t startMs = rig.clock.NowMs();
  ASSERT_TRUE(rig.trend.StartRecording(file.string()));

  const std::set<int> failing = {20, 50, 70};
  std::vector<int64_t> cycleEndMs;
  rig.Scan(100, [&](int n) {
    cycleEndMs.push_back(rig.clock.NowMs());
    // Written and on the disk as the cycle ends.
    EXPECT_EQ(StrictCsv(FileText(file)).size(), static_cast<size_t>(n + 1)) << "cycle " << n;
    // Armed after cycle n to hit cycle n + 1. Each fault is used up by one request, so it costs a
    // single cycle, and the error count of 3 at the end confirms that.
    if (failing.count(n + 1)) rig.module.ArmFault({FaultKind::NoReply, FaultRepeat::Once, 1});
  });
  EXPECT_TRUE(rig.notices.empty());
  ASSERT_TRUE(rig.trend.Recording());
  // The recorder counts data rows only; the file has one line more because of the header.
  EXPECT_EQ(rig.trend.Csv().Rows(), 100u);

  const auto rows = StrictCsv(FileText(file));
  ASSERT_EQ(rows.size(), 101u);
  EXPECT_EQ(rows[0], kHeader);
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+00:00)");
  const std::regex tenths(R"(-?\d+\.\d)"), whole(R"(-?\d+)"), seconds(R"(\d+\.\d{3})");
  for (int n = 1; n <= 100; ++n) {
    const auto& r = rows[n];
    SCOPED_TRACE("cycle " + std::to_string(n));
    EXPECT_TRUE(std::regex_match(r[0], iso)) << r[0];
    EXPECT_EQ(r[0], IsoLocalTime(kWallStartMs + cycleEndMs[n - 1] - startMs));
    EXPECT_TRUE(std::regex_match(r[1], seconds)) << r[1];
    EXPECT_NEAR(std::stod(r[1]), (cycleEndMs[n - 1] - startMs) / 1000.0, 0.0005);
    if (failing.count(n)) {
      EXPECT_EQ(r[2], "failed");
      // A failed cycle still gets a complete row. Its fields are empty but present, so the columns
      // stay aligned, and old readings must not be repeated in it.
      for (size_t f = 3; f < r.size(); ++f) EXPECT_EQ(r[f], "") << kHeader[f];
      continue;
    }
    EXPECT_EQ(r[2], "ok");
    EXPECT_EQ(r[3], "GOOD");
    EXPECT_TRUE(std::regex_match(r[4], tenths)) << r[4];
    // The set word 1205 in tenths of a degree. Channel 2 keeps its whole-degree sensor type, which
    // is why its reading further down must have no decimal point.
    EXPECT_EQ(r[5], "120.5");
    EXPECT_EQ(r[9], "GOOD");
    EXPECT_TRUE(std::regex_match(r[10], whole)) << r[10];
    // Input 2 is bit 1 of the inputs word, so the word reads 2 in decimal.
    EXPECT_EQ(r[15], "2");  // input 2 on
    for (size_t f = 15; f < r.size(); ++f) EXPECT_TRUE(std::regex_match(r[f], whole)) << kHeader[f];
  }
  EXPECT_EQ(rig.scan.CommErrorCount(), 3u);
}

TEST(TrendCsv, ABadSensorLeavesItsChannelEmptyAndASoftStartShowsItsSet) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  ScratchFolder folder;
  const fs::path file = folder.Path() / "bad.csv";
  TrendRig rig;
  rig.module.SetSensorFault(2, true);
  rig.module.Image().SensorChannelParams[0].Ramp_C_t = 100;
  rig.module.Image().SetPair[0].SET_1 = 200;
  rig.module.AdvanceTo(1);
  ASSERT_TRUE(rig.trend.StartRecording(file.string()));
  rig.Scan(3);
  const auto rows = StrictCsv(FileText(file));
  ASSERT_EQ(rows.size(), 4u);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(rows[n][3], "GOOD");
    EXPECT_NE(rows[n][6], "");  // soft-start SET while ramping
    EXPECT_EQ(rows[n][9], "BAD");
    // Index 9 holds the sensor state, and 10 to 14 are the other five columns of channel 2, all of
    // them empty while the sensor is BAD.
    for (int f = 10; f <= 14; ++f) EXPECT_EQ(rows[n][f], "");
  }
}

// Places a recording cannot start in: each is reported once, the scan goes
// on, and nothing is left behind (a full disk keeps no empty file; a FIFO is
// refused at once rather than waited on for a reader).
struct UnwritableCase {
  const char* Name;
  // A function rather than a fixed text, because the scratch folder exists only once the test
  // runs, and a case may first have to create something in it.
  std::function<std::string(const fs::path& scratch)> Path;
  Txt Message;
  // The errno value that the notice must carry after its text.
  int Code;
  bool FullDisk = false;
};

class TrendCsvUnwritable : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(TrendCsvUnwritable, ReportsAndTheScanGoesOn) {
  ScratchFolder folder;
  TrendRig rig;
  rig.module.SetTemperature(1, 40);
  const std::string path = GetParam().Path(folder.Path());
  std::error_code ec;
  // symlink_status with an error code neither opens the path nor throws when its folder is
  // missing. The answer is compared at the end: a folder or FIFO must still be there, and a file
  // that did not exist must not appear.
  const bool existed = fs::exists(fs::symlink_status(path, ec));
  // Starts as true so that the test fails if the handler never gets to the attempt.
  bool started = true;
  rig.Scan(10, [&](int n) {
    if (n != 3) return;
    if (!GetParam().FullDisk) {
      started = rig.trend.StartRecording(path);
      return;
    }
    // No file may grow at all, as on a disk that is full.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered. The hard limit stays, because an unprivileged process could
    // not raise it again. With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of
    // ending the process.
    const rlimit none{0, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    started = rig.trend.StartRecording(path);
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The signal's handling comes back after the limit, so there is no moment at which a write
    // could meet the limit and kill the test run.
    std::signal(SIGXFSZ, previous);
  });
  EXPECT_FALSE(started);
  EXPECT_FALSE(rig.trend.Recording());
  EXPECT_EQ(rig.notices, std::vector<std::string>{std::string(DefaultText(GetParam().Message)) +
                                                  std::to_string(GetParam().Code)});
  // The failure goes out through the notice alone; no message box may appear during the scan.
  EXPECT_TRUE(rig.op.Boxes.empty());
  EXPECT_EQ(rig.scan.ScanCount(), 10u);
  EXPECT_EQ(rig.scan.CommErrorCount(), 0u);
  EXPECT_EQ(rig.trend.Series().Cycles(), 10u);
  EXPECT_EQ(fs::exists(fs::symlink_status(path, ec)), existed) << "the failed start left " << path;
}

INSTANTIATE_TEST_SUITE_P(
    Places, TrendCsvUnwritable,
    ::testing::Values(
        UnwritableCase{"MissingFolder", [](const fs::path& s) { return (s / "gone" / "x.csv").string(); },
                       Txt::dialog_fileopenerrorstr, ENOENT},
        UnwritableCase{"AFolder", [](const fs::path& s) { return s.string(); }, Txt::dialog_fileopenerrorstr, EISDIR},
        UnwritableCase{"Fifo",
                       [](const fs::path& s) {
                         // Opening a FIFO for writing without blocking fails with ENXIO while
                         // nobody reads it, which is the code this case expects. A blocking open
                         // would hang the whole test here.
                         const fs::path fifo = s / "pipe.csv";
                         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                         return fifo.string();
                       },
                       Txt::dialog_fileopenerrorstr, ENXIO},
        UnwritableCase{"FullDisk", [](const fs::path& s) { return (s / "full.csv").string(); },
                       Txt::dialog_filewriteerrorstr, EFBIG, true}),
    qel::test::CaseName());

TEST(TrendCsv, ARemovedFolderStopsTheRecordingAndTheScanGoesOn) {
  ScratchFolder folder;
  const fs::path sub = folder.Path() / "stick";
  fs::create_directories(sub);
  TrendRig rig;
  ASSERT_TRUE(rig.trend.StartRecording((sub / "r.csv").string()));
  rig.Scan(10, [&](int n) {
    // On POSIX a deleted file can still be written through an open descriptor, so the ENOENT
    // expected below has to come from looking up the path. Four rows are done by then; the fifth
    // cycle finds the folder gone.
    if (n == 4) fs::remove_all(sub);
  });
  EXPECT_EQ(rig.notices, std::vector<std::string>{std::string(DefaultText(Txt::dialog_trendrecordingstopped)) +
                                                  std::string(DefaultText(Txt::dialog_filewriteerrorstr)) +
                                                  std::to_string(ENOENT)});
  EXPECT_FALSE(rig.trend.Recording());
  EXPECT_EQ(rig.trend.Csv().Rows(), 4u);
  EXPECT_EQ(rig.scan.ScanCount(), 10u);
  EXPECT_EQ(rig.trend.Series().Cycles(), 10u);
}

TEST(TrendCsv, ADiskThatFillsUpMidwayKeepsWholeRowsOnlyAndTheScanGoesOn) {
  ScratchFolder folder;
  const fs::path file = folder.Path() / "full.csv";
  TrendRig rig;
  ASSERT_TRUE(rig.trend.StartRecording(file.string()));
  // The file may not grow past a few rows, as on a disk that is full.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  int stoppedAt = 0;
  rig.Scan(12, [&](int n) {
    if (n == 1) {
      // The allowance is counted from the file as it stands after the first row, so the header's
      // length does not matter and a few more rows fit before the limit is met.
      const rlimit tight{static_cast<rlim_t>(fs::file_size(file) + 700), old.rlim_max};
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    }
    // Remembers the first cycle that ended with the recording off. Zero means it never stopped, so
    // the check for more than 2 also fails in that case.
    if (!rig.trend.Recording() && stoppedAt == 0) stoppedAt = n;
  });
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);

  EXPECT_GT(stoppedAt, 2);
  EXPECT_EQ(rig.notices, std::vector<std::string>{std::string(DefaultText(Txt::dialog_trendrecordingstopped)) +
                                                  std::string(DefaultText(Txt::dialog_filewriteerrorstr)) +
                                                  std::to_string(EFBIG)});
  const auto rows = StrictCsv(FileText(file));
  // The limit need not fall on the end of a row. StrictCsv rejects a cut-off tail, and this count
  // makes sure that the recorder's total matches the rows really left in the file.
  EXPECT_EQ(rows.size(), rig.trend.Csv().Rows() + 1);
  EXPECT_EQ(rig.scan.ScanCount(), 12u);
  EXPECT_EQ(rig.trend.Series().Cycles(), 12u);
}

// ---------------------------------------------------------------------------
// Texts of the file
// ---------------------------------------------------------------------------

struct IsoCase {
  // A POSIX TZ text, in which the sign is the reverse of the usual offset: "<+0530>-5:30" lies
  // east of Greenwich and is written as +05:30.
  const char* Zone;
  // May be negative. -1 ms is 23:59:59.999 on the last day of 1969, so seconds must be rounded
  // down, not towards zero; three hours west that is 20:59:59.999.
  int64_t EpochMs;
  const char* Text;
};

class TrendCsvTime : public ::testing::TestWithParam<IsoCase> {};

// The zone is global to the process, so tzset makes the new value count and UTC is put back
// afterwards for the tests that follow.
TEST_P(TrendCsvTime, LocalTimeCarriesItsOffset) {
  ::setenv("TZ", GetParam().Zone, 1);
  ::tzset();
  EXPECT_EQ(IsoLocalTime(GetParam().EpochMs), GetParam().Text);
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
}

// The cases are named after the expected text, since the Central European zone appears twice and
// test names must differ.
INSTANTIATE_TEST_SUITE_P(Zones, TrendCsvTime,
                         ::testing::Values(IsoCase{"UTC0", 0, "1970-01-01T00:00:00.000+00:00"},
                                           IsoCase{"<+0530>-5:30", 1001, "1970-01-01T05:30:01.001+05:30"},
                                           IsoCase{"<-03>3", -1, "1969-12-31T20:59:59.999-03:00"},
                                           // Central Europe in summer and in winter.
                                           IsoCase{"CET-1CEST,M3.5.0,M10.5.0/3", 1'782'000'000'000,
                                                   "2026-06-21T02:00:00.000+02:00"},
                                           IsoCase{"CET-1CEST,M3.5.0,M10.5.0/3", 1'797'000'000'000,
                                                   "2026-12-11T15:40:00.000+01:00"}),
                         [](const auto& info) { return NameText(info.param.Text); });

struct DegreesCase {
  int16_t Word;
  // What one degree counts in the word: 10 for tenths, 1 for whole degrees.
  int Factor;
  const char* Text;
};

class TrendCsvDegrees : public ::testing::TestWithParam<DegreesCase> {};

TEST_P(TrendCsvDegrees, PlainDecimalWithAPoint) {
  EXPECT_EQ(DegreesText(GetParam().Word, GetParam().Factor), GetParam().Text);
}

// The edge cases are the sign and the range: -5 / 10 is 0 in integers, so the minus of "-0.5" has
// to be kept separately, and -32768 has no positive counterpart in 16 bits. Unlike the watch
// labels, the file writes the zero before the point.
INSTANTIATE_TEST_SUITE_P(Words, TrendCsvDegrees,
                         ::testing::Values(DegreesCase{253, 10, "25.3"}, DegreesCase{-47, 10, "-4.7"},
                                           DegreesCase{5, 10, "0.5"}, DegreesCase{-5, 10, "-0.5"},
                                           DegreesCase{250, 10, "25.0"}, DegreesCase{-32768, 10, "-3276.8"},
                                           DegreesCase{1200, 1, "1200"}, DegreesCase{-12, 1, "-12"}),
                         [](const auto& info) { return "Text" + NameText(info.param.Text); });

TEST(TrendCsv, TheDefaultNameCarriesDateAndTimeInTheDataFolder) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  // The time is given in seconds here, not in milliseconds as for IsoLocalTime, and it is the same
  // instant as kWallStartMs.
  EXPECT_EQ(DefaultRecordingPath("/data/QELDataFiles", 1'797'000'000), "/data/QELDataFiles/Trend_2026-12-11_14-40-00.csv");
}

}  // namespace
}  // namespace qel::test
