// The traffic log's store: the newest lines, oldest dropped first. Lines are
// short ASCII (frame numbers, hexadecimal frames, protocol notes), so they are
// kept as bytes in one circular arena with a small record per line instead of
// one allocated string each; a full log of 100,000 typical lines takes a few
// megabytes and an append costs the same however long the scan has run.
//
// Every line carries a sequence number that keeps rising across drops and
// clearing, so a view can hold on to "the line it shows at the top" or "the
// lines the user selected" while older lines fall out of the ring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

class TrafficLogRing {
 public:
  explicit TrafficLogRing(size_t maxLines);

  // Appends one line; the oldest is dropped when the ring is full. A line
  // holding a line break is kept as one line.
  void Append(std::string_view line);
  // Drops every line. Sequence numbers go on rising.
  void Clear();

  size_t Size() const { return count_; }
  size_t MaxLines() const { return records_.size(); }
  bool Empty() const { return count_ == 0; }
  // Line `index`, 0 being the oldest kept; valid until the next Append or Clear.
  std::string_view Line(size_t index) const;
  // Sequence number of the oldest kept line and the one the next append gets.
  uint64_t FirstSeq() const { return nextSeq_ - count_; }
  uint64_t EndSeq() const { return nextSeq_; }
  // Lines [first, first + n) of the kept lines joined by '\n', with no
  // trailing line break; a range past the end is cut short.
  std::string Join(size_t first, size_t n) const;
  // Bytes held by the store (arena and records), for the benchmarks' figures.
  size_t CapacityBytes() const { return arena_.capacity() + records_.capacity() * sizeof(Record); }

 private:
  struct Record {
    uint64_t Start;  // position in the unbounded byte stream; arena index = Start % arena size
    uint32_t Length;
  };
  const Record& At(size_t index) const { return records_[(head_ + index) % records_.size()]; }
  void DropOldest();
  void Grow(size_t atLeast);

  std::vector<Record> records_;  // a ring of MaxLines records, head_ the oldest
  size_t head_ = 0;
  size_t count_ = 0;
  uint64_t nextSeq_ = 0;
  std::vector<char> arena_;  // bytes of the kept lines; a line never straddles the arena's end
  uint64_t writePos_ = 0;    // where the next line's bytes go in the stream
};

}  // namespace qel
