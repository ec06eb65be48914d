// The station's record: one line per module appended to a CSV file (or, for
// --json-log, a JSON object per line), shared by every slot.
//
// Durability: a record is one write() of the whole line followed by a data
// sync, both done before Append returns, and Append returns before the slot
// shows the result: a PASS on the screen is on the disk. A station killed
// mid-write can leave at most the start of one line (a write() cut short);
// Open cuts such a trailing partial line off again, so the file holds only
// whole records (the module it belonged to was never reported, as its
// Append had not returned). A new or empty CSV file gets the header line.
//
// Threads: Append may be called from any slot's thread; a mutex serialises
// the writes. Open and Close belong to the thread that owns the station,
// before it starts and after it has ended.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Station.h"

namespace qel {

enum class StationLogFormat { Csv, JsonLines };

// The CSV columns, in order.
std::vector<std::string> StationLogColumns();

// A record as one line (with its line feed).
std::string StationCsvLine(const ModuleRecord& record, const StationSetup& setup);
std::string StationJsonLine(const ModuleRecord& record, const StationSetup& setup);

// The fields of one CSV line (quotes undone); what a script reading the log
// does, for tests and tools.
std::vector<std::string> SplitCsvLine(const std::string& line);

// CRC-32 (the zip polynomial) of a file's bytes, 8 lower-case hex digits;
// empty when the file cannot be read.
std::string FileCrc32(const std::string& path);

class StationLog {
 public:
  StationLog() = default;
  ~StationLog();
  StationLog(const StationLog&) = delete;
  StationLog& operator=(const StationLog&) = delete;

  // Opens (creates) the file for appending. False with `error` (errno) when
  // it cannot; `cutBytes` receives the length of a trailing partial line cut off.
  bool Open(const std::string& path, StationLogFormat format, int& error, size_t& cutBytes);
  void Close();

  // Appends the record, whole and synced; false (errno in LastError) when
  // the write or the sync failed.
  bool Append(const ModuleRecord& record, const StationSetup& setup);
  int LastError() const;
  const std::string& Path() const { return path_; }

 private:
  mutable std::mutex mutex_;
  int fd_ = -1;
  int lastError_ = 0;
  StationLogFormat format_ = StationLogFormat::Csv;
  std::string path_;
};

}  // namespace qel
