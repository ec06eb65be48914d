/*
 * Opens a path, checks type and size on the open descriptor, then reads the content whole or not
 * at all, so Text stays empty unless the result is Read.
 */
#include "SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qel {

SmallFile ReadSmallFile(const std::string& path, size_t limit) {
  SmallFile out;
  // Without O_NONBLOCK, opening a named pipe that has no writer would wait for one. O_NOCTTY keeps
  // a terminal at this path from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    out.Result = errno == ENOENT || errno == ENOTDIR ? SmallFile::Status::Absent : SmallFile::Status::Refused;
    out.ErrorCode = errno;
    return out;
  }
  out.Result = SmallFile::Status::Refused;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    out.ErrorCode = errno;
  } else if (!S_ISREG(info.st_mode)) {
    out.ErrorCode = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
  } else if (static_cast<unsigned long long>(info.st_size) > limit) {
    out.ErrorCode = EFBIG;
  } else {
    // One byte more than the limit tells a file that grew since it was measured.
    std::string text(limit + 1, '\0');
    size_t done = 0;
    bool failed = false;
    // A read may return less than asked, so it repeats until end of file or a full buffer. With a
    // limit of 10 the buffer holds 11 bytes, and done == 11 means too large.
    while (done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        failed = true;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (!failed && done <= limit) {
      text.resize(done);
      out.Text = std::move(text);
      out.Result = SmallFile::Status::Read;
    } else {
      out.ErrorCode = failed ? errno : EFBIG;
    }
  }
  ::close(fd);
  return out;
}

}  // namespace qel
