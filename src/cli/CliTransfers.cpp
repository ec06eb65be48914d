// upload, download and reading a module's configuration for show and diff:
// the window's transfer workflows, run with a stand-in for the window, their
// boxes printed on stderr and their outcome turned into an exit code.
#include <filesystem>
#include <system_error>

#include "CliContext.h"
#include "ConfigFile.h"
#include "ConfigListing.h"
#include "Connect.h"
#include "StopRequests.h"
#include "Transfers.h"

namespace qel::cli {

namespace {

// What the transfer workflows ask of the window, done to the shared state
// alone: no controls to refresh.
class CliForm : public FormOperations {
 public:
  CliForm(SharedState& state, const CliContext& cli) : state_(state), cli_(cli) {}

  void ReGenarateForm() override {
    const int port = state_.ComPortNumber;
    ResetSharedState(state_);
    state_.Record.Language = cli_.Language;
    state_.DataFolder = cli_.DataFolder;
    state_.ComPortNumber = port;
  }
  void ResetForm() override {}
  void SelectMDevicexxx(uint16_t deviceId, uint16_t) override { ApplyModel(state_, deviceId); }
  void Update_Content() override {}
  void UIParamsSaved() override { state_.UnsavedChanges = false; }
  void ShowWatchValues() override {}

 private:
  SharedState& state_;
  const CliContext& cli_;
};

// The exit code of a failed transfer, from the first box that tells why.
int FailureCode(const CliContext& cli) {
  const auto is = [&](const std::string& shown, Txt id) { return shown == cli.Op.Text(id); };
  for (const std::string& shown : cli.Op.Shown()) {
    if (is(shown, Txt::dialog_opencommporterrorstr) || is(shown, Txt::dialog_commportbeingusedstr))
      return kExitPortFailed;
    if (is(shown, Txt::dialog_noconnectiontodevice)) return kExitNoModule;
    if (is(shown, Txt::dialog_deviceidmismatch) || is(shown, Txt::dialog_unknowndevicetype)) return kExitWrongModel;
    if (is(shown, Txt::dialog_autotuneactivefordownload)) return kExitModuleBusy;
  }
  return kExitTransferFailed;
}

// Names the block whose transaction failed, when the log saw one.
void ReportFailedBlock(CliContext& cli) {
  if (!cli.Log.FailedBlock().empty())
    cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_transferfailedat) + cli.Log.FailedBlock());
}

// Anything by that name, a dangling link included.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

int RefuseExisting(CliContext& cli, const std::string& path) {
  cli.Op.ShowMessage(BoxKind::Error, path + ": " + cli.Op.Text(Txt::dialog_fileexistsstr) + " (--force)");
  return kExitFileRefused;
}

// Upload from Device into the session's record; kExitOk when it succeeded.
int UploadInto(CliContext& cli, ModuleSession& s) {
  CliForm form(s.State, cli);
  cli.Log.Reset();
  MI_UploadFromDeviceClick(s.State, s.Link, cli.Op, form);
  if (!s.State.ConfigNotSynchronised) return kExitOk;
  ReportFailedBlock(cli);
  return FailureCode(cli);
}

// The words of every block of the plan that differ between the two records
// (and the NetIn word the download sent).
bool SameBlocks(const ConfigRecord& written, uint16_t netIn, const SharedState& readBack) {
  for (const TransferBlock& b : TransferPlan(written.DeviceId, TransferDirection::Upload)) {
    if (b.Kind == Block::NetInBits) {
      if (readBack.NetInBits != netIn) return false;
      continue;
    }
    const int16_t* a = BlockWords(written.Image, b.Kind, b.Kind == Block::OutputParams ? 1 : b.Index);
    const int16_t* c = BlockWords(readBack.Record.Image, b.Kind, b.Kind == Block::OutputParams ? 1 : b.Index);
    for (int w = 0; w < b.WordCount; ++w)
      if (a[w] != c[w]) return false;
  }
  return true;
}

}  // namespace

int ReadModuleConfig(CliContext& cli, const PortChoice& port, ConfigRecord& record) {
  // The blocks as the module holds them, read as an upload reads them but
  // without the upload's repair of sensor types: a comparison must see what
  // the module really has.
  ModuleSession s(cli, port);
  if (const int code = Connect(cli, s); code != kExitOk) return code;
  if (DeviceIndexOf(s.State.Link.ConnectedDeviceId) == 0) {
    cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_unknowndevicetype));
    return kExitWrongModel;
  }
  ApplyModel(s.State, s.State.Link.ConnectedDeviceId);
  cli.Log.Reset();
  if (!UploadBlocks(s.State, s.Link, cli.Op)) {
    cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_uploadfailed));
    ReportFailedBlock(cli);
    return kExitTransferFailed;
  }
  record = s.State.Record;
  return kExitOk;
}

int Upload(CliContext& cli, const PortChoice& port, const std::string& path, bool force) {
  const HoldStopRequests hold;
  if (!force && Exists(path)) return RefuseExisting(cli, path);
  ModuleSession s(cli, port);
  if (const int code = UploadInto(cli, s); code != kExitOk) return code;
  // The file is written as the window's Save writes it: whole, or not at all.
  if (!force && Exists(path)) return RefuseExisting(cli, path);
  s.State.Record.Language = cli.Language;
  if (!WriteConfigFile(s.State, cli.Op, path)) return kExitFileRefused;
  std::fprintf(cli.Out, "%s\n", path.c_str());
  std::fflush(cli.Out);
  return kExitOk;
}

int Download(CliContext& cli, const PortChoice& port, const std::string& path, bool verify) {
  const HoldStopRequests hold;
  ConfigRecord record{};
  if (const int code = LoadConfigFile(cli, path, record); code != kExitOk) return code;

  ModuleSession s(cli, port);
  // As the window's Open: the file's record, then its model selected (which
  // also sets the catalogue's firmware revision).
  s.State.Record = record;
  ApplyModel(s.State, record.DeviceId);
  const ConfigRecord written = s.State.Record;
  const uint16_t netIn = s.State.NetInBits;

  CliForm form(s.State, cli);
  cli.Log.Reset();
  MI_DownloadToDeviceClick(s.State, s.Link, cli.Op, form);
  if (s.State.ConfigNotSynchronised) {
    ReportFailedBlock(cli);
    return FailureCode(cli);
  }
  std::string text;
  for (const TransferBlock& b : TransferPlan(written.DeviceId, TransferDirection::Download))
    text += b.LogText + ": " + std::to_string(b.WordCount) + (b.WordCount == 1 ? " word" : " words") +
            " at register " + std::to_string(b.FirstRegister) +
            "\n";
  std::fputs(text.c_str(), cli.Out);
  std::fflush(cli.Out);
  if (!verify) return kExitOk;

  // Read everything back through a new connection: the module may now listen
  // at the address and line settings just written, which the search tries first.
  ModuleSession v(cli, port);
  v.State.Record = written;
  ApplyModel(v.State, written.DeviceId);
  if (const int code = Connect(cli, v); code != kExitOk) return code;
  cli.Log.Reset();
  TransferFailure failure;
  if (!UploadBlocks(v.State, v.Link, cli.Op, &failure)) {
    ReportFailedBlock(cli);
    return FailureCode(cli);
  }
  if (!SameBlocks(written, netIn, v.State)) {
    for (const std::string& line : DiffLines(written, v.State.Record, cli.Texts))
      cli.Op.ShowMessage(BoxKind::Error, line);
    cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_verifyfailed));
    return kExitTransferFailed;
  }
  std::fprintf(cli.Out, "%s\n", cli.Op.Text(Txt::dialog_verifyok).c_str());
  std::fflush(cli.Out);
  return kExitOk;
}

}  // namespace qel::cli
