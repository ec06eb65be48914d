#include "StationLog.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "PathText.h"
#include "PortableIo.h"
#include "RecordText.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qel {

namespace {

const char* ResultText(ModuleResult r) {
  switch (r) {
    case ModuleResult::Pass: return "PASS";
    case ModuleResult::Fail: return "FAIL";
    case ModuleResult::Interrupted: return "INTERRUPTED";
  }
  // Reached only by a value outside the enumeration, which must not pass for a good module.
  return "FAIL";
}

// The values of a record in the order of the columns.
std::vector<std::string> Values(const ModuleRecord& r, const StationSetup& setup) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", r.Seconds);
  // Must keep the order of StationLogColumns, as the JSON line pairs the two by index. The
  // revision is left empty by the device ID and not by its own value, because 0 can be a real
  // revision; an address of 0 is left empty.
  return {r.TimeUtc,
          r.Slot,
          r.Port,
          StationModelText(r.DeviceId),
          r.DeviceId ? std::to_string(r.DeviceId) : std::string(),
          r.DeviceId ? std::to_string(r.Revision) : std::string(),
          r.Address ? std::to_string(r.Address) : std::string(),
          ResultText(r.Result),
          FailureText(r.Failure, r.DeviceId, EnglishTexts()),
          seconds,
          setup.ConfigName,
          setup.ConfigCrc32,
          setup.ProgramVersion};
}

// The value is inverted on entry and again on exit, so one call's result can be passed to the next
// and a file can be summed in pieces. Starting from 0, the text "123456789" gives cbf43926,
// whether in one piece or two.
uint32_t Crc32(uint32_t crc, const unsigned char* bytes, size_t n) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const auto n = ::write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure; going on would loop forever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The length up to and with the last line feed of the file (0 when it has none).
long long WholeLength(int fd, long long size) {
  char buffer[4096];
  long long end = size;
  while (end > 0) {
    // Goes backwards in pieces of up to 4096 bytes, so a long log is not read whole. With a size
    // of 10000 and the last line feed at offset 5000, the piece from 5904 has none; the piece from
    // 1808 has it at index 3192, and the result is 5001.
    const long long start = end > static_cast<long long>(sizeof buffer) ? end - static_cast<long long>(sizeof buffer) : 0;
    if (::lseek(fd, static_cast<off_t>(start), SEEK_SET) < 0) return -1;
    const auto n = ::read(fd, buffer, static_cast<unsigned>(end - start));
    if (n != end - start) return -1;
    for (long long i = n - 1; i >= 0; --i)
      if (buffer[i] == '\n') return start + i + 1;
    end = start;
  }
  return 0;
}

// Brings both platforms to 0 or -1, since the Windows call returns an error number.
int Truncate(int fd, long long length) {
#ifdef _WIN32
  return ::_chsize_s(fd, length) == 0 ? 0 : -1;
#else
  return ::ftruncate(fd, static_cast<off_t>(length));
#endif
}

}  // namespace

std::vector<std::string> StationLogColumns() {
  return {"time_utc", "slot",   "port",    "model",  "device_id",    "revision", "address",
          "result",   "detail", "seconds", "config", "config_crc32", "version"};
}

std::string StationCsvLine(const ModuleRecord& record, const StationSetup& setup) {
  std::string line;
  for (const std::string& v : Values(record, setup)) line += (line.empty() ? "" : ",") + CsvField(v);
  // A first field can never be empty: the time is always there.
  return line + "\n";
}

std::string StationJsonLine(const ModuleRecord& record, const StationSetup& setup) {
  const std::vector<std::string> names = StationLogColumns();
  const std::vector<std::string> values = Values(record, setup);
  std::string line = "{";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) line += ",";
    line += JsonString(names[i]) + ":";
    // Numbers as numbers; absent ones as null.
    const bool number = names[i] == "device_id" || names[i] == "revision" || names[i] == "address" || names[i] == "seconds";
    line += number ? (values[i].empty() ? "null" : values[i]) : JsonString(values[i]);
  }
  return line + "}\n";
}

// Reads a,"b,""c""" as two fields, a and b,"c": inside quotes a comma is text and a doubled quote
// is one quote. Line ends are dropped outside quotes and kept inside. An empty line gives one
// empty field.
std::vector<std::string> SplitCsvLine(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c != '\n' && c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

std::string FileCrc32(const std::string& path) {
  const int fd = ::open(PathFromText(path).string().c_str(), O_RDONLY | kOpenBinary | kOpenNoInherit);
  if (fd < 0) return {};
  uint32_t crc = 0;
  unsigned char buffer[8192];
  bool ok = true;
  for (;;) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    crc = Crc32(crc, buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  // A read error gives an empty text instead of the sum of a part. An empty file is no error and
  // gives 00000000.
  if (!ok) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

StationLog::~StationLog() { Close(); }

bool StationLog::Open(const std::string& path, StationLogFormat format, int& error, size_t& cutBytes) {
  Close();
  cutBytes = 0;
  error = 0;
  format_ = format;
  path_ = path;
  const int fd = ::open(PathFromText(path).string().c_str(), O_RDWR | O_CREAT | O_APPEND | kOpenBinary | kOpenNoInherit,
                        0644);
  if (fd < 0) {
    error = errno;
    return false;
  }
  // Only a regular file keeps records: a FIFO, a device such as /dev/null or
  // a socket would take them and keep none, so the station refuses it before
  // the first module instead of after it.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = ENXIO;
    ::close(fd);
    return false;
  }
  const auto size = static_cast<long long>(::lseek(fd, 0, SEEK_END));
  long long whole = size;
  if (size > 0) {
    whole = WholeLength(fd, size);
    if (whole < 0 || (whole < size && (Truncate(fd, whole) != 0 || SyncFileData(fd) != 0))) {
      error = errno ? errno : EIO;
      ::close(fd);
      return false;
    }
    cutBytes = static_cast<size_t>(size - whole);
  }
  if (whole == 0 && format == StationLogFormat::Csv) {
    std::string header;
    for (const std::string& c : StationLogColumns()) header += (header.empty() ? "" : ",") + c;
    if (!WriteAll(fd, header + "\n") || SyncFileData(fd) != 0) {
      error = errno ? errno : EIO;
      ::close(fd);
      return false;
    }
  }
  fd_ = fd;
  return true;
}

void StationLog::Close() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  // Marks the log as closed, so a repeated Close does not touch a descriptor number that may since
  // belong to another file.
  fd_ = -1;
}

bool StationLog::Append(const ModuleRecord& record, const StationSetup& setup) {
  // Formatted before the lock is taken, so slots wait for each other only while writing.
  const std::string line =
      format_ == StationLogFormat::Csv ? StationCsvLine(record, setup) : StationJsonLine(record, setup);
  std::lock_guard lock(mutex_);
  if (fd_ < 0) {
    lastError_ = EBADF;
    return false;
  }
  // One write of the whole line: a kill leaves it whole or not begun. A
  // write cut short (a signal, a full disk) is carried on; when the rest
  // cannot go, what did go is taken back, so the next record starts a line
  // (and a kill in between leaves a partial line, cut off at the next start).
  size_t done = 0;
  while (done < line.size()) {
    const auto n = ::write(fd_, line.data() + done, static_cast<unsigned>(line.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      lastError_ = n < 0 ? errno : EIO;
      if (done > 0) {
        const auto end = static_cast<long long>(::lseek(fd_, 0, SEEK_END));
        // The lock keeps other slots from adding bytes in between, so the last bytes are this
        // record's own: an end of 1060 with 60 written goes back to 1000. The test also covers a
        // failed seek, which gives -1.
        if (end >= static_cast<long long>(done)) (void)Truncate(fd_, end - static_cast<long long>(done));
      }
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The line is in the file by now but not known to be durable, so it is reported as failed and
  // left in place.
  if (SyncFileData(fd_) != 0) {
    lastError_ = errno;
    return false;
  }
  return true;
}

int StationLog::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

}  // namespace qel
