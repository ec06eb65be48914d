// The service file: written by the tool's core from scripted answers, read
// back and checked; what a damaged file unlocks (nothing).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "../support/CaseNames.h"
#include "ServiceCodeTestSupport.h"
#include "ServiceCodesTool.h"

namespace qel::test {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Answers the tool's prompts from a list, recording each prompt.
struct ScriptedReader {
  std::deque<std::string> Answers;
  std::vector<std::string> Prompts;
  SecretReader Reader() {
    return [this](const std::string& prompt) -> std::optional<std::string> {
      Prompts.push_back(prompt);
      if (Answers.empty()) return std::nullopt;
      std::string a = Answers.front();
      Answers.pop_front();
      return a;
    };
  }
};

TEST(ServiceCodesTool, WritesHashesThatVerifyAndNoCodeInClear) {
  ScratchFolder folder;
  const TestCodes codes;
  ScriptedReader script;
  for (const std::string& code : codes.Text) script.Answers.insert(script.Answers.end(), {code, code});
  std::ostringstream out;

  ASSERT_EQ(RunServiceCodesTool(folder.Path(), script.Reader(), out, LowestServiceCodeCost()), 0) << out.str();

  EXPECT_EQ(script.Prompts, (std::vector<std::string>{"Encoder code (8 characters): ", "Type it again: ",
                                                      "First calibration code (8 characters): ", "Type it again: ",
                                                      "Second calibration code (10 characters): ",
                                                      "Type it again: "}));
  const std::string text = FileText(ServiceFilePath(folder.Path()));
  for (const std::string& code : codes.Text) {
    EXPECT_EQ(text.find(code), std::string::npos);
    EXPECT_EQ(out.str().find(code), std::string::npos);
  }
  EXPECT_EQ((fs::status(ServiceFilePath(folder.Path())).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);

  const ServiceCodes file = ServiceCodes::Load(folder.Path());
  for (int i = 0; i < kServiceCodeCount; ++i) {
    const auto which = static_cast<ServiceCode>(i);
    EXPECT_TRUE(file.Matches(which, codes.Text[i])) << i;
    for (int j = 0; j < kServiceCodeCount; ++j)
      if (j != i) {
        EXPECT_FALSE(file.Matches(which, codes.Text[j])) << i << " " << j;
      }
  }
}

struct RefusalCase {
  const char* Name;
  std::vector<std::string> Answers;  // "E" the encoder code, "C" the first calibration code, "x8" 8 random characters...
  int Status;
  bool Written;
  const char* Says;
};

class ServiceCodesToolRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ServiceCodesToolRefusal, AsksAgainOrWritesNothing) {
  const RefusalCase& c = GetParam();
  ScratchFolder folder;
  const TestCodes codes;
  const std::string other8 = RandomCode(8);
  ScriptedReader script;
  for (const std::string& a : c.Answers) {
    if (a == "E") script.Answers.push_back(codes[ServiceCode::Encoder]);
    else if (a == "C") script.Answers.push_back(codes[ServiceCode::Calibration1]);
    else if (a == "D") script.Answers.push_back(codes[ServiceCode::Calibration2]);
    else if (a == "o8") script.Answers.push_back(other8);
    else script.Answers.push_back(a);
  }
  std::ostringstream out;
  EXPECT_EQ(RunServiceCodesTool(folder.Path(), script.Reader(), out, LowestServiceCodeCost()), c.Status);
  EXPECT_EQ(fs::exists(ServiceFilePath(folder.Path())), c.Written);
  EXPECT_NE(out.str().find(c.Says), std::string::npos) << out.str();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ServiceCodesToolRefusal,
    ::testing::Values(
        RefusalCase{"RetypedDifferentlyThenRight", {"E", "o8", "E", "E", "C", "C", "D", "D"}, 0, true,
                    "The two entries differ."},
        RefusalCase{"TooShortThenRight", {"short", "E", "E", "C", "C", "D", "D"}, 0, true,
                    "The code must have exactly 8 characters."},
        RefusalCase{"WrongLengthThreeTimes", {"1234567", "123456789", ""}, 1, false, "Giving up after 3 tries."},
        RefusalCase{"InputEnds", {"E", "E", "C"}, 1, false, "Nothing written."},
        RefusalCase{"SameCodeTwice", {"E", "E", "E", "E"}, 1, false, "Each code must differ from the others."}),
    qel::test::CaseName());

TEST(ServiceCodesTool, NeedsAnExistingDataFolder) {
  ScratchFolder folder;
  ScriptedReader script;
  std::ostringstream out;
  EXPECT_EQ(RunServiceCodesTool(folder.Path() / "missing", script.Reader(), out, LowestServiceCodeCost()), 1);
  EXPECT_TRUE(script.Prompts.empty());
}

TEST(ServiceFile, DamagedOrForeignLinesUnlockNothing) {
  ScratchFolder folder;
  const TestCodes codes;
  WriteTestServiceFile(folder.Path(), codes);
  const std::string good = FileText(ServiceFilePath(folder.Path()));
  const auto rewrite = [&](const std::string& text) {
    std::ofstream(ServiceFilePath(folder.Path()), std::ios::binary | std::ios::trunc) << text;
    return ServiceCodes::Load(folder.Path());
  };

  // CR LF endings and comments are fine.
  std::string crlf;
  for (char ch : good) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  EXPECT_TRUE(rewrite(crlf).Matches(ServiceCode::Calibration2, codes[ServiceCode::Calibration2]));

  // A line whose hash is not Argon2id, or cut short, is skipped.
  const ServiceCodes foreign = rewrite("encoder $argon2i$v=19$m=8,t=1,p=1$AAAA$BBBB\ncalibration1 $argon2id$v=19$\n");
  EXPECT_FALSE(foreign.Has(ServiceCode::Encoder));
  EXPECT_FALSE(foreign.Matches(ServiceCode::Calibration1, codes[ServiceCode::Calibration1]));

  // The code in clear in place of a hash unlocks nothing.
  EXPECT_FALSE(rewrite("encoder " + codes[ServiceCode::Encoder] + "\n").Matches(ServiceCode::Encoder,
                                                                                  codes[ServiceCode::Encoder]));
  // An oversized file is not read at all.
  EXPECT_FALSE(rewrite(good + std::string(5000, '#')).Has(ServiceCode::Encoder));
  // No file, no codes.
  fs::remove(ServiceFilePath(folder.Path()));
  EXPECT_FALSE(ServiceCodes::Load(folder.Path()).Matches(ServiceCode::Encoder, codes[ServiceCode::Encoder]));
}

TEST(ServiceFile, LengthsCountCharactersNotBytes) {
  EXPECT_EQ(CharacterCount("abcdefgh"), 8u);
  EXPECT_EQ(CharacterCount("\xC3\xA7\xC3\xB6\xC5\x9F\xC4\xB1\xC4\x9F\xC3\xBC\xC3\x87\xC3\x96"), 8u);  // çöşığüÇÖ
  ScratchFolder folder;
  ServiceCodes codes;
  const std::string turkish = "\xC3\xA7\xC3\xB6\xC5\x9F\xC4\xB1\xC4\x9F\xC3\xBC\xC3\x87\xC3\x96";
  codes.SetHash(ServiceCode::Encoder, *HashServiceCode(turkish, LowestServiceCodeCost()));
  EXPECT_TRUE(codes.Matches(ServiceCode::Encoder, turkish));
  // A hash of a code of another length never matches, even with its own text.
  const std::string nine = RandomCode(9);
  codes.SetHash(ServiceCode::Calibration1, *HashServiceCode(nine, LowestServiceCodeCost()));
  EXPECT_FALSE(codes.Matches(ServiceCode::Calibration1, nine));
}

// Lines whose Argon2id cost lies beyond what the tool writes (and a pass and a
// quarter of its memory more) are malformed: such a hash is never verified,
// so a hostile file cannot make a code check run for minutes or take
// gigabytes. Costs within the bounds still count.
TEST(ServiceFile, HashesBeyondTheToolsOwnCostAreMalformed) {
  ScratchFolder folder;
  const std::string lowest = *HashServiceCode(RandomCode(8), LowestServiceCodeCost());
  const std::string params = lowest.substr(0, lowest.find('$', lowest.find("p=")));
  struct Case {
    std::string Params;
    bool Counts;
  };
  const Case cases[] = {
      {"$argon2id$v=19$m=262144,t=3,p=1", true},  // the tool's own cost
      {"$argon2id$v=19$m=327680,t=4,p=1", true},  // the margin
      {"$argon2id$v=19$m=8,t=1,p=1", true},
      {"$argon2id$v=19$m=262144,t=4294967295,p=1", false},
      {"$argon2id$v=19$m=262144,t=5,p=1", false},
      {"$argon2id$v=19$m=4194304,t=3,p=1", false},  // 4 GiB
      {"$argon2id$v=19$m=327681,t=3,p=1", false},
      {"$argon2id$v=19$m=262144,t=3,p=4", false},
      {"$argon2id$v=16$m=262144,t=3,p=1", false},
      {"$argon2id$v=19$m=262144,t=0,p=1", false},
      {"$argon2id$v=19$m=262144,t=-3,p=1", false},
      {"$argon2id$v=19$m=262144,t=3", false},
      {"$argon2id$v=19$t=3,m=262144,p=1", false},
  };
  for (const Case& c : cases) {
    const std::string hash = c.Params + lowest.substr(params.size());
    std::ofstream(ServiceFilePath(folder.Path()), std::ios::binary | std::ios::trunc) << "encoder " << hash << "\n";
    EXPECT_EQ(ServiceCodes::Load(folder.Path()).Has(ServiceCode::Encoder), c.Counts) << hash;
  }
}

// Service-file saves killed at any moment leave nothing that others may read:
// neither the file nor a temporary, even under a permissive file-creation mask.
TEST(ServiceFile, IsOwnerOnlyFromItsFirstByte) {
  ScratchFolder folder;
  const TestCodes codes;
  std::array<std::string, kServiceCodeCount> hashes;
  for (int i = 0; i < kServiceCodeCount; ++i) hashes[i] = *HashServiceCode(codes.Text[i], LowestServiceCodeCost());
  struct MaskGuard {
    mode_t Old = ::umask(022);
    ~MaskGuard() { ::umask(Old); }
  } mask;

  std::mt19937 random(5);
  std::uniform_int_distribution<int> delayUs(0, 3000);
  int checked = 0;
  for (int kill = 0; kill < 150; ++kill) {
    // The child says when its first save is whole, so that the kill lands in a
    // later save however slowly the child starts (a loaded or instrumented run).
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      (void)WriteServiceFile(folder.Path(), hashes);
      const char byte = 1;
      (void)!::write(ready[1], &byte, 1);
      for (;;) (void)WriteServiceFile(folder.Path(), hashes);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      struct stat st {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
      ASSERT_EQ(st.st_mode & 077, 0u) << entry.path().filename() << " after kill " << kill;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace qel::test
