/*
 * Keeps a trend of any length in bounded memory. New cycles enter a ring of single samples; when
 * the ring is full or its oldest sample too old, that sample is folded into a history of wider
 * spans, and when the history is full its span width doubles. Autotune periods are tracked beside
 * this, from each sample as it is added. Samples must arrive in time order, because the searches
 * and the merging rely on it.
 */
#include "TrendSeries.h"

#include <algorithm>

namespace qel {

namespace {

void MergeInto(TrendSpan& into, const TrendSpan& s) {
  into.StartS = std::min(into.StartS, s.StartS);
  into.EndS = std::max(into.EndS, s.EndS);
  into.Good += s.Good;
  into.Failed += s.Failed;
  for (int c = 0; c < kTrendChannels; ++c) {
    for (int v = 0; v < kTrendValues; ++v) into.Values[c][v].Take(s.Values[c][v]);
    // The maximum keeps a merged span marked if any cycle in it had an autotune running.
    into.Autotune[c] = std::max(into.Autotune[c], s.Autotune[c]);
  }
}

// First index in [0, n) whose span ends at or after timeS (n when none).
template <typename At>
size_t FirstEndingAtOrAfter(size_t n, double timeS, At at) {
  // A binary search, valid because end times do not decrease with the index. With ends 1, 2, 3 and
  // time 2.5, the middle 2 is too early, lo becomes 2, and index 2 is returned.
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (at(mid).EndS < timeS)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

TrendSpan TrendSampleOf(const SharedState& state, int channels, double timeS, bool good) {
  TrendSpan s;
  s.StartS = s.EndS = timeS;
  if (!good) {
    s.Failed = 1;
    return s;
  }
  s.Good = 1;
  const int n = std::clamp(channels, 0, kTrendChannels);
  for (int ch = 1; ch <= n; ++ch) {
    const auto& live = state.LiveChannelState[ch - 1];
    // A sensor fault makes every word of the channel meaningless, as on the Watch page.
    if (live[LiveWord::Valid] == 0 || live[LiveWord::MeasurementState] != 0) continue;
    const auto degrees = [&](int word) {
      return static_cast<float>(FromRegisterValue(state.Record.Image, ch, static_cast<int16_t>(live[word])));
    };
    auto& values = s.Values[ch - 1];
    values[static_cast<int>(TrendValue::Measured)].Take(degrees(LiveWord::MeasuredTemperature));
    values[static_cast<int>(TrendValue::Set)].Take(degrees(LiveWord::CurrentSet));
    if (live[LiveWord::SoftStartOn] != 0) values[static_cast<int>(TrendValue::SoftStartSet)].Take(degrees(LiveWord::SoftStartSet));
    // A running autotune may report state 0; it is raised to 1 because TrackAutotune takes a value
    // above 0 as "running".
    if (live[LiveWord::AutotuneOn] != 0)
      s.Autotune[ch - 1] = std::max<int16_t>(1, static_cast<int16_t>(live[LiveWord::AutotuneState]));
  }
  return s;
}

TrendSeries::TrendSeries(const Limits& limits) : limits_(limits), spanWidthS_(limits.FirstSpanS) {
  // The ring needs one slot at least, as its size is the divisor of the index arithmetic.
  limits_.RecentCapacity = std::max<size_t>(limits_.RecentCapacity, 1);
  // MergeHistory shrinks to half the capacity. With a capacity of 1 that would be 0 spans, which a
  // non-empty history never reaches, and its loop would not end.
  limits_.HistoryCapacity = std::max<size_t>(limits_.HistoryCapacity, 2);
  // Written as a negation so that a NaN width is replaced too.
  if (!(spanWidthS_ > 0)) spanWidthS_ = 1;
  recent_.resize(limits_.RecentCapacity);
  history_.reserve(limits_.HistoryCapacity);
}

void TrendSeries::Clear() {
  recentHead_ = recentSize_ = 0;
  history_.clear();
  spanWidthS_ = limits_.FirstSpanS > 0 ? limits_.FirstSpanS : 1;
  periods_.clear();
  cycles_ = failed_ = 0;
}

double TrendSeries::FirstS() const {
  if (!history_.empty()) return history_.front().StartS;
  return recentSize_ ? RecentAt(0).StartS : 0.0;
}

double TrendSeries::LastS() const {
  if (recentSize_) return RecentAt(recentSize_ - 1).EndS;
  return history_.empty() ? 0.0 : history_.back().EndS;
}

void TrendSeries::Add(const TrendSpan& sample) {
  ++cycles_;
  if (sample.IsGap()) ++failed_;
  TrackAutotune(sample);
  // The oldest cycles leave the recent window by count and by age.
  while (recentSize_ == recent_.size() ||
         (recentSize_ > 0 && sample.StartS - RecentAt(0).EndS > limits_.RecentWindowS))
    FoldOldest();
  // The loop above has made room, so this slot is free: with head 3, size 2 and capacity 4 it is
  // index 1.
  recent_[(recentHead_ + recentSize_) % recent_.size()] = sample;
  ++recentSize_;
}

void TrendSeries::Break() {
  if (Empty()) return;
  // Done before the early return below, so an autotune seen after the break starts a new period
  // even when the last span is already a gap.
  for (AutotunePeriod& p : periods_) p.Open = false;
  // An empty span: no cycle, no value, so lines stop at the last cycle.
  const TrendSpan* last = recentSize_ ? &RecentAt(recentSize_ - 1) : &history_.back();
  if (last->IsGap()) return;
  TrendSpan gap;
  // A span of no length at the last known time keeps the time order. It bypasses Add, so it does
  // not count as a cycle or a failure.
  gap.StartS = gap.EndS = LastS();
  while (recentSize_ == recent_.size()) FoldOldest();
  recent_[(recentHead_ + recentSize_) % recent_.size()] = gap;
  ++recentSize_;
}

void TrendSeries::FoldOldest() {
  Fold(RecentAt(0));
  recentHead_ = (recentHead_ + 1) % recent_.size();
  --recentSize_;
}

void TrendSeries::Fold(const TrendSpan& s) {
  // Reads the width at each call, so it follows a doubling within the same Fold. At width 10,
  // starts 12 and 19 share slot 1, and 20 opens slot 2.
  const auto slot = [this](double t) { return std::floor(t / spanWidthS_); };
  if (!history_.empty() && slot(history_.back().StartS) == slot(s.StartS)) {
    MergeInto(history_.back(), s);
    return;
  }
  if (history_.size() == limits_.HistoryCapacity) MergeHistory();
  // Asked again because the wider slots may now join the two: starts 20 and 30 are slots 2 and 3
  // at width 10, but both slot 1 at width 20.
  if (!history_.empty() && slot(history_.back().StartS) == slot(s.StartS))
    MergeInto(history_.back(), s);
  else
    history_.push_back(s);
}

// Twice as wide spans: neighbours that now share a slot become one.
void TrendSeries::MergeHistory() {
  // Compacts in place, as the write index never passes the read index. One doubling may not be
  // enough when the spans lie far apart, hence the loop.
  do {
    spanWidthS_ *= 2;
    size_t out = 0;
    for (size_t i = 0; i < history_.size(); ++i) {
      if (out > 0 && std::floor(history_[out - 1].StartS / spanWidthS_) == std::floor(history_[i].StartS / spanWidthS_))
        MergeInto(history_[out - 1], history_[i]);
      else
        history_[out++] = history_[i];
    }
    history_.resize(out);
  } while (history_.size() > limits_.HistoryCapacity / 2);
}

void TrendSeries::TrackAutotune(const TrendSpan& s) {
  if (s.IsGap()) return;  // a failed cycle says nothing about the autotune
  for (int ch = 1; ch <= kTrendChannels; ++ch) {
    // At most one period per channel is open, and it is likely near the end, so the search runs
    // backwards.
    auto open = std::find_if(periods_.rbegin(), periods_.rend(),
                             [ch](const AutotunePeriod& p) { return p.Open && p.Channel == ch; });
    if (s.Autotune[ch - 1] > 0) {
      if (open != periods_.rend()) {
        open->EndS = s.EndS;
        continue;
      }
      if (periods_.size() == limits_.MaxAutotunePeriods) periods_.pop_front();
      periods_.push_back({ch, s.StartS, s.EndS, true});
    } else if (open != periods_.rend()) {
      // The end time stays at the last cycle that still had the autotune running.
      open->Open = false;
    }
  }
}

void TrendSeries::Visit(double fromS, double toS, const std::function<void(const TrendSpan&)>& visit) const {
  const auto history = [this](size_t i) -> const TrendSpan& { return history_[i]; };
  const auto recent = [this](size_t i) -> const TrendSpan& { return RecentAt(i); };
  const auto run = [&](size_t n, auto at) {
    if (n == 0) return;
    size_t i = FirstEndingAtOrAfter(n, fromS, at);
    if (i > 0) --i;  // the one before, so a line enters from the left edge
    for (; i < n; ++i) {
      visit(at(i));
      // Tested after the visit, which is what delivers the one span beyond the right edge.
      if (at(i).StartS > toS) break;  // the one after is drawn too, then stop
    }
  };
  run(history_.size(), history);
  run(recentSize_, recent);
}

const TrendSpan* TrendSeries::Nearest(double timeS) const {
  const TrendSpan* best = nullptr;
  double bestDistance = 0;
  const auto consider = [&](const TrendSpan& s) {
    const double d = timeS < s.StartS ? s.StartS - timeS : timeS > s.EndS ? timeS - s.EndS : 0.0;
    // On a tie the first span considered wins, so history goes before recent.
    if (best == nullptr || d < bestDistance) {
      best = &s;
      bestDistance = d;
    }
  };
  const auto look = [&](size_t n, auto at) {
    if (n == 0) return;
    // As the spans are in order, the nearest is either this one or its predecessor.
    const size_t i = FirstEndingAtOrAfter(n, timeS, at);
    if (i < n) consider(at(i));
    if (i > 0) consider(at(i - 1));
  };
  // The explicit reference return matters: a copy would leave `best` pointing at a dead temporary.
  // The pointer returned leads into the buffers and should not be kept across Add, Break or Clear.
  look(history_.size(), [this](size_t i) -> const TrendSpan& { return history_[i]; });
  look(recentSize_, [this](size_t i) -> const TrendSpan& { return RecentAt(i); });
  return best;
}

// Counts reserved room, not use, and the periods at their limit, so the figure does not grow with
// the recording.
size_t TrendSeries::CapacityBytes() const {
  return sizeof(*this) + recent_.capacity() * sizeof(TrendSpan) + history_.capacity() * sizeof(TrendSpan) +
         limits_.MaxAutotunePeriods * sizeof(AutotunePeriod);
}

}  // namespace qel
