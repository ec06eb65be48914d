// vantoro-cli as a script sees it: the real binary against the simulated
// module on a pseudo-terminal, its stdout, its stderr and its exit code.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <memory>

#include "../support/CaseNames.h"
#include "CliTestSupport.h"
#include "ProgramVersion.h"
#include "ConfigFile.h"
#include "ModbusFrames.h"
#include "model/ModuleConstants.h"
#include "ParameterTable.h"
#include "PoCatalogue.h"
#include "PosixSerialPort.h"
#include "Transfers.h"
#include "../Unprivileged.h"

namespace qel::test {
namespace {

// Words of every block a transfer carries for the model.
std::vector<int16_t> TransferredWords(const RegisterImage& image, uint16_t deviceId) {
  // The pointer from ModelAt is used unchecked, so deviceId must be a model the catalogue knows.
  const DeviceModel& model = *ModelAt(deviceId);
  std::vector<int16_t> words;
  // Appends count consecutive words of one block. The index counts from 1, as in the calls below,
  // while the image's own arrays count from 0.
  const auto add = [&](Block b, int index, int count) {
    const int16_t* w = BlockWords(image, b, index);
    words.insert(words.end(), w, w + count);
  };
  // The order of the blocks is fixed, so two results for the same model can be compared word by
  // word. A one-channel model gives 6 + Outputs + 16 + 24 words.
  add(Block::ModbusParams, 1, 6);
  add(Block::OutputParams, 1, model.Outputs);
  for (int n = 1; n <= model.Channels; ++n) {
    add(Block::SetPair, n, 2);
    add(Block::SensorChannelParams, n, 14);
  }
  // The four alarm blocks are taken whatever the number of channels.
  for (int a = 1; a <= 4; ++a) add(Block::AlarmBlockParams, a, 6);
  return words;
}

// Starts an autotune on a channel of the module, as the window's button does.
void StartAutotune(SimulatedModule& module, int channel) {
  // Hands the request straight to the module, without a port or the program, so it works before
  // Serve. An ASSERT that fails in here ends this helper but not the test that called it.
  std::array<uint8_t, kFrameBufferSize> frame{};
  const uint16_t word = AutotuneWord(channel);
  const FrameLengths n = BuildWriteRequest(frame.data(), &word, kFnWriteMultiple, module.Address(), kRegAutotuneStart, 1);
  // The buffer is larger than the request, and TxLength tells how many of its leading bytes belong
  // to it.
  ASSERT_TRUE(module.Handle(std::vector<uint8_t>(frame.begin(), frame.begin() + n.TxLength), 0));
  ASSERT_TRUE(module.AutotuneActive(channel));
}

// The module answers at address 42 and a line that the search reaches last, so a result at all
// means the whole search ran. The port is given as a COM name, and the output must show the device
// path behind it.
TEST_F(CliOnModule, IdentifiesAModuleAtOtherSettingsThroughThePortMap) {
  SimulatedModule module(2, 115);
  module.SetAddress(42);
  module.SetLine(2, 3);  // 38400 baud, 8N2: the last of the 13 attempts
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";

  const CliRun run = Cli({"identify", "--port", "COM1"});
  EXPECT_EQ(run.Code, 0) << run;
  // The text form spells revision 115 as "V1.1 Rev : E", whereas the JSON below carries the bare
  // number. The list is compared whole, so an added or reordered line fails too.
  EXPECT_EQ(run.OutLines(), (std::vector<std::string>{"model: 2", "device: VRIX-2  -  2xTC, 4xRLY, 4xSSR, 2xINP",
                                                      "revision: V1.1 Rev : E", "address: 42", "baud: 38400",
                                                      "line: 2 Stop Bits, No Parity", "port: " + DevicePath()}))
      << run;
  // The search progress must stay out of stderr unless --verbose asks for it, because a script may
  // treat anything there as a problem.
  EXPECT_EQ(run.Err, "");

  // The same as JSON, the search again with --verbose showing its 13 attempts.
  const CliRun json = Cli({"--verbose", "identify", "--port", "com1", "--json"});
  // An ASSERT, because parse throws on output that is not JSON and the printed run would then be
  // lost. The port name is in lower case here, so the lookup must ignore case.
  ASSERT_EQ(json.Code, 0) << json;
  const auto parsed = nlohmann::json::parse(json.Out);
  EXPECT_EQ(parsed["model"], 2);
  EXPECT_EQ(parsed["revision"], 115);
  EXPECT_EQ(parsed["address"], 42);
  EXPECT_EQ(parsed["baud"], 38400);
  // The two searches bound the count from both sides: attempt 13 was made and a 14th was not.
  EXPECT_NE(json.Err.find("Trying to connect to device... 13 / 13"), std::string::npos) << json;
  EXPECT_EQ(json.Err.find("Trying to connect to device... 14"), std::string::npos) << json;
}

TEST_F(CliOnModule, UploadWritesAFileTheReaderOpensSilently) {
  SimulatedModule module(4, 115);
  // One word is set in each of four kinds of block, so a block left out or stored at the wrong
  // place shows in the comparison below. Indexes count from 0: SetPair[1] is channel 2 and
  // AlarmBlockParams[3] is the fourth alarm.
  module.Image().SetPair[1].SET_1 = 345;
  module.Image().SensorChannelParams[0].Pbc = 77;
  module.Image().AlarmBlockParams[3].ALRType = 5;
  module.Image().OutputParams[9] = 34;
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";

  const std::string path = folder.File("backup.qel");
  const CliRun run = Cli({"upload", "--port", "COM1", "-o", path});
  ASSERT_EQ(run.Code, 0) << run;
  // Stdout carries just the path of the written file, which a script can take as it is; the
  // message for people goes to stderr.
  EXPECT_EQ(run.Out, path + "\n");
  EXPECT_EQ(run.ErrLines(), (std::vector<std::string>{"Information: Upload successfully completed..."}));

  SharedState opened;
  ResetSharedState(opened);
  RecordingOperator op;
  ASSERT_TRUE(ReadConfigFile(opened, op, path));
  // The operator records each message box, so an empty list means the reader had nothing to report
  // or repair. The front() after << is evaluated only when the check fails, that is, when there is
  // a box to show.
  EXPECT_TRUE(op.Boxes.empty()) << op.Boxes.front();
  EXPECT_EQ(opened.Record.DeviceId, 4);
  EXPECT_EQ(opened.Record.Language, 1u);  // the settings file's English
  // Compares the file with the module's own image rather than with the four values set above, so
  // words left at their defaults are covered as well.
  EXPECT_EQ(TransferredWords(opened.Record.Image, 4), TransferredWords(module.Image(), 4));

  // A second upload keeps the file unless told to replace it.
  const auto before = fs::last_write_time(path);
  const CliRun again = Cli({"upload", "--port", "COM1", "-o", path});
  EXPECT_EQ(again.Code, 7) << again;
  EXPECT_EQ(again.ErrLines(), (std::vector<std::string>{"Error: " + path + ": File already exists. Overwrite? (--force)"}));
  // The exit code alone would not show that the old file was left alone; the unchanged write time
  // does.
  EXPECT_EQ(fs::last_write_time(path), before);
  EXPECT_EQ(Cli({"upload", "--port", "COM1", "-o", path, "--force"}).Code, 0);
}

// The parameter is the model number, so each model runs as a test of its own with a fresh fixture.
class DownloadEachModel : public CliOnModule, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(DownloadEachModel, WritesEveryBlockAndVerifiesItByReadingBack) {
  const uint16_t id = GetParam();
  SimulatedModule module(id, 115);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";

  SharedState state = StateOf(id);
  const int channels = ModelAt(id)->Channels;
  // Changes go to the last channel and the last output, where a loop that stops one short would
  // miss them. With one channel, channels - 1 is 0 and the only channel is changed.
  state.Record.Image.SetPair[channels - 1].SET_1 = 260;
  state.Record.Image.SensorChannelParams[channels - 1].CDly = 99;
  state.Record.Image.AlarmBlockParams[2].AbsAlr_SET = 512;
  state.Record.Image.OutputParams[ModelAt(id)->Outputs - 1] = 25;
  state.Record.Image.ModbusParams.ResponseDelay = 5;
  // The module takes a new address (and, for the last model, a new line) at
  // the end of the download; the verification finds it there.
  state.Record.Image.ModbusParams.DeviceAddressSetting = static_cast<int16_t>(20 + id);
  // For model 4 the line changes along with the address, so the reading back must also switch to
  // the new baud rate and framing.
  if (id == 4) {
    state.Record.Image.ModbusParams.BaudRateIndex = 2;
    state.Record.Image.ModbusParams.StopBitParityIndex = 3;
  }
  const std::string path = folder.File("approved.qel");
  SaveFile(state, path);

  // With --verify the success message below has to wait for the reading back, so it stands for
  // both the writing and the comparison.
  const CliRun run = Cli({"download", "--port", "COM1", path, "--verify"});
  ASSERT_EQ(run.Code, 0) << run;
  const std::vector<std::string> out = run.OutLines();
  // The count grows by two lines for each channel: 10 lines with one channel, 12 with two. It is
  // checked before the lines are indexed, since out[out.size() - 2] needs at least two.
  ASSERT_EQ(out.size(), 1u + 1 + 2 * channels + 4 + 1 + 1) << run;
  EXPECT_EQ(out.front(), "Send OutputParams: " + std::to_string(ModelAt(id)->Outputs) + " words at register 256");
  // The MODBUS block has to be the last one written. It carries the address and the line, and once
  // the module takes those, further writes at the old settings would get no answer.
  EXPECT_EQ(out[out.size() - 2], "MODBUS Params: 6 words at register 0");
  EXPECT_EQ(out.back(), "Verified: every block read back from the device is equal.");
  EXPECT_EQ(run.ErrLines(), (std::vector<std::string>{"Information: Download successfully completed..."}));
  // Looks into the module directly, so the result does not rest on the program's own claim that it
  // verified the blocks.
  EXPECT_EQ(TransferredWords(module.Image(), id), TransferredWords(state.Record.Image, id));
}

// Makes four tests, one for each model number, with the number in the test's name.
INSTANTIATE_TEST_SUITE_P(Models, DownloadEachModel, ::testing::Values(1, 2, 3, 4),
                         qel::test::NumberName("Model"));

TEST_F(CliOnModule, AVerifiedDownloadToAModuleThatKeepsOtherValuesNamesThemAndFails) {
  SimulatedModule module(1, 115);
  module.SetUnkeptBlock(Block::SetPair);  // acknowledges the set points, keeps its own
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  SharedState state = StateOf(1);
  // The file asks for 260 and 180 while the module stays at 100 and 70, so both set points must be
  // named in the error.
  state.Record.Image.SetPair[0].SET_1 = 260;
  state.Record.Image.SetPair[0].SET_2 = 180;
  // A change in a block the module does keep shows that the refused set points did not stop the
  // rest of the download.
  state.Record.Image.AlarmBlockParams[0].AbsAlr_SET = 300;
  const std::string path = folder.File("approved.qel");
  SaveFile(state, path);

  const CliRun run = Cli({"download", "--port", "COM1", path, "--verify"});
  // A failed verification shares code 6 with a failed transfer; the text on stderr tells them
  // apart.
  EXPECT_EQ(run.Code, 6) << run;
  // Never "successfully completed" before a verification that fails.
  EXPECT_EQ(run.ErrLines(), (std::vector<std::string>{"Error: Channel 1 / SET 1 (\u00b0C): 260 -> 100",
                                                      "Error: Channel 1 / SET 2 (\u00b0C): 180 -> 70",
                                                      "Error: Verification failed: the device holds other values "
                                                      "than were written."}));
  // The list of written blocks must not appear either, so a script that reads only stdout does not
  // take the download for a good one.
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(module.Image().AlarmBlockParams[0].AbsAlr_SET, 300);  // the rest went in
}

// A module that keeps its own value in only the last word of one block: the
// verification reads every word back, names what differs and fails.
struct UnkeptLastWordCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* Name;
  Block Kind;
  // Number of the block within its kind, counted from 1 as BlockWords expects: 3 is the third
  // alarm block.
  int Entry;
  int16_t FileWord;    // the file's last word of the block
  int16_t ModuleWord;  // the module keeps this in it
  const char* Named;   // the line that names the difference
};

class VerifyUnkeptLastWord : public CliOnModule, public ::testing::WithParamInterface<UnkeptLastWordCase> {};

TEST_P(VerifyUnkeptLastWord, NamesTheWordAndFails) {
  const UnkeptLastWordCase& c = GetParam();
  SimulatedModule module(1, 115);
  // Takes the block from the program's own transfer plan, so the position of its last word follows
  // the plan and is not repeated here. A default block comes back when nothing matches.
  const TransferBlock block = [&] {
    for (const TransferBlock& b : TransferPlan(1, TransferDirection::Download))
      if (b.Kind == c.Kind && b.Entry == c.Entry) return b;
    return TransferBlock{};
  }();
  // Stops before WordCount - 1 is used as an index; with a count of 0 that would point in front of
  // the block.
  ASSERT_GT(block.WordCount, 0);
  // Points into the live image of the module, so the write on the next line changes what the
  // module holds and will report.
  int16_t* held = BlockWords(module.Image(), c.Kind, c.Entry);
  held[block.WordCount - 1] = c.ModuleWord;
  module.SetUnkeptBlock(c.Kind);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";

  // The file equals the module in that block but for its last word.
  SharedState state = StateOf(1);
  int16_t* words = BlockWords(state.Record.Image, c.Kind, c.Entry);
  // Copies all words but the last, so that exactly one difference is left. For a set pair of 2
  // words this copies SET_1 and leaves SET_2 to the case.
  std::copy(held, held + block.WordCount - 1, words);
  words[block.WordCount - 1] = c.FileWord;
  const std::string path = folder.File("approved.qel");
  SaveFile(state, path);

  const CliRun run = Cli({"download", "--port", "COM1", path, "--verify"});
  EXPECT_EQ(run.Code, 6) << run;
  // The comparison is exact, so a second difference line, or the right word under another name,
  // fails as well.
  EXPECT_EQ(run.ErrLines(), (std::vector<std::string>{std::string("Error: ") + c.Named,
                                                      "Error: Verification failed: the device holds other values "
                                                      "than were written."}));
  EXPECT_EQ(run.Out, "");
}

// Each case differs in the last word of a block. A word without a caption is named by block and
// register and printed unsigned: -1 shows as 65535 and 0x1234 as 4660. The register is the block's
// start plus 5 for a block of 6 words, so the MODBUS block at 0 gives register 5. An output shows
// the names of its choices instead, 25 as NetIn-1.
INSTANTIATE_TEST_SUITE_P(
    Blocks, VerifyUnkeptLastWord,
    ::testing::Values(
        UnkeptLastWordCase{"Set2Alone", Block::SetPair, 1, 180, 70, "Channel 1 / SET 2 (\u00b0C): 180 -> 70"},
        UnkeptLastWordCase{"ModbusReservedWord", Block::ModbusParams, 1, -1, 0, "MODBUS Params, register 5: 65535 -> 0"},
        UnkeptLastWordCase{"AlarmReservedWord", Block::AlarmBlockParams, 3, -1, 0x1234,
                           "Alarm Block Params for CH:3, register 3077: 65535 -> 4660"},
        UnkeptLastWordCase{"LastOutput", Block::OutputParams, 1, 25, 0, "SSR 4: NetIn-1 -> ---------"}),
    [](const ::testing::TestParamInfo<UnkeptLastWordCase>& info) { return std::string(info.param.Name); });

TEST_F(CliOnModule, RefusesAModuleOfAnotherModelAndWritesNothing) {
  SimulatedModule module(2, 115);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  SharedState state = StateOf(1);
  // Differs from the 100 the module holds, so a write that slipped through would show in the last
  // check.
  state.Record.Image.SetPair[0].SET_1 = 260;
  const std::string path = folder.File("model1.qel");
  SaveFile(state, path);

  const CliRun run = Cli({"download", "--port", "COM1", path});
  // A wrong model has an exit code of its own, so a script can tell it from a failed transfer,
  // which ends with 6.
  EXPECT_EQ(run.Code, 5) << run;
  EXPECT_EQ(run.ErrLines(), (std::vector<std::string>{"Error: Wrong device. Device ID mismatch...",
                                                      "Error: Download failed. Try again..."}));
  EXPECT_EQ(run.Out, "");
  // The model must be compared before the first block goes out; otherwise the set point would
  // already be 260.
  EXPECT_EQ(module.Image().SetPair[0].SET_1, 100);
}

TEST_F(CliOnModule, AModuleThatStopsAnsweringMidDownloadNamesTheBlock) {
  SimulatedModule module(1, 115);
  // Requests: the probe, the address, two live-state reads, then the writes:
  // outputs, set points, channel parameters, alarm 1, alarm 2 (the 9th).
  module.ArmFault({FaultKind::NoReply, FaultRepeat::FromNth, 9});
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  SharedState state = StateOf(1);
  // One change sits in the block that fails and one in the MODBUS block that would come last, so
  // the checks at the end can tell "not taken" from "not sent".
  state.Record.Image.AlarmBlockParams[1].AbsAlr_SET = 300;
  state.Record.Image.ModbusParams.DeviceAddressSetting = 12;
  const std::string path = folder.File("approved.qel");
  SaveFile(state, path);

  const CliRun run = Cli({"download", "--port", "COM1", path, "--verify"});
  EXPECT_EQ(run.Code, 6) << run;
  // The overall message comes first, then the block. An operator learns from it how far the module
  // was changed, since the blocks before it have already gone in.
  EXPECT_EQ(run.ErrLines(), (std::vector<std::string>{"Error: Download failed. Try again...",
                                                      "Error: Transfer failed at: Alarm Block Params for CH:2"}));
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(module.Image().AlarmBlockParams[1].AbsAlr_SET, 400);   // the failed block
  // Keeping the address matters after a break: the half-written module can still be found where it
  // was.
  EXPECT_EQ(module.Image().ModbusParams.DeviceAddressSetting, 11);  // never reached
}

// The simulator runs as a process of its own here, and --port takes the path of its link directly
// instead of a COM name.
TEST_F(CliOnModule, VantoroSimWithItsFaultSwitchStopsTheDownloadAtTheBlockNamed) {
  SimProcess sim;
  const std::string link = folder.File("sim-com");
  // From the 11th request on: the probe, the address, three live-state reads
  // (two channels, the status), the outputs, the set points of channels 1
  // and 2, their parameters, then alarm block 1.
  if (!sim.Start({"--model", "2", "--link", link, "--fault", "no-reply", "--fault-from", "11"}))
    GTEST_SKIP() << "vantoro-sim did not start here";
  SharedState state = StateOf(2);
  const std::string path = folder.File("approved.qel");
  SaveFile(state, path);
  const CliRun run = Cli({"download", "--port", link, path});
  EXPECT_EQ(run.Code, 6) << run;
  EXPECT_EQ(run.ErrLines(), (std::vector<std::string>{"Error: Download failed. Try again...",
                                                      "Error: Transfer failed at: Alarm Block Params for CH:1"}));
}

TEST_F(CliOnModule, ARunningAutotuneRefusesADownloadButNotAnUpload) {
  SimulatedModule module(2, 115);
  // Done before the module is served, while the test is still the only one using it. Channel 2 is
  // chosen so that a check of the first channel alone would miss the autotune.
  StartAutotune(module, 2);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  SharedState state = StateOf(2);
  state.Record.Image.SetPair[0].SET_1 = 260;
  const std::string path = folder.File("approved.qel");
  SaveFile(state, path);

  const CliRun run = Cli({"download", "--port", "COM1", path});
  // The refusal has its own exit code, so a script can wait and try again instead of reporting a
  // broken transfer.
  EXPECT_EQ(run.Code, 8) << run;
  EXPECT_EQ(run.ErrLines(),
            (std::vector<std::string>{"Error: Autotune is active in device. Either stop autotune or wait autotune to "
                                      "finish. Download canceled...",
                                      "Error: Download failed. Try again..."}));
  // The refusal must come before the first write, so the set point stays at the module's 100.
  EXPECT_EQ(module.Image().SetPair[0].SET_1, 100);

  const CliRun upload = Cli({"upload", "--port", "COM1", "-o", folder.File("running.qel")});
  // Reading does not disturb the autotune, so the upload goes through with code 0 and the warning
  // that values may still change.
  EXPECT_EQ(upload.Code, 0) << upload;
  EXPECT_EQ(upload.ErrLines(), (std::vector<std::string>{"Warning: Autotune is active in device. Please consider that "
                                                         "parameters in device may change after upload...",
                                                         "Information: Upload successfully completed..."}));
}

TEST_F(CliOnModule, CtrlCDuringADownloadActsOnlyWhenTheModuleIsWhole) {
  SimulatedModule module(1, 115);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  SharedState state = StateOf(1);
  // The changes lie in an early block and in the last one, so a download cut short by the signal
  // would leave the image different from the file.
  state.Record.Image.SetPair[0].SET_1 = 260;
  state.Record.Image.ModbusParams.DeviceAddressSetting = 12;
  const std::string path = folder.File("approved.qel");
  SaveFile(state, path);

  const auto start = std::chrono::steady_clock::now();
  bool interrupted = false;
  // The callback is called again and again while the program runs, and the flag keeps it to a
  // single signal. The 150 ms let the program get into its work before the signal comes.
  const CliRun run = RunCli(Args({"download", "--port", "COM1", path}), [&](pid_t pid, const std::string&) {
    if (!interrupted && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(150)) {
      kill(pid, SIGINT);
      interrupted = true;
    }
  });
  // If the program ended before the signal was sent, the rest of the test would prove nothing, so
  // it stops here.
  ASSERT_TRUE(interrupted);
  // 130 in numbers, the value shells use for a program ended by Ctrl-C. The script thus learns of
  // the interruption even though the download was completed.
  EXPECT_EQ(run.Code, 128 + SIGINT) << run;
  EXPECT_EQ(run.ErrLines(), (std::vector<std::string>{"Information: Download successfully completed..."}));
  EXPECT_EQ(TransferredWords(module.Image(), 1), TransferredWords(state.Record.Image, 1));
  PosixSerialPort port;
  // The port can be opened again with the default line, so the interrupted program did not leave
  // it locked.
  EXPECT_TRUE(port.Open(DevicePath(), LineSettings{}));
}

TEST_F(CliOnModule, AnUploadThatFailsLeavesNoFile) {
  SimulatedModule module(1, 115);
  module.ArmFault({FaultKind::NoReply, FaultRepeat::FromNth, 7});  // the channel parameters' read
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string path = folder.File("backup.qel");
  const CliRun run = Cli({"upload", "--port", "COM1", "-o", path});
  EXPECT_EQ(run.Code, 6) << run;
  EXPECT_EQ(run.ErrLines(), (std::vector<std::string>{"Error: Upload failed. Try again...",
                                                      "Error: Transfer failed at: Load Sensor Channel Params for CH:1"}));
  // The transfer breaks partway, and a file with only some of the blocks could later be mistaken
  // for a good backup.
  EXPECT_FALSE(fs::exists(path));
  // Also looks for leftovers whose name contains .vantoro-, since a directory listing includes
  // names that begin with a dot.
  for (const auto& entry : fs::directory_iterator(folder.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".vantoro-"), std::string::npos) << entry.path();
}

TEST_F(CliOnModule, DiffOfAFileAgainstTheModuleShowsTheOneChange) {
  SimulatedModule module(1, 115);
  module.Image().SensorChannelParams[0].SensorType = 7;  // "T/C J.0": tenths
  // With this sensor type the word counts tenths, so 2500 is shown as 250.0 below.
  module.Image().SetPair[0].SET_1 = 2500;
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string base = folder.File("base.qel");
  ASSERT_EQ(Cli({"upload", "--port", "COM1", "-o", base}).Code, 0);
  // Exit code 0 stands for "no difference". The check also shows that the upload and the
  // comparison read the module alike, before a change is made.
  EXPECT_EQ(Cli({"diff", base, "--port", "COM1"}).Code, 0);

  // One change in the module (through a file downloaded to it).
  SharedState changed;
  ResetSharedState(changed);
  RecordingOperator op;
  // Starts from the uploaded file instead of a new state, so that the set point is the single word
  // in which the two files differ.
  ASSERT_TRUE(ReadConfigFile(changed, op, base));
  changed.Record.Image.SetPair[0].SET_1 = 2600;
  const std::string next = folder.File("next.qel");
  SaveFile(changed, next);
  ASSERT_EQ(Cli({"download", "--port", "COM1", next}).Code, 0);

  const CliRun run = Cli({"diff", base, "--port", "COM1"});
  // Code 1 means that differences were found, not that the command failed.
  EXPECT_EQ(run.Code, 1) << run;
  EXPECT_EQ(run.Out, "Channel 1 / SET 1 (\u00b0C): 250.0 -> 260.0\n");
  // The order of the arguments sets the direction: the left value is from the first side named.
  // With the port first, the module's 260.0 comes before the file's 250.0.
  const CliRun reversed = Cli({"diff", "--port", "COM1", base});
  EXPECT_EQ(reversed.Out, "Channel 1 / SET 1 (\u00b0C): 260.0 -> 250.0\n") << reversed;
  // Two files can be compared without any port.
  EXPECT_EQ(Cli({"diff", next, next}).Code, 0);
}

TEST_F(CliOnModule, ShowOfAModuleListsWhatItHoldsWhereAnUploadRepairs) {
  SimulatedModule module(2, 115);
  // Written straight into the image, because the module is to hold a value its model does not
  // offer.
  module.Image().SensorChannelParams[1].SensorType = 5;  // "Pt100": model 2 has no resistance input
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  const CliRun shown = Cli({"show", "--port", "COM1", "--json"});
  ASSERT_EQ(shown.Code, 0) << shown;
  EXPECT_EQ(shown.Err, "");
  // show must report the word as the module holds it; a repaired value here would hide the very
  // setting someone is looking for.
  EXPECT_EQ(nlohmann::json::parse(shown.Out)["parameters"]["Channel2.SensorType"]["value"], "Pt100");

  const std::string path = folder.File("backup.qel");
  const CliRun upload = Cli({"upload", "--port", "COM1", "-o", path});
  ASSERT_EQ(upload.Code, 0) << upload;
  // The upload replaces the sensor type in what it saves and says so in a warning, yet still ends
  // with 0.
  EXPECT_EQ(upload.ErrLines(),
            (std::vector<std::string>{"Warning: Channel 2; incompatible sensor setting detected, and automatically "
                                      "changed to default selection. Please review settings...",
                                      "Information: Upload successfully completed..."}));
  const CliRun diff = Cli({"diff", path, "--port", "COM1"});
  EXPECT_EQ(diff.Code, 1) << diff;
  // The file holds the repaired T/C J and the module still Pt100. This also shows that diff does
  // not repair what it reads, or the two sides would be equal, and that the upload wrote nothing
  // back.
  EXPECT_EQ(diff.Out, "Channel 2 / Sensor Type: T/C J -> Pt100\n");
}

// report: the module's configuration and the facts of the module met, or a
// file's, as an HTML page in the chosen language; a place that cannot be
// written is refused with the write-error message.
TEST_F(CliOnModule, ReportOfTheModuleAndOfAFile) {
  SimulatedModule module(2, 115);
  module.Image().AlarmBlockParams[1].ALRType = 2;  // "Band"
  // Bit 1 alone is set, and bits count from 0, so NetIn2 is expected ON and NetIn1 OFF.
  module.SetNetInBits(0x0002);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  // Reads the whole file into one string. A file that cannot be opened gives an empty string, so
  // the searches below fail instead of crashing.
  const auto read = [](const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  };

  const std::string fromModule = folder.File("module.html");
  const CliRun run = Cli({"--language", "tr", "report", "--port", "COM1", "-o", fromModule});
  ASSERT_EQ(run.Code, 0) << run;
  EXPECT_EQ(run.Out, fromModule + "\n");
  const std::string html = read(fromModule);
  // The cells are searched together with their tags, so a value in the wrong row or column does
  // not pass. The two type cells in one row show that alarm 1 kept Relative while alarm 2 became
  // Band.
  for (const char* expected : {"<html lang=\"tr\">", "<h2>\u0130leti\u015fim kurulan cihaz</h2>",
                               "<th>Cihaz Adresi</th><td>11</td>", "<td>V1.1 Rev : E</td>", "<th>Kanal 2</th>",
                               "<td>Alarm Tipi</td><td></td><td>Relative</td><td>Band</td>",
                               "<td>NetIn1</td><td></td><td>OFF</td>", "<td>NetIn2</td><td></td><td>ON</td>"})
    EXPECT_NE(html.find(expected), std::string::npos) << expected;

  const std::string file = folder.File("saved.qel");
  SharedState state = StateOf(1);
  SaveFile(state, file);
  const std::string fromFile = folder.File("file.html");
  ASSERT_EQ(Cli({"--language", "en", "report", file, "-o", fromFile}).Code, 0);
  const std::string fileHtml = read(fromFile);
  // The page must name its source, here the full path of the file.
  EXPECT_NE(fileHtml.find("<th>Configuration file</th><td>" + file + "</td>"), std::string::npos);
  // No module was met, so the section about it has to be left out, not shown empty.
  EXPECT_EQ(fileHtml.find("Connected device"), std::string::npos);
  // Model 1 has one channel, and a second column would list values that do not exist.
  EXPECT_EQ(fileHtml.find("Channel 2"), std::string::npos);

  // The folder "missing" does not exist and must not be created. Error code 2 is the system's "no
  // such file or directory".
  const CliRun refused = Cli({"report", file, "-o", folder.File("missing/r.html")});
  EXPECT_EQ(refused.Code, 7) << refused;
  EXPECT_EQ(refused.ErrLines(), std::vector<std::string>{"Error: Error while opening file. Error code = 2"});
}

TEST_F(CliOnModule, ShowJsonParsesAndItsValuesLeadBackToTheWords) {
  SharedState state = StateOf(2);
  // Makes channel 2 count in tenths, which the set point -55 below, expected as -5.5, depends on.
  state.Record.Image.SensorChannelParams[1].SensorType = 8;
  state.Record.Image.SetPair[1].SET_2 = -55;
  // A time in seconds, shown as minutes and seconds: 1234 = 20 * 60 + 34, so "20:34".
  state.Record.Image.SensorChannelParams[0].ti = 1234;
  state.Record.Image.AlarmBlockParams[1].ALR_ChNo = 2;
  // The alarm belongs to channel 2, whose values count in tenths, so 15 is expected as 1.5.
  state.Record.Image.AlarmBlockParams[1].RAlr = 15;
  state.Record.Image.OutputParams[4] = 27;
  state.Record.Image.SensorChannelParams[0].Overshoot = 11;  // no such item
  const std::string path = folder.File("shown.qel");
  SaveFile(state, path);

  const CliRun run = Cli({"show", path, "--json"});
  ASSERT_EQ(run.Code, 0) << run;
  const auto json = nlohmann::json::parse(run.Out);
  EXPECT_EQ(json["model"], 2);
  const auto& parameters = json["parameters"];
  const std::vector<Parameter> list = ParametersOf(2);
  // Equal sizes here and the presence of each key in the loop together mean that the listing has
  // nothing missing and nothing extra.
  ASSERT_EQ(parameters.size(), list.size());
  for (const Parameter& p : list) {
    SCOPED_TRACE(p.Key);
    ASSERT_TRUE(parameters.contains(p.Key));
    const auto& entry = parameters[p.Key];
    // A string value is what a user would type, so it is used as it is. For a number the text form
    // is taken, because the conversion back to a word works on text.
    const std::string value = entry["value"].is_string() ? entry["value"].get<std::string>() : entry["text"].get<std::string>();
    if (entry["value"].is_number()) {
      // A number appears twice in the entry, and both forms must agree so that a script may use
      // either.
      EXPECT_DOUBLE_EQ(entry["value"].get<double>(), std::stod(entry["text"].get<std::string>()));
    }
    // The way back: the text that was shown must give the same word again. This holds for the
    // out-of-range overshoot too, whose "? (11)" has to lead back to 11.
    EXPECT_EQ(ParameterWordFromText(state.Record, p, value), ParameterWord(state.Record, p));
    EXPECT_EQ(entry["word"], ParameterWord(state.Record, p));
  }
  EXPECT_EQ(parameters["Channel2.SET_2"]["value"], -5.5);
  EXPECT_EQ(parameters["Channel2.SET_2"]["label"], "Channel 2 / SET 2 (\u00b0C)");
  EXPECT_EQ(parameters["Channel1.ti"]["value"], "20:34");
  EXPECT_EQ(parameters["Alarm2.RAlr"]["value"], 1.5);
  // Outputs are numbered through in the keys, so OutputParams[4] is Output5, while its label
  // starts again at SSR 1 after the four relays.
  EXPECT_EQ(parameters["Output5"]["label"], "SSR 1");
  EXPECT_EQ(parameters["Output5"]["value"], "NetIn-3");
  EXPECT_EQ(parameters["Channel1.Overshoot"]["value"], "? (11)");

  // The plain listing: one parameter a line, the unit where the caption lacks it.
  const CliRun text = Cli({"show", path});
  ASSERT_EQ(text.Code, 0) << text;
  const auto lines = text.OutLines();
  // One line more than there are parameters, for the device line at the top.
  EXPECT_EQ(lines.size(), list.size() + 1);
  EXPECT_EQ(lines.front(), "Device: VRIX-2  -  2xTC, 4xRLY, 4xSSR, 2xINP");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Alarm 2 / rel. Alr./ band Alr.: 1.5 \u00b0C"), lines.end()) << text;
}

TEST_F(CliOnModule, WatchWritesOneCsvRowPerCycle) {
  SimulatedModule module(2, 115);
  module.SetTemperature(1, 60.0);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string csv = folder.File("live.csv");
  const CliRun run = Cli({"watch", "--port", "COM1", "--csv", csv, "--count", "5"});
  ASSERT_EQ(run.Code, 0) << run;
  // The rows on stdout come in addition to the CSV file, one for each of the five cycles.
  EXPECT_EQ(run.OutLines().size(), 5u);
  EXPECT_EQ(run.ErrLines(), (std::vector<std::string>{"Scan Count: 5, Comm. Error Count: 0"}));

  std::ifstream in(csv);
  std::vector<std::string> rows;
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 6u);  // the header and five cycles
  EXPECT_EQ(rows[0].rfind("time,Channel 1 Temperature Measurement,Channel 1 Measured Temperature (\u00b0C),", 0), 0u)
      << rows[0];
  // Counts commas and adds one, so a row with a value left out or added no longer matches the
  // header.
  const auto columns = [](const std::string& row) { return std::count(row.begin(), row.end(), ',') + 1; };
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(columns(rows[i]), columns(rows[0])) << rows[i];
    // "2026-12-13T23:10:00.123Z,GOOD,60,100,..."
    EXPECT_EQ(rows[i].size() > 25 ? rows[i].substr(10, 1) + rows[i].substr(23, 2) : "", "TZ,") << rows[i];
    EXPECT_EQ(rows[i].substr(25, 5), "GOOD,") << rows[i];
  }
}

TEST_F(CliOnModule, WatchEndsOnCtrlCAndReleasesThePort) {
  SimulatedModule module(1, 115);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  bool interrupted = false;
  const CliRun run = RunCli(Args({"watch", "--port", "COM1"}), [&](pid_t pid, const std::string& out) {
    // Waits for two complete lines, so the signal arrives when the watch is running and not while
    // it is still connecting. The flag prevents a second signal.
    if (!interrupted && std::count(out.begin(), out.end(), '\n') >= 2) {
      kill(pid, SIGINT);
      interrupted = true;
    }
  });
  EXPECT_TRUE(interrupted);
  // Without --count, Ctrl-C is the normal way to end a watch, so the code is 0 and not 130 as for
  // an interrupted download.
  EXPECT_EQ(run.Code, 0) << run;
  EXPECT_NE(run.Err.find("Comm. Error Count: 0"), std::string::npos) << run;
  PosixSerialPort port;
  EXPECT_TRUE(port.Open(DevicePath(), LineSettings{}));
}

TEST_F(CliOnModule, FailedWatchCyclesAreCountedOnStderr) {
  SimulatedModule module(1, 115);
  // Requests: the probe, the address, the channel parameters, then the first
  // cycle's channel read (4) and status read (5, the first to go unanswered).
  module.ArmFault({FaultKind::NoReply, FaultRepeat::FromNth, 5});
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  const CliRun run = Cli({"watch", "--port", "COM1", "--count", "2"});
  EXPECT_EQ(run.Code, 6) << run;
  // A failed cycle gives no row at all, so half-read values never reach a script.
  EXPECT_EQ(run.Out, "");
  const auto lines = run.ErrLines();
  ASSERT_EQ(lines.size(), 3u) << run;
  EXPECT_NE(lines[0].find("Comm. Error Count: 1"), std::string::npos);
  EXPECT_NE(lines[1].find("Comm. Error Count: 2"), std::string::npos);
  // Failed cycles count toward --count. Otherwise a silent module would keep the command running
  // without end.
  EXPECT_EQ(lines[2], "Scan Count: 2, Comm. Error Count: 2");
}

// Bad input: one clear line (or the window's boxes, one a line) and its code.
TEST_F(CliOnModule, BadInputEndsWithAClearMessageAndItsCode) {
  SimulatedModule module(1, 115);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  SharedState state = StateOf(1);
  const std::string good = folder.File("good.qel");
  SaveFile(state, good);
  std::string bytes;
  {
    // Binary mode and a scope of its own: the bytes come through unchanged, and the file is closed
    // before they are used.
    std::ifstream in(good, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Flips a single bit. The file keeps its length, so it cannot be rejected by its size and the
  // damage has to be found in the content.
  bytes[100] ^= 1;
  folder.Write("damaged.qel", bytes);

  struct Case {
    std::vector<std::string> Args;
    int Code;
    // Left empty where the wording is not checked; the exit code and the empty stdout are checked
    // even then.
    std::vector<std::string> Err;
  };
  const std::string missing = folder.File("missing.qel");
  // Code 2 stands for a wrong command line, 3 for a port that cannot be opened and 7 for a file
  // that cannot be used. The CSV case names an existing file, which watch must not overwrite. In
  // the upload to a folder that does not exist, the transfer succeeds and the saving then fails,
  // so both lines appear and the code is that of the failure.
  const std::vector<Case> cases = {
      {{"show", missing}, 7, {"Error: Error while opening file. Error code = 2", "Error: File is not recognized."}},
      {{"download", "--port", "COM1", folder.File("damaged.qel")}, 7, {"Error: File is not recognized."}},
      {{"diff", good, folder.File("damaged.qel")}, 7, {"Error: File is not recognized."}},
      {{"identify", "--port", "COM7"},
       2,
       {"vantoro-cli: unknown port name COM7 (use COM1..COM4, COM20, COM21 or a device path)"}},
      {{"identify", "--port", "/dev/vantoro-no-such-port"}, 3, {"Error: Can not open COM port..."}},
      {{"watch", "--port", "COM1", "--count", "-5"}, 2, {"vantoro-cli: --count takes a whole number of 1 or more, not -5"}},
      {{"watch", "--port", "COM1", "--count", "many"}, 2, {"vantoro-cli: --count takes a whole number of 1 or more, not many"}},
      {{"watch", "--port", "COM1", "--csv", good, "--count", "1"},
       7,
       {"Error: " + good + ": File already exists. Overwrite? (--force)"}},
      {{"upload", "--port", "COM1", "-o", folder.File("no-such-folder/backup.qel")},
       7,
       {"Information: Upload successfully completed...", "Error: Error while opening file. Error code = 2"}},
      {{"frobnicate"}, 2, {}},
      {{"show", good, "--colour"}, 2, {}},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(c.Args);
    SCOPED_TRACE(c.Args.front() + " " + c.Args.back());
    EXPECT_EQ(run.Code, c.Code) << run;
    // Errors belong on stderr. Text on stdout could be taken for a result by the next program in a
    // pipe.
    EXPECT_EQ(run.Out, "") << run;
    if (!c.Err.empty()) {
      EXPECT_EQ(run.ErrLines(), c.Err) << run;
    }
  }
}

TEST_F(CliOnModule, APortHeldByTheWindowIsRefused) {
  SimulatedModule module(1, 115);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  // Has to stay open until the end of the test, as it is what keeps the program from opening the
  // port.
  PosixSerialPort held;  // as the window holds it during a scan
  ASSERT_TRUE(held.Open(DevicePath(), LineSettings{}));
  for (const std::string command : {"identify", "watch"}) {
    const CliRun run = Cli({command, "--port", "COM1"});
    EXPECT_EQ(run.Code, 3) << run;
    EXPECT_EQ(run.ErrLines(), (std::vector<std::string>{"Error: Can not open COM port..."})) << run;
  }
  const std::string path = folder.File("backup.qel");
  const CliRun upload = Cli({"upload", "--port", "COM1", "-o", path});
  EXPECT_EQ(upload.Code, 3) << upload;
  // The upload adds its own closing line to the port error, unlike identify and watch above.
  EXPECT_EQ(upload.ErrLines(), (std::vector<std::string>{"Error: Can not open COM port...", "Error: Upload failed. Try again..."}));
  EXPECT_FALSE(fs::exists(path));
}

// A user outside the serial group meets a port they may not open: the message
// names the device and the fix, with the exit code of a port that cannot be
// opened. Run as an ordinary user (root drops to "nobody").
TEST_F(CliOnModule, APortTheUserMayNotOpenNamesTheGroupToJoin) {
  SimulatedModule module(1, 115);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  // Can be done only now, since the device does not exist before Serve. The returned group is the
  // one the message must name.
  const std::optional<std::string> group = testing::DenyToOrdinaryUser(DevicePath());
  ASSERT_TRUE(group) << "cannot take the device away from an ordinary user";
  // The data folder and a copy of the program where the user may reach them
  // (the build folder may lie in root's home).
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(folder.Path(), open);
  const std::string program = folder.File("vantoro-cli");
  fs::copy_file(VANTORO_CLI, program);
  fs::permissions(program, open);
  // The function's result comes back from the child as a string, so code and stderr are joined
  // with a bar and compared in the test itself.
  const testing::ChildResult child = testing::RunAsOrdinaryUser([&]() -> std::string {
    const CliRun run = RunProgram(program, Args({"--language", "en", "identify", "--port", "COM1"}));
    return std::to_string(run.Code) + "|" + run.Err;
  });
  // If the user could not be changed, the port might open after all and the comparison below would
  // say nothing about permissions.
  ASSERT_TRUE(child.Dropped) << "cannot run as an ordinary user here";
  EXPECT_EQ(child.Output, "3|Error: Can not open COM port... " + testing::PermissionText(DevicePath(), *group) + "\n");
}

TEST_F(CliOnModule, TextsComeInTheLanguageOfTheSettingsOrTheCommandLine) {
  QELLanguages turkish;
  // The expected texts are taken from the catalogue in the source tree, so a reworded translation
  // does not break the test.
  ASSERT_TRUE(LoadCatalogue(VANTORO_SOURCE_DIR "/translations/vantoro.tr.po", turkish));
  const std::string missing = folder.File("missing.qel");
  const std::vector<std::string> inTurkish = {
      turkish.Text(Txt::dialog_errorheader) + ": " + turkish.Text(Txt::dialog_fileopenerrorstr) + "2",
      turkish.Text(Txt::dialog_errorheader) + ": " + turkish.Text(Txt::dialog_filenotgoodstr)};
  const std::vector<std::string> inEnglish = {"Error: Error while opening file. Error code = 2",
                                              "Error: File is not recognized."};
  // Were both languages to give the same text, the checks below would pass whatever language the
  // program chose.
  ASSERT_NE(inTurkish, inEnglish);

  EXPECT_EQ(Cli({"--language", "tr", "show", missing}).ErrLines(), inTurkish);
  folder.Write("QELDefaultCfg.txt", "TR\r\nCOM1\r\n");
  EXPECT_EQ(Cli({"show", missing}).ErrLines(), inTurkish);
  // The command line wins over the settings file, which says TR at this point, and the option may
  // also follow the command.
  EXPECT_EQ(Cli({"show", missing, "--language", "en"}).ErrLines(), inEnglish);
  EXPECT_EQ(Cli({"show", missing, "--language", "de"}).Code, 2);

  // A listing takes the window's Turkish captions.
  SharedState state = StateOf(1);
  const std::string path = folder.File("model1.qel");
  SaveFile(state, path);
  // No language is given here, so the Turkish captions come from the settings file written above.
  const CliRun shown = Cli({"show", path});
  ASSERT_EQ(shown.Code, 0) << shown;
  EXPECT_NE(shown.Out.find(turkish.Text(Txt::l_hvrchannel1titlecaption) + " / " +
                           turkish.Text(Txt::l_hvrsensortypetitlecaption) + ": T/C J"),
            std::string::npos)
      << shown;

  // So do the download's lines of what went out (the block names stay those
  // of the traffic log).
  SimulatedModule module(1, 115);
  ASSERT_TRUE(Serve(module));
  // The download gets no --language either, so the settings are written once more after Serve to
  // make sure they say TR.
  folder.Write("QELDefaultCfg.txt", "TR\r\nCOM1\r\n");
  const CliRun download = Cli({"download", "--port", "COM1", path});
  ASSERT_EQ(download.Code, 0) << download;
  const std::vector<std::string> out = download.OutLines();
  ASSERT_FALSE(out.empty());
  // Without --verify the list ends with the MODBUS block. The catalogue's sentence takes the word
  // count first and the register second, here 6 and 0.
  EXPECT_EQ(out.back(), "MODBUS Params: " + FillPlaceholders(turkish.Text(Txt::transfer_blockwords), {"6", "0"}));
  // Catches a line that is still put together in English, even if the last one is right.
  EXPECT_EQ(download.Out.find(" at register "), std::string::npos) << download;
}

TEST(CliPorts, VersionNamesTheDataFolderAndPortsTheDeviceOfEachComName) {
  DataFolder folder;
  folder.MapCom1("/dev/vantoro-no-such-port");
  const CliRun version = RunCli({"--data-folder", folder.Path().string(), "--version"});
  EXPECT_EQ(version.Code, 0) << version;
  // The folder given on the command line must be the one reported, which shows that --data-folder
  // also works with --version.
  EXPECT_EQ(version.Out, "vantoro-cli " + std::string(kProgramVersionText) + "\ndata folder: " + folder.Path().string() + "\n");

  const CliRun ports = RunCli({"--data-folder", folder.Path().string(), "ports"});
  EXPECT_EQ(ports.Code, 0) << ports;
  std::vector<std::string> lines;
  std::istringstream in(ports.Out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The devices of this machine first, then one line per COM name.
  ASSERT_GE(lines.size(), 6u);
  const std::vector<std::string> com(lines.end() - 6, lines.end());
  EXPECT_EQ(com[0], "COM1\t/dev/vantoro-no-such-port\tabsent");
  const char* names[] = {"COM1\t", "COM2\t/dev/ttyUSB1", "COM3\t/dev/ttyUSB2", "COM4\t/dev/ttyUSB3",
                         "COM20\t/dev/ttyACM0", "COM21\t/dev/ttyACM1"};
  // Only the beginning of each line is compared, because whether such a device is present differs
  // from machine to machine. The tab after COM1 keeps the name from matching a longer one.
  for (size_t i = 0; i < com.size(); ++i) EXPECT_EQ(com[i].rfind(names[i], 0), 0u) << com[i];
  // ports looks at no single port, so --port is refused as a wrong command line instead of being
  // ignored.
  EXPECT_EQ(RunCli({"ports", "--port", "COM1"}).Code, 2);
}

TEST(CliHelp, EveryCommandExplainsItself) {
  for (const std::string command : {"identify", "upload", "download", "diff", "show", "watch", "ports"}) {
    const CliRun run = RunCli({command, "--help"});
    EXPECT_EQ(run.Code, 0) << run;
    // rfind with position 0 gives 0 only if the text starts with the usage line, so nothing may be
    // printed before it.
    EXPECT_EQ(run.Out.rfind("usage: vantoro-cli " + command, 0), 0u) << run;
    EXPECT_EQ(run.Err, "");
  }
  const CliRun overview = RunCli({"--help"});
  EXPECT_EQ(overview.Code, 0);
  EXPECT_NE(overview.Out.find("Exit codes:"), std::string::npos);
  const CliRun nothing = RunCli({});
  // A call without a command is an error, unlike --help: it ends with 2, and nothing goes to
  // stdout.
  EXPECT_EQ(nothing.Code, 2);
  EXPECT_EQ(nothing.Out, "");
}

}  // namespace
}  // namespace qel::test
