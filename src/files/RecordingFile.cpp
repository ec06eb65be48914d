#include "RecordingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "AtomicWrite.h"
#include "SaveTemporaries.h"
#include "PortableIo.h"

namespace qel {

namespace {

#ifdef _WIN32
constexpr int kOpenFlags = O_WRONLY | kOpenBinary | kOpenNoInherit;
#else
constexpr int kOpenFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#endif

RecordingFile Refused(int code) {
  RecordingFile out;
  out.Error = code != 0 ? code : EIO;
  return out;
}

}  // namespace

RecordingFile OpenRecordingFile(const std::string& requested, bool replace) {
  RecordingFile out;
  std::string path = requested;
  if (replace) {
    const save::ResolvedTarget resolved = save::ResolveTarget(requested);
    if (resolved.Error != 0) return Refused(resolved.Error);
    path = resolved.Path.string();
  }
  // Created new, or else taken over when allowed; a name that comes and goes
  // in between is tried once more.
  for (int attempt = 0; attempt < 2 && out.Fd < 0; ++attempt) {
    const int fd = ::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      out.Fd = fd;
      out.Created = true;
      break;
    }
    if (errno != EEXIST) return Refused(errno);
    if (!replace) return Refused(EEXIST);
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
      if (errno == ENOENT) continue;  // removed meanwhile
      return Refused(errno);
    }
    // Checked before opening: opening a device may already act on it.
    if (const int refusal = NonRegularFileError(named.st_mode)) return Refused(refusal);
    const int existing = ::open(path.c_str(), kOpenFlags);
    if (existing < 0) return Refused(errno);
    struct stat held {};
    const int refusal = ::fstat(existing, &held) != 0 ? errno : NonRegularFileError(held.st_mode);
    if (refusal != 0 || ::ftruncate(existing, 0) != 0) {
      const int code = refusal != 0 ? refusal : errno;
      ::close(existing);
      return Refused(code);
    }
    out.Fd = existing;
  }
  if (out.Fd < 0) return Refused(ENOENT);
  out.Path = path;
#ifndef _WIN32
  const int flags = ::fcntl(out.Fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(out.Fd, F_SETFL, flags & ~O_NONBLOCK);
#endif
  return out;
}

int AppendRows(RecordingFile& file, std::string_view rows) {
  size_t done = 0;
  int error = 0;
  while (done < rows.size() && error == 0) {
    const auto n = ::write(file.Fd, rows.data() + done, static_cast<unsigned>(rows.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : ENOSPC;
    else done += static_cast<size_t>(n);
  }
  // A file system that cannot sync (a pipe-like target was refused at the
  // start, so EINVAL means "nothing to sync") still holds the rows.
  if (error == 0 && SyncFileData(file.Fd) != 0 && errno != EINVAL) error = errno;
  if (error != 0) {
    // Half a row would break every reader: back to the last whole one.
    if (done > 0 && ::ftruncate(file.Fd, file.Size) == 0) (void)SyncFileData(file.Fd);
    return error;
  }
  file.Size += static_cast<int64_t>(rows.size());
  return 0;
}

void DiscardRecordingFile(RecordingFile& file) {
  if (file.Fd >= 0) ::close(file.Fd);
  file.Fd = -1;
  if (file.Created) ::unlink(file.Path.c_str());
  file.Created = false;
}

}  // namespace qel
