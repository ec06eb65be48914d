#include "AtomicWrite.h"
#include "SaveTemporaries.h"

#include "model/Ports.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace qel {

namespace fs = std::filesystem;

namespace {

WriteOutcome Failure(WriteOutcome::Stage stage, int code) { return WriteOutcome{stage, code}; }

// A temporary is locked (flock) by the save that writes it until it has its
// target's name. One that nobody holds locked belongs to a save that was killed.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the temporaries that killed saves left in `folder`. A temporary
// another save is still writing is locked and stays.
void RemoveStaleTemporaries(const fs::path& folder) {
  const std::string dirName = folder.empty() ? std::string(".") : folder.string();
  DIR* dir = ::opendir(dirName.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!save::IsTemporaryName(entry->d_name)) continue;
    const std::string path = dirName + "/" + entry->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && SameFile(held, named)) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

int OpenUniqueTemporary(const fs::path& target, mode_t mode, std::string& tempName) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path folder = target.parent_path();
  for (int attempt = 0; attempt < 32; ++attempt) {
    // A short name of its own, so that a target whose name is already near the
    // length limit can still be replaced.
    const std::string name = save::TemporaryName(random());
    const fs::path candidate = folder / name;
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    // Locked at once; a cleaner that took it as stale in between has removed
    // the name, and another is tried.
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::lstat(candidate.c_str(), &named) == 0 &&
        SameFile(held, named)) {
      tempName = candidate.string();
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Makes the rename itself durable; a folder that cannot be synced still holds
// the complete file, so this is best effort.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

WriteOutcome WriteFileAtomically(const fs::path& requested, std::span<const uint8_t> bytes, FileAccess access) {
  const save::ResolvedTarget resolved = save::ResolveTarget(requested);
  if (resolved.Error != 0) return Failure(WriteOutcome::Stage::Open, resolved.Error);
  const fs::path& target = resolved.Path;

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists) {
    // The rename would put a file in place of a device node or a pipe.
    if (const int refusal = NonRegularFileError(existing.st_mode)) return Failure(WriteOutcome::Stage::Open, refusal);
    // Opening without truncating changes nothing, but meets the same refusals
    // (a read-only file, a folder) that creating the file over it would.
    const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return Failure(WriteOutcome::Stage::Open, errno);
    ::close(probe);
  }

  RemoveStaleTemporaries(target.parent_path());
  std::string tempName;
  const bool ownerOnly = access == FileAccess::OwnerOnly;
  const int fd = OpenUniqueTemporary(target, ownerOnly ? 0600 : 0666, tempName);
  if (fd < 0) return Failure(WriteOutcome::Stage::Open, errno);
  if (exists && !ownerOnly) (void)::fchmod(fd, existing.st_mode & 07777);

  auto abandon = [&](int code) {
    ::unlink(tempName.c_str());
    return Failure(WriteOutcome::Stage::Write, code);
  };
  if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    return abandon(code);
  }
  // Renamed while still open and locked, so no other save takes it for stale;
  // its bytes are on the disk already.
  if (::rename(tempName.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::close(fd);
    return abandon(code);
  }
  ::close(fd);
  SyncFolder(target.parent_path());
  return WriteOutcome{};
}

}  // namespace qel
