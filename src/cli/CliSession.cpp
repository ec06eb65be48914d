// The session with a module, the connection search and the loading of a
// configuration, shared by the commands.
#include "CliContext.h"
#include "ConfigFile.h"
#include "Connect.h"

namespace qel::cli {

ModuleSession::ModuleSession(CliContext& cli, const PortChoice& choice) : Link(State, Port, Clock, cli.Op, cli.Log) {
  ResetSharedState(State);
  State.Record.Language = cli.Language;
  State.DataFolder = cli.DataFolder;
  State.ComPortNumber = choice.Number;
  State.Link.GivenAddress = choice.Address;
  const std::string device = choice.Device;
  Link.SetDeviceNameResolver([device](int) { return device; });
}

ModuleSession::~ModuleSession() { Link.CloseCommPort(); }

void ApplyModel(SharedState& state, uint16_t deviceId) {
  state.Record.DeviceId = deviceId;
  SelectModel(state, deviceId);
}

int Connect(CliContext& cli, ModuleSession& session) {
  const int result = ConnectToDevice(session.State, session.Link, cli.Op);
  switch (ConnectOutcomeOf(result, session.State)) {
    case Outcome::Done: return kExitOk;
    case Outcome::NoModule: return kExitNoModule;
    case Outcome::PortNotOpened: return kExitPortFailed;  // the search showed its box
    default: break;
  }
  // A module that was found but whose address could not be read gets the
  // device check's box.
  cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_operationfailed));
  return kExitTransferFailed;
}

int ConnectToKnownModel(CliContext& cli, ModuleSession& session) {
  if (const int code = Connect(cli, session); code != kExitOk) return code;
  if (DeviceIndexOf(session.State.Link.ConnectedDeviceId) == 0) {
    cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_unknowndevicetype));
    return kExitWrongModel;
  }
  ApplyModel(session.State, session.State.Link.ConnectedDeviceId);
  return kExitOk;
}

int LoadConfigFile(CliContext& cli, const std::string& path, ConfigRecord& record) {
  SharedState state;
  ResetSharedState(state);
  if (!ReadConfigFile(state, cli.Op, path)) return kExitFileRefused;
  record = state.Record;
  return kExitOk;
}

int LoadConfig(CliContext& cli, const ConfigSource& source, ConfigRecord& record) {
  if (source.Port) return ReadModuleConfig(cli, *source.Port, record);
  return LoadConfigFile(cli, source.File, record);
}

}  // namespace qel::cli
