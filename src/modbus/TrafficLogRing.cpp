#include "TrafficLogRing.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {
constexpr size_t kFirstArenaBytes = 64 * 1024;
}

TrafficLogRing::TrafficLogRing(size_t maxLines) : records_(std::max<size_t>(maxLines, 1)) {}

void TrafficLogRing::Clear() {
  head_ = 0;
  count_ = 0;
  writePos_ = 0;
  // A log cleared after a long run gives its memory back.
  std::vector<char>().swap(arena_);
}

void TrafficLogRing::DropOldest() {
  head_ = (head_ + 1) % records_.size();
  --count_;
}

void TrafficLogRing::Append(std::string_view line) {
  if (line.size() > UINT32_MAX) line = line.substr(0, UINT32_MAX);
  if (count_ == records_.size()) DropOldest();
  for (;;) {
    const size_t size = arena_.size();
    if (size >= line.size() && size > 0) {
      // A line that would straddle the arena's end starts at its beginning instead.
      uint64_t start = writePos_;
      if (start % size + line.size() > size) start += size - start % size;
      const uint64_t oldest = count_ ? At(0).Start : start;
      if (start + line.size() - oldest <= size) {
        if (!line.empty()) std::memcpy(arena_.data() + start % size, line.data(), line.size());
        records_[(head_ + count_) % records_.size()] = {start, static_cast<uint32_t>(line.size())};
        ++count_;
        ++nextSeq_;
        writePos_ = start + line.size();
        return;
      }
    }
    Grow(line.size());
  }
}

void TrafficLogRing::Grow(size_t atLeast) {
  // Twice the room the kept lines need, so growth is rare and each line is
  // copied a bounded number of times.
  size_t used = atLeast;
  for (size_t i = 0; i < count_; ++i) used += At(i).Length;
  size_t size = std::max(kFirstArenaBytes, arena_.size());
  while (size < 2 * used) size *= 2;
  std::vector<char> bigger(size);
  uint64_t pos = 0;
  for (size_t i = 0; i < count_; ++i) {
    Record& r = records_[(head_ + i) % records_.size()];
    if (r.Length) std::memcpy(bigger.data() + pos, arena_.data() + r.Start % arena_.size(), r.Length);
    r.Start = pos;
    pos += r.Length;
  }
  arena_.swap(bigger);
  writePos_ = pos;
}

std::string_view TrafficLogRing::Line(size_t index) const {
  if (index >= count_) return {};
  const Record& r = At(index);
  return {arena_.data() + r.Start % arena_.size(), r.Length};
}

std::string TrafficLogRing::Join(size_t first, size_t n) const {
  if (first >= count_) return {};
  n = std::min(n, count_ - first);
  size_t bytes = n;
  for (size_t i = 0; i < n; ++i) bytes += At(first + i).Length;
  std::string text;
  text.reserve(bytes);
  for (size_t i = 0; i < n; ++i) {
    if (i) text += '\n';
    text += Line(first + i);
  }
  return text;
}

}  // namespace qel
