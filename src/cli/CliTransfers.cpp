// upload, download and reading a module's configuration for show and diff:
// the window's transfer workflows, run with a stand-in for the window, their
// boxes printed on stderr and their outcome turned into an exit code.
#include <filesystem>
#include <system_error>

#include "CliContext.h"
#include "ConfigFile.h"
#include "ConfigListing.h"
#include "Connect.h"
#include "ConsoleText.h"
#include "PathText.h"
#include "ParameterTable.h"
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

// The exit code of a workflow's outcome.
int ExitCodeOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done: return kExitOk;
    case Outcome::PortHeld:
    case Outcome::PortNotOpened: return kExitPortFailed;
    case Outcome::NoModule: return kExitNoModule;
    case Outcome::WrongModel:
    case Outcome::UnknownModel: return kExitWrongModel;
    case Outcome::ModuleBusy: return kExitModuleBusy;
    case Outcome::ValueRefused: return kExitFileRefused;
    case Outcome::AddressUnreadable:
    case Outcome::Declined:
    case Outcome::NoLineSettings:
    case Outcome::LiveStateFailed:
    case Outcome::BlockFailed: break;
  }
  return kExitTransferFailed;
}

// Names the block whose transaction failed, when one did; the exit code.
int Failed(CliContext& cli, const TransferOutcome& outcome) {
  if (outcome.FailedBlock)
    cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_transferfailedat) + outcome.FailedBlock->LogText);
  return ExitCodeOf(outcome.What);
}

// Anything by that name, a dangling link included.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(PathFromText(path), ec));
}

int RefuseExisting(CliContext& cli, const std::string& path) {
  cli.Op.ShowMessage(BoxKind::Error, path + ": " + cli.Op.Text(Txt::dialog_fileexistsstr) + " (--force)");
  return kExitFileRefused;
}

// Upload from Device into the session's record; kExitOk when it succeeded.
int UploadInto(CliContext& cli, ModuleSession& s) {
  CliForm form(s.State, cli);
  const TransferOutcome outcome = MI_UploadFromDeviceClick(s.State, s.Link, cli.Op, form);
  return outcome.Succeeded() ? kExitOk : Failed(cli, outcome);
}

// What differs between what was written and what the module gave back, one
// line per difference: each parameter by its label, then every other word of
// a block (a reserved word no parameter shows) by its block and register,
// then the NetIn contacts the download sent. Every word of every block counts.
std::vector<std::string> ReadBackDifferences(const ConfigRecord& written, uint16_t netIn, const SharedState& readBack,
                                             const CliContext& cli) {
  std::vector<std::string> lines = DiffLines(written, readBack.Record, cli.Texts);
  for (const TransferBlock& b : TransferPlan(written.DeviceId, TransferDirection::Download)) {
    if (b.Kind == Block::NetInBits) {
      for (int n = 1; n <= 16; ++n) {
        const bool sent = (netIn >> (n - 1)) & 1u;
        const bool held = (readBack.NetInBits >> (n - 1)) & 1u;
        if (sent != held) lines.push_back(NetInName(n) + ": " + std::string(NetInStateText(sent)) + " -> " +
                                          std::string(NetInStateText(held)));
      }
      continue;
    }
    const int16_t* a = BlockWords(written.Image, b.Kind, b.Entry);
    const int16_t* c = BlockWords(readBack.Record.Image, b.Kind, b.Entry);
    for (int w = 0; w < b.WordCount; ++w) {
      if (a[w] == c[w]) continue;
      // A word that a parameter shows is named above already.
      ConfigRecord one = written;
      BlockWords(one.Image, b.Kind, b.Entry)[w] = c[w];
      if (!ParameterDifferences(written, one).empty()) continue;
      lines.push_back(FillPlaceholders(cli.Op.Text(Txt::transfer_registerword),
                                       {b.LogText, std::to_string(b.FirstRegister + w),
                                        std::to_string(static_cast<uint16_t>(a[w])),
                                        std::to_string(static_cast<uint16_t>(c[w]))}));
    }
  }
  return lines;
}

// What went out, one line per block, on stdout.
void PrintBlocks(CliContext& cli, uint16_t deviceId) {
  std::string text;
  for (const TransferBlock& b : TransferPlan(deviceId, TransferDirection::Download))
    text += b.LogText + ": " +
            FillPlaceholders(cli.Op.Text(b.WordCount == 1 ? Txt::transfer_blockword : Txt::transfer_blockwords),
                             {std::to_string(b.WordCount), std::to_string(b.FirstRegister)}) +
            "\n";
  WriteText(cli.Out, text);
  std::fflush(cli.Out);
}

// Reads everything back through a new connection (the module may now listen
// at the address and line settings just written, which the search tries
// first) and compares it with what was written. On a difference every
// differing parameter is named, then the failure.
int Verify(CliContext& cli, const PortChoice& port, const ConfigRecord& written, uint16_t netIn) {
  ModuleSession v(cli, port);
  v.State.Record = written;
  ApplyModel(v.State, written.DeviceId);
  if (const int code = Connect(cli, v); code != kExitOk) return code;
  TransferOutcome outcome;
  if (!UploadBlocks(v.State, v.Link, cli.Op, &outcome)) return Failed(cli, outcome);
  const std::vector<std::string> differences = ReadBackDifferences(written, netIn, v.State, cli);
  if (differences.empty()) return kExitOk;
  for (const std::string& line : differences) cli.Op.ShowMessage(BoxKind::Error, line);
  cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_verifyfailed));
  return kExitTransferFailed;
}

}  // namespace

int ReadModuleConfig(CliContext& cli, const PortChoice& port, ConfigRecord& record, SharedState* session) {
  // The blocks as the module holds them, read as an upload reads them but
  // without the upload's repair of sensor types: a comparison must see what
  // the module really has.
  ModuleSession s(cli, port);
  if (const int code = ConnectToKnownModel(cli, s); code != kExitOk) return code;
  TransferOutcome outcome;
  if (!UploadBlocks(s.State, s.Link, cli.Op, &outcome)) {
    cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_uploadfailed));
    Failed(cli, outcome);
    return kExitTransferFailed;
  }
  record = s.State.Record;
  if (session) *session = s.State;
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
  PrintText(cli.Out, "%s\n", path.c_str());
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
  // A verified download is reported done only once the module holds what was
  // written: its own "successfully completed" waits for the read-back.
  cli.Op.HoldInformation(verify);
  const TransferOutcome outcome = MI_DownloadToDeviceClick(s.State, s.Link, cli.Op, form);
  if (!outcome.Succeeded()) {
    cli.Op.ReleaseHeld();
    return Failed(cli, outcome);
  }
  if (verify) {
    if (const int code = Verify(cli, port, written, netIn); code != kExitOk) {
      cli.Op.DropHeld();
      return code;
    }
    cli.Op.ReleaseHeld();
  }
  PrintBlocks(cli, written.DeviceId);
  if (verify) {
    PrintText(cli.Out, "%s\n", cli.Op.Text(Txt::dialog_verifyok).c_str());
    std::fflush(cli.Out);
  }
  return kExitOk;
}

}  // namespace qel::cli
