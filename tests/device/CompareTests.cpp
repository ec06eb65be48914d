// Comparing the editor with a module read as Compare with Device reads it:
// the rows name every parameter and NetIn test contact in which they differ.
#include <gtest/gtest.h>

#include "../support/CaseNames.h"
#include "Compare.h"
#include "DeviceTestSupport.h"

namespace qel::test {
namespace {

// The last NetIn contact of each model (NetIn8 on models 1 and 2, NetIn10 on
// models 3 and 4) is compared like the first: a module whose only difference
// is that contact gives exactly that row.
class CompareNetIns : public ::testing::TestWithParam<uint16_t> {};

TEST_P(CompareNetIns, TheFirstAndTheLastContactOfTheModelAreCompared) {
  const uint16_t id = GetParam();
  const int netIns = ModelAt(id)->NetInputs;
  for (const int contact : {1, netIns}) {
    SimRig rig(id, 115, id);
    rig.module.SetNetInBits(static_cast<uint16_t>(1u << (contact - 1)));
    rig.state.NetInBits = 0;
    ModuleConfiguration module;
    ASSERT_EQ(ReadModuleForCompare(rig.state, rig.link, rig.op, module), CompareOutcome::Read);
    // The module read keeps the editor's words: only the contact differs.
    module.Record.Image = rig.state.Record.Image;
    const std::vector<CompareRow> rows = CompareRows(rig.state, module, EnglishTexts(), '.');
    ASSERT_EQ(rows.size(), 1u) << "NetIn" << contact;
    EXPECT_EQ(rows[0].Caption, "NetIn" + std::to_string(contact));
    EXPECT_EQ(rows[0].EditorValue, "OFF");
    EXPECT_EQ(rows[0].ModuleValue, "ON");
  }
}

INSTANTIATE_TEST_SUITE_P(Models, CompareNetIns, ::testing::Values(1, 2, 3, 4), qel::test::NumberName("Model"));

}  // namespace
}  // namespace qel::test
