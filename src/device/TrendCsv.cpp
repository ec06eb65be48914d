/*
 * Writes the watch scan to a CSV file, one row per cycle. Start opens the file, fixes the channel
 * count and writes the header; WriteRow then builds each row in a reused buffer and appends it
 * through the recording-file helpers. Any write error ends the recording, after which WriteRow
 * returns EBADF until Start is called again.
 */
#include "TrendCsv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "NumberText.h"
#include "PortableIo.h"
#include "RecordingFile.h"

namespace qel {

namespace {

// Must equal the number of columns Start names per channel, since WriteRow fills skipped channels
// with this many commas.
constexpr int kChannelColumns = 6;
constexpr int kStatusColumns = 5;  // IoStatusWords 0..4
constexpr const char* kStatusNames[kStatusColumns] = {"inputs_word", "control_outputs_word", "alarms_word",
                                                      "relays_word", "ssrs_word"};

}  // namespace

std::string DefaultRecordingPath(const std::string& folder, std::time_t when) {
  const std::tm tm = LocalTm(when);
  char name[64];
  std::strftime(name, sizeof name, "Trend_%Y-%m-%d_%H-%M-%S.csv", &tm);
  return (std::filesystem::path(folder) / name).string();
}

std::string IsoLocalTime(int64_t epochMs) {
  // Keeps the milliseconds in 0..999 for times before 1970 as well: -1 gives 999, and the seconds
  // become (-1 - 999) / 1000 = -1.
  const int64_t ms = ((epochMs % 1000) + 1000) % 1000;
  const std::time_t seconds = static_cast<std::time_t>((epochMs - ms) / 1000);
  const std::tm tm = LocalTm(seconds);
  char text[48];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  const long offset = UtcOffsetSeconds(tm, seconds);  // as in force at that moment
  // The sign is printed apart from the digits, so -12600 gives "-03:30" and an offset of -1800
  // keeps its minus as "-00:30".
  const long abs = offset < 0 ? -offset : offset;
  std::snprintf(text + n, sizeof text - n, ".%03d%c%02ld:%02ld", static_cast<int>(ms), offset < 0 ? '-' : '+',
                abs / 3600, abs % 3600 / 60);
  return text;
}

std::string DegreesText(int16_t word, int factor) { return ScaledWordText(word, factor); }

TrendCsvRecorder::~TrendCsvRecorder() { Stop(); }

int TrendCsvRecorder::Start(const std::string& path, int channels) {
  Stop();
  file_ = OpenRecordingFile(path, true);
  openFailed_ = file_.Fd < 0;
  if (file_.Fd < 0) return file_.Error;
  path_ = path;
  // Held for the whole recording, so the rows keep the header's width even if the model's channel
  // count changes.
  channels_ = std::clamp(channels, 0, kMaxEntries);
  rows_ = 0;
  std::string header = "time,elapsed_s,cycle";
  for (int ch = 1; ch <= channels_; ++ch) {
    // The prefix carries the leading comma, so each name brings its own separator.
    const std::string p = ",ch" + std::to_string(ch) + "_";
    header += p + "sensor" + p + "measured_degC" + p + "set_degC" + p + "softstart_set_degC" + p +
              "autotune_state" + p + "autotune_elapsed_s";
  }
  for (const char* name : kStatusNames) header += std::string(",") + name;
  header += "\r\n";
  if (const int error = AppendRows(file_, header)) {
    // A recording that could not even start leaves no empty file behind.
    DiscardRecordingFile(file_);
    return error;
  }
  return 0;
}

int TrendCsvRecorder::WriteRow(const SharedState& state, bool good, int64_t epochMs, double elapsedS) {
  if (file_.Fd < 0) return EBADF;
  std::string& r = row_;
  r.clear();
  r += IsoLocalTime(epochMs);
  r += ',';
  r += FixedText(elapsedS, 3);
  r += good ? ",ok" : ",failed";
  for (int ch = 1; ch <= channels_; ++ch) {
    const auto& live = state.LiveChannelState[ch - 1];
    if (!good || live[LiveWord::Valid] == 0) {
      // Six commas are six empty fields. A bad sensor gives ",BAD" and five commas, again six
      // fields, so later columns stay in place.
      r.append(kChannelColumns, ',');
      continue;
    }
    if (live[LiveWord::MeasurementState] != 0) {
      r += ",BAD";
      r.append(kChannelColumns - 1, ',');
      continue;
    }
    const int factor = ChannelFactor(state.Record.Image, ch);
    const auto word = [&](int i) { return static_cast<int16_t>(live[i]); };
    r += ",GOOD,";
    r += DegreesText(word(LiveWord::MeasuredTemperature), factor);
    r += ',';
    r += DegreesText(word(LiveWord::CurrentSet), factor);
    r += ',';
    if (live[LiveWord::SoftStartOn] != 0) r += DegreesText(word(LiveWord::SoftStartSet), factor);
    r += ',';
    r += live[LiveWord::AutotuneOn] != 0 ? std::to_string(word(LiveWord::AutotuneState)) : std::string("0");
    r += ',';
    if (live[LiveWord::AutotuneOn] != 0) r += std::to_string(word(LiveWord::AutotuneElapsedS));
  }
  for (int w = 0; w < kStatusColumns; ++w) {
    r += ',';
    // The separator is written regardless; the value stays empty when the status words are not
    // valid, even in an "ok" cycle.
    if (good && state.IoStatusValid) r += std::to_string(state.IoStatusWords[w]);
  }
  r += "\r\n";

  // A file whose folder was removed takes writes that no one will ever read.
  struct stat st {};
  // A link count of 0 means that the open file no longer has a name. The error is saved before
  // Stop, whose close could change errno.
  const int error = ::fstat(file_.Fd, &st) != 0 ? errno : st.st_nlink == 0 ? ENOENT : 0;
  if (error != 0) {
    Stop();
    return error;
  }
  if (const int writeError = AppendRows(file_, r)) {
    Stop();
    return writeError;
  }
  ++rows_;
  return 0;
}

void TrendCsvRecorder::Stop() {
  if (file_.Fd < 0) return;
  ::close(file_.Fd);
  // Marks the recorder as idle, so a second Stop, such as the destructor's, cannot close a
  // descriptor number that has since been reused.
  file_.Fd = -1;
}

}  // namespace qel
