// The Windows forms of the file layer, under Wine: replacing a file whole,
// reading the small files the program starts with, and names with Turkish
// letters through every road a path takes (the wide API, the C runtime's
// narrow one under the program's UTF-8 manifest, std::filesystem).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "AtomicWrite.h"
#include "PathText.h"
#include "SmallFile.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

class Win32FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("vantoro-files-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    for (const auto& entry : fs::directory_iterator(folder)) SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(folder);
  }
  static void Put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static std::string Get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static WriteOutcome Write(const fs::path& path, const std::string& text) {
    return WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  fs::path folder;
};

TEST_F(Win32FilesTest, ASaveCreatesOrReplacesTheWholeFileByteForByte) {
  const fs::path target = folder / "config.qel";
  ASSERT_TRUE(Write(target, std::string("first\n\x1a\r\n", 9)).Ok());
  EXPECT_EQ(Get(target), std::string("first\n\x1a\r\n", 9));  // binary: no CR added, no end at Ctrl+Z
  ASSERT_TRUE(Write(target, "second").Ok());
  EXPECT_EQ(Get(target), "second");
  EXPECT_EQ(Names(), std::vector<std::string>{"config.qel"});  // no temporary left
}

TEST_F(Win32FilesTest, AReadOnlyTargetOrAFolderIsRefusedAndKept) {
  const fs::path locked = folder / "locked.qel";
  Put(locked, "kept");
  ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  const WriteOutcome outcome = Write(locked, "lost");
  EXPECT_EQ(outcome.Failed, WriteOutcome::Stage::Open);
  EXPECT_EQ(outcome.ErrorCode, static_cast<int>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Get(locked), "kept");

  fs::create_directory(folder / "sub");
  EXPECT_EQ(Write(folder / "sub", "x").Failed, WriteOutcome::Stage::Open);
  EXPECT_TRUE(fs::is_directory(folder / "sub"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"locked.qel", "sub"}));
}

TEST_F(Win32FilesTest, AKilledSavesTemporaryGoesAHeldOneStays) {
  const fs::path stale = folder / ".vantoro-00000000000000aa.tmp";
  const fs::path held = folder / ".vantoro-00000000000000bb.tmp";
  Put(stale, "left by a killed save");
  Put(held, "another save writing");
  // Both written long ago; the held one is open without sharing, as a save
  // in progress holds its temporary.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(stale, old);
  fs::last_write_time(held, old);
  const HANDLE h = CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Write(folder / "config.qel", "new").Ok());
  CloseHandle(h);
  EXPECT_EQ(Names(), (std::vector<std::string>{".vantoro-00000000000000bb.tmp", "config.qel"}));
}

struct SmallCase {
  const char* Name;
  const char* Content;  // nullptr: nothing by that name; "<dir>": a folder
  size_t Limit;
  SmallFile::Status Result;
};

class Win32SmallFileTest : public Win32FilesTest, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(Win32SmallFileTest, ReadsOnlyASmallRegularFileWhole) {
  const SmallCase& c = GetParam();
  const fs::path path = folder / "QELPorts.txt";
  if (c.Content != nullptr && std::string(c.Content) == "<dir>")
    fs::create_directory(path);
  else if (c.Content != nullptr)
    Put(path, c.Content);
  const SmallFile file = ReadSmallFile(path.string(), c.Limit);
  EXPECT_EQ(file.Result, c.Result);
  if (c.Result == SmallFile::Status::Read) {
    EXPECT_EQ(file.Text, c.Content);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32SmallFileTest,
                         ::testing::Values(SmallCase{"crlf_kept", "COM1=COM7\r\nCOM2=COM8\r\n", 64, SmallFile::Status::Read},
                                           SmallCase{"empty", "", 64, SmallFile::Status::Read},
                                           SmallCase{"at_the_limit", "12345678", 8, SmallFile::Status::Read},
                                           SmallCase{"past_the_limit", "123456789", 8, SmallFile::Status::Refused},
                                           SmallCase{"absent", nullptr, 64, SmallFile::Status::Absent},
                                           SmallCase{"a_folder", "<dir>", 64, SmallFile::Status::Refused}),
                         qel::test::CaseName());

TEST(Win32Manifest, TheNarrowApiIsUtf8) {
  // The manifest's activeCodePage, which the C runtime and argv follow.
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
}

// A folder and a file whose names hold every Turkish letter, created by the
// wide API, then reached from the UTF-8 texts the program holds.
TEST_F(Win32FilesTest, TurkishLettersInAFolderAndAFileName) {
  const std::string folderText = TextFromPath(folder) + "\\veri \xc4\x9f\xc3\xbc\xc5\x9f\xc4\xb1\xc3\xb6\xc3\xa7 \xc4\x9e\xc4\xb0";
  const std::wstring folderWide = folder.wstring() + L"\\veri \u011f\u00fc\u015f\u0131\u00f6\u00e7 \u011e\u0130";
  ASSERT_TRUE(CreateDirectoryW(folderWide.c_str(), nullptr));
  EXPECT_EQ(PathFromText(folderText).wstring(), folderWide);
  EXPECT_EQ(TextFromPath(PathFromText(folderText)), folderText);

  // A save by the UTF-8 name lands under the right name, read back both by
  // the wide reader and by the C runtime's narrow open.
  const std::string fileText = folderText + "\\yap\xc4\xb1land\xc4\xb1rma.qel";
  ASSERT_TRUE(Write(PathFromText(fileText), "bytes").Ok());
  EXPECT_NE(GetFileAttributesW((folderWide + L"\\yap\u0131land\u0131rma.qel").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadSmallFile(fileText).Text, "bytes");
  const int narrow = ::open(fileText.c_str(), O_RDONLY | O_BINARY);
  EXPECT_GE(narrow, 0);
  if (narrow >= 0) ::close(narrow);

  // A second save in that folder meets a name past Latin-1 among the
  // folder's files (the clean-up of stale temporaries reads every name).
  ASSERT_TRUE(Write(PathFromText(folderText + "\\ikinci.qel"), "more").Ok());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(PathFromText(folderText))) names.push_back(TextFromPath(entry.path().filename()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ikinci.qel", "yap\xc4\xb1land\xc4\xb1rma.qel"}));
}

TEST(Win32SmallFileDevice, AConsoleDeviceIsRefusedNotRead) {
  EXPECT_EQ(ReadSmallFile("NUL").Result, SmallFile::Status::Refused);
}

}  // namespace
}  // namespace qel
