// watch: the watch page's read cycle without pause, one line per good cycle
// with its time, optionally into a CSV file as well. Failed cycles are counted
// and reported on stderr; Ctrl+C ends the loop after the cycle in progress and
// the port is released as always.
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

#include "CliContext.h"
#include "Connect.h"
#include "ConsoleText.h"
#include "PortableIo.h"
#include "RecordText.h"
#include "RecordingFile.h"
#include "StopRequests.h"
#include "WatchDisplay.h"
#include "WatchScan.h"

namespace qel::cli {

namespace {

// "2026-12-13T23:10:00.123Z"
std::string IsoTimestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::tm utc = UtcTm(seconds);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &utc);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms));
  return std::string(date) + millis;
}

using Columns = std::vector<std::pair<std::string, std::string>>;

// The watch page's values after a cycle: per channel its seven labels, then
// the input/output status grid and the CRC error grid, named by their row
// titles.
Columns WatchColumns(const SharedState& state, const QELLanguages& texts, const HeatHysteresisValues& hys) {
  Columns columns;
  const Txt rowTitles[] = {Txt::l_hvra_watchmoortitlecaption,          Txt::l_hvra_meastemp_titlecaption,
                           Txt::l_hvra_watch_currentheatsettitlecaption, Txt::l_hvra_watch_rampingtitlecaption,
                           Txt::l_hvra_watchrampsetvalue_titlecaption,  Txt::l_hvra_watchautotunestatus_titlecaption,
                           Txt::l_hvra_watchautotuneelapsedtime_titlecaption};
  const Txt channelTitles[] = {Txt::l_hvrchannel1titlecaption, Txt::l_hvrchannel2titlecaption,
                               Txt::l_hvrchannel3titlecaption, Txt::l_hvrchannel4titlecaption};
  for (int n = 1; n <= state.ChannelCount && n <= kWatchChannels; ++n) {
    const WatchChannelView v = WatchChannelValues(state, n, false, texts);
    const std::string values[] = {v.MeasState, v.MeasTemp, v.CurrentSet, v.RampStatus,
                                  v.RampSet, v.AutotuneStatus, v.AutotuneTime};
    for (size_t i = 0; i < std::size(rowTitles); ++i)
      columns.emplace_back(texts.Text(channelTitles[n - 1]) + " " + texts.Text(rowTitles[i]), values[i]);
  }
  for (int row = 0; row < kStatusGridRows; ++row) {
    const auto name = SG_HVRAStatusCellContent(state, hys, 0, row, texts);
    const auto value = SG_HVRAStatusCellContent(state, hys, 1, row, texts);
    // Rows the model lacks show dashes after a good cycle: left out.
    if (name && value && name->Text != kDashes && value->Text != kDashes) columns.emplace_back(name->Text, value->Text);
  }
  for (int row = 0; row < kCrcGridRows; ++row) {
    const auto name = SG_HVRAStatusCRCCellContent(state, 0, row, texts);
    const auto value = SG_HVRAStatusCRCCellContent(state, 1, row, texts);
    if (name && value) columns.emplace_back(name->Text, value->Text);
  }
  return columns;
}

// The channels' control parameters, whose sensor types give the scale of the
// live temperatures and whose hysteresis tells PID from on/off control.
bool ReadChannelParams(ModuleSession& s) {
  const auto address = ModuleAddress(s.State.Link.DeviceAddress);
  if (!address) return false;
  for (int n = 1; n <= s.State.ChannelCount; ++n) {
    const auto where = BlockLocationOf(Block::SensorChannelParams, n);
    if (!s.Link.ReadRegisters(kFnReadHolding, *address, where->FirstRegister, where->WordCount)) return false;
    int16_t* words = BlockWords(s.State.Record.Image, Block::SensorChannelParams, n);
    for (int i = 0; i < where->WordCount; ++i) words[i] = static_cast<int16_t>(s.Link.ReplyWords[i]);
  }
  return true;
}

}  // namespace

int Watch(CliContext& cli, const PortChoice& port, const std::string& csvPath, bool force, long count) {
  // The CSV file first: a path that cannot be written ends the command before
  // the module is touched.
  RecordingFile csv;
  if (!csvPath.empty()) {
    csv = OpenRecordingFile(csvPath, force);
    if (csv.Fd < 0) {
      cli.Op.ShowMessage(BoxKind::Error, csv.Error == EEXIST
                                             ? csvPath + ": " + cli.Op.Text(Txt::dialog_fileexistsstr) + " (--force)"
                                             : cli.Op.Text(Txt::dialog_fileopenerrorstr) + std::to_string(csv.Error));
      return kExitFileRefused;
    }
  }
  // A CSV without a single row (the module never answered, the disk was
  // full) is closed and, when this command made it, removed again.
  bool recorded = false;
  struct CsvCloser {
    RecordingFile& csv;
    const bool& recorded;
    ~CsvCloser() {
      if (!recorded) DiscardRecordingFile(csv);
      if (csv.Fd >= 0) ::close(csv.Fd);
    }
  } closer{csv, recorded};

  ModuleSession s(cli, port);
  if (const int code = ConnectToKnownModel(cli, s); code != kExitOk) return code;
  if (!OpenWithLastSettings(s.State, s.Link)) {
    ShowOpenPortError(s.Link, cli.Op);
    return kExitPortFailed;
  }
  if (!ReadChannelParams(s)) {
    s.Link.CloseCommPort();
    cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_scanfailed));
    return kExitTransferFailed;
  }
  HeatHysteresisValues hys{};
  for (int n = 1; n <= s.State.ChannelCount; ++n)
    hys[n - 1] = FromRegisterValue(s.State.Record.Image, n, s.State.Record.Image.SensorChannelParams[n - 1].H_HYS);

  StopRequests signals;
  ClearLiveState(s.State);
  uint32_t scanCount = 0;
  uint32_t errorCount = 0;
  bool headerWritten = false;
  bool outputFailed = false;
  // An adapter pulled out is reopened as the window's scan does; each cycle
  // until it is back fails and counts.
  LostDeviceReopener reopener(s.Link);
  reopener.Restart();
  while (!signals.Raised() && !outputFailed && (count <= 0 || scanCount < static_cast<unsigned long>(count))) {
    const bool present = !s.Link.DeviceLost() || reopener.Reopen([&] { return !signals.Raised(); });
    const bool ok = present && ReadLiveState(s.State, s.Link, cli.Op);
    ++scanCount;
    const std::string time = IsoTimestamp();
    if (!ok) {
      ++errorCount;
      ClearLiveState(s.State);
      PrintText(cli.Err, "%s: %s %s%u\n", cli.Op.Text(Txt::dialog_errorheader).c_str(), time.c_str(),
                cli.Op.Text(Txt::l_hvra_commerrcountcaption).c_str(), errorCount);
      std::fflush(cli.Err);
      continue;
    }
    const Columns columns = WatchColumns(s.State, cli.Texts, hys);
    std::string line = time;
    for (const auto& [name, value] : columns) line += "  " + name + ": " + value;
    outputFailed = !WriteText(cli.Out, line + "\n") || std::fflush(cli.Out) != 0;
    if (csv.Fd >= 0) {
      std::string row;
      if (!headerWritten) {
        row = "time";
        for (const auto& column : columns) row += "," + CsvField(column.first);
        row += "\n";
        headerWritten = true;
      }
      row += time;
      for (const auto& column : columns) row += "," + CsvField(column.second);
      row += "\n";
      // Written whole or cut back to the last whole row (a full disk, a size
      // limit), as the window's recorder does.
      if (const int error = AppendRows(csv, row)) {
        cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_filewriteerrorstr) + std::to_string(error));
        outputFailed = true;
      } else {
        recorded = true;
      }
    }
  }
  s.Link.CloseCommPort();
  PrintText(cli.Err, "%s%u, %s%u\n", cli.Op.Text(Txt::l_hvra_scancountcaption).c_str(), scanCount,
            cli.Op.Text(Txt::l_hvra_commerrcountcaption).c_str(), errorCount);
  std::fflush(cli.Err);
  if (outputFailed) return kExitFileRefused;
  return errorCount == 0 ? kExitOk : kExitTransferFailed;
}

}  // namespace qel::cli
