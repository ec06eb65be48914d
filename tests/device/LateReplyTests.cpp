// The read cycle of a two-channel module that answers some requests late, on
// the virtual clock: no late reply is ever taken for another request's answer,
// and the cycles between the late ones still come through.
#include <gtest/gtest.h>

#include "../support/CaseNames.h"
#include "Connect.h"
#include "DeviceTestSupport.h"
#include "LateCycleTrial.h"

namespace qel::test {
namespace {

struct LateCase {
  const char* Name;
  LatePlan Plan;
  int Cycles;
};

class LateReplyCycles : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateReplyCycles, NeverShowOneChannelsValuesAsTheOthers) {
  const LateCase& c = GetParam();
  SimRig rig(kTwoChannelModel, 115, kTwoChannelModel);
  ASSERT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kConnected);
  ASSERT_TRUE(OpenWithLastSettings(rig.state, rig.link));
  ArmLateReplies(rig.module, c.Plan);

  const LateCycleOutcome out = RunLateCycles(rig.state, rig.link, rig.op, c.Cycles);
  EXPECT_EQ(out.Wrong, 0) << out.ChannelReads << " channel blocks accepted";
  // The line comes back in step after the late replies (markers are late too).
  EXPECT_GE(out.ChannelReads, c.Cycles / 5);
  EXPECT_TRUE(rig.op.Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Delays, LateReplyCycles,
    ::testing::Values(LateCase{"Fixed740", {740, 740, 400, 4, 1}, 100}, LateCase{"Fixed800", {800, 800, 400, 4, 2}, 100},
                      LateCase{"Fixed1000", {1000, 1000, 400, 4, 3}, 100},
                      LateCase{"Fixed1500", {1500, 1500, 400, 4, 4}, 100},
                      LateCase{"Random360To1500", {360, 1500, 1200, 4, 5}, 300},
                      // Late replies in a row: markers are late as well.
                      LateCase{"RandomMostlyLate", {360, 1500, 1200, 2, 6}, 300}),
    qel::test::CaseName());

}  // namespace
}  // namespace qel::test
