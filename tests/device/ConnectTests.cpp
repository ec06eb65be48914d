// The connection search, the probe and the device check against the simulated
// module on an in-process line and a virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "Connect.h"
#include "DeviceTestSupport.h"
#include "model/ModuleConstants.h"

namespace qel::test {
namespace {

// Checks the connection search, reopening with the found settings, and the device identification
// shown to the user. The search first probes with the configuration's line settings, then walks a
// fixed grid of baud and mode indexes until a module identifies itself, and finally reads that
// module's address. Notes and Captions build the log lines and progress texts expected for a given
// number of probes, so a table row needs little more than that number. What a search stores in the
// link state decides whether OpenWithLastSettings can work afterwards.
const std::string kTrying = "Trying to connect to device...";
const std::string kOpenError = "---> Error: OpenCommPortError";
const std::string kNoConnection = "---> Error: NoConnectionToDevice";
// The spelling has to stay as the program logs it, since the tests compare whole lines.
const std::string kEstablished = "---> Info: ConnectionEstablihed";

// Builds the log of a search: one no-connection line per failed probe, then the closing line.
// Notes(12, kNoConnection) gives 13 equal lines, the log of a search that finds nothing.
std::vector<std::string> Notes(int noAnswers, const std::string& last) {
  std::vector<std::string> notes(static_cast<size_t>(noAnswers), kNoConnection);
  notes.push_back(last);
  return notes;
}

// The captions of a search that made `attempts` probes, ending with the hidden label.
std::vector<std::string> Captions(int attempts) {
  // Captions(2) gives the plain text, the same text with "1 / 13" and "2 / 13", and an empty
  // string. The 13 is the configuration's own pair plus three baud indexes times four modes.
  std::vector<std::string> texts = {kTrying};
  for (int k = 1; k <= attempts; ++k) texts.push_back(kTrying + " " + std::to_string(k) + " / 13");
  texts.emplace_back();
  return texts;
}

// Holds indexes into the line setting tables, not a baud rate: index 2 stands for 38400.
struct Pair {
  int Baud;
  int Mode;
};

struct SearchCase {
  const char* Name;
  Pair Module;
  Pair Config;
  bool PortAbsent;
  int Result;
  // Probes announced to the user, including one whose settings are outside the tables and so never
  // opens the port.
  int Attempts;
  std::vector<Box> Boxes;
  std::vector<std::string> Notes;
};

class ConnectSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(ConnectSearch, ProbesInOrderAndReports) {
  const SearchCase& c = GetParam();
  SimRig rig;
  rig.module.SetLine(c.Module.Baud, c.Module.Mode);
  rig.state.Record.Image.ModbusParams.BaudRateIndex = static_cast<int16_t>(c.Config.Baud);
  rig.state.Record.Image.ModbusParams.StopBitParityIndex = static_cast<int16_t>(c.Config.Mode);
  rig.line.SetPortAbsent(c.PortAbsent);

  EXPECT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), c.Result);

  EXPECT_EQ(rig.op.Boxes, c.Boxes);
  EXPECT_EQ(rig.op.StatusTexts, Captions(c.Attempts));
  // Only the probe notes: no frame of the search reaches the log.
  EXPECT_EQ(rig.log.Lines, c.Notes);
  // Frames of the search are not counted either, so the counter is at 1 however many probes were
  // made.
  EXPECT_EQ(rig.state.Link.TxCounter, 1);
  EXPECT_TRUE(rig.state.Link.TrafficLogEnabled);
  EXPECT_FALSE(rig.line.IsOpen());
  EXPECT_FALSE(rig.state.Link.PortOpen);

  // The configuration's settings first, then 0..2 x 0..3; the address read
  // reopens with the pair found.
  std::vector<Pair> tried = {c.Config};
  for (int b = 0; b <= 2; ++b)
    for (int m = 0; m < 4; ++m) tried.push_back({b, m});
  // Keeps only the pairs actually tried, as the search stops at the first module that answers.
  tried.resize(static_cast<size_t>(c.Attempts));
  if (c.Result == kConnected) tried.push_back(tried.back());
  std::vector<std::string> expectedOpens;
  // A pair outside the tables has no line settings and is skipped, because the search makes no
  // open for it.
  for (const Pair& p : tried)
    if (const auto s = LineSettingsFor(p.Baud, p.Mode))
      expectedOpens.push_back(std::to_string(s->Baud) + "/" + std::to_string(s->Parity) + "/" +
                              std::to_string(s->StopBits));
  std::vector<std::string> opens;
  for (const auto& o : rig.line.Opens())
    opens.push_back(std::to_string(o.Settings.Baud) + "/" + std::to_string(o.Settings.Parity) + "/" +
                    std::to_string(o.Settings.StopBits));
  EXPECT_EQ(opens, expectedOpens);

  if (c.Result == kConnected) {
    EXPECT_EQ(rig.state.Link.LastBaudIndex, c.Module.Baud);
    EXPECT_EQ(rig.state.Link.LastLineModeIndex, c.Module.Mode);
    EXPECT_EQ(rig.state.Link.DeviceAddress, 11);
    EXPECT_EQ(rig.state.Link.ConnectedDeviceId, 1);
    EXPECT_EQ(rig.state.Link.ConnectedRevision, 115);
    // Identification and the module's own address, both at slave 0.
    EXPECT_EQ(rig.TakeRequests(),
              (std::vector<LoggedRequest>{Read(0, 4, kRegDeviceId, 2), Read(0, 3, 0, 1)}));
  } else {
    // A failed search leaves no usable settings behind, so OpenWithLastSettings cannot reopen with
    // a pair that was merely tried.
    EXPECT_EQ(rig.state.Link.LastBaudIndex, -1);
    EXPECT_EQ(rig.state.Link.LastLineModeIndex, -1);
    EXPECT_EQ(rig.state.Link.DeviceAddress, -1);
    EXPECT_EQ(rig.state.Link.ConnectedDeviceId, 0);
    EXPECT_TRUE(rig.TakeRequests().empty());
  }
}

// The attempt number follows from the order. With {7, 0} configured, the first probe opens
// nothing, the next four cover baud index 0, and the sixth reaches {1, 0}. The pair {2, 3} is the
// last of the grid and so takes attempt 13. An absent port is given up after two failed opens
// instead of all 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectSearch,
    ::testing::Values(
        SearchCase{"FirstAttemptWhenConfigurationMatches", {1, 0}, {1, 0}, false, kConnected, 1, {}, Notes(0, kEstablished)},
        SearchCase{"FirstAttemptAt9600NoParity", {0, 2}, {0, 2}, false, kConnected, 1, {}, Notes(0, kEstablished)},
        SearchCase{"Attempt13At38400TwoStopBitsWithDefaults", {2, 3}, {1, 0}, false, kConnected, 13, {},
                   Notes(12, kEstablished)},
        SearchCase{"NeverFoundAt57600", {3, 0}, {1, 0}, false, kNoAnswer, 13,
                   {ErrorBox("Can not connect to device...")}, Notes(12, kNoConnection)},
        SearchCase{"AbsentPortEndsAfterTwoAttempts", {1, 0}, {1, 0}, true, kPortFailed, 2,
                   {ErrorBox("Can not open COM port...")}, {kOpenError, kOpenError}},
        // A configuration word outside the tables is never opened; the search finds the module.
        SearchCase{"ConfigurationOutsideTables", {1, 0}, {7, 0}, false, kConnected, 6, {}, Notes(5, kEstablished)}),
    qel::test::CaseName());

TEST(Connect, ExceptionToIdentificationCountsAsNoAnswer) {
  SimRig rig;
  // Hits the identification of the very first probe. That probe logs the warning and a
  // no-connection line, and four more follow for baud index 0 before the same pair succeeds as
  // attempt 6.
  rig.module.ArmFault({FaultKind::Exception, FaultRepeat::Once, 1});

  EXPECT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kConnected);
  // Refused at the configuration's settings, found again at the same pair in the search.
  std::vector<std::string> notes = {"---> Warning: An exception received..."};
  for (const auto& n : Notes(5, kEstablished)) notes.push_back(n);
  EXPECT_EQ(rig.log.Lines, notes);
  EXPECT_EQ(rig.op.StatusTexts, Captions(6));
  EXPECT_TRUE(rig.op.Boxes.empty());
}

TEST(Connect, AddressReadFailureGivesPortFailedWithoutBox) {
  struct Case {
    const char* Name;
    bool NoReply;  // to the address read, the module's second request
    int ModuleAddress;
  };
  // Modbus slave addresses run from 1 to 247, so 250 and 0 are refused although the module did
  // reply. All three causes end in the same result and log.
  for (const Case& c : {Case{"no reply", true, 11}, Case{"address 250", false, 250}, Case{"address 0", false, 0}}) {
    SCOPED_TRACE(c.Name);
    SimRig rig;
    rig.module.SetAddress(c.ModuleAddress);
    if (c.NoReply) rig.module.ArmFault({FaultKind::NoReply, FaultRepeat::Once, 2});
    // The two notes expected below are logged even with the switch off, so it governs the frame
    // lines and not the notes.
    rig.state.Link.TrafficLogEnabled = false;  // the switch comes back as it was

    EXPECT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kPortFailed);
    EXPECT_TRUE(rig.op.Boxes.empty());
    EXPECT_EQ(rig.log.Lines, (std::vector<std::string>{kEstablished, "---> Error..."}));
    EXPECT_FALSE(rig.state.Link.TrafficLogEnabled);
    // Identification had already succeeded, so the type and the line settings stay stored; only
    // the address remains unset.
    EXPECT_EQ(rig.state.Link.ConnectedDeviceId, 1);
    EXPECT_EQ(rig.state.Link.LastBaudIndex, 1);
    EXPECT_EQ(rig.state.Link.DeviceAddress, -1);
    EXPECT_FALSE(rig.line.IsOpen());
    EXPECT_EQ(rig.op.StatusTexts.back(), "");
  }
}

TEST(Connect, OpenWithLastSettingsNeedsAFoundPair) {
  SimRig rig;
  rig.module.SetLine(2, 1);
  // Before any search there is no stored pair, and the call must fail without touching the port.
  EXPECT_FALSE(OpenWithLastSettings(rig.state, rig.link));
  EXPECT_TRUE(rig.line.Opens().empty());

  ASSERT_EQ(ConnectToDevice(rig.state, rig.link, rig.op), kConnected);
  // Leaves a different timeout on the line, so the 350 checked below can only come from the open
  // itself.
  rig.line.SetTimeoutMs(1000);
  ASSERT_TRUE(OpenWithLastSettings(rig.state, rig.link));
  EXPECT_TRUE(rig.state.Link.PortOpen);
  EXPECT_EQ(rig.line.Settings().Baud, 38400);
  EXPECT_EQ(rig.line.Settings().Parity, 1);
  EXPECT_EQ(rig.line.TimeoutMs(), 350);
}

struct CheckCase {
  const char* Name;
  uint16_t DeviceId;
  uint16_t Revision;
  enum { Answers, Absent, Silent, Busy } Line;
  std::vector<Box> Boxes;
};

class DeviceCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(DeviceCheck, ShowsWhatTheModuleReported) {
  const CheckCase& c = GetParam();
  // The workspace stays at model 1 in each case. The check shows whatever type answers and raises
  // no mismatch box, as the Model4 case shows.
  SimRig rig(c.DeviceId, c.Revision);
  rig.line.SetPortAbsent(c.Line == CheckCase::Absent);
  if (c.Line == CheckCase::Silent) rig.module.SetLine(3, 0);
  if (c.Line == CheckCase::Busy) {
    ASSERT_TRUE(rig.link.OpenCommPort(19200, 2, 0));
  }
  // A copy of the whole record, compared byte by byte afterwards, because the check must leave the
  // configuration unchanged.
  const ConfigRecord before = rig.state.Record;

  MI_Device_ID_RevClick(rig.state, rig.link, rig.op);

  EXPECT_EQ(rig.op.Boxes, c.Boxes);
  EXPECT_EQ(std::memcmp(&before, &rig.state.Record, sizeof before), 0);
  if (c.Line == CheckCase::Busy) {
    // The one open is the test's own: a refused check makes no attempt to open a port already in
    // use.
    EXPECT_EQ(rig.line.Opens().size(), 1u);
  } else {
    EXPECT_FALSE(rig.state.Link.PortOpen);
  }
}

// In these rows the revision letter is 64 plus the last digit: 115 gives 69, "E", and 114 gives
// 68, "D". Revision 110 gives 64, the character just before "A", and it is shown as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceCheck,
    ::testing::Values(
        CheckCase{"Model1", 1, 115, CheckCase::Answers,
                  {InfoBox("VRIX-1P  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP  -  V1.1 Rev : E")}},
        CheckCase{"Model4", 4, 114, CheckCase::Answers, {InfoBox("---------  -  2xTC, 10xRLY, 3xINP  -  V1.1 Rev : D")}},
        CheckCase{"Revision110ShowsCharacter64", 2, 110, CheckCase::Answers,
                  {InfoBox(std::string("VRIX-2  -  2xTC, 4xRLY, 4xSSR, 2xINP  -  V1.1 Rev : ") + char(64))}},
        CheckCase{"UnknownType7", 7, 115, CheckCase::Answers,
                  {ErrorBox("Detected an unknown device type. Try a newer version of software...")}},
        CheckCase{"AbsentPort", 1, 115, CheckCase::Absent,
                  {ErrorBox("Can not open COM port..."), ErrorBox("Operation failed...")}},
        CheckCase{"NoModuleAnswers", 1, 115, CheckCase::Silent,
                  {ErrorBox("Can not connect to device..."), ErrorBox("Operation failed...")}},
        CheckCase{"PortInUse", 1, 115, CheckCase::Busy, {ErrorBox("COM Port is already being used now...")}}),
    qel::test::CaseName());

}  // namespace
}  // namespace qel::test
