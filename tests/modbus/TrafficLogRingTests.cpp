/*
 * Fills the traffic log ring with lines whose text follows from their number, then checks which
 * lines remain, how they are numbered and how much storage they take. Because LineNo can rebuild a
 * line at any time, ExpectNewest needs only the count of appended lines to verify the whole
 * content. The remaining tests use small rings to pin the edges: empty and very long lines,
 * joining across the wrap, and clearing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "TrafficLogRing.h"

namespace qel {
namespace {

// Lines of differing lengths, as a scan writes them.
std::string LineNo(size_t n) {
  std::string line = std::to_string(n) + ":";
  if (n % 3 == 1) line += " Tx > 0B 04 10 00 00 02 74 A1 ";
  if (n % 7 == 2) line += std::string(200 + n % 50, 'x');  // a long read reply
  return line;
}

void ExpectNewest(const TrafficLogRing& ring, size_t appended) {
  const size_t kept = std::min(appended, ring.MaxLines());
  ASSERT_EQ(ring.Size(), kept);
  EXPECT_EQ(ring.FirstSeq(), appended - kept);
  EXPECT_EQ(ring.EndSeq(), appended);
  for (size_t i = 0; i < kept; ++i) ASSERT_EQ(ring.Line(i), LineNo(appended - kept + i)) << "line " << i;
}

struct FillCase {
  size_t maxLines;
  size_t appended;
};

class RingFill : public testing::TestWithParam<FillCase> {};

TEST_P(RingFill, KeepsExactlyTheNewestLinesInOrder) {
  TrafficLogRing ring(GetParam().maxLines);
  for (size_t n = 0; n < GetParam().appended; ++n) ring.Append(LineNo(n));
  ExpectNewest(ring, GetParam().appended);
}

// 99999, 100000 and 100001 are one short of full, exactly full and the first line dropped.
INSTANTIATE_TEST_SUITE_P(TrafficLogRing, RingFill,
                         testing::Values(FillCase{100000, 0}, FillCase{100000, 1}, FillCase{100000, 99999},
                                         FillCase{100000, 100000}, FillCase{100000, 100001},
                                         FillCase{100000, 250017}, FillCase{1, 5}, FillCase{7, 1000}),
                         [](const auto& info) {
                           const FillCase& c = info.param;
                           return std::to_string(c.appended) + "LinesInto" + std::to_string(c.maxLines);
                         });

TEST(TrafficLogRing, ByteStorageStaysBoundedOverALongRun) {
  TrafficLogRing ring(100000);
  for (size_t n = 0; n < 300000; ++n) ring.Append(LineNo(n));
  // By now the ring has been filled three times. Later line numbers have six digits like the
  // latest ones here, so the need for bytes no longer grows and the capacity must stay exactly
  // equal.
  const size_t afterThree = ring.CapacityBytes();
  for (size_t n = 300000; n < 1000000; ++n) ring.Append(LineNo(n));
  ExpectNewest(ring, 1000000);
  EXPECT_EQ(ring.CapacityBytes(), afterThree);
}

TEST(TrafficLogRing, EmptyAndLongLinesAreKeptAsGiven) {
  TrafficLogRing ring(3);
  const std::string huge(300000, 'F');  // larger than the first arena
  ring.Append("");
  ring.Append(huge);
  ring.Append("Rx < ");
  ring.Append("");
  ASSERT_EQ(ring.Size(), 3u);
  EXPECT_EQ(ring.Line(0), huge);
  EXPECT_EQ(ring.Line(1), "Rx < ");
  EXPECT_EQ(ring.Line(2), "");
  // Reads the same as the stored empty line at index 2, so only Size tells them apart.
  EXPECT_EQ(ring.Line(3), "");  // past the end: nothing
}

TEST(TrafficLogRing, JoinsLinesAcrossTheWrapPoint) {
  TrafficLogRing ring(10);
  for (size_t n = 0; n < 16; ++n) ring.Append("L" + std::to_string(n));
  // Records 6..15 are kept; the ring's storage wraps between L9 and L10.
  EXPECT_EQ(ring.Join(2, 4), "L8\nL9\nL10\nL11");
  // Five lines are asked for but two remain, so the count is cut. A start equal to Size gives an
  // empty text.
  EXPECT_EQ(ring.Join(8, 5), "L14\nL15");
  EXPECT_EQ(ring.Join(10, 1), "");
}

TEST(TrafficLogRing, ClearDropsLinesButNumbersKeepRising) {
  TrafficLogRing ring(4);
  for (size_t n = 0; n < 6; ++n) ring.Append(LineNo(n));
  ring.Clear();
  EXPECT_TRUE(ring.Empty());
  // Equal to EndSeq while the ring is empty. The next line takes number 6, so a reader that
  // remembers sequence numbers never meets one twice.
  EXPECT_EQ(ring.FirstSeq(), 6u);
  ring.Append("after");
  EXPECT_EQ(ring.Size(), 1u);
  EXPECT_EQ(ring.Line(0), "after");
  EXPECT_EQ(ring.FirstSeq(), 6u);
  EXPECT_EQ(ring.EndSeq(), 7u);
}

}  // namespace
}  // namespace qel
