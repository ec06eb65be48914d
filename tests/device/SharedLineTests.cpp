// Several modules on one line, each reached by its own address: the search,
// the transfers, the live state and the resynchronisation after a failed
// exchange send nothing to slave address 0, where every module answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "BusScan.h"
#include "Connect.h"
#include "DeviceTestSupport.h"
#include "Transfers.h"
#include "model/ModuleConstants.h"

namespace qel::test {
namespace {

struct BusModule {
  uint16_t Model;
  int Address;
};

// The modules on one in-process line and a program side whose link is built
// anew for each module, as each command of the command line does.
struct BusRig {
  explicit BusRig(const std::vector<BusModule>& served) {
    for (const BusModule& m : served) {
      modules.push_back(std::make_unique<SimulatedModule>(m.Model));
      modules.back()->SetAddress(m.Address);
      pointers.push_back(modules.back().get());
    }
    line = std::make_unique<SimulatedLine>(pointers, clock);
  }

  // A session with the module at `address` (0: none given).
  struct Session {
    Session(SimulatedLine& line, VirtualClock& clock, int address) : link(state, line, clock, op, log) {
      ChooseModel(state, 1);
      state.Link.GivenAddress = address;
      op.Guard = &state;
    }
    SharedState state;
    StrictOperator op;
    LogLines log;
    ModbusLink link;
  };
  std::unique_ptr<Session> Open(int address) { return std::make_unique<Session>(*line, clock, address); }

  // Every request any module heard at slave address 0 (all of them hear it).
  int RequestsAtZero() const {
    int n = 0;
    for (const auto& m : modules)
      for (const LoggedRequest& r : m->RequestLog()) n += r.Address == 0;
    return n;
  }

  VirtualClock clock;
  std::vector<std::unique_ptr<SimulatedModule>> modules;
  std::vector<SimulatedModule*> pointers;
  std::unique_ptr<SimulatedLine> line;
};

const std::vector<BusModule> kTwo = {{2, 11}, {4, 12}};
const std::vector<BusModule> kThree = {{2, 11}, {4, 12}, {1, 13}};

TEST(SharedLine, EachModuleByItsAddressUploadDownloadVerifyAndLiveState) {
  for (const auto* served : {&kTwo, &kThree}) {
    BusRig rig(*served);
    for (size_t i = 0; i < served->size(); ++i) {
      const BusModule m = (*served)[i];
      SCOPED_TRACE(m.Address);
      SimulatedModule& module = *rig.modules[i];
      auto s = rig.Open(m.Address);
      ASSERT_EQ(ConnectToDevice(s->state, s->link, s->op), kConnected);
      EXPECT_EQ(s->state.Link.ConnectedDeviceId, m.Model);
      EXPECT_EQ(s->state.Link.DeviceAddress, m.Address);
      s->state.Record.DeviceId = m.Model;
      SelectModel(s->state, m.Model);
      ASSERT_TRUE(UploadBlocks(s->state, s->link, s->op));
      // A changed set value goes in and is read back.
      s->state.Record.Image.SetPair[0].SET_1 = static_cast<int16_t>(200 + m.Address);
      ASSERT_TRUE(DownloadBlocks(s->state, s->link, s->op));
      EXPECT_EQ(module.Image().SetPair[0].SET_1, 200 + m.Address);
      const RegisterImage written = s->state.Record.Image;
      s->state.Record.Image.SetPair[0].SET_1 = 0;
      ASSERT_TRUE(UploadBlocks(s->state, s->link, s->op));
      EXPECT_EQ(s->state.Record.Image.SetPair[0].SET_1, written.SetPair[0].SET_1);
      ASSERT_TRUE(OpenWithLastSettings(s->state, s->link));
      EXPECT_TRUE(ReadLiveState(s->state, s->link, s->op));
      s->link.CloseCommPort();
      // Only this module heard anything of it.
      for (size_t j = 0; j < served->size(); ++j) {
        if (j == i) continue;
        for (const LoggedRequest& r : rig.modules[j]->RequestLog()) EXPECT_NE(r.Address, m.Address);
      }
    }
    EXPECT_EQ(rig.RequestsAtZero(), 0);
    EXPECT_EQ(rig.line->Collisions(), 0);
  }
}

TEST(SharedLine, SearchAtAddressZeroMeetsACollision) {
  // Why a shared line needs the addresses: every module answers at 0, their
  // replies garble each other, and no module is found.
  BusRig rig(kThree);
  auto s = rig.Open(0);
  EXPECT_EQ(ConnectToDevice(s->state, s->link, s->op), kNoAnswer);
  EXPECT_EQ(s->op.Boxes, std::vector<Box>{ErrorBox("Can not connect to device...")});
  EXPECT_GT(rig.line->Collisions(), 0);
}

TEST(SharedLine, AnAddressWithoutAModuleCostsOneTimeOutPerProbe) {
  BusRig rig(kTwo);
  auto s = rig.Open(20);
  const int64_t start = rig.clock.NowMs();
  EXPECT_EQ(ConnectToDevice(s->state, s->link, s->op), kNoAnswer);
  EXPECT_EQ(s->op.Boxes, std::vector<Box>{ErrorBox("Can not connect to device...")});
  const int probes = ConnectAttemptCount(s->state);
  EXPECT_LE(rig.clock.NowMs() - start, probes * (kDefaultTimeoutMs + 2 * kMinFrameDelayMs + kPurgeGapMs + kReplyGapMs));
  // On a line already open: one time-out.
  auto t = rig.Open(20);
  ASSERT_TRUE(rig.line->Open("", LineSettings{}));
  t->link.BorrowOpenPort("", LineSettings{});
  const int64_t before = rig.clock.NowMs();
  EXPECT_EQ(ConnectOnOpenLine(t->state, t->link), kNoAnswer);
  EXPECT_LE(rig.clock.NowMs() - before, kDefaultTimeoutMs + kMinFrameDelayMs + kPurgeGapMs + kReplyGapMs);
  EXPECT_EQ(rig.RequestsAtZero(), 0);
}

TEST(SharedLine, ModulesShareAnOpenPortEachWithItsOwnLink) {
  BusRig rig(kThree);
  ASSERT_TRUE(rig.line->Open("", LineSettings{}));
  std::vector<std::unique_ptr<BusRig::Session>> sessions;
  for (const BusModule& m : kThree) {
    sessions.push_back(rig.Open(m.Address));
    auto& s = *sessions.back();
    s.link.BorrowOpenPort("", LineSettings{});
    ASSERT_EQ(ConnectOnOpenLine(s.state, s.link), kConnected);
    EXPECT_EQ(s.state.Link.ConnectedDeviceId, m.Model);
    EXPECT_EQ(s.state.Link.LastBaudIndex, 1);
    EXPECT_EQ(s.state.Link.LastLineModeIndex, 0);
    SelectModel(s.state, m.Model);
  }
  for (auto& s : sessions) EXPECT_TRUE(ReadLiveState(s->state, s->link, s->op));
  // A borrowing link lets go without closing the line.
  sessions[0]->link.CloseCommPort();
  EXPECT_TRUE(rig.line->IsOpen());
  EXPECT_EQ(rig.RequestsAtZero(), 0);
}

TEST(SharedLine, ResynchronisesAtTheModulesOwnAddress) {
  // The module misses one request; the marker that brings the link back in
  // step goes to the module's own address, as a read no other request makes.
  BusRig rig(kTwo);
  SimulatedModule& module = *rig.modules[1];
  auto s = rig.Open(12);
  ASSERT_EQ(ConnectToDevice(s->state, s->link, s->op), kConnected);
  SelectModel(s->state, 4);
  ASSERT_TRUE(OpenWithLastSettings(s->state, s->link));
  module.ClearRequestLog();
  module.ArmFault({FaultKind::NoReply, FaultRepeat::Once, 1});
  EXPECT_FALSE(ReadLiveState(s->state, s->link, s->op));
  EXPECT_TRUE(ReadLiveState(s->state, s->link, s->op));
  s->link.CloseCommPort();
  bool marker = false;
  for (const LoggedRequest& r : module.RequestLog()) {
    EXPECT_EQ(r.Address, 12);
    marker = marker || (r.Function == kFnReadInput && (r.Count == 1 || r.Count == 3));
  }
  EXPECT_TRUE(marker);
  EXPECT_EQ(rig.RequestsAtZero(), 0);
}

TEST(BusScan, FindsExactlyTheModulesServedWithOneRequestPerAddress) {
  BusRig rig(kThree);
  rig.modules[2]->SetLine(1, 2);  // 13 listens with 8N1
  auto s = rig.Open(0);
  std::vector<int> addresses;
  for (int a = 1; a <= 247; ++a) addresses.push_back(a);
  int probes = 0;
  const int64_t start = rig.clock.NowMs();
  const BusScanResult result = ScanBus(s->state, s->link, {{1, 0}, {1, 2}}, addresses,
                                       [&](const BusSetting&, int, int probe, int total) {
                                         EXPECT_EQ(probe, ++probes);
                                         EXPECT_EQ(total, 2 * 247);
                                         return true;
                                       });
  ASSERT_TRUE(result.PortOpened);
  ASSERT_EQ(result.Found.size(), 3u);
  const std::vector<std::tuple<int, uint16_t, int>> expected = {{11, 2, 0}, {12, 4, 0}, {13, 1, 2}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(result.Found[i].Address, std::get<0>(expected[i]));
    EXPECT_EQ(result.Found[i].DeviceId, std::get<1>(expected[i]));
    EXPECT_EQ(result.Found[i].Revision, 115);
    EXPECT_EQ(result.Found[i].Setting.LineMode, std::get<2>(expected[i]));
  }
  // Each silent address costs one time-out and one exchange, no more.
  const int64_t exchange = kPurgeGapMs + kMinFrameDelayMs + kReplyGapMs;
  EXPECT_LE(rig.clock.NowMs() - start, 2 * 247 * (kDefaultTimeoutMs + exchange) + 1000);
  for (const auto& m : rig.modules) EXPECT_EQ(m->RequestLog().size(), 1u);
  EXPECT_EQ(rig.RequestsAtZero(), 0);
  EXPECT_FALSE(rig.line->IsOpen());
}

TEST(BusScan, StopsWhenAskedAndReportsAPortThatDoesNotOpen) {
  BusRig rig(kTwo);
  auto s = rig.Open(0);
  const BusScanResult stopped =
      ScanBus(s->state, s->link, {{1, 0}}, {11, 12}, [](const BusSetting&, int address, int, int) { return address < 12; });
  EXPECT_TRUE(stopped.Stopped);
  ASSERT_EQ(stopped.Found.size(), 1u);
  rig.line->SetPortAbsent(true);
  const BusScanResult absent = ScanBus(s->state, s->link, {{1, 0}}, {11, 12});
  EXPECT_FALSE(absent.PortOpened);
  EXPECT_TRUE(absent.Found.empty());
}

}  // namespace
}  // namespace qel::test
