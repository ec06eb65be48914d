// identify: the connection search of the program, then what the module
// reported and the line settings under which it answered.
#include "CliContext.h"
#include "ConfigListing.h"
#include "Connect.h"
#include "ConsoleText.h"

namespace qel::cli {

int Identify(CliContext& cli, const PortChoice& port, bool json) {
  ModuleSession session(cli, port);
  // Connect has shown its own message by now, so only the code is passed on. Everything below
  // reads what the search left in the session's state.
  if (const int code = Connect(cli, session); code != kExitOk) return code;

  const LinkState& link = session.State.Link;
  // A device ID outside the catalogue has no model. The device is then "?", and the report is
  // still printed so that the ID can be seen; the error follows after it.
  const DeviceModel* model = ModelAt(DeviceIndexOf(link.ConnectedDeviceId));
  const std::string device = model ? DeviceTitleOf(*model) : "?";
  const std::string revision = RevisionText(link.ConnectedRevision);
  const int baud = BaudRateTable[static_cast<size_t>(link.LastBaudIndex)];
  const std::string_view line = LineModeTexts[static_cast<size_t>(link.LastLineModeIndex)];

  std::string text;
  if (json) {
    // The revision is given as number and as text, for comparing and for reading. "port" is the
    // device opened, not the name typed: for COM1 it is what the port map leads to.
    text = "{\n  \"model\": " + std::to_string(link.ConnectedDeviceId) + ",\n  \"device\": " + JsonString(device) +
           ",\n  \"revision\": " + std::to_string(link.ConnectedRevision) +
           ",\n  \"revisionText\": " + JsonString(revision) + ",\n  \"address\": " +
           std::to_string(link.DeviceAddress) + ",\n  \"baud\": " + std::to_string(baud) +
           ",\n  \"line\": " + JsonString(line) + ",\n  \"port\": " + JsonString(port.Device) + "\n}\n";
  } else {
    text = "model: " + std::to_string(link.ConnectedDeviceId) + "\ndevice: " + device + "\nrevision: " + revision +
           "\naddress: " + std::to_string(link.DeviceAddress) + "\nbaud: " + std::to_string(baud) +
           "\nline: " + std::string(line) + "\nport: " + port.Device + "\n";
  }
  WriteText(cli.Out, text);
  std::fflush(cli.Out);
  // Checked after the output is flushed, so a script gets the complete report together with
  // kExitWrongModel.
  if (!model) {
    cli.Op.ShowMessage(BoxKind::Error, cli.Op.Text(Txt::dialog_unknowndevicetype));
    return kExitWrongModel;
  }
  return kExitOk;
}

}  // namespace qel::cli
