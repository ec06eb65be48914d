#include <gtest/gtest.h>

#include "SimOptions.h"

namespace qel {
namespace {

TEST(SimOptions, ParsesTheModuleSettings) {
  std::string error;
  auto o = ParseSimOptions({}, error);
  ASSERT_TRUE(o);
  EXPECT_EQ(std::tuple(o->DeviceId, o->Revision, o->Address, o->BaudIndex, o->LineMode, o->LinkPath),
            std::tuple(uint16_t{1}, uint16_t{115}, 11, 1, 0, std::string()));
  o = ParseSimOptions({"--model", "7", "--revision", "125", "--address", "247", "--baud", "38400", "--line", "8N2",
                       "--link", "/tmp/com"},
                      error);
  ASSERT_TRUE(o);
  EXPECT_EQ(std::tuple(o->DeviceId, o->Revision, o->Address, o->BaudIndex, o->LineMode, o->LinkPath),
            std::tuple(uint16_t{7}, uint16_t{125}, 247, 2, 3, std::string("/tmp/com")));
  o = ParseSimOptions({"--baud", "9600", "--line", "8O1"}, error);
  ASSERT_TRUE(o);
  EXPECT_EQ(std::pair(o->BaudIndex, o->LineMode), std::pair(0, 1));
}

TEST(SimOptions, RefusesWhatNoModuleHas) {
  const std::vector<std::vector<std::string>> bad = {
      {"--baud", "57600"}, {"--line", "7E1"},  {"--address", "0"}, {"--address", "248"},
      {"--model"},         {"--model", "x1"},  {"--speed", "1"},   {"--revision", "70000"},
  };
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(ParseSimOptions(args, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

}  // namespace
}  // namespace qel
