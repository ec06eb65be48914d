// Comparing the editor with a module read as Compare with Device reads it:
// the rows name every parameter and NetIn test contact in which they differ.
#include <gtest/gtest.h>

#include "Compare.h"
#include "DeviceTestSupport.h"

namespace qel::test {
namespace {

// The last NetIn contact of each model (NetIn8 on models 1 and 2, NetIn10 on
// models 3 and 4, as the modules have them) is compared like the first: a
// module whose only difference is that contact gives exactly that row. A
// contact the model does not have is no row.
struct LastNetIn {
  uint16_t Model;
  int Last;
};
void PrintTo(const LastNetIn& c, std::ostream* os) { *os << "model " << c.Model << ", NetIn" << c.Last; }

class CompareNetIns : public ::testing::TestWithParam<LastNetIn> {};

TEST_P(CompareNetIns, TheFirstAndTheLastContactOfTheModelAreCompared) {
  const auto [id, last] = GetParam();
  ASSERT_EQ(ModelAt(id)->NetInputs, last);
  for (const int contact : {1, last, last + 1}) {
    SimRig rig(id, 115, id);
    rig.module.SetNetInBits(static_cast<uint16_t>(1u << (contact - 1)));
    rig.state.NetInBits = 0;
    ModuleConfiguration module;
    ASSERT_EQ(ReadModuleForCompare(rig.state, rig.link, rig.op, module), CompareOutcome::Read);
    // The module read keeps the editor's words: only the contact differs.
    module.Record.Image = rig.state.Record.Image;
    const std::vector<CompareRow> rows = CompareRows(rig.state, module, EnglishTexts(), '.');
    if (contact > last) {
      EXPECT_TRUE(rows.empty()) << "NetIn" << contact << " is not model " << id << "'s";
      continue;
    }
    ASSERT_EQ(rows.size(), 1u) << "NetIn" << contact;
    EXPECT_EQ(rows[0].Caption, "NetIn" + std::to_string(contact));
    EXPECT_EQ(rows[0].EditorValue, "OFF");
    EXPECT_EQ(rows[0].ModuleValue, "ON");
  }
}

INSTANTIATE_TEST_SUITE_P(Models, CompareNetIns,
                         ::testing::Values(LastNetIn{1, 8}, LastNetIn{2, 8}, LastNetIn{3, 10}, LastNetIn{4, 10}),
                         [](const ::testing::TestParamInfo<LastNetIn>& info) {
                           return "Model" + std::to_string(info.param.Model);
                         });

}  // namespace
}  // namespace qel::test
