// What every command of vantoro-cli works with: the texts in the chosen
// language, the operator and log that print to stderr, the data folder, and
// the session with a module (the shared state, the port (a local line or a
// network one), the clock and the Modbus link) built on them.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "CliOperator.h"
#include "CliPorts.h"
#include "ExitCodes.h"
#include "ModbusLink.h"
#include "NamedSerialPort.h"
#include "QELLanguages.h"
#include "QEL_Declarations.h"
#include "SystemClock.h"

namespace qel::cli {

struct CliContext {
  CliContext(std::FILE* out, std::FILE* err, bool verbose)
      : Out(out), Err(err), Verbose(verbose), Op(err, verbose), Log(err, verbose) {
    Op.AttachTexts(&Texts);
  }
  CliContext(const CliContext&) = delete;
  CliContext& operator=(const CliContext&) = delete;

  std::FILE* Out;  // results
  std::FILE* Err;  // messages
  bool Verbose;
  QELLanguages Texts;
  uint32_t Language = 1;  // the record's Language of files written: 0 Turkish, 1 English
  std::string DataFolder;
  CliOperator Op;
  CliLog Log;
};

// One module behind one port for the length of a command.
struct ModuleSession {
  ModuleSession(CliContext& cli, const PortChoice& choice);
  ~ModuleSession();
  ModuleSession(const ModuleSession&) = delete;
  ModuleSession& operator=(const ModuleSession&) = delete;

  SharedState State;
  NamedSerialPort Port;
  SystemClock Clock;
  ModbusLink Link;
};

// Where a configuration comes from: a file, or a module behind a port.
struct ConfigSource {
  std::string File;
  std::optional<PortChoice> Port;
};

// The counts of a model (channels, outputs, inputs, network inputs) into the
// shared state and the model into the record, as selecting it in the window
// does; nothing but DeviceId for a device ID outside the catalogue.
void ApplyModel(SharedState& state, uint16_t deviceId);

// The connection search with the record's line settings first. Returns
// kExitOk when connected, else the exit code, the search's box having been
// shown (plus "Operation failed..." when the module was found but its address
// could not be read).
int Connect(CliContext& cli, ModuleSession& session);

// Connect, then the model the module reported into the session's state (as
// ApplyModel); kExitWrongModel, with the unknown-device box, for a device ID
// outside the catalogue.
int ConnectToKnownModel(CliContext& cli, ModuleSession& session);

// The configuration of a file as the window's reader accepts it (its warnings
// shown); kExitFileRefused when refused.
int LoadConfigFile(CliContext& cli, const std::string& path, ConfigRecord& record);

// The configuration a module holds, block by block as an upload reads it, but
// unrepaired: what the module really holds. `session`, when given, receives
// the session's state after the read (the link's findings, the NetIn word).
int ReadModuleConfig(CliContext& cli, const PortChoice& port, ConfigRecord& record, SharedState* session = nullptr);

int LoadConfig(CliContext& cli, const ConfigSource& source, ConfigRecord& record);

// The commands; each returns its exit code.
int Identify(CliContext& cli, const PortChoice& port, bool json);
int Show(CliContext& cli, const ConfigSource& source, bool json);
int Diff(CliContext& cli, const ConfigSource& a, const ConfigSource& b);
int Report(CliContext& cli, const ConfigSource& source, const std::string& output);
int Watch(CliContext& cli, const PortChoice& port, const std::string& csvPath, bool force, long count);
int Upload(CliContext& cli, const PortChoice& port, const std::string& path, bool force);
int Download(CliContext& cli, const PortChoice& port, const std::string& path, bool verify);

}  // namespace qel::cli
