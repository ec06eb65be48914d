// Where the C runtimes of POSIX systems and of Windows (MinGW's) differ in
// what the core uses of them, chosen when the program is built.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#ifdef _WIN32
#include <io.h>
#endif

namespace qel {

// Flags of open(). Windows' runtime opens in text mode unless told
// otherwise, which would turn LF into CR LF in configuration files and CSV
// rows; it has O_NOINHERIT where POSIX has O_CLOEXEC; and an open there never
// blocks (pipes live in a namespace of their own and are told apart by type),
// so there is no O_NONBLOCK to ask for.
#ifdef _WIN32
inline constexpr int kOpenBinary = O_BINARY;
inline constexpr int kOpenNoInherit = O_NOINHERIT;
inline constexpr int kOpenNonBlocking = 0;
#else
inline constexpr int kOpenBinary = 0;
inline constexpr int kOpenNoInherit = O_CLOEXEC;
inline constexpr int kOpenNonBlocking = O_NONBLOCK;
#endif

// The local calendar time of `t` (thread-safe forms of localtime).
inline std::tm LocalTm(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

// The UTC calendar time of `t`.
inline std::tm UtcTm(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  return tm;
}

// Seconds east of UTC in force at `t`, whose local time is `local`.
inline long UtcOffsetSeconds(const std::tm& local, std::time_t t) {
#ifdef _WIN32
  std::tm copy = local;
  return static_cast<long>(_mkgmtime(&copy) - t);  // the local fields read as UTC, less the moment
#else
  (void)t;
  return local.tm_gmtoff;
#endif
}

// The file's data on the disk (fdatasync; _commit on Windows). 0 or -1 with errno.
inline int SyncFileData(int fd) {
#ifdef _WIN32
  return ::_commit(fd);
#else
  return ::fdatasync(fd);
#endif
}

}  // namespace qel
