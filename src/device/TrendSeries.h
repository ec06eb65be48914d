// The watch scan's values against time, for the trend view: per channel the
// measured temperature, the working SET and the soft-start SET (in degrees),
// and the autotune state. Memory stays bounded however long the scan runs:
// the newest cycles are kept one by one (the recent window), older ones are
// folded into spans that keep each value's minimum and maximum (the history),
// and when the history is full neighbouring spans are merged in pairs, so a
// week-long scan costs what an hour does, only drawn coarser. Failed cycles
// are kept as gaps and never carry a value.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <vector>

#include "model/QEL_Declarations.h"

namespace qel {

inline constexpr int kTrendChannels = 4;  // LiveChannelState entries a module may fill

enum class TrendValue { Measured = 0, Set = 1, SoftStartSet = 2 };
inline constexpr int kTrendValues = 3;

inline constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

// The lowest and highest value seen; both NaN when none was.
struct TrendRange {
  float Min = kNoValue;
  float Max = kNoValue;
  bool Empty() const { return std::isnan(Min); }
  void Take(float v) {
    if (std::isnan(v)) return;
    if (Empty()) {
      Min = Max = v;
      return;
    }
    if (v < Min) Min = v;
    if (v > Max) Max = v;
  }
  void Take(const TrendRange& r) {
    Take(r.Min);
    Take(r.Max);
  }
};

// One cycle (Start == End) or a folded stretch of cycles. Good counts the
// cycles that read the module, Failed those that did not; a span without a
// good cycle is a gap. A value a cycle did not have (bad sensor, soft-start
// off, failed cycle) is simply not in the range.
struct TrendSpan {
  double StartS = 0;
  double EndS = 0;
  uint32_t Good = 0;
  uint32_t Failed = 0;
  std::array<std::array<TrendRange, kTrendValues>, kTrendChannels> Values{};
  // Highest autotune state number seen (0: autotune off throughout).
  std::array<int16_t, kTrendChannels> Autotune{};

  bool IsGap() const { return Good == 0; }
  const TrendRange& Of(int channel, TrendValue v) const { return Values[channel - 1][static_cast<int>(v)]; }
};

// A stretch during which a channel ran an autotune; Open while it still runs.
struct AutotunePeriod {
  int Channel = 1;
  double StartS = 0;
  double EndS = 0;
  bool Open = false;
};

// One cycle's values from the shared state: a failed cycle is a gap; in a
// good one every channel of the model (1..channels) whose block was read
// gives its measured temperature (unless its sensor reports a fault), its
// working SET, its soft-start SET while the ramp runs and its autotune state.
TrendSpan TrendSampleOf(const SharedState& state, int channels, double timeS, bool good);

class TrendSeries {
 public:
  struct Limits {
    size_t RecentCapacity = 16384;  // cycles kept one by one at most
    double RecentWindowS = 1800;    // and for no longer than this
    size_t HistoryCapacity = 8192;  // folded spans at most
    double FirstSpanS = 2;          // width of a history span before any merging
    size_t MaxAutotunePeriods = 512;
  };

  TrendSeries() : TrendSeries(Limits{}) {}
  explicit TrendSeries(const Limits& limits);

  // Appends one cycle; its time must not be earlier than the last one's.
  void Add(const TrendSpan& sample);
  // A break (the scan stopped): lines do not join across it and open
  // autotune periods end at the last cycle.
  void Break();
  void Clear();

  // Calls `visit` with every span that overlaps [fromS, toS] in time order,
  // plus the nearest one on either side so that lines run to the edges.
  void Visit(double fromS, double toS, const std::function<void(const TrendSpan&)>& visit) const;
  // The span nearest to timeS (nullptr when the series is empty).
  const TrendSpan* Nearest(double timeS) const;

  const std::deque<AutotunePeriod>& AutotunePeriods() const { return periods_; }
  bool Empty() const { return recentSize_ == 0 && history_.empty(); }
  double FirstS() const;
  double LastS() const;
  uint64_t Cycles() const { return cycles_; }
  uint64_t FailedCycles() const { return failed_; }
  size_t RecentCount() const { return recentSize_; }
  size_t HistoryCount() const { return history_.size(); }
  double SpanWidthS() const { return spanWidthS_; }
  // Bytes the store holds at most with these limits (its fixed buffers).
  size_t CapacityBytes() const;
  const Limits& Bounds() const { return limits_; }

 private:
  const TrendSpan& RecentAt(size_t i) const { return recent_[(recentHead_ + i) % recent_.size()]; }
  void FoldOldest();
  void Fold(const TrendSpan& s);
  void MergeHistory();
  void TrackAutotune(const TrendSpan& s);

  Limits limits_;
  std::vector<TrendSpan> recent_;  // ring of RecentCapacity entries
  size_t recentHead_ = 0;
  size_t recentSize_ = 0;
  std::vector<TrendSpan> history_;  // reserved to HistoryCapacity, never beyond
  double spanWidthS_;
  std::deque<AutotunePeriod> periods_;
  uint64_t cycles_ = 0;
  uint64_t failed_ = 0;
};

}  // namespace qel
