// Reading the small text files the program looks at while it starts (the
// settings file, the port map). Such a file is read only when it is a regular
// file of modest size: a named pipe would hold the start for good, and a
// device such as /dev/zero or a huge file would never end or exhaust memory.
#pragma once

#include <cstddef>
#include <string>

namespace qel {

inline constexpr size_t kSmallFileLimit = 64 * 1024;

struct SmallFile {
  enum class Status { Read, Absent, Refused };
  Status Result = Status::Absent;
  std::string Text;  // the whole content when Read
  int ErrorCode = 0;  // Refused: EISDIR a folder, ENXIO no regular file, EFBIG over the limit, else the system's code
};

// Absent: nothing by that name. Refused: not a regular file, larger than
// `limit`, or unreadable. Opening never blocks.
SmallFile ReadSmallFile(const std::string& path, size_t limit = kSmallFileLimit);

}  // namespace qel
