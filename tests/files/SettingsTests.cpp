// The data folder beside the program file and the settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "../support/CaseNames.h"
#include "../support/ScopedEnvironment.h"
#include "FileTestSupport.h"
#include "OddFiles.h"
#include "../Unprivileged.h"

using namespace qel;
using namespace qel::testing;
using namespace qel::odd;

namespace {

std::string TextOf(const fs::path& path) {
  const std::vector<uint8_t> b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(program.parent_path());
    ResetWorkspaceState(state, program);
  }
  ScratchFolder dir;
  fs::path program = dir / "app" / "vantoro";
  SharedState state;
};

TEST_F(SettingsTest, SettingsLines) {
  struct Case {
    const char* Name;
    std::string Content;
    uint32_t Language;
    int Port;
  };
  const std::string longLine(5000, 'E');
  const std::vector<Case> cases = {
      {"EN and COM4", "EN\r\nCOM4\r\n", 1, 4},
      {"TR and COM21", "TR\r\nCOM21\r\n", 0, 21},
      {"COM20", "EN\r\nCOM20\r\n", 1, 20},
      {"lower-case en", "en\r\nCOM4\r\n", 0, 4},
      {"COM5", "EN\r\nCOM5\r\n", 1, 1},
      {"only EN", "EN\r\n", 1, 1},
      {"only EN, no line end", "EN", 1, 1},
      {"empty file", "", 0, 1},
      {"spaces around", " EN\r\nCOM2 \r\n", 0, 1},
      {"line ends of LF only", "EN\nCOM3\n", 1, 3},
      {"line ends of CR only", "EN\rCOM3\r", 1, 3},
      {"more lines are ignored", "EN\r\nCOM2\r\nTR\r\nCOM3\r\n", 1, 2},
      {"COM1 as a prefix", "EN\r\nCOM10\r\n", 1, 1},
      {"a very long first line", longLine + "\r\nCOM3\r\n", 0, 3},
      {"EN followed by a long tail", "EN" + longLine + "\r\nCOM3\r\n", 0, 3},
  };
  const fs::path file = fs::path(state.DataFolder) / "QELDefaultCfg.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(file, std::vector<uint8_t>(c.Content.begin(), c.Content.end()));
    // Start from the opposite of the defaults so that "sets Turkish, COM1" shows.
    state.Record.Language = 1;
    state.ComPortNumber = 4;
    if (c.Language == 1) state.Record.Language = 0;
    ReadSettings(state);
    EXPECT_EQ(state.Record.Language, c.Language);
    EXPECT_EQ(state.ComPortNumber, c.Port);
  }
}

TEST_F(SettingsTest, MissingFileChangesNothing) {
  state.Record.Language = 1;
  state.ComPortNumber = 20;
  ReadSettings(state);
  EXPECT_EQ(state.Record.Language, 1u);
  EXPECT_EQ(state.ComPortNumber, 20);
  EXPECT_FALSE(fs::exists(fs::path(state.DataFolder) / "QELDefaultCfg.txt"));
}

TEST_F(SettingsTest, UnreadableFileGivesTurkishOnCom1) {
  fs::create_directories(fs::path(state.DataFolder) / "QELDefaultCfg.txt");
  state.Record.Language = 1;
  state.ComPortNumber = 20;
  ReadSettings(state);
  EXPECT_EQ(state.Record.Language, 0u);
  EXPECT_EQ(state.ComPortNumber, 1);
}

// A settings file that is no small regular file reads as a malformed one,
// promptly: Turkish on COM1, whatever it starts with.
class OddSettingsFile : public SettingsTest, public ::testing::WithParamInterface<OddFileCase> {};

TEST_P(OddSettingsFile, CountsAsMalformed) {
  const fs::path file = fs::path(state.DataFolder) / "QELDefaultCfg.txt";
  ASSERT_TRUE(MakeOddFile(file, GetParam().Kind, "EN\r\nCOM4\r\n"));
  state.Record.Language = 1;
  state.ComPortNumber = 20;
  ReadsWithoutHanging([this] { ReadSettings(state); });
  EXPECT_EQ(state.Record.Language, 0u);
  EXPECT_EQ(state.ComPortNumber, 1);
}

INSTANTIATE_TEST_SUITE_P(StartUp, OddSettingsFile, ::testing::ValuesIn(kOddFiles),
                         qel::test::CaseName());

TEST_F(SettingsTest, WrittenFileAndWhatTheNextStartReads) {
  struct Case {
    uint32_t Language;
    int Port;
    std::string Text;
    uint32_t ReadLanguage;
  };
  const std::vector<Case> cases = {
      {1, 4, "EN\r\nCOM4\r\n", 1},
      {0, 21, "TR\r\nCOM21\r\n", 0},
      {1, 20, "EN\r\nCOM20\r\n", 1},
      {7, 1, "TR\r\nCOM1\r\n", 0},  // a language from a file that is neither
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    state.Record.Language = c.Language;
    state.ComPortNumber = c.Port;
    WriteCfgFile(state);
    EXPECT_EQ(TextOf(fs::path(state.DataFolder) / "QELDefaultCfg.txt"), c.Text);

    // Clear (or the next start) brings the choice back.
    ResetWorkspaceState(state, program);
    EXPECT_EQ(state.Record.Language, c.ReadLanguage);
    EXPECT_EQ(state.ComPortNumber, c.Port);
  }
}

// The third line: the module's own address on a shared line, "@1" .. "@247";
// anything else, or no such line, is no address.
TEST_F(SettingsTest, ModuleAddressLine) {
  struct Case {
    const char* Third;  // nullptr: no third line
    int Address;
  };
  const std::vector<Case> cases = {
      {"@12", 12}, {"@1", 1},     {"@247", 247}, {"@248", 0}, {"@0", 0},   {"@", 0},      {"12", 0},
      {"@12x", 0}, {"@-5", 0},    {"@+5", 0},    {"@ 12", 0}, {"@1000", 0}, {"COM3", 0}, {nullptr, 0},
  };
  const fs::path file = fs::path(state.DataFolder) / "QELDefaultCfg.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Third ? c.Third : "no third line");
    const std::string text = std::string("EN\r\nCOM4\r\n") + (c.Third ? std::string(c.Third) + "\r\n" : "");
    WriteBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
    state.Link.GivenAddress = 99;  // a read sets it either way
    ReadSettings(state);
    EXPECT_EQ(state.Link.GivenAddress, c.Address);
    EXPECT_EQ(state.ComPortNumber, 4);
  }

  // Written only when there is one, and read back at the next start.
  for (const int address : {0, 1, 12, 247}) {
    SCOPED_TRACE(address);
    state.Record.Language = 1;
    state.ComPortNumber = 20;
    state.Link.GivenAddress = address;
    ASSERT_TRUE(WriteCfgFile(state).Ok());
    EXPECT_EQ(TextOf(file), "EN\r\nCOM20\r\n" + (address ? "@" + std::to_string(address) + "\r\n" : std::string()));
    ResetWorkspaceState(state, program);
    EXPECT_EQ(state.Link.GivenAddress, address);
  }
}

TEST_F(SettingsTest, DataFolder) {
  struct Case {
    const char* Name;
    std::function<void(const fs::path& programFolder)> Prepare;
    bool DataFolderUsed;
  };
  const std::vector<Case> cases = {
      {"created when missing", [](const fs::path&) {}, true},
      {"found when present", [](const fs::path& p) { fs::create_directories(p / "QELDataFiles"); }, true},
      {"a plain file in its place cannot become a folder",
       [](const fs::path& p) { WriteBytes(p / "QELDataFiles", {0}); }, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path folder = dir / ("prog" + std::to_string(++n));
    fs::create_directories(folder);
    c.Prepare(folder);
    SharedState s;
    LocateDataFolder(s, folder / "vantoro");
    const fs::path expected = c.DataFolderUsed ? folder / "QELDataFiles" : folder;
    EXPECT_EQ(s.DataFolder, expected.string());
    EXPECT_TRUE(fs::is_directory(s.DataFolder));

    // The settings file follows the data folder.
    s.Record.Language = 1;
    s.ComPortNumber = 3;
    WriteCfgFile(s);
    EXPECT_EQ(TextOf(expected / "QELDefaultCfg.txt"), "EN\r\nCOM3\r\n");
  }
}

// Where the data folder goes, decided and made as an ordinary user would meet
// it: an installed program's folder is read-only to them.
TEST_F(SettingsTest, DataFolderChoice) {
  struct Case {
    const char* Name;
    bool ProgramFolderWritable;
    bool DataFolderBesideExists;  // writable, made before the program runs
    const char* XdgDataHome;      // relative to the case's folder when it does not start with "/"; nullptr: unset
    bool HomeKnown;
    const char* Expected;         // relative to the case's folder; nullptr: none
  };
  const std::vector<Case> cases = {
      {"writable program folder keeps its data beside it", true, false, "xdg", true, "prog/QELDataFiles"},
      {"writable program folder, nothing else known", true, false, nullptr, false, "prog/QELDataFiles"},
      {"read-only program folder: XDG_DATA_HOME", false, false, "xdg", true, "xdg/vantoro/QELDataFiles"},
      {"read-only program folder: ~/.local/share without XDG_DATA_HOME", false, false, nullptr, true,
       "home/.local/share/vantoro/QELDataFiles"},
      {"a relative XDG_DATA_HOME does not count", false, false, "=relative", true,
       "home/.local/share/vantoro/QELDataFiles"},
      {"a writable data folder beside a read-only program (portable copy)", false, true, "xdg", true,
       "prog/QELDataFiles"},
      {"read-only program folder and no home: no data folder, not the program's", false, false, nullptr, false, nullptr},
  };
  // The child works in here as "nobody" when the suite runs as root.
  fs::permissions(dir.Path(), fs::perms::all);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path root = dir / ("choice" + std::to_string(++n));
    const ChildResult child = RunAsOrdinaryUser([&]() -> std::string {
      fs::create_directories(root / "prog");
      if (c.DataFolderBesideExists) fs::create_directories(root / "prog" / "QELDataFiles");
      if (!c.ProgramFolderWritable) fs::permissions(root / "prog", fs::perms(0555));
      DataHome home;
      if (c.XdgDataHome) home.XdgDataHome = c.XdgDataHome[0] == '=' ? c.XdgDataHome + 1 : (root / c.XdgDataHome).string();
      if (c.HomeKnown) home.Home = (root / "home").string();
      const fs::path chosen = ChooseDataFolder(root / "prog" / "vantoro", home, true).Folder;
      const bool made = fs::is_directory(chosen);
      fs::permissions(root / "prog", fs::perms(0755));
      return chosen.string() + (made ? "" : " (missing)");
    });
    if (!child.Dropped) GTEST_SKIP() << "cannot run as an ordinary user here";
    EXPECT_EQ(child.Output, c.Expected ? (root / c.Expected).string() : std::string(" (missing)"));
  }
}

TEST(DataFolderOfInstalledProgram, IsTheUsersEvenForRootAndIsNotMadeWhenNotAsked) {
  const ScratchFolder home;
  const DataHome env{"", home.Path().string()};
  const fs::path expected = home / ".local/share/vantoro/QELDataFiles";
  for (const char* program : {"/usr/bin/vantoro", "/usr/local/bin/vantoro", "/bin/vantoro", "/usr/bin/../bin/vantoro"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(ChooseDataFolder(program, env, false).Folder, expected);
  }
  EXPECT_FALSE(fs::exists(home / ".local"));
  EXPECT_FALSE(UserDataFolder(DataHome{}));
}

// A choice that cannot be kept is told as such (the window shows the
// outcome's box), and whatever stands in the settings file's place stays.
TEST_F(SettingsTest, AFailedWriteSaysWhyAndLeavesThePlaceAsItWas) {
  struct Case {
    const char* Name;
    std::function<void(const fs::path& file)> Prepare;
    int ErrorCode;
  };
  const std::vector<Case> cases = {
      {"a folder in the file's place", [](const fs::path& f) { fs::create_directory(f); }, EISDIR},
      {"a FIFO in the file's place", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, ENXIO},
      {"the data folder gone", [](const fs::path& f) { fs::remove_all(f.parent_path()); }, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SharedState s;
    ResetWorkspaceState(s, program);
    const fs::path file = fs::path(s.DataFolder) / "QELDefaultCfg.txt";
    fs::remove_all(file);
    c.Prepare(file);
    const auto kind = fs::symlink_status(file).type();
    s.Record.Language = 1;
    const WriteOutcome outcome = WriteCfgFile(s);
    EXPECT_EQ(outcome.Failed, WriteOutcome::Stage::Open);
    EXPECT_EQ(outcome.ErrorCode, c.ErrorCode);
    EXPECT_EQ(fs::symlink_status(file).type(), kind);  // a missing folder is not made either
    fs::remove_all(file);
    fs::create_directories(file.parent_path());
  }
  // Written: nothing to tell.
  state.Record.Language = 1;
  EXPECT_TRUE(WriteCfgFile(state).Ok());
}

// A read-only data folder, as an ordinary user meets it.
TEST_F(SettingsTest, AReadOnlyDataFolderIsRefused) {
  fs::permissions(dir.Path(), fs::perms::all);
  fs::permissions(program.parent_path(), fs::perms::all);
  fs::permissions(state.DataFolder, fs::perms(0555));
  const ChildResult child = RunAsOrdinaryUser([&] {
    state.Record.Language = 1;
    const WriteOutcome outcome = WriteCfgFile(state);
    return std::to_string(static_cast<int>(outcome.Failed)) + " " + std::to_string(outcome.ErrorCode);
  });
  fs::permissions(state.DataFolder, fs::perms(0755));
  if (!child.Dropped) GTEST_SKIP() << "cannot run as an ordinary user here";
  EXPECT_EQ(child.Output, std::to_string(static_cast<int>(WriteOutcome::Stage::Open)) + " " + std::to_string(EACCES));
  EXPECT_FALSE(fs::exists(fs::path(state.DataFolder) / "QELDefaultCfg.txt"));
}

TEST(ProgramFile, IsTheRunningBinaryNotTheCurrentFolder) {
  const auto self = ProgramFilePath();
  ASSERT_TRUE(self.has_value());
  EXPECT_TRUE(self->is_absolute());
  EXPECT_EQ(self->filename(), "files_tests");
}

}  // namespace

namespace {

// The data folder of an installed-like program, chosen from the environment
// as the program reads it. The program file lies in a scratch "usr/bin"
// folder without any write permission bit: installed, for root as well (whom
// the system lets write there anyway), so the table runs the same as root
// and as an ordinary user. Nothing may ever be made beside the program, and
// the window (which makes the folder) and the command line (which makes
// nothing) must come to the same place or the same problem.
struct EnvironmentCase {
  const char* Name;
  // XDG_DATA_HOME and HOME: "<x>" is a place in the case's folder, "=<text>"
  // the text itself, nullptr unset.
  const char* XdgDataHome;
  const char* Home;
  bool Installed;
  const char* Expected;  // in the case's folder; nullptr: a problem
  DataFolderProblem Problem;
  const char* Where;     // of the problem, as XDG_DATA_HOME
  int ErrorCode;         // kWhatMakingItSays: the system's answer to making Where
};

constexpr int kWhatMakingItSays = -1;

class InstalledDataFolder : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(InstalledDataFolder, ComesFromTheEnvironmentAndNeverLandsBesideTheProgram) {
  const EnvironmentCase& c = GetParam();
  ScratchFolder dir;
  const fs::path bin = dir / "usr" / "bin";
  fs::create_directories(bin);
  WriteBytes(dir / "a-file", {'x'});
  ASSERT_EQ(::mkfifo((dir / "a-fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "loop-b", dir / "loop-a");
  fs::create_symlink(dir / "loop-a", dir / "loop-b");
  if (c.Installed) fs::permissions(bin, fs::perms(0555));
  const fs::path program = bin / "vantoro";

  const auto place = [&](const char* where) -> std::optional<std::string> {
    if (!where) return std::nullopt;
    return where[0] == '=' ? std::string(where + 1) : (dir / where).string();
  };
  test::ScopedEnvironment env;
  env.Set("XDG_DATA_HOME", place(c.XdgDataHome));
  env.Set("HOME", place(c.Home));

  const DataFolderChoice looked = FindDataFolder(program, false);  // the command line
  std::error_code ec;
  // Nothing was left made in looking.
  EXPECT_EQ(fs::exists(dir / "xdg"), false);
  EXPECT_EQ(fs::exists(dir / "home"), false);
  SharedState state;
  const DataFolderChoice made = LocateDataFolder(state, program);  // the window
  fs::permissions(bin, fs::perms(0755));

  EXPECT_EQ(made.Problem, c.Problem);
  EXPECT_EQ(looked.Problem, c.Problem);
  if (c.Expected) {
    const fs::path expected = dir / c.Expected;
    EXPECT_EQ(made.Folder, expected);
    EXPECT_EQ(looked.Folder, expected);
    EXPECT_EQ(state.DataFolder, expected.string());
    EXPECT_TRUE(fs::is_directory(expected));
  } else {
    EXPECT_EQ(made.Where, c.Where ? fs::path(*place(c.Where)) : fs::path());
    EXPECT_EQ(looked.Where, made.Where);
    int code = c.ErrorCode;
    if (code == kWhatMakingItSays) {
      code = fs::create_directories(made.Where, ec) ? 0 : ec.value();
      EXPECT_NE(code, 0) << made.Where << " could be made";
    }
    EXPECT_EQ(made.ErrorCode, code) << std::strerror(made.ErrorCode);
    EXPECT_EQ(looked.ErrorCode, made.ErrorCode) << std::strerror(looked.ErrorCode);
    EXPECT_EQ(state.DataFolder, "");
    EXPECT_FALSE(DataFolderProblemText(made, EnglishTexts()).empty());
  }
  if (c.Installed) {
    EXPECT_FALSE(fs::exists(bin / "QELDataFiles")) << "made beside an installed program";
  }
  // Nothing that is not a folder was turned into one.
  EXPECT_TRUE(fs::is_regular_file(dir / "a-file"));
  EXPECT_TRUE(fs::is_fifo(dir / "a-fifo"));
}

constexpr DataFolderProblem kOk = DataFolderProblem::None;

INSTANTIATE_TEST_SUITE_P(
    Environments, InstalledDataFolder,
    ::testing::Values(
        EnvironmentCase{"XdgDataHomeAbsolute", "xdg", "home", true, "xdg/vantoro/QELDataFiles", kOk, nullptr, 0},
        EnvironmentCase{"XdgDataHomeRelativeIsIgnored", "=xdg", "home", true, "home/.local/share/vantoro/QELDataFiles",
                        kOk, nullptr, 0},
        EnvironmentCase{"XdgDataHomeEmptyIsIgnored", "=", "home", true, "home/.local/share/vantoro/QELDataFiles", kOk,
                        nullptr, 0},
        EnvironmentCase{"XdgDataHomeUnsetHomeSet", nullptr, "home", true, "home/.local/share/vantoro/QELDataFiles",
                        kOk, nullptr, 0},
        EnvironmentCase{"XdgDataHomeNamesAFile", "a-file", "home", true, nullptr, DataFolderProblem::NotAFolder,
                        "a-file", 0},
        EnvironmentCase{"XdgDataHomeNamesAFifo", "a-fifo", "home", true, nullptr, DataFolderProblem::NotAFolder,
                        "a-fifo", 0},
        EnvironmentCase{"XdgDataHomeUnderAFile", "a-file/data", "home", true, nullptr, DataFolderProblem::NotAFolder,
                        "a-file", 0},
        EnvironmentCase{"XdgDataHomeCannotBeMade", "=/proc/vantoro-data", "home", true, nullptr,
                        DataFolderProblem::CannotMake, "=/proc/vantoro-data/vantoro/QELDataFiles", kWhatMakingItSays},
        EnvironmentCase{"XdgDataHomeIsALinkLoop", "loop-a", "home", true, nullptr, DataFolderProblem::CannotMake,
                        "loop-a/vantoro/QELDataFiles", ELOOP},
        EnvironmentCase{"HomeIsALinkLoopWithoutXdgDataHome", nullptr, "loop-a", true, nullptr,
                        DataFolderProblem::CannotMake, "loop-a/.local/share/vantoro/QELDataFiles", ELOOP},
        EnvironmentCase{"NeitherHomeNorXdgDataHome", nullptr, nullptr, true, nullptr, DataFolderProblem::NoHome,
                        nullptr, 0},
        EnvironmentCase{"NotInstalledKeepsItsOwnFolderWhateverTheEnvironment", "a-file", nullptr, false,
                        "usr/bin/QELDataFiles", kOk, nullptr, 0}),
    qel::test::CaseName());

}  // namespace
