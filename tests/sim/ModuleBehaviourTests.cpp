// What the simulated module does over time and on commands, seen through its
// registers: temperatures, soft-start, autotune, the status bits that follow
// the configuration, the guarded command register, calibration and encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "ModuleConstants.h"
#include "SimTestFrames.h"

namespace qel {
namespace {

using test::ModuleTalk;

// Channels count from 1. The tests read word 0 as the sensor fault, 1 as the temperature, 2 as the
// set point, 3 as ramp running, 4 as the working set point and 5 to 7 as autotune active, state
// and seconds.
std::vector<uint16_t> Live(ModuleTalk& talk, int channel) {
  return talk.Read(4, static_cast<uint16_t>((channel - 1) * kRegLiveChannelStride), kLiveChannelWords).value();
}

// As used below, word 0 holds the digital inputs, 1 the control outputs, 2 the alarms, 3 the
// relays, 4 the SSRs, 5 the CRC flags and 6 the encoder flags.
std::vector<uint16_t> Status(ModuleTalk& talk) { return talk.Read(4, kRegIoStatus, kIoStatusWordCount).value(); }

// ---------------------------------------------------------------------------
// Temperatures
// ---------------------------------------------------------------------------

TEST(ModuleProcess, TemperatureApproachesTheWorkingSetPointWithAnOvershoot) {
  SimulatedModule m(2);
  ModuleTalk talk{m};
  // Registers 512 and 768 are the set points of channels 1 and 2, 256 apart. The 500 means 50.0
  // only once the next write has put the channel in tenths.
  ASSERT_EQ(talk.Write(768, {500, 70}), 0);          // channel 2 to 50.0 degrees ...
  ASSERT_EQ(talk.Write(1792, {7}), 0);               // ... in tenths (T/C J.0)
  // Registers are unsigned, so -20 is sent as its 16-bit two's complement, 65516.
  ASSERT_EQ(talk.Write(1792 + 9, {-20 & 0xFFFF}), 0);  // and a sensor offset of -2.0
  // Second order from 25 degrees: 1/w = 25 s, damping 0.55, so the peak comes
  // after pi / (w * sqrt(1 - 0.55^2)) = 94 s, 12.6% of the step beyond the set point.
  const double w = 1.0 / SimulatedModule::kResponseTimeS, z = SimulatedModule::kDamping;
  const double wd = w * std::sqrt(1 - z * z);
  // The share of the starting step still to go: 1 at time 0 and negative beyond the set point. At
  // 94 s it is about -0.126, which puts channel 1 at 100 + 75 * 0.126 = 109.5 degrees.
  const auto remaining = [&](double t) { return std::exp(-z * w * t) * (std::cos(wd * t) + z / std::sqrt(1 - z * z) * std::sin(wd * t)); };
  struct Point {
    int64_t AtMs;
    int Channel1;  // whole degrees towards 100
    int Channel2;  // tenths towards 50.0, offset included
  };
  // The times rise, since the module's state is carried on from one point to the next. For channel
  // 2 the offset is part of the reading: 25.0 - 2.0 gives 230 at the start and 50.0 - 2.0 gives
  // 480 at the end.
  for (const Point p : {Point{0, 25, 230}, Point{60000, 97, 468}, Point{94000, 109, 511}, Point{600000, 100, 480}}) {
    talk.NowMs = p.AtMs;
    EXPECT_EQ(Live(talk, 1), (std::vector<uint16_t>{0, static_cast<uint16_t>(p.Channel1), 100, 0, 100, 0, 0, 0}))
        << p.AtMs;
    EXPECT_EQ(Live(talk, 2)[1], p.Channel2) << p.AtMs;
    // Compares the unrounded temperature with the formula; 75 is the step from 25 to 100. The
    // reads above have already brought the module to this time.
    EXPECT_NEAR(m.Temperature(1), 100.0 - 75.0 * remaining(p.AtMs / 1000.0), 0.2) << p.AtMs;
  }
  m.SetSensorFault(2, true);
  EXPECT_EQ(Live(talk, 2)[0], 1);
}

// During an autotune the module switches its output full on and off around
// the set point, and the process swings around it.
TEST(ModuleProcess, AutotuneMakesTheTemperatureOscillateAroundTheSetPoint) {
  SimulatedModule m(1);
  ModuleTalk talk{m};
  // Starting at the set point means that the swings measured below come from the autotune and not
  // from warming up.
  m.SetTemperature(1, 100.0);  // settled at the factory set point
  ASSERT_EQ(talk.Write(kRegAutotuneStart, {AutotuneWord(1)}), 0);
  double low = 100, high = 100;
  int crossings = 0;
  bool above = false;
  // Leaves out the first 30 s, in which the swing builds up, and stops at 360 s, when the autotune
  // ends. Steps of 100 ms are fine enough to catch each crossing.
  for (int64_t ms = 30000; ms < 360000; ms += 100) {
    talk.NowMs = ms;
    m.AdvanceTo(ms);
    const double t = m.Temperature(1);
    low = std::min(low, t);
    high = std::max(high, t);
    // Counts changes of side, two to a full swing, so the eight asked for below are four swings.
    if ((t > 100.0) != above) ++crossings;
    above = t > 100.0;
  }
  // Together the four limits ask for a swing of more than 2 and less than 10 degrees on either
  // side of the set point.
  EXPECT_LT(low, 98.0);
  EXPECT_GT(high, 102.0);
  EXPECT_GT(low, 90.0);
  EXPECT_LT(high, 110.0);
  EXPECT_GE(crossings, 8) << "some four full swings while the autotune runs";
  // Once it has finished, the process settles at the set point again.
  talk.NowMs = 900000;
  m.AdvanceTo(talk.NowMs);
  EXPECT_NEAR(m.Temperature(1), 100.0, 0.5);
}

TEST(ModuleProcess, MeasurementNoiseMovesEveryNewReadingAndNothingElse) {
  // Runs the same polls on a fresh module each time. Each row holds the temperatures of channels 1
  // and 2, then their set points.
  const auto readings = [](double noiseC) {
    SimulatedModule m(2);
    m.SetMeasurementNoise(noiseC);
    ModuleTalk talk{m};
    EXPECT_EQ(talk.Write(1792, {7}), 0);  // channel 2 in tenths
    std::vector<std::vector<uint16_t>> seen;
    for (int64_t at : {0, 1, 1, 2, 3}) {  // the second read at 1 ms is the same reading
      talk.NowMs = at;
      std::vector<uint16_t> live1 = Live(talk, 1), live2 = Live(talk, 2);
      seen.push_back({live1[1], live2[1], live1[2], live2[2]});
    }
    return seen;
  };
  const auto quiet = readings(0);
  for (const auto& r : quiet) EXPECT_TRUE(r[0] == 25 && r[1] == 250) << "no noise by default";
  const auto noisy = readings(1.0);
  // Two separate modules give the same noise, so tests that use it can expect fixed numbers.
  EXPECT_EQ(noisy, readings(1.0)) << "the same requests give the same readings";
  // Rows 1 and 2 were both read at 1 ms: polling again without time passing must not draw new
  // noise.
  EXPECT_EQ(noisy[1], noisy[2]);
  for (size_t i = 0; i < noisy.size(); ++i) {
    // Four new readings go up, down, up, down around 25; the repeated poll at 1 ms accounts for
    // the second 24.
    EXPECT_EQ(noisy[i][0], (std::array<int, 5>{26, 24, 24, 26, 24}[i])) << i;  // whole degrees: up, down, ...
    // The lower limit proves that every reading moves, and the upper one that noise set to 1.0
    // degree stays within 1.0 degree.
    EXPECT_GE(std::abs(noisy[i][1] - 250), 5) << i;     // tenths: between 0.5 and 1.0 degrees
    EXPECT_LE(std::abs(noisy[i][1] - 250), 10) << i;
    EXPECT_EQ(noisy[i][2], quiet[i][2]) << "set points are not measurements";
    EXPECT_EQ(noisy[i][3], quiet[i][3]);
  }
}

TEST(ModuleProcess, SoftStartRampsTheSetPoint) {
  SimulatedModule m(1);
  ModuleTalk talk{m};
  // The rate is in tenths of a degree a minute, while the set points of this channel are in whole
  // degrees.
  ASSERT_EQ(talk.Write(1536 + 8, {100}), 0);  // 10.0 degrees a minute
  ASSERT_EQ(talk.Write(512, {85, 70}), 0);    // a new set point starts the ramp at 25
  talk.NowMs = 120000;
  std::vector<uint16_t> live = Live(talk, 1);
  EXPECT_EQ(live[2], 85);
  EXPECT_EQ(live[3], 1);
  // Two minutes at 10 degrees a minute from 25 give 45, while word 2 already shows the final 85.
  EXPECT_EQ(live[4], 45);
  EXPECT_LT(live[1], 45);  // the process lags its ramp
  // (85 - 25) / 10 is six minutes or 360 s, so 361 s is just past the end of the ramp.
  talk.NowMs = 361000;     // the ramp reached 85 after six minutes
  live = Live(talk, 1);
  EXPECT_EQ(live[3], 0);
  EXPECT_EQ(live[4], 85);
}

TEST(ModuleProcess, AutotuneRunsThroughItsStatesUntilCancelledOrDone) {
  SimulatedModule m(4);
  ModuleTalk talk{m};
  // Tunes channel 2 first, so that channel 1 can show that the channels are independent.
  ASSERT_EQ(talk.Write(kRegAutotuneStart, {AutotuneWord(2)}), 0);
  struct Point {
    int64_t AtMs;
    std::vector<uint16_t> Words5to7;
  };
  // The words are active, state and elapsed whole seconds. 89999 ms still counts as 89, and at 360
  // s all three fall back to 0.
  for (const Point& p : {Point{0, {1, 1, 0}}, Point{89999, {1, 1, 89}}, Point{95000, {1, 2, 95}},
                         Point{359000, {1, 4, 359}}, Point{360000, {0, 0, 0}}}) {
    talk.NowMs = p.AtMs;
    const auto live = Live(talk, 2);
    EXPECT_EQ(std::vector<uint16_t>(live.begin() + 5, live.end()), p.Words5to7) << p.AtMs;
    EXPECT_EQ(Live(talk, 1)[5], 0) << "channel 1 is not tuning";
  }
  ASSERT_EQ(talk.Write(kRegAutotuneStart, {AutotuneWord(1)}), 0);
  talk.NowMs += 10000;
  // The seconds count from this channel's own start: 10, not the 370 that the module's clock has
  // reached.
  EXPECT_EQ(Live(talk, 1)[7], 10);
  ASSERT_EQ(talk.Write(kRegAutotuneCancel, {AutotuneWord(1)}), 0);
  EXPECT_EQ(Live(talk, 1)[5], 0);
  EXPECT_FALSE(m.AutotuneActive(1));
}

// ---------------------------------------------------------------------------
// Status bits
// ---------------------------------------------------------------------------

TEST(ModuleProcess, StatusBitsFollowInputsConfigurationAndNetIns) {
  // Set receives both objects because inputs and sensor faults are set on the module itself, while
  // the configuration goes in through register writes.
  struct Case {
    const char* Name;
    uint16_t DeviceId;
    std::function<void(SimulatedModule&, ModuleTalk&)> Set;
    std::vector<uint16_t> Words0to5;
  };
  // Factory configuration at 25 degrees: PID heat below 100 (control 1 on),
  // alarm 1 relative 3 above the set point (off); RELAY 1 = Control-1.
  const std::vector<Case> cases = {
      {"factory", 1, [](auto&, auto&) {}, {0, 1, 0, 1, 0, 0}},
      {"digital inputs of a two-input model", 1,
       [](auto& m, auto&) { m.SetDigitalInput(2, true), m.SetDigitalInput(3, true); }, {2, 1, 0, 1, 0, 0}},
      {"NetIn-1 on RELAY 4 and NetIn-2 on SSR 1", 1,
       [](auto&, auto& t) { t.Write(256 + 3, {25, 26}), t.Write(kRegNetIn, {3}); }, {0, 1, 0, 0x9, 0x1, 0}},
      {"NetIn-2 on RELAY 5 of a ten-relay model", 3,
       [](auto&, auto& t) { t.Write(256 + 4, {26}), t.Write(kRegNetIn, {2}); }, {0, 1, 0, 0x11, 0, 0}},
      {"NetIn-10 on RELAY 10 of a two-channel model", 4,
       [](auto&, auto& t) { t.Write(256 + 9, {34}), t.Write(kRegNetIn, {0x200}); }, {0, 3, 0, 0x201, 0, 0}},
      {"absolute alarm 2 below the temperature drives RELAY 3", 1,
       [](auto&, auto& t) { t.Write(2816, {1, 20, 3, 0, 3}); }, {0, 1, 2, 0x5, 0, 0}},
      {"minus absolute alarm 3 above the temperature", 1,
       [](auto&, auto& t) { t.Write(3072, {1, 30, 3, 4, 3}), t.Write(256 + 1, {11}); }, {0, 1, 4, 0x3, 0, 0}},
      {"band alarm 4 on channel 2", 2, [](auto&, auto& t) { t.Write(3328, {2, 0, 3, 2, 50}), t.Write(256 + 4, {12}); },
       {0, 3, 8, 0x1, 0x1, 0}},
      {"alarm watching a channel the model lacks", 1, [](auto&, auto& t) { t.Write(2560, {2, -50 & 0xFFFF, 3, 0, 3}); },
       {0, 1, 0, 0x1, 0, 0}},
      {"sensor error alarm", 1, [](auto& m, auto& t) { t.Write(2560 + 3, {8}), m.SetSensorFault(1, true); },
       {0, 0, 1, 0x2, 0, 0}},
      {"cooling below its set point stays off", 1, [](auto&, auto& t) { t.Write(1536 + 1, {1}); }, {0, 0, 0, 0, 0, 0}},
      {"CRC error flags", 1, [](auto& m, auto&) { m.SetCrcErrorFlags(0xA5); }, {0, 1, 0, 1, 0, 0xA5}},
  };
  // Each case gets a new module, so nothing carries over. For NetIn-1 on RELAY 4, code 25 goes
  // into the fourth output register and 3 switches both NetIns on: RELAY 4 is bit 3, with RELAY 1
  // that makes 9, and SSR 1 is bit 0 of the next word. On the ten-relay models the fifth output is
  // RELAY 5, hence 0x11.
  for (const Case& c : cases) {
    SimulatedModule m(c.DeviceId);
    ModuleTalk talk{m};
    c.Set(m, talk);
    const auto words = Status(talk);
    EXPECT_EQ(std::vector<uint16_t>(words.begin(), words.begin() + 6), c.Words0to5) << c.Name;
  }
}

TEST(ModuleProcess, HysteresisOfControlAndAlarmAndTheSecondSetPoint) {
  SimulatedModule m(1);
  ModuleTalk talk{m};
  // Heating switches on below 30 - 5 = 25 and off above 30. In between the output keeps its state,
  // so the order of the temperatures below matters.
  ASSERT_EQ(talk.Write(1536, {0, 0, 5}), 0);   // heat, on/off with 5 degrees hysteresis
  ASSERT_EQ(talk.Write(1536 + 12, {1}), 0);    // Inp-1 selects SET_2
  ASSERT_EQ(talk.Write(512, {30, 60}), 0);
  m.SetTemperature(1, 31.0);
  EXPECT_EQ(Status(talk)[1], 0);
  m.SetTemperature(1, 26.0);
  EXPECT_EQ(Status(talk)[1], 0) << "26 is within the hysteresis below 30";
  m.SetTemperature(1, 24.0);
  EXPECT_EQ(Status(talk)[1], 1);
  // 28 lies in the same band as the 26 above but gives the opposite result, because the output was
  // switched on at 24 in the meantime.
  m.SetTemperature(1, 28.0);
  EXPECT_EQ(Status(talk)[1], 1) << "once on, it heats up to the set point";
  // The input moves the set point to the second value of the pair, 60, so the output next has to
  // go off above 60.
  m.SetDigitalInput(1, true);
  EXPECT_EQ(Live(talk, 1)[2], 60);
  m.SetTemperature(1, 61.0);
  EXPECT_EQ(Status(talk)[1], 0);
  // Absolute alarm at 50 with 3 degrees hysteresis.
  ASSERT_EQ(talk.Write(2560, {1, 50, 3, 0}), 0);
  struct Point {
    double Temp;
    uint16_t Alarm;
  };
  // The alarm comes on above 50, not at it, holds at 48 and goes off at 50 - 3 = 47. At 49 it
  // stays off, which only holds when the points run in this order.
  for (const Point p : {Point{40, 0}, Point{50, 0}, Point{51, 1}, Point{48, 1}, Point{47, 0}, Point{49, 0}}) {
    m.SetTemperature(1, p.Temp);
    EXPECT_EQ(Status(talk)[2], p.Alarm) << p.Temp;
  }
}

// ---------------------------------------------------------------------------
// Guarded command register
// ---------------------------------------------------------------------------

TEST(GuardedCommands, OnlyTheFullUnlockSequenceOpensTheCommandWord) {
  const auto u = kUnlockWords;
  // Writes and Replies run in step, one reply for each word written.
  struct Case {
    const char* Name;
    std::vector<uint16_t> Writes;
    std::vector<int> Replies;  // 0 echo, else the exception code
    int Restarts;
    bool Calibrating;
  };
  const std::vector<Case> cases = {
      {"restart", {u[0], u[1], u[2], u[3], CommandWord(kCommandRestart)}, {0, 0, 0, 0, 0}, 1, false},
      {"enter calibration",
       {u[0], u[1], u[2], u[3], CommandWord(kCommandEnterCalibration)}, {0, 0, 0, 0, 0}, 0, true},
      {"enter and leave calibration",
       {u[0], u[1], u[2], u[3], CommandWord(kCommandEnterCalibration), u[0], u[1], u[2], u[3],
        CommandWord(kCommandLeaveCalibration)},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, false},
      {"command word alone", {CommandWord(kCommandRestart)}, {3}, 0, false},
      {"two unlock words swapped",
       {u[0], u[2], u[1], u[3], CommandWord(kCommandRestart)}, {0, 3, 3, 3, 3}, 0, false},
      {"three unlock words", {u[0], u[1], u[2], CommandWord(kCommandRestart)}, {0, 0, 0, 3}, 0, false},
      {"wrong marker", {u[0], u[1], u[2], u[3], static_cast<uint16_t>(0x5500 | kCommandRestart)}, {0, 0, 0, 0, 3}, 0,
       false},
      {"unknown code", {u[0], u[1], u[2], u[3], CommandWord(0x77)}, {0, 0, 0, 0, 3}, 0, false},
      {"a repeated first unlock word starts the sequence again",
       {u[0], u[0], u[1], u[2], u[3], CommandWord(kCommandRestart)}, {0, 3, 0, 0, 0, 0}, 1, false},
      {"restart after a failed attempt",
       {u[0], u[1], 0x1111, u[0], u[1], u[2], u[3], CommandWord(kCommandRestart)}, {0, 0, 3, 0, 0, 0, 0, 0}, 1, false},
      {"a used sequence does not open a second command",
       {u[0], u[1], u[2], u[3], CommandWord(kCommandRestart), CommandWord(kCommandRestart)}, {0, 0, 0, 0, 0, 3}, 1,
       false},
  };
  // A wrong word drops the progress made so far. With two words swapped, the third one is refused
  // and so is everything after it. A repeated first word is refused as well, yet counts as the
  // start of a new sequence, so the words that follow it are accepted.
  for (const Case& c : cases) {
    SimulatedModule m(1);
    ModuleTalk talk{m};
    std::vector<int> replies;
    // Each word goes out as a write of its own to the same register, since the module follows the
    // sequence from one write to the next.
    for (uint16_t w : c.Writes) replies.push_back(talk.Write(kRegCommand, {w}));
    EXPECT_EQ(replies, c.Replies) << c.Name;
    // The replies alone would not show a command that was refused but still carried out, or echoed
    // and ignored, so the effects are checked too.
    EXPECT_EQ(m.RestartCount(), c.Restarts) << c.Name;
    EXPECT_EQ(m.InCalibrationMode(), c.Calibrating) << c.Name;
  }
}

TEST(GuardedCommands, RestartStopsAutotuneAndCanKeepTheModuleSilent) {
  SimulatedModule m(1);
  m.SetRestartSilenceMs(2000);
  ModuleTalk talk{m};
  ASSERT_EQ(talk.Write(kRegAutotuneStart, {AutotuneWord(1)}), 0);
  for (uint16_t w : kUnlockWords) ASSERT_EQ(talk.Write(kRegCommand, {w}), 0);
  // The restart is still confirmed; the silence starts after this reply.
  ASSERT_EQ(talk.Write(kRegCommand, {CommandWord(kCommandRestart)}), 0);
  EXPECT_FALSE(talk.Read(4, kRegDeviceId, 2)) << "still starting up";
  // The restart came at time 0, so 2000 is the first moment at which the module must answer again.
  talk.NowMs = 2000;
  EXPECT_TRUE(talk.Read(4, kRegDeviceId, 2));
  // Only 2 s have passed of the 360 s an autotune takes, so it is the restart that ended it.
  EXPECT_FALSE(m.AutotuneActive(1));
}

// ---------------------------------------------------------------------------
// Calibration
// ---------------------------------------------------------------------------

TEST(Calibration, GuardKeysChainFromTheChallenge) {
  // Key 0 = challenge XOR guard mask; each next key the CRC-16 of the previous one's bytes, low byte first.
  const uint16_t key0 = 0x1234 ^ kGuardMask;
  const auto keys = GuardedAdjustKeys(0x1234);
  EXPECT_EQ(keys[0], key0);
  for (int i = 1; i < 4; ++i) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(keys[i - 1] & 0xFF), static_cast<uint8_t>(keys[i - 1] >> 8)};
    EXPECT_EQ(keys[i], Crc16Modbus(bytes, 2)) << i;
  }
  // The loop above depends on Crc16Modbus itself; these fixed numbers would also catch a fault in
  // that function.
  EXPECT_EQ(keys, (std::array<uint16_t, 4>{0x8C03, 0xE500, 0x3BC0, 0x6310}));  // computed independently
}

class CalibrationRun : public testing::Test {
 protected:
  // Sends the whole unlock sequence each time, because a command uses it up.
  void Command(uint8_t code) {
    for (uint16_t w : kUnlockWords) ASSERT_EQ(talk.Write(kRegCommand, {w}), 0);
    ASSERT_EQ(talk.Write(kRegCommand, {CommandWord(code)}), 0);
  }
  std::array<int32_t, 3> Readings() {
    const auto w = talk.Read(4, kRegCalibrationReadings, kCalibrationReadingWords).value();
    // Each reading is 32 bits wide in two registers, low word first.
    return {static_cast<int32_t>(w[0] | w[1] << 16), static_cast<int32_t>(w[2] | w[3] << 16),
            static_cast<int32_t>(w[4] | w[5] << 16)};
  }
  // The program's adjustment write: read the challenge, chain the keys, XOR.
  int Adjust(int16_t mv, int16_t ohm, int16_t deg, uint16_t mode, uint16_t challengeOverride = 0) {
    // An override of 0 means "read the current challenge"; any other value is used as it stands,
    // which lets a test send a used one again.
    const uint16_t challenge = challengeOverride ? challengeOverride : talk.Read(4, kRegCalibrationChallenge, 2).value()[0];
    const auto k = GuardedAdjustKeys(challenge);
    // Each word is hidden by its own key. The cast to unsigned keeps the bits of a negative
    // adjustment, so -5 is sent as 0xFFFB before the XOR. Returns 0 or the exception code.
    return talk.Write(kRegCalibrationAdjust,
                      {static_cast<uint16_t>(k[0] ^ static_cast<uint16_t>(mv)),
                       static_cast<uint16_t>(k[1] ^ static_cast<uint16_t>(ohm)),
                       static_cast<uint16_t>(k[2] ^ static_cast<uint16_t>(deg)), static_cast<uint16_t>(k[3] ^ mode)});
  }
  SimulatedModule m{1};
  ModuleTalk talk{m};
};

TEST_F(CalibrationRun, AdjustmentsApplyStoreAndSurviveLeaving) {
  const auto base = Readings();
  EXPECT_EQ(base, (std::array<int32_t, 3>{1025, 10963, 2500}));  // 25 degrees: 1.025 mV, 109.63 ohm, 25.00 C
  EXPECT_EQ(Adjust(30, 0, 0, kAdjustApply), kExIllegalValue) << "not in calibration mode";
  Command(kCommandEnterCalibration);
  ASSERT_EQ(Adjust(30, -5, 12, kAdjustApply), 0);
  // The adjustments add to the base: 1025 + 30, 10963 - 5 and 2500 + 12.
  EXPECT_EQ(Readings(), (std::array<int32_t, 3>{1055, 10958, 2512}));
  ASSERT_EQ(Adjust(-10, 0, 0, kAdjustStore), 0);
  // A store adds its own adjustment to those applied before and keeps the sum: 30 - 10 = 20, with
  // -5 and 12 unchanged.
  EXPECT_EQ(m.StoredCalibrationOffsets(), (std::array<int32_t, 3>{20, -5, 12}));
  ASSERT_EQ(Adjust(100, 100, 100, kAdjustApply), 0);  // applied, never stored
  Command(kCommandLeaveCalibration);
  // Leaving drops the unstored 100s and returns to the stored offsets, so the first reading is
  // 1025 + 20 = 1045.
  EXPECT_EQ(Readings(), (std::array<int32_t, 3>{1045, 10958, 2512}));
  EXPECT_EQ(m.CalibrationStoreCount(), 1);
}

TEST_F(CalibrationRun, WrongGuardIsRefusedAndChangesNothing) {
  Command(kCommandEnterCalibration);
  // Kept before the write below uses it up, so that it can be sent a second time.
  const uint16_t used = m.Challenge();
  ASSERT_EQ(Adjust(1, 1, 1, kAdjustApply), 0);
  EXPECT_NE(m.Challenge(), used) << "each challenge serves one write";
  EXPECT_EQ(Adjust(50, 50, 50, kAdjustApply, used), kExIllegalValue) << "a replayed challenge";
  // Uses a fresh challenge and correct keys, so only the mode can be the reason for the refusal.
  EXPECT_EQ(Adjust(50, 50, 50, 3), kExIllegalValue) << "a mode the module does not know";
  // Only the first adjustment has counted; neither of the refused ones left a trace.
  EXPECT_EQ(m.CalibrationOffsets(), (std::array<int32_t, 3>{1, 1, 1}));
}

// ---------------------------------------------------------------------------
// Encoder
// ---------------------------------------------------------------------------

TEST(Encoder, CommandsActOnTheVariablesAndMoveTheAxis) {
  SimulatedModule m(1);
  ModuleTalk talk{m};
  const auto var = [&](int k) { return m.EncoderVariable(k); };
  // Sets the talk's clock and the module's in one step, so that later requests do not carry an
  // older time than the module has reached.
  const auto at = [&](int64_t ms) { m.AdvanceTo(talk.NowMs = ms); };
  // The axis stands at 0: that is the lower limit.
  ASSERT_EQ(talk.Write(kRegEncoderVariables + 0, {0}), 0);
  ASSERT_EQ(talk.Write(kRegEncoderCommand, {kEncoderSetDown}), 0);
  EXPECT_EQ(Status(talk)[6], 1 << 2);  // CalibLowDoneFlag
  // Go up to 12.35 mm, dropping the relay 0.50 mm early.
  ASSERT_EQ(talk.Write(kRegEncoderVariables + 2 * 5, {50}), 0);
  // Variables lie two registers apart, hence 2 * 7 for variable 7. Positions are in hundredths of
  // a millimetre, so 1235 is 12.35 mm.
  ASSERT_EQ(talk.Write(kRegEncoderVariables + 2 * 7, {1235}), 0);
  ASSERT_EQ(talk.Write(kRegEncoderCommand, {kEncoderSetDestination}), 0);
  at(1000);
  EXPECT_EQ(var(9), 1000);
  // Variable 8 counts pulses, four to each hundredth of a millimetre: 1000 * 4 = 4000.
  EXPECT_EQ(var(8), 4000);
  EXPECT_EQ(Status(talk)[6], (1 << 1) | (1 << 2) | (1 << 4));  // UpRelay, CalibLowDone, DestinationChanged
  at(1200);
  EXPECT_EQ(var(9), 1200);
  // The relay drops at 1235 - 50 = 1185, so at 1200 it is off while the axis still moves on.
  EXPECT_EQ(Status(talk)[6] & 3, 0) << "within the offset the relay is off";
  at(1400);
  // At the same speed the axis would be at 1400 by now; it stops at the destination, and the
  // destination flag clears.
  EXPECT_EQ(var(9), 1235);
  EXPECT_EQ(Status(talk)[6], 1 << 2);
  // The top: upper limit and its pulses.
  ASSERT_EQ(talk.Write(kRegEncoderVariables + 2, {1235}), 0);
  ASSERT_EQ(talk.Write(kRegEncoderCommand, {kEncoderSetUp}), 0);
  // The upper limit takes the pulse count of the present position, 1235 * 4 = 4940.
  EXPECT_EQ(var(3), 4940);
  EXPECT_EQ(Status(talk)[6], (1 << 2) | (1 << 3));
  // Outputs disabled: a new destination is taken, but the axis stands.
  ASSERT_EQ(talk.Write(kRegOutputEnable1, {0, 0}), 0);
  ASSERT_EQ(talk.Write(kRegEncoderCommand, {kEncoderDisableAllOuts}), 0);
  ASSERT_EQ(talk.Write(kRegEncoderVariables + 2 * 7, {100}), 0);
  ASSERT_EQ(talk.Write(kRegEncoderCommand, {kEncoderSetDestination}), 0);
  at(3000);
  // 1.6 s would have been enough to reach 1.00 mm, so only the disabled outputs explain the
  // unchanged position.
  EXPECT_EQ(var(9), 1235);
  // Refresh Position: the axis is where the user says.
  ASSERT_EQ(talk.Write(kRegEncoderVariables + 2 * 7, {700}), 0);
  ASSERT_EQ(talk.Write(kRegEncoderCommand, {kEncoderRefreshPosition}), 0);
  // Here variable 7 is taken as the present position, not as a destination: variable 9 jumps to it
  // without any time passing.
  EXPECT_EQ(var(9), 700);
  m.SetEncoderCrcFlags(true, true);
  // The mask picks bits 5 and 6, one for each of the two flags, and leaves the state of the other
  // bits open.
  EXPECT_EQ(Status(talk)[6] & 0x60, 0x60);
  EXPECT_EQ(m.LastEncoderCommand(), kEncoderRefreshPosition);
}

}  // namespace
}  // namespace qel
