// File > Save, Save As and Open as the window runs them: the questions and
// boxes in order, the window operations called, and what the workspace holds
// afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include "FileCommands.h"
#include "FileTestSupport.h"
#include "QELLanguages.h"

using namespace qel;
using namespace qel::testing;

namespace {

const Box kOpenQuestion{"YesCancel", std::string(DefaultText(Txt::dialog_clearopennewfilestr))};
const Box kExitQuestion{"YesCancel", std::string(DefaultText(Txt::dialog_canclosestr))};
const Box kOverwrite{"OkCancel", std::string(DefaultText(Txt::dialog_fileexistsstr))};

class FileCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "bin");
    form.NewModel(1);
  }

  // Values away from their defaults in every block, different per model.
  void Edit(int position) {
    // Call it after NewModel with the same position: it changes values but not the device. ModelAt
    // is dereferenced below, so the position must be one the catalogue has. The numbers vary with
    // position and channel; for model 2 the second set pair becomes {-101, 1202}.
    RegisterImage& im = state.Record.Image;
    im.ModbusParams.DeviceAddressSetting = static_cast<int16_t>(40 + position);
    im.ModbusParams.BaudRateIndex = 2;
    im.ModbusParams.StopBitParityIndex = 3;
    im.ModbusParams.ResponseDelay = 250;
    for (int ch = 0; ch < 2; ++ch) {
      im.SetPair[ch] = {static_cast<int16_t>(-100 - ch), static_cast<int16_t>(1200 + position)};
      im.SensorChannelParams[ch] = {static_cast<int16_t>(ch + 7),
                                    1,
                                    5,
                                    200,
                                    150,
                                    1800,
                                    600,
                                    5,
                                    3000,
                                    -9,
                                    100,
                                    300,
                                    static_cast<int16_t>(position - 1),
                                    static_cast<uint16_t>(0xFFFF)};
    }
    // Each alarm watches the model's last channel.
    const auto lastChannel = static_cast<int16_t>(ModelAt(position)->Channels);
    // The reader brings channels beyond the model's into range, so a channel the model lacks would
    // come back changed and break the round trip.
    for (int a = 0; a < 4; ++a) im.AlarmBlockParams[a] = {lastChannel, static_cast<int16_t>(-50 * a), 9, 9, 11, 0xFFFF};
    for (int o = 0; o < 10; ++o) im.OutputParams[o] = static_cast<int16_t>(25 + o);
    state.Record.Language = 1;
    // Sets all ten low bits, so a test can tell that opening a file clears them.
    state.NetInBits = 0x3FF;
    state.UnsavedChanges = true;
  }

  // Hands a command the fixture's own state, operator, form and dialogs, the objects the tests
  // inspect afterwards.
  FileCommandPorts Ports() { return {state, op, form, dialogs}; }

  ScratchFolder dir;
  SharedState state;
  StrictOperator op;
  RecordingForm form{state, dir / "bin" / "vantoro"};
  StrictDialogs dialogs;
};

TEST_F(FileCommandTest, RoundTripOfEveryModel) {
  for (int position = 1; position <= kModelCount; ++position) {
    SCOPED_TRACE("model " + std::to_string(position));
    form.NewModel(position);
    Edit(position);
    // Has no extension on purpose: the save must add .qel itself.
    const fs::path path = dir / ("model" + std::to_string(position));
    dialogs.Answers = {path.string()};
    op.Boxes.clear();
    ASSERT_TRUE(FileSaveAs(Ports()));
    const fs::path saved = path.string() + ".qel";  // the default extension
    EXPECT_EQ(state.CurrentFileName, saved.string());
    EXPECT_FALSE(state.UnsavedChanges);
    EXPECT_EQ(ReadBytes(saved), Bytes(state.Record));
    std::vector<uint8_t> expected = Bytes(state.Record);
    // Saving leaves the checksum in the record and reading clears it, so the record expected after
    // Open has zero there.
    PutLittleU32(expected, 0, 0);

    // Switches to a different model, so Open has to bring back the device as well as the values.
    // Without the unsaved mark set next, Open would not ask its question.
    form.NewModel(position == 1 ? 2 : 1);
    state.UnsavedChanges = true;
    op.Answers = {true};
    dialogs.Answers = {saved.string()};
    // Drops the calls logged by the save, leaving those of Open alone.
    form.Calls.clear();
    ASSERT_TRUE(FileOpen(Ports()));
    EXPECT_EQ(op.Boxes, std::vector<Box>{kOpenQuestion});
    const DeviceModel& model = *ModelAt(position);
    // The order matters: the form is rebuilt and reset before the file's device is selected, and
    // the workspace is marked saved last.
    EXPECT_EQ(form.Calls, (std::vector<std::string>{"ReGenarateForm", "ResetForm",
                                                    "SelectMDevicexxx(" + std::to_string(model.DeviceId) + "," +
                                                        std::to_string(model.FirmwareRevision) + ")",
                                                    "UIParamsSaved"}));
    EXPECT_EQ(Bytes(state.Record), expected);
    EXPECT_EQ(state.Record.Language, 1u);  // the file's language, not the settings file's
    EXPECT_EQ(state.NetInBits, 0);         // not part of a file
    EXPECT_EQ(state.ChannelCount, model.Channels);
    EXPECT_EQ(state.OutputWordCount, model.Outputs);
    EXPECT_EQ(state.CurrentFileName, saved.string());
    EXPECT_FALSE(state.UnsavedChanges);
  }
}

TEST_F(FileCommandTest, OlderFirmwareFileOpensWithWarningAndSavesTheCatalogueRevision) {
  std::vector<uint8_t> file = Bytes(state.Record);
  // Bytes 26 and 27 hold the firmware revision; 105 is below model 1's 115 and draws the
  // older-device warning.
  PutLittleU16(file, 26, 105);
  Reseal(file);
  const fs::path path = dir / "old-firmware.qel";
  WriteBytes(path, file);

  dialogs.Answers = {path.string()};
  ASSERT_TRUE(FileOpen(Ports()));
  EXPECT_EQ(op.Boxes, std::vector<Box>{WarningBox(DefaultText(Txt::dialog_olderdevicestr))});
  // The window is given the file's own revision, 105. The save that follows nevertheless writes
  // 115, so the record takes the catalogue's revision in between.
  EXPECT_EQ(form.Calls[2], "SelectMDevicexxx(1,105)");

  ASSERT_TRUE(FileSave(Ports()));
  EXPECT_EQ(dialogs.Kinds, std::vector<std::string>{"open"});  // Save used the opened name
  const std::vector<uint8_t> saved = ReadBytes(path);
  EXPECT_EQ(saved[26] | saved[27] << 8, 115);
}

TEST_F(FileCommandTest, RefusedFileLeavesNoModelWithDefaults) {
  const fs::path path = dir / "bad.qel";
  // Three bytes cannot hold the 28-byte header.
  WriteBytes(path, {1, 2, 3});
  Edit(1);
  op.Answers = {true};
  dialogs.Answers = {path.string()};
  EXPECT_FALSE(FileOpen(Ports()));
  EXPECT_EQ(op.Boxes, (std::vector<Box>{kOpenQuestion, ErrorBox(DefaultText(Txt::dialog_filenotgoodstr))}));
  // Compared with an accepted file, the second rebuild stands in place of the reset and the device
  // selection.
  EXPECT_EQ(form.Calls, (std::vector<std::string>{"ReGenarateForm", "ReGenarateForm", "UIParamsSaved"}));
  SharedState fresh;
  ResetWorkspaceState(fresh, dir / "bin" / "vantoro");
  // ReadConfigFile alone leaves the record as it was when it refuses; the command does not. The
  // user has already agreed to discard the edits, so they are gone and the workspace equals a
  // newly reset one.
  EXPECT_EQ(Bytes(state.Record), Bytes(fresh.Record));
  EXPECT_EQ(state.CurrentFileName, "");
  EXPECT_FALSE(state.UnsavedChanges);
}

TEST_F(FileCommandTest, OpenStopsWhenDiscardOrDialogIsCancelled) {
  struct Case {
    const char* Name;
    bool Unsaved;
    std::deque<bool> Answers;
    std::vector<Box> Boxes;
    std::vector<std::string> Dialogs;
  };
  const std::vector<Case> cases = {
      {"discard answered Cancel", true, {false}, {kOpenQuestion}, {}},
      {"dialog cancelled after Yes", true, {true}, {kOpenQuestion}, {"open"}},
      {"dialog cancelled, nothing unsaved", false, {}, {}, {"open"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    form.NewModel(2);
    Edit(2);
    // Must follow Edit, which sets the flag to true. In the last row the edited values are still
    // there but the flag is false, and no question is expected: the flag decides, not the values.
    state.UnsavedChanges = c.Unsaved;
    const std::vector<uint8_t> before = Bytes(state.Record);
    op.Boxes.clear();
    op.Answers = c.Answers;
    dialogs.Kinds.clear();
    // An empty optional stands for a cancelled dialog. The first row never gets that far, so its
    // list of dialogs stays empty.
    dialogs.Answers = {std::nullopt};
    EXPECT_FALSE(FileOpen(Ports()));
    EXPECT_EQ(op.Boxes, c.Boxes);
    EXPECT_EQ(dialogs.Kinds, c.Dialogs);
    EXPECT_EQ(form.Calls, std::vector<std::string>{});
    EXPECT_EQ(Bytes(state.Record), before);
    EXPECT_EQ(state.UnsavedChanges, c.Unsaved);
  }
}

TEST_F(FileCommandTest, OverwriteQuestion) {
  const fs::path path = dir / "existing.qel";
  const std::vector<uint8_t> previous = {9, 9, 9};
  struct Case {
    const char* Name;
    bool Answer;
    bool Written;
    std::vector<std::string> Calls;
  };
  // After Cancel not even Update_Content is called, so the question comes before the form's values
  // are taken over.
  const std::vector<Case> cases = {
      {"Cancel", false, false, {}},
      {"OK", true, true, {"Update_Content", "UIParamsSaved"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(path, previous);
    state.UnsavedChanges = true;
    state.CurrentFileName.clear();
    op.Boxes.clear();
    op.Answers = {c.Answer};
    form.Calls.clear();
    dialogs.Answers = {path.string()};
    EXPECT_EQ(FileSaveAs(Ports()), c.Written);
    EXPECT_EQ(op.Boxes, std::vector<Box>{kOverwrite});
    EXPECT_EQ(form.Calls, c.Calls);
    EXPECT_EQ(ReadBytes(path), c.Written ? Bytes(state.Record) : previous);
    EXPECT_EQ(state.UnsavedChanges, !c.Written);
    EXPECT_EQ(state.CurrentFileName, c.Written ? path.string() : "");
  }
}

// A save that fails keeps the edits counted as unsaved, the name and the old
// file, and leaving the program still asks about the edits.
class FailedSaveTest : public FileCommandTest {
 protected:
  // With saveAs the target must not exist yet, because the overwrite question would add a box and
  // need an answer. Save starts with the target as the current name, Save As with none.
  void ExpectFailedSave(bool saveAs, const fs::path& target, const std::string& box) {
    Edit(1);
    op.Boxes.clear();
    form.Calls.clear();
    const std::string previousName = saveAs ? "" : target.string();
    state.CurrentFileName = previousName;
    if (saveAs) dialogs.Answers = {target.string()};
    const std::vector<uint8_t> previous = fs::exists(target) ? ReadBytes(target) : std::vector<uint8_t>{};

    EXPECT_FALSE(saveAs ? FileSaveAs(Ports()) : FileSave(Ports()));
    EXPECT_EQ(op.Boxes, std::vector<Box>{ErrorBox(box)});
    // UIParamsSaved is absent in both cases: that call belongs to a save that succeeded. Save As
    // has already run Update_Content by the time the write fails, whereas Save does not call it.
    EXPECT_EQ(form.Calls, saveAs ? std::vector<std::string>{"Update_Content"} : std::vector<std::string>{});
    EXPECT_EQ(state.CurrentFileName, previousName);
    EXPECT_TRUE(state.UnsavedChanges);
    if (!previous.empty()) {
      EXPECT_EQ(ReadBytes(target), previous);
    }

    op.Boxes.clear();
    // The user answers Cancel, so ConfirmDiscard returns false. That the question appears at all
    // shows the edits still count as unsaved.
    op.Answers = {false};
    EXPECT_FALSE(ConfirmDiscard(state, op, DefaultText(Txt::dialog_canclosestr)));
    EXPECT_EQ(op.Boxes, std::vector<Box>{kExitQuestion});
  }
  const std::string opening{DefaultText(Txt::dialog_fileopenerrorstr)};
};

TEST_F(FailedSaveTest, FolderThatIsGone) {
  struct Case {
    const char* Name;
    bool SaveAs;
  };
  for (const Case& c : std::vector<Case>{{"Save", false}, {"Save As", true}}) {
    SCOPED_TRACE(c.Name);
    ExpectFailedSave(c.SaveAs, dir / "gone" / "a.qel", opening + "2");
  }
}

TEST_F(FailedSaveTest, WriteCutShortOverThePreviousFile) {
  const fs::path path = dir / "previous.qel";
  // As long as a real record, so a replaced file is told by its content and not by its length. It
  // is written before the limit is set up, which would otherwise apply to this write too.
  WriteBytes(path, std::vector<uint8_t>(808, 0x5A));
  const FileSizeLimit limit;
  ExpectFailedSave(false, path, std::string(DefaultText(Txt::dialog_filewriteerrorstr)) + "27");
}

// As an ordinary user: root writes into read-only folders.
TEST_F(FailedSaveTest, ReadOnlyFolder) {
  fs::permissions(dir.Path(), fs::perms::all);
  const fs::path folder = dir / "readonly";
  const bool ran = ChecksAsOrdinaryUser([&] {
    fs::create_directories(folder);
    WriteBytes(folder / "previous.qel", {7, 7, 7});
    // Takes away write permission on the folder, not on the file in it, and the save must still
    // fail with errno 13.
    fs::permissions(folder, fs::perms(0555));
    ExpectFailedSave(false, folder / "previous.qel", opening + "13");
    // Deleting a file needs write permission on its folder, so the mode is restored for the
    // scratch folder's cleanup.
    fs::permissions(folder, fs::perms(0755));
  });
  if (!ran) GTEST_SKIP() << "cannot run as an ordinary user here";
}

TEST_F(FileCommandTest, SaveWithoutNameAsksForOne) {
  state.CurrentFileName.clear();
  state.UnsavedChanges = true;
  dialogs.Answers = {std::nullopt};
  // With no current name, Save falls back to the Save As dialog; cancelling that ends the command
  // before any form call.
  EXPECT_FALSE(FileSave(Ports()));
  EXPECT_EQ(dialogs.Kinds, std::vector<std::string>{"save"});
  EXPECT_TRUE(state.UnsavedChanges);
  EXPECT_EQ(form.Calls, std::vector<std::string>{});
}

TEST_F(FileCommandTest, DialogsStartInDataFolderThenBesideTheCurrentFile) {
  const std::string data = (dir / "bin" / "QELDataFiles").string();
  const std::string other = (dir / "elsewhere").string();
  struct Case {
    std::string CurrentFile;
    std::string Folder;
  };
  // The elsewhere folder is not created here, so the start folder must come from the current
  // file's path as text.
  for (const Case& c : std::vector<Case>{{"", data}, {other + "/x.qel", other}}) {
    state.CurrentFileName = c.CurrentFile;
    const FileDialogSettings save = SaveDialogSettings(state, op);
    const FileDialogSettings open = OpenDialogSettings(state, op);
    EXPECT_EQ(save.InitialFolder, c.Folder);
    EXPECT_EQ(open.InitialFolder, c.Folder);
    EXPECT_EQ(save.Title, "Save As");
    EXPECT_EQ(open.Title, "Open");
    EXPECT_EQ(save.FilterName, "QEL Cfg.");
    EXPECT_EQ(save.FilterPattern, "*.qel");
    EXPECT_EQ(save.FileNameText, "*.qel");
    EXPECT_EQ(open.FileNameText, "*.qel");
    EXPECT_EQ(save.DefaultExtension, "qel");
  }
}

}  // namespace
