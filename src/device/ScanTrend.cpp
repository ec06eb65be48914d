/*
 * Puts each scan cycle on a time axis in seconds, adds it to the series and, while recording,
 * writes it as a CSV row. The scan clock and wall clock are paired once, and later times are
 * derived from that pair. Cycle and end events finish by calling the view's callback.
 */
#include "ScanTrend.h"

#include <chrono>

namespace qel {

int64_t ScanTrend::SystemWallClock() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

ScanTrend::ScanTrend(const SharedState& state, Clock& clock, const Operator& texts, WallClock wall,
                     TrendSeries::Limits limits)
    : state_(state), clock_(clock), texts_(texts), wall_(std::move(wall)), series_(limits) {}

void ScanTrend::Anchor() {
  // Whichever comes first, a cycle or StartRecording, fixes zero; later calls leave it, so the
  // axis never shifts.
  if (anchored_) return;
  anchored_ = true;
  clockAtZeroMs_ = clock_.NowMs();
  wallAtZeroMs_ = wall_ ? wall_() : 0;
}

double ScanTrend::NowS() const { return anchored_ ? SecondsAt(clock_.NowMs()) : 0.0; }

void ScanTrend::ScanCycleDone(const SharedState& state, bool good) {
  Anchor();
  const int64_t nowMs = clock_.NowMs();
  const double t = SecondsAt(nowMs);
  series_.Add(TrendSampleOf(state, state.ChannelCount, t, good));
  if (csv_.Recording()) {
    // With zero at clock 5000, a cycle at 7500 gets t = 2.5 and the wall time at zero plus 2500
    // ms.
    const int64_t wallMs = wallAtZeroMs_ + (nowMs - clockAtZeroMs_);
    if (const int error = csv_.WriteRow(state, good, wallMs, t - recordingStartS_)) {
      if (notice_)
        notice_(texts_.Text(Txt::dialog_trendrecordingstopped) + texts_.Text(Txt::dialog_filewriteerrorstr) +
                std::to_string(error));
    }
  }
  if (onCycle_) onCycle_();
}

void ScanTrend::ScanEnded() {
  series_.Break();
  if (onCycle_) onCycle_();
}

bool ScanTrend::StartRecording(const std::string& path) {
  Anchor();
  if (const int error = csv_.Start(path, state_.ChannelCount)) {
    if (notice_)
      notice_(texts_.Text(csv_.OpenFailed() ? Txt::dialog_fileopenerrorstr : Txt::dialog_filewriteerrorstr) +
              std::to_string(error));
    return false;
  }
  // Set only after a successful start; Anchor has already run, so NowS is on the series axis.
  recordingStartS_ = NowS();
  return true;
}

void ScanTrend::StopRecording() { csv_.Stop(); }

}  // namespace qel
