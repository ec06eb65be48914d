// vantoro-cli over the network lines, with the port map leading COM1 to the
// address: the simulated module behind raw TCP, behind ser2net as an RFC 2217
// server, and behind a simulated Modbus TCP gateway; and the ways a network
// port fails, each with its message and exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "../support/RemoteModule.h"
#include "CliTestSupport.h"

namespace qel::test {
namespace {

struct TransportCase {
  Transport Via;
  int FoundAtAttempt;  // of 13: the settings reach the module only through RFC 2217
};

class CliOverNetwork : public testing::TestWithParam<TransportCase> {
 protected:
  CliRun Cli(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--data-folder", folder.Path().string()});
    return RunCli(args);
  }
  DataFolder folder;
};

TEST_P(CliOverNetwork, IdentifiesDownloadsWithVerifyAndWatches) {
  const TransportCase& c = GetParam();
  SimulatedModule module(1, 115);
  module.SetLine(2, 3);  // 38400 baud, 8N2: the 13th attempt of the search
  RemoteModule remote(module, c.Via);
  std::string reason;
  if (!remote.Start(reason)) GTEST_SKIP() << reason;
  folder.MapCom1(remote.PortName());

  const CliRun identify = Cli({"--verbose", "identify", "--port", "COM1"});
  ASSERT_EQ(identify.Code, 0) << identify;
  const std::vector<std::string> out = identify.OutLines();
  EXPECT_EQ(out.front(), "model: 1") << identify;
  EXPECT_EQ(out.back(), "port: " + remote.PortName());
  const std::string found = "Trying to connect to device... " + std::to_string(c.FoundAtAttempt) + " / 13";
  const std::string next = "Trying to connect to device... " + std::to_string(c.FoundAtAttempt + 1) + " / 13";
  EXPECT_NE(identify.Err.find(found), std::string::npos) << identify;
  EXPECT_EQ(identify.Err.find(next), std::string::npos) << identify;
  if (c.Via == Transport::Rfc2217) {
    EXPECT_NE(std::find(out.begin(), out.end(), "line: 2 Stop Bits, No Parity"), out.end()) << identify;
  }

  SharedState state = StateOf(1);
  state.Record.Image.SetPair[0].SET_1 = 260;
  state.Record.Image.AlarmBlockParams[3].AbsAlr_SET = 0xFF;  // a word with the Telnet escape byte
  const std::string path = folder.File("approved.qel");
  SaveFile(state, path);
  const CliRun download = Cli({"--verbose", "download", "--port", "COM1", path, "--verify"});
  ASSERT_EQ(download.Code, 0) << download;
  EXPECT_EQ(download.OutLines().back(), "Verified: every block read back from the device is equal.");
  const std::vector<std::string> err = download.ErrLines();
  EXPECT_NE(std::find(err.begin(), err.end(), "Information: Download successfully completed..."), err.end());
  // The traffic log shows RTU frames whatever the transport: here the echo
  // of the first block (the outputs, register 256) with its CRC.
  EXPECT_NE(download.Err.find("Rx < 0B 10 01 00 00 08 C0 99 "), std::string::npos) << download;
  EXPECT_EQ(module.Image().SetPair[0].SET_1, 260);
  EXPECT_EQ(module.Image().AlarmBlockParams[3].AbsAlr_SET, 0xFF);

  const CliRun watch = Cli({"watch", "--port", "COM1", "--count", "3"});
  ASSERT_EQ(watch.Code, 0) << watch;
  EXPECT_EQ(watch.OutLines().size(), 3u) << watch;
  EXPECT_EQ(watch.ErrLines(), (std::vector<std::string>{"Scan Count: 3, Comm. Error Count: 0"}));
}

INSTANTIATE_TEST_SUITE_P(Transports, CliOverNetwork,
                         testing::Values(TransportCase{Transport::RawTcp, 1}, TransportCase{Transport::Rfc2217, 13},
                                         TransportCase{Transport::ModbusTcp, 1}),
                         [](const auto& info) {
                           std::string name = TransportName(info.param.Via);
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// How a network port fails: a clear message and the exit code of the same
// failure on a local line, never a hang.
struct FailureCase {
  const char* Name;
  const char* Address;          // with {free} for a port nobody listens on
  Transport Via;                // for the cases with a server
  std::optional<FaultPlan> Fault;
  int HangUpAtFrame;            // 0: the server stays
  std::vector<std::string> Command;
  int Code;
  std::vector<std::string> Err;
};

class CliNetworkFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CliNetworkFailure, EndsWithItsMessageAndCode) {
  const FailureCase& c = GetParam();
  DataFolder folder;
  SimulatedModule module(1, 115);
  if (c.Fault) module.ArmFault(*c.Fault);
  RemoteModule remote(module, c.Via);
  std::string address = c.Address;
  if (address.empty()) {
    std::string reason;
    ASSERT_TRUE(remote.Start(reason)) << reason;
    if (c.HangUpAtFrame > 0) remote.Server()->HangUpAtFrame(c.HangUpAtFrame, false);
    address = remote.PortName();
  } else if (const size_t at = address.find("{free}"); at != std::string::npos) {
    address.replace(at, 6, std::to_string(FreeLoopbackPort()));
  }
  SharedState state = StateOf(1);
  SaveFile(state, folder.File("approved.qel"));

  std::vector<std::string> args{"--data-folder", folder.Path().string()};
  for (const std::string& a : c.Command) args.push_back(a == "{port}" ? address : a == "{file}" ? folder.File("approved.qel") : a);
  const CliRun run = RunCli(args);
  EXPECT_EQ(run.Code, c.Code) << run;
  EXPECT_EQ(run.ErrLines(), c.Err) << run;
}

const std::vector<std::string> kIdentify{"identify", "--port", "{port}"};
const std::vector<std::string> kDownload{"download", "--port", "{port}", "{file}"};
const FaultPlan kSilent{FaultKind::NoReply, FaultRepeat::FromNth, 1};

INSTANTIATE_TEST_SUITE_P(
    Cases, CliNetworkFailure,
    testing::Values(
        FailureCase{"NobodyListens", "tcp://127.0.0.1:{free}", Transport::RawTcp, {}, 0, kIdentify, 3,
                    {"Error: Can not open COM port..."}},
        FailureCase{"NobodyListensForTelnet", "rfc2217://127.0.0.1:{free}", Transport::RawTcp, {}, 0, kIdentify, 3,
                    {"Error: Can not open COM port..."}},
        FailureCase{"NameDoesNotResolve", "modbus-tcp://no-such-cabinet.invalid:502", Transport::RawTcp, {}, 0,
                    kIdentify, 3, {"Error: Can not open COM port..."}},
        FailureCase{"MalformedAddress", "tcp://127.0.0.1:99999", Transport::RawTcp, {}, 0, kIdentify, 3,
                    {"Error: Can not open COM port..."}},
        FailureCase{"ServerAcceptsAndNeverAnswers", "", Transport::RawTcp, kSilent, 0, kIdentify, 4,
                    {"Error: Can not connect to device..."}},
        FailureCase{"GatewayFindsNoModule", "", Transport::ModbusTcp, kSilent, 0, kIdentify, 4,
                    {"Error: Can not connect to device..."}},
        // The probe, the address, two live-state reads, then the writes:
        // outputs, set points, channel parameters, alarm 1, alarm 2 (the 9th).
        FailureCase{"ServerHangsUpMidDownload", "", Transport::RawTcp, {}, 9, kDownload, 6,
                    {"Error: Download failed. Try again...", "Error: Transfer failed at: Alarm Block Params for CH:2"}},
        FailureCase{"GatewayHangsUpMidDownload", "", Transport::ModbusTcp, {}, 9, kDownload, 6,
                    {"Error: Download failed. Try again...", "Error: Transfer failed at: Alarm Block Params for CH:2"}}),
    qel::test::CaseName());

}  // namespace
}  // namespace qel::test
