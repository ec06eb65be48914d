// Saves that are killed part way: the target is always the whole old or the
// whole new file, and the temporaries the killed saves leave are cleared by
// the next save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "AtomicWrite.h"
#include "FileTestSupport.h"

using namespace qel;
using namespace qel::testing;

namespace {

std::vector<fs::path> Temporaries(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".vantoro-")) found.push_back(entry.path());
  return found;
}

bool Save(const fs::path& target, const std::vector<uint8_t>& bytes) { return WriteFileAtomically(target, bytes).Ok(); }

TEST(AtomicWrite, KilledSavesLeaveWholeFilesAndNoLitter) {
  ScratchFolder dir;
  const fs::path target = dir / "plant.cfg";
  // Large enough that a kill often lands inside the write.
  const std::vector<uint8_t> oldBytes(256 * 1024, 'o'), newBytes(192 * 1024, 'n');
  ASSERT_TRUE(Save(target, oldBytes));

  constexpr int kKills = 300;
  std::mt19937 random(16);
  std::uniform_int_distribution<int> delayUs(0, 4000);
  size_t mostSeen = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves the old and the new content by turns until killed.
      for (bool which = false;; which = !which) (void)WriteFileAtomically(target, which ? oldBytes : newBytes);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::vector<uint8_t> now = ReadBytes(target);
    ASSERT_TRUE(now == oldBytes || now == newBytes) << "kill " << kill << ": " << now.size() << " bytes";
    // Every save clears what earlier killed ones left, so no more than the
    // killed save's own temporary (and one it had not yet cleared) remain.
    mostSeen = std::max(mostSeen, Temporaries(dir.Path()).size());
    ASSERT_LE(mostSeen, 2u) << "kill " << kill;
  }
  ASSERT_TRUE(Save(target, newBytes));
  EXPECT_TRUE(Temporaries(dir.Path()).empty());
  EXPECT_EQ(ReadBytes(target), newBytes);
}

// What a save clears beside its target: only unlocked files of its own naming.
TEST(AtomicWrite, ClearsOnlyItsOwnAbandonedTemporaries) {
  ScratchFolder dir;
  const std::vector<uint8_t> some{'x'};
  struct Kept {
    std::string Name;
    bool Removed;
  };
  const std::vector<Kept> files = {
      {".vantoro-0123456789abcdef.tmp", true},
      {".vantoro-fedcba9876543210.tmp", true},
      {".vantoro-0123456789ABCDEF.tmp", false},  // not a name a save makes
      {".vantoro-0123456789abcde.tmp", false},
      {".vantoro-0123456789abcdef.tmp.bak", false},
      {"vantoro-0123456789abcdef.tmp", false},
      {"notes.tmp", false},
  };
  for (const Kept& f : files) WriteBytes(dir / f.Name, some);
  // A save still in progress in another program holds its temporary locked.
  const fs::path busy = dir / ".vantoro-00000000000000aa.tmp";
  WriteBytes(busy, some);
  const int held = ::open(busy.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // A folder of the same name is no temporary either.
  fs::create_directory(dir / ".vantoro-00000000000000bb.tmp");

  ASSERT_TRUE(Save(dir / "plant.cfg", some));

  for (const Kept& f : files) EXPECT_EQ(fs::exists(dir / f.Name), !f.Removed) << f.Name;
  EXPECT_TRUE(fs::exists(busy));
  EXPECT_TRUE(fs::is_directory(dir / ".vantoro-00000000000000bb.tmp"));
  ::close(held);
  ASSERT_TRUE(Save(dir / "plant.cfg", some));
  EXPECT_FALSE(fs::exists(busy)) << "cleared once its save is gone";
}

}  // namespace
