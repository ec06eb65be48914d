// Saves that are killed part way: the target is always the whole old or the
// whole new file, and the temporaries the killed saves leave are cleared by
// the next save.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "../support/CaseNames.h"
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

// Something other than a regular file where a save goes, named directly or
// through a symbolic link: refused with the code of a failed open, and left
// exactly as it was (the link too). A device node is made in the scratch
// folder itself (a null device), never taken from the system's /dev.
enum class Thing { Folder, Fifo, FifoWithReader, Socket, DeviceNode };

struct ThingCase {
  const char* Name;
  Thing What;
  bool ThroughLink;
  int Code;
};

class NonRegularTarget : public ::testing::TestWithParam<ThingCase> {};

TEST_P(NonRegularTarget, IsRefusedAndLeftAsItWas) {
  const ThingCase& c = GetParam();
  ScratchFolder dir;
  const fs::path thing = dir / "thing";
  int held = -1;  // a reader on the FIFO, a listening socket
  switch (c.What) {
    case Thing::Folder: ASSERT_TRUE(fs::create_directory(thing)); break;
    case Thing::Fifo:
    case Thing::FifoWithReader:
      ASSERT_EQ(::mkfifo(thing.c_str(), 0600), 0);
      if (c.What == Thing::FifoWithReader) held = ::open(thing.c_str(), O_RDONLY | O_NONBLOCK);
      break;
    case Thing::Socket: {
      held = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(thing.string().size(), sizeof address.sun_path);
      std::strcpy(address.sun_path, thing.c_str());
      ASSERT_EQ(::bind(held, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      break;
    }
    case Thing::DeviceNode:
      if (::mknod(thing.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "device nodes cannot be made here (" << std::strerror(errno) << ")";
      break;
  }
  struct stat before {};
  ASSERT_EQ(::lstat(thing.c_str(), &before), 0);
  const fs::path target = c.ThroughLink ? dir / "settings.txt" : thing;
  if (c.ThroughLink) fs::create_symlink(thing, target);

  const WriteOutcome outcome = WriteFileAtomically(target, std::vector<uint8_t>(10, 'x'));
  EXPECT_EQ(outcome.Failed, WriteOutcome::Stage::Open);
  EXPECT_EQ(outcome.ErrorCode, c.Code) << std::strerror(outcome.ErrorCode);
  struct stat after {};
  ASSERT_EQ(::lstat(thing.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "the thing is still what it was";
  EXPECT_EQ(after.st_ino, before.st_ino);
  if (c.ThroughLink) {
    EXPECT_TRUE(fs::is_symlink(target));
  }
  EXPECT_TRUE(Temporaries(dir.Path()).empty());
  if (held >= 0) ::close(held);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NonRegularTarget,
    ::testing::Values(ThingCase{"Folder", Thing::Folder, false, EISDIR},
                      ThingCase{"LinkToFolder", Thing::Folder, true, EISDIR},
                      ThingCase{"Fifo", Thing::Fifo, false, ENXIO},
                      ThingCase{"FifoWithReader", Thing::FifoWithReader, false, ENXIO},
                      ThingCase{"LinkToFifoWithReader", Thing::FifoWithReader, true, ENXIO},
                      ThingCase{"Socket", Thing::Socket, false, ENXIO},
                      ThingCase{"DeviceNode", Thing::DeviceNode, false, ENXIO},
                      ThingCase{"LinkToDeviceNode", Thing::DeviceNode, true, ENXIO}),
    qel::test::CaseName());

}  // namespace

