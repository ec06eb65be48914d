// The trend of a watch scan: told of every cycle, it adds the cycle to the
// series the trend view draws and, while a recording runs, writes its row to
// the CSV file. A recording that can no longer write (full disk, folder
// removed, device pulled) stops with a message; the scan is never stopped or
// held up by it, so the message goes to a notice that must not block (the
// trend window shows it without a modal loop).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "TrendCsv.h"
#include "TrendSeries.h"
#include "WatchScan.h"
#include "model/Ports.h"

namespace qel {

class ScanTrend : public ScanCycleObserver {
 public:
  // The wall clock as milliseconds since the epoch (the CSV's time column).
  using WallClock = std::function<int64_t()>;
  // A recording error, shown to the user without holding up the scan.
  using Notice = std::function<void(const std::string& text)>;

  // Times come from `clock` (the one the scan runs on); the wall time of each
  // row is the wall time at the first cycle plus the clock's time since, so
  // the CSV's times move exactly as the scan's.
  ScanTrend(const SharedState& state, Clock& clock, const Operator& texts, WallClock wall = SystemWallClock,
            TrendSeries::Limits limits = {});

  void ScanCycleDone(const SharedState& state, bool good) override;
  void ScanEnded() override;

  // Starts recording to `path` (replacing what is there). On failure shows
  // "Error while opening file. Error code = N" through the notice and returns false.
  bool StartRecording(const std::string& path);
  void StopRecording();
  bool Recording() const { return csv_.Recording(); }
  const TrendCsvRecorder& Csv() const { return csv_; }

  void SetNotice(Notice notice) { notice_ = std::move(notice); }
  // Called after every cycle the series took (the view repaints).
  void SetOnCycle(std::function<void()> onCycle) { onCycle_ = std::move(onCycle); }

  const TrendSeries& Series() const { return series_; }
  // Seconds of the series time axis now; and the wall time (epoch ms) at 0 s.
  double NowS() const;
  int64_t WallAtZeroMs() const { return wallAtZeroMs_; }

  static int64_t SystemWallClock();

 private:
  double SecondsAt(int64_t clockMs) const { return static_cast<double>(clockMs - clockAtZeroMs_) / 1000.0; }
  void Anchor();

  const SharedState& state_;
  Clock& clock_;
  const Operator& texts_;
  WallClock wall_;
  TrendSeries series_;
  TrendCsvRecorder csv_;
  bool anchored_ = false;
  int64_t clockAtZeroMs_ = 0;
  int64_t wallAtZeroMs_ = 0;
  double recordingStartS_ = 0;  // series time at the start of the recording (elapsed_s 0)
  Notice notice_;
  std::function<void()> onCycle_;
};

}  // namespace qel
