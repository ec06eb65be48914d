#include "RecordingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "AtomicWrite.h"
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

RecordingFile OpenRecordingFile(const std::string& path, bool replace) {
  RecordingFile out;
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
      if (errno == ENOENT) continue;  // removed meanwhile, or a link to nothing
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
#ifndef _WIN32
  const int flags = ::fcntl(out.Fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(out.Fd, F_SETFL, flags & ~O_NONBLOCK);
#endif
  return out;
}

void DiscardRecordingFile(RecordingFile& file, const std::string& path) {
  if (file.Fd >= 0) ::close(file.Fd);
  file.Fd = -1;
  if (file.Created) ::unlink(path.c_str());
  file.Created = false;
}

}  // namespace qel
