// Recording the watch scan to a CSV file: one row per cycle, written and
// pushed to the disk as it comes, so a crash or a power loss costs at most
// the row being written. Comma-separated, decimal point, plain ASCII (valid
// UTF-8), one header row naming every column with its unit; spreadsheet
// programs and pandas read it as it is.
//
// Columns: time (ISO-8601 local time with its UTC offset, milliseconds),
// elapsed_s (seconds since the recording started), cycle ("ok" or "failed"),
// then per channel of the model the sensor state ("GOOD"/"BAD"), the
// measured temperature, the working SET and the soft-start SET in degrees C
// (the soft-start SET only while the ramp runs), the autotune state number
// (0: off) and its elapsed seconds, and last the status words as unsigned
// decimal numbers: inputs (bit n-1: input n), control outputs, alarms,
// relays, SSRs. A failed cycle keeps its time and marks "failed"; every value
// of its row is empty, as are the values of a channel whose sensor is bad.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "RecordingFile.h"
#include "model/QEL_Declarations.h"

namespace qel {

// "Trend_2026-12-13_21-05-09.csv" in `folder`, from the local time of `when`.
std::string DefaultRecordingPath(const std::string& folder, std::time_t when);
// ISO-8601 local time with milliseconds and UTC offset: "2026-12-13T21:05:09.250+01:00".
std::string IsoLocalTime(int64_t epochMs);
// A live temperature word in degrees as plain decimal text: 253 with factor
// 10 gives "25.3", -5 gives "-0.5"; with factor 1 the word itself.
std::string DegreesText(int16_t word, int factor);

class TrendCsvRecorder {
 public:
  TrendCsvRecorder() = default;
  ~TrendCsvRecorder();
  TrendCsvRecorder(const TrendCsvRecorder&) = delete;
  TrendCsvRecorder& operator=(const TrendCsvRecorder&) = delete;

  // Creates or empties the file and writes the header for channels 1..n.
  // Returns 0, or the system's error code (nothing is recording then);
  // OpenFailed() tells whether the file could not be opened at all or its
  // header could not be written.
  int Start(const std::string& path, int channels);
  bool OpenFailed() const { return openFailed_; }
  // One row for a cycle at this time. Returns 0, or the system's error code
  // when the row could not be written whole: the file is then cut back to its
  // last whole row, closed, and the recording has stopped. A file that was
  // deleted (its folder removed) counts as an error too (ENOENT).
  int WriteRow(const SharedState& state, bool good, int64_t epochMs, double elapsedS);
  void Stop();

  bool Recording() const { return file_.Fd >= 0; }
  const std::string& Path() const { return path_; }
  uint64_t Rows() const { return rows_; }

 private:
  RecordingFile file_;  // its Size: bytes of whole rows in the file
  bool openFailed_ = false;
  int channels_ = 0;
  std::string path_;
  uint64_t rows_ = 0;
  std::string row_;   // reused for every row
};

}  // namespace qel
