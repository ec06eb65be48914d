/*
 * These tests pass argument lists to ParseSimOptions and compare the settings it returns with
 * literal values. A call yields either a result that tests as true or a refusal, with the reason
 * written to the error string passed in. The accepted cases therefore assert the result before
 * they read through it, since reading an empty one would be undefined. The last test takes the
 * refusals and also demands a message for each.
 */
#include <gtest/gtest.h>

#include "SimOptions.h"

namespace qel {
namespace {

TEST(SimOptions, ParsesTheModuleSettings) {
  std::string error;
  // With no arguments the defaults must stand on their own: device 1, revision 115, address 11,
  // baud index 1, line mode 0 and no link path.
  auto o = ParseSimOptions({}, error);
  ASSERT_TRUE(o);
  EXPECT_EQ(std::tuple(o->DeviceId, o->Revision, o->Address, o->BaudIndex, o->LineMode, o->LinkPath),
            std::tuple(uint16_t{1}, uint16_t{115}, 11, 1, 0, std::string()));
  // Baud and line format come in as text but are kept as indexes: 38400 becomes 2 and 8N2 becomes
  // 3, while 9600 and 8O1 below become 0 and 1. Address 247 is the upper limit, as 248 is refused
  // in the last test.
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

TEST(SimOptions, FaultSwitches) {
  struct Case {
    std::vector<std::string> Args;
    FaultKind Kind;
    FaultRepeat Repeat;
    int Nth;
  };
  // Without --fault-from the fault starts at request 1, and without --fault-once it repeats from
  // there on. The third row puts --fault-from first, so the parser can't rely on the order of the
  // switches.
  for (const Case& c : {Case{{"--fault", "no-reply"}, FaultKind::NoReply, FaultRepeat::FromNth, 1},
                        Case{{"--fault", "bad-crc", "--fault-from", "5"}, FaultKind::BadCrc, FaultRepeat::FromNth, 5},
                        Case{{"--fault-from", "3", "--fault", "exception"}, FaultKind::Exception, FaultRepeat::FromNth, 3},
                        Case{{"--fault", "short", "--fault-once", "--fault-from", "4"}, FaultKind::ShortReply,
                             FaultRepeat::Once, 4},
                        Case{{"--fault", "late"}, FaultKind::LateReply, FaultRepeat::FromNth, 1},
                        Case{{"--fault", "wrong-echo"}, FaultKind::WrongEcho, FaultRepeat::FromNth, 1}}) {
    SCOPED_TRACE(c.Args[1]);
    std::string error;
    const auto o = ParseSimOptions(c.Args, error);
    ASSERT_TRUE(o) << error;
    ASSERT_TRUE(o->Fault);
    EXPECT_EQ(o->Fault->Kind, c.Kind);
    EXPECT_EQ(o->Fault->Repeat, c.Repeat);
    EXPECT_EQ(o->Fault->Nth, c.Nth);
    // The fault's name is at index 1 when --fault leads, otherwise at 3: "--fault-from 3 --fault
    // exception" gives "exception". FaultName must return the same spelling that the switch
    // accepts.
    EXPECT_EQ(FaultName(c.Kind), c.Args[c.Args[0] == "--fault" ? 1 : 3]);
  }
  std::string error;
  const auto o = ParseSimOptions({"--restart-pause", "200"}, error);
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->Fault);
  EXPECT_EQ(o->RestartPauseMs, 200);
}

TEST(SimOptions, ServedOverTcpOnTheLoopbackAddressUnlessTold) {
  struct Case {
    std::vector<std::string> Args;
    NetServeMode Mode;
    int Port;
    std::string Listen;
  };
  // Port 0 is a valid value and must come back as 0, not be taken for a missing port.
  for (const Case& c : {Case{{"--tcp", "5020"}, NetServeMode::RawTcp, 5020, "127.0.0.1"},
                        Case{{"--modbus-tcp", "0"}, NetServeMode::ModbusTcp, 0, "127.0.0.1"},
                        Case{{"--listen", "::1", "--modbus-tcp", "1502"}, NetServeMode::ModbusTcp, 1502, "::1"}}) {
    SCOPED_TRACE(c.Args[0]);
    std::string error;
    const auto o = ParseSimOptions(c.Args, error);
    ASSERT_TRUE(o) << error;
    ASSERT_TRUE(o->Serve);
    EXPECT_EQ(*o->Serve, c.Mode);
    EXPECT_EQ(o->TcpPort, c.Port);
    EXPECT_EQ(o->ListenAddress, c.Listen);
  }
}

TEST(SimOptions, SeveralModulesOnOneLine) {
  std::string error;
  const auto o = ParseSimOptions({"--bus", "2@11,4@12,1@13", "--baud", "9600"}, error);
  ASSERT_TRUE(o) << error;
  // The size is asserted first because the loop indexes three entries and would run past the end
  // of a shorter list.
  ASSERT_EQ(o->Bus.size(), 3u);
  const std::vector<std::pair<uint16_t, int>> expected = {{2, 11}, {4, 12}, {1, 13}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(o->Bus[i].DeviceId, expected[i].first);
    EXPECT_EQ(o->Bus[i].Address, expected[i].second);
  }
  EXPECT_EQ(o->BaudIndex, 0);
}

TEST(SimOptions, RefusesWhatNoModuleHas) {
  // The values sit just outside the limits where there is one: addresses 0 and 248, port 65536.
  // Others are bad only in combination: a fault modifier without --fault, two serving modes, TCP
  // with a link, or two bus modules at address 11. A trailing comma counts as an empty bus entry
  // and is refused too.
  const std::vector<std::vector<std::string>> bad = {
      {"--baud", "57600"}, {"--line", "7E1"},  {"--address", "0"}, {"--address", "248"},
      {"--model"},         {"--model", "x1"},  {"--speed", "1"},   {"--revision", "70000"},
      {"--fault", "slow"}, {"--fault-from", "0", "--fault", "late"}, {"--fault-from", "2"}, {"--fault-once"},
      {"--restart-pause", "-1"},
      {"--tcp", "65536"},  {"--tcp"},          {"--tcp", "1", "--modbus-tcp", "2"}, {"--tcp", "5020", "--link", "/tmp/c"},
      {"--bus", "2@11,4@11"}, {"--bus", "2@0"}, {"--bus", "2@248"}, {"--bus", "2"}, {"--bus", "2@11,"}, {"--bus", ""},
  };
  for (const auto& args : bad) {
    // A fresh string each round keeps a message from an earlier refusal from satisfying the check
    // below.
    std::string error;
    EXPECT_FALSE(ParseSimOptions(args, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

}  // namespace
}  // namespace qel
