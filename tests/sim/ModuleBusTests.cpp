// Several simulated modules on one line: each answers at its own address;
// at address 0 all answer at once and the program hears a garbled frame.
#include <gtest/gtest.h>

#include "ModbusFrames.h"
#include "ModuleBus.h"
#include "SimTestFrames.h"

namespace qel::test {
namespace {

TEST(ModuleBus, OwnAddressAnswersCleanlyAndAddressZeroCollides) {
  SimulatedModule a(1), b(2), c(1);
  a.SetAddress(11);
  b.SetAddress(12);
  c.SetAddress(13);
  c.SetLine(0, 0);  // 9600 baud: it does not hear the others' line
  ModuleBus bus({&a, &b, &c});
  const auto hears = [](const LineSettings& line) { return line.Baud == 19200; };

  const auto own = bus.Handle(ReadFrame(kFnReadInput, 12, kRegDeviceId, 2), 0, hears);
  ASSERT_TRUE(own);
  ASSERT_EQ(own->Bytes.size(), 9u);
  EXPECT_TRUE(CheckReplyCrc(own->Bytes.data(), own->Bytes.size()));
  EXPECT_EQ(own->Bytes[0], 12);
  EXPECT_EQ(own->Bytes[4], 2);  // device type 2
  EXPECT_EQ(bus.Collisions(), 0);

  EXPECT_FALSE(bus.Handle(ReadFrame(kFnReadInput, 13, kRegDeviceId, 2), 0, hears));  // other settings
  EXPECT_FALSE(bus.Handle(ReadFrame(kFnReadInput, 40, kRegDeviceId, 2), 0, hears));  // nobody there

  const auto zero = bus.Handle(ReadFrame(kFnReadInput, 0, kRegDeviceId, 2), 0, hears);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->Bytes.size(), 9u);
  EXPECT_FALSE(CheckReplyCrc(zero->Bytes.data(), zero->Bytes.size()));
  EXPECT_EQ(bus.Collisions(), 1);
  // Both heard it and answered.
  EXPECT_EQ(a.RequestLog().size(), 1u);
  EXPECT_EQ(b.RequestLog().size(), 2u);
  EXPECT_TRUE(c.RequestLog().empty());
}

}  // namespace
}  // namespace qel::test
