// vantoro-cli: the command-line front end on the same core as the window, for
// production lines and service work. Results go to stdout, messages (the
// window's boxes, one line each) to stderr, and the exit code tells a script
// what happened (ExitCodes.h).
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "AppSettings.h"
#include "CliAddress.h"
#include "CliContext.h"
#include "CliFleet.h"
#include "CliLanguage.h"
#include "CliScanBus.h"
#include "CliStation.h"
#include "ConsoleText.h"
#include "NetAddress.h"
#include "PathText.h"
#include "PortMap.h"
#include "ProgramVersion.h"
#include "SerialDevices.h"

namespace {

using namespace qel;
using namespace qel::cli;

// What a port may be, which differs between the systems.
#ifdef _WIN32
constexpr std::string_view kPortNames =
    "Ports: COM1..COM256 (COM1..COM4, COM20, COM21 through the data folder's port map QELPorts.txt),\n"
    "\\\\.\\COMn or a network address (tcp://, rfc2217://, modbus-tcp://HOST:PORT).\n";
// The unknown-port error puts this form in brackets after the rejected name, so it has to stay a
// phrase without a line break; kPortNames is the full sentence for the overview.
constexpr std::string_view kPortNamesShort = "COM1..COM256, \\\\.\\COMn or a network address";
#else
constexpr std::string_view kPortNames =
    "Ports: COM1..COM4, COM20, COM21 (through the data folder's port map QELPorts.txt) or a device path.\n";
constexpr std::string_view kPortNamesShort = "COM1..COM4, COM20, COM21 or a device path";
#endif

// Kept apart from the table below because the text depends on the system. It is a plain pointer to
// a literal, as CommandHelp::Text is, so the table can stay constexpr.
constexpr const char* kPortsHelp =
    "usage: vantoro-cli ports\n"
#ifdef _WIN32
    "Lists the COM ports present as Windows lists them (Device Manager, 'Ports (COM & LPT)'), one a line\n"
    "with its device name after a tab. Then one line per COM name of the port map with the port it opens\n"
    "(the port map QELPorts.txt of the data folder, else the port of that name), followed by a tab and\n"
    "'absent' when that port is not there. Exit 0.\n";
#else
    "Lists the serial devices present, one a line with the device it opens after a tab: the stable names\n"
    "under /dev/serial/by-path (the USB socket: what a station's slot names) and /dev/serial/by-id first,\n"
    "then the ttyUSB, ttyACM and ttyS devices. Then one line per COM name\n"
    "with the device it opens (the port map QELPorts.txt of the data folder, else the built-in one),\n"
    "followed by a tab and 'absent' when that device is not there. Exit 0.\n";
#endif

// First of the two halves of the overview. Overview() puts kPortNames between them, so this half
// ends with a blank line and the second starts directly with the options.
constexpr std::string_view kOverviewCommands =
    "usage: vantoro-cli [--language tr|en] [--data-folder DIR] [--verbose] COMMAND [options]\n"
    "       vantoro-cli --version\n"
    "\n"
    "Commands:\n"
    "  identify --port P                 find the module and show its model, revision, address and line\n"
    "  upload   --port P -o FILE.qel     read the module's configuration into a new configuration file\n"
    "  download --port P FILE.qel        write a configuration file into the module (--verify reads it back)\n"
    "  diff     A B                      list the parameters that differ; A and B are files or --port P\n"
    "  show     FILE.qel | --port P      list the whole configuration (--json for scripts)\n"
    "  watch    --port P | --fleet FILE  print the live values once per read cycle (of several modules: --fleet)\n"
    "  report   FILE.qel | --port P -o OUT.html   write the configuration report as an HTML page\n"
    "  ports                             list the serial devices present and the device each COM name opens\n"
    "  scan-bus --port P                 list every module on a line shared by several (address, model, line)\n"
    "  station  --config FILE.qel --slot NAME=PORT ...   program and verify module after module, per slot\n"
    "\n";
// The exit codes listed here are what scripts rely on. The same numbers are repeated in the
// command texts below, so a change to one has to be carried through both.
constexpr std::string_view kOverviewOptions =
    "Options: --language tr|en chooses the texts (default: the settings file's language); --data-folder DIR\n"
    "uses DIR instead of the window's data folder (QELDataFiles beside the program, or in the user's data\n"
    "directory when the program's folder is not writable); --verbose prints the connection search and the\n"
    "traffic log on stderr; --version prints the version and the data folder in use.\n"
    "--port P --address N (or P@N: COM1@12, /dev/ttyUSB0@12, tcp://host:4001@12) names the module's own\n"
    "address 1..247 for a module on a line shared with others: nothing is then sent to address 0, where\n"
    "every module of a line answers (on modbus-tcp:// the unit id is the address).\n"
    "'vantoro-cli COMMAND --help' describes a command.\n"
    "\n"
    "Language: messages, the labels of show and diff and the columns of watch follow --language. What\n"
    "scripts read stays English whatever the language: the JSON keys and \"unit\" values of --json, the\n"
    "field names of identify, the line settings as the MODBUS page lists them, and the block names of\n"
    "download (as the traffic log names them). Numbers always carry a decimal point.\n"
    "\n"
    "Exit codes: 0 success, 1 differences found (diff), 2 usage error, 3 port cannot be opened,\n"
    "4 no module found, 5 wrong model, 6 transfer failed, 7 file refused, 8 module busy (autotune running),\n"
    "10 a module failed at the station.\n";

// Both members point to string literals, so an entry owns nothing and a pointer handed out by
// HelpOf stays valid for the whole run.
struct CommandHelp {
  const char* Name;
  const char* Text;
};

// This table is also the list of valid commands: main refuses a word that HelpOf does not find
// here. A new entry needs its own branch in main as well, because whatever passes the earlier
// branches there is run as diff.
constexpr CommandHelp kCommandHelp[] = {
    {"identify",
     "usage: vantoro-cli identify --port P [--json]\n"
     "Runs the program's connection search (the 13 line settings in the program's order, the factory\n"
     "settings first) and prints the model, its firmware revision, the module's address and the line\n"
     "settings it answered on. Exit 0, or 3 (port), 4 (no module), 5 (device type not known).\n"},
    {"upload",
     "usage: vantoro-cli upload --port P -o FILE.qel [--force]\n"
     "Reads the module's whole configuration as Upload from Device does and writes it as a configuration\n"
     "file the window opens. An existing file is kept unless --force is given; the file is replaced in\n"
     "one step, never left half-written. Exit 0, or 3, 4, 5, 6 (a block could not be read), 7 (file).\n"},
    {"download",
     "usage: vantoro-cli download --port P FILE.qel [--verify]\n"
     "Writes the configuration file into the module as Download to Device does: the file is checked as the\n"
     "window's Open checks it, the module must be of the file's model and run no autotune, and the blocks\n"
     "go in the program's order with the module's Modbus settings last. Prints the blocks written. With\n"
     "--verify every block is read back and compared, and the download is reported done only when the\n"
     "module holds what was written; otherwise each differing parameter is named. Exit 0, or 3, 4, 5\n"
     "(other model), 6 (a block failed, named on stderr, or the read-back differs), 7 (file refused, or\n"
     "a value no module takes, named on stderr; nothing is sent then),\n"
     "8 (autotune running).\n"},
    {"diff",
     "usage: vantoro-cli diff A B      (A and B: FILE.qel or --port P)\n"
     "Prints every parameter whose value differs, by the name the window gives it, with both values as the\n"
     "window shows them: 'Channel 1 / SET 1 (\u00b0C): 250 -> 260'. Exit 0 when equal, 1 when they differ.\n"},
    {"show",
     "usage: vantoro-cli show FILE.qel|--port P [--json]\n"
     "Prints the whole configuration, one parameter a line as the window labels and shows it, or with\n"
     "--json an object whose keys ('Channel1.SET_1', 'Alarm2.ALRType', 'Output3', ...) stay the same in\n"
     "every language and version; each entry has label, value, text, unit and the register word.\n"},
    {"watch",
     "usage: vantoro-cli watch --port P [--csv FILE [--force]] [--count N]\n"
     "       vantoro-cli watch --port P@N --port P@N ... | --fleet FILE  [--format text|csv|json|influx]\n"
     "                         [--metrics HOST:PORT] [--csv FILE [--force]] [--count N]\n"
     "Reads the module's live state without pause, as the Watch page's scan does, and prints one line per\n"
     "good read cycle with its ISO-8601 time (UTC). --csv also writes the rows to FILE, with a header row;\n"
     "an existing FILE is kept unless --force is given. --count N stops after N read cycles. Failed cycles\n"
     "are reported on stderr and counted; Ctrl+C stops after the cycle in progress and releases the port.\n"
     "Exit 0, or 6 when any cycle failed, or 7 when FILE cannot be written (a full disk: the file then ends\n"
     "with its last whole row).\n"
     "Several modules (each --port with its address, P@N or a following --address N), or --fleet FILE (one\n"
     "module a line: NAME PORT ADDRESS; '#' comments, blank lines skipped): modules on one line are read in\n"
     "turn, lines in parallel; a module that does not answer costs its own time-out and is tried again\n"
     "every 500 ms, the others go on. Each output names the module: --format text (default), csv (a row\n"
     "per channel), json (one object a line) or influx (InfluxDB line protocol); --csv FILE gets the CSV\n"
     "rows. --count N stops after N cycles of every module. --metrics HOST:PORT serves the values at\n"
     "http://HOST:PORT/metrics for Prometheus (HOST defaults to 127.0.0.1; no authentication): per\n"
     "module and channel vantoro_temperature_celsius, vantoro_set_value_celsius, vantoro_control_output_on,\n"
     "vantoro_output_on, vantoro_up, vantoro_cycles_total, vantoro_failed_cycles_total and\n"
     "vantoro_last_good_cycle_timestamp_seconds. A module that does not answer has vantoro_up 0 and no\n"
     "temperature. A fleet file with an unknown port, an address outside 1..247, a name used twice or a\n"
     "malformed line is refused (exit 2) naming its line.\n"},
    {"report",
     "usage: vantoro-cli report FILE.qel|--port P -o OUT.html\n"
     "Writes the configuration report the window's File > Export Report writes, as an HTML page in the\n"
     "chosen language: the date, the program version, the file and its format version (or the module's\n"
     "model, revision, address and line settings), then every page of the editor by caption, unit and\n"
     "value. OUT.html is replaced in one step. Exit 0, or 3, 4, 5, 6 (a module), 7 (file refused or not\n"
     "written).\n"},
    {"ports", kPortsHelp},
    {"scan-bus",
     "usage: vantoro-cli scan-bus --port P [--addresses 1-247] [--baud B --line 8E1 | --all-settings] [--json]\n"
     "Lists every module that answers on the line: address, model, revision and the line settings it\n"
     "answered on. Each address (default 1-247; ranges such as 11-13,20) gets one request at its own\n"
     "address and, when silent, one time-out: nothing goes to address 0. --baud (9600, 19200, 38400) and\n"
     "--line (8E1, 8O1, 8N1, 8N2) choose the line settings (default 19200 baud, 8E1); --all-settings scans\n"
     "with every one of them in turn. A progress line goes to stderr when that is a terminal. --json prints\n"
     "an array with address, model, device, revision, revisionText, baud and line for each module.\n"
     "Exit 0, or 3 (port), 4 (no module answered).\n"},
    {"station",
     "usage: vantoro-cli station --config FILE.qel --slot NAME=PORT [--slot NAME=PORT ...]\n"
     "                           [--address N] [--log FILE.csv] [--json-log FILE] [--once]\n"
     "       vantoro-cli station --station FILE [--once]\n"
     "A production station: every slot is a port (use a stable name such as /dev/serial/by-path/...) that\n"
     "waits for a module, checks its model against the file (another model fails with nothing written),\n"
     "writes every block, reads every block back and compares, shows PASS or FAIL with the reason, and\n"
     "takes the next module only once this one is gone: a module left in its slot is never programmed\n"
     "twice. --log appends one CSV line per module (--json-log one JSON object per line), written and\n"
     "synced before PASS is shown. --station FILE reads the set-up from a file, one setting a line:\n"
     "'config FILE.qel', 'slot NAME=PORT', 'log FILE.csv', 'json-log FILE' ('#' starts a comment).\n"
     "--address N (or PORT@N, per slot): the modules are searched at their own address N, never at 0;\n"
     "the read-back looks for them at the file's address. In a station file: 'address N'.\n"
     "--once: each slot takes one module and the station ends when every slot has its result.\n"
     "Ctrl+C: slots programming a module finish it, then the station ends with a summary; a second Ctrl+C\n"
     "stops them at once (the module is recorded as interrupted). Exit 0 when every module passed,\n"
     "10 when any failed, or 2, 7 (file refused or the log not written).\n"},
};

// Joined at each call from the three parts, with the system's own port text in the middle. Callers
// get a std::string, which is also what a null result of HelpOf is replaced with.
std::string Overview() {
  return std::string(kOverviewCommands) + std::string(kPortNames) + std::string(kOverviewOptions);
}

// Returns null for a name not in the table, the empty string included, so callers test the result
// before they make a std::string of it. The match is exact and case-sensitive: "Show" is not
// found.
const char* HelpOf(const std::string& command) {
  for (const CommandHelp& h : kCommandHelp)
    if (command == h.Name) return h.Text;
  return nullptr;
}

// The command line as typed, sorted by option but not yet judged. Parse refuses unknown options,
// missing values and misplaced addresses; whether a value makes sense, and whether a command has
// the ports and files it needs, is decided in main. Parse is meant to run once, since a second run
// would append to the lists again.
class Arguments {
 public:
  explicit Arguments(std::vector<std::string> args) : args_(std::move(args)) {}

  std::string Command;
  // The bare words after the command, in order; the command itself is not among them. A file for
  // show is therefore Positional[0].
  std::vector<std::string> Positional;
  // Ports, PortAddresses and PortAt grow together, one entry per --port, and main reads them by
  // the same index.
  std::vector<std::string> Ports;  // every --port, in order
  std::vector<std::string> PortAddresses;  // the --address of each --port (empty: none)
  // Lets diff rebuild the order in which files and ports were mixed, which two separate lists
  // would lose.
  std::vector<int> PortAt;         // position of each --port among the positional arguments (diff sides)
  // For this and the other text options an empty string means not given, so -o with an empty value
  // counts as a missing -o for upload and report.
  std::string Output;
  std::string Csv;
  // Kept as text so that the error in main can quote what was typed.
  std::string Count;
  std::string Language;
  std::string DataFolder;
  // Several modules: scan-bus and the fleet watch.
  std::string Addresses;
  std::string Baud;
  std::string Line;
  bool AllSettings = false;
  std::string Fleet;
  std::string Metrics;
  std::string Format;
  // Pairs of option name and value, handed unread to RunStation; an option that takes no value has
  // an empty one.
  StationOptions Station;  // the station's own options, in order
  // Needed beside Count because an empty value given to --count must be refused, while a --count
  // that was left out is fine.
  bool HaveCount = false;
  bool Force = false;
  bool Verify = false;
  bool Json = false;
  bool Verbose = false;
  bool Help = false;
  bool Version = false;

  // False with `error` set for an unknown option or one without its value.
  bool Parse(std::string& error) {
    // One pass from left to right. The value lambda moves i past the value it takes, so the loop
    // does not see that argument again as an option or a file.
    for (size_t i = 0; i < args_.size(); ++i) {
      const std::string& a = args_[i];
      // Takes the argument after the current one, whatever it looks like: in "--port --json" the
      // port name becomes "--json". For an option kept in a single string, a repeat overwrites the
      // earlier value.
      const auto value = [&](std::string& into) {
        if (i + 1 >= args_.size()) {
          error = a + " needs a value";
          return false;
        }
        // Only i moves here. The reference a still names the option itself, because args_ is not
        // changed during the loop.
        into = args_[++i];
        return true;
      };
      // Station options are recognised only once the word station has been read, so they have to
      // follow it. They are tried before the common options, so a name that both know goes to the
      // station's list.
      if (bool takesValue = false; Command == "station" && IsStationOption(a, takesValue)) {
        std::string v;
        if (takesValue && !value(v)) return false;
        Station.emplace_back(a, v);
      } else if (a == "--help" || a == "-h") {
        Help = true;
      } else if (a == "--version") {
        Version = true;
      } else if (a == "--verbose" || a == "-v") {
        Verbose = true;
      } else if (a == "--force") {
        Force = true;
      } else if (a == "--verify") {
        Verify = true;
      } else if (a == "--json") {
        Json = true;
      } else if (a == "--language") {
        if (!value(Language)) return false;
      } else if (a == "--data-folder") {
        if (!value(DataFolder)) return false;
      } else if (a == "--port") {
        std::string port;
        if (!value(port)) return false;
        Ports.push_back(port);
        // An --address that came before this --port is handed over here; otherwise the entry is
        // empty. The clear that follows matters because a moved-from string has no guaranteed
        // content, and a leftover would be taken for another address.
        PortAddresses.push_back(std::move(pendingAddress));
        pendingAddress.clear();
        // The port is already in Ports, hence the minus one. In "diff a.qel --port COM1" one file
        // and one port give 1 + 1 - 1 = 1, the second side; in "diff --port COM1 a.qel" the result
        // is 0 + 1 - 1 = 0, the first.
        PortAt.push_back(static_cast<int>(Positional.size() + Ports.size() - 1));
      } else if (a == "--address") {
        // The address of the --port before it (or, given first, of the next one).
        std::string address;
        if (!value(address)) return false;
        // The last port gets the address if it has none yet; otherwise the address waits for the
        // next port. "--port A --address 5 --address 6 --port B" thus gives A 5 and B 6, and
        // "--address 5 --port A --address 6 --port B" does the same.
        std::string& into = !Ports.empty() && PortAddresses.back().empty() ? PortAddresses.back() : pendingAddress;
        // Can be true only for the waiting address, since a port's entry is chosen above only
        // while empty. It catches "--address 5 --address 6" ahead of a port.
        if (!into.empty()) {
          error = "--address given twice for one --port";
          return false;
        }
        into = address;
      } else if (a == "-o" || a == "--output") {
        if (!value(Output)) return false;
      } else if (a == "--csv") {
        if (!value(Csv)) return false;
      } else if (a == "--addresses") {
        if (!value(Addresses)) return false;
      } else if (a == "--baud") {
        if (!value(Baud)) return false;
      } else if (a == "--line") {
        if (!value(Line)) return false;
      } else if (a == "--all-settings") {
        AllSettings = true;
      } else if (a == "--fleet") {
        if (!value(Fleet)) return false;
      } else if (a == "--metrics") {
        if (!value(Metrics)) return false;
      } else if (a == "--format") {
        if (!value(Format)) return false;
      } else if (a == "--count") {
        if (!value(Count)) return false;
        // Set only after a value was found, so main may parse Count whenever this is true.
        HaveCount = true;
      } else if (a.size() > 1 && a[0] == '-' && !(a.size() > 1 && (a[1] >= '0' && a[1] <= '9'))) {
        // A lone dash and a dash followed by a digit do not get here: "-5" is treated as a bare
        // word and becomes the command or a positional argument.
        error = "unknown option " + a;
        return false;
      } else if (Command.empty()) {
        // The first bare word is the command wherever it stands, so common options may come before
        // it: "--verbose identify --port COM1" works.
        Command = a;
      } else {
        Positional.push_back(a);
      }
    }
    // An address still waiting at the end found no port. "--port A --address 5 --address 6" ends
    // here with 6 left over.
    if (!pendingAddress.empty()) {
      error = "--address " + pendingAddress + " belongs to no --port";
      return false;
    }
    return true;
  }

 private:
  // Must stay unchanged while Parse runs, because the loop holds references into it.
  std::vector<std::string> args_;
  // The address read before its --port; empty when none is waiting.
  std::string pendingAddress;
};

// The data folder asked for, else the window's (or why there is none).
DataFolderChoice DataFolderFor(const std::string& asked) {
  // A folder named by the user is taken as it is, before the program's own location is even asked
  // for.
  if (!asked.empty()) return DataFolderChoice::At(PathFromText(asked));
  const auto program = ProgramFilePath();
  // Without the program's path no folder can be derived from it, so the choice is made with an
  // empty path.
  if (!program) return DataFolderChoice::At({});
  return DataFolderOfProgram(*program);
}

// An installed program whose user data directory cannot be used: said on
// stderr as the commands' errors are, and the command ends as for a file it
// may not write.
int NoDataFolder(const DataFolderChoice& place, const QELLanguages& texts) {
  // Takes the texts as a parameter because --version calls it before a language has been chosen.
  PrintText(stderr, "%s: %s\n", texts.Text(Txt::dialog_errorheader).c_str(),
            DataFolderProblemText(place, texts).c_str());
  return kExitFileRefused;
}

// The message goes first and the help after it; an empty help leaves just the one message line.
// The exit code is returned, so callers can write return Usage(...) directly.
int Usage(const std::string& message, const std::string& help) {
  PrintText(stderr, "vantoro-cli: %s\n", message.c_str());
  WriteText(stderr, help);
  return kExitUsage;
}

}  // namespace

// The order is deliberate: help and version are answered first, so they need no port or settings.
// Then come the data folder and the language, because later messages use the chosen texts, then
// the ports and the count, and last the command. Each failure on the way returns at once, so a
// command starts only with its port names resolved and its count valid.
int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A reader that goes away (a closed pipe) ends the output, not the process:
  // the port is still closed properly. (Windows has no such signal: the write
  // fails instead.)
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
  // A file-size limit fails the write (EFBIG) like a full disk, so the
  // command says so and leaves its files whole, instead of the signal ending it.
  std::signal(SIGXFSZ, SIG_IGN);
#endif

  Arguments args(std::vector<std::string>(argv + 1, argv + argc));
  std::string error;
  // If the bad option stood before the command word, Command is still empty, HelpOf finds nothing
  // and the overview is shown. Otherwise the user gets the help of the command being typed.
  if (!args.Parse(error)) return Usage(error, HelpOf(args.Command) ? HelpOf(args.Command) : Overview());
  // Counts only without a command; beside one, --version has no effect. It is tested before
  // --help, so the version is printed when both are given.
  if (args.Command.empty() && args.Version) {
    const DataFolderChoice place = DataFolderFor(args.DataFolder);
    // Printed before the folder is checked, so a script gets the version on stdout even when the
    // exit code reports a folder that cannot be used.
    PrintText(stdout, "vantoro-cli %s\n", std::string(kProgramVersionText).c_str());
    // English, since no settings file has been read at this point and --language is not looked at
    // for --version.
    if (!place.Ok()) return NoDataFolder(place, EnglishTexts());
    PrintText(stdout, "data folder: %s\n", TextFromPath(place.Folder).c_str());
    return kExitOk;
  }
  // Nothing was asked for, which is a usage error: the overview goes to stderr. With --help the
  // same text is a result and goes to stdout with exit 0.
  if (args.Command.empty() && !args.Help) {
    WriteText(stderr, Overview());
    return kExitUsage;
  }
  if (args.Command.empty() || args.Command == "help") {
    // "help upload" shows upload's text. With a bare --help there is no positional argument, and
    // with "help" and an unknown name HelpOf gives null; both show the overview and exit 0.
    const char* help = args.Positional.empty() ? nullptr : HelpOf(args.Positional[0]);
    WriteText(stdout, help ? help : Overview());
    return kExitOk;
  }
  const char* help = HelpOf(args.Command);
  // From here on the command is one of the table's names, which is why the last branch of main can
  // be diff without a test.
  if (!help) return Usage("unknown command " + args.Command, Overview());
  if (args.Help) {
    WriteText(stdout, help);
    return kExitOk;
  }

  CliContext cli(stdout, stderr, args.Verbose);
  const DataFolderChoice place = DataFolderFor(args.DataFolder);
  if (!place.Ok()) {
    // No settings file to take the language from: only --language gives it.
    if (args.Language == "tr" || args.Language == "TR") LoadLanguage(cli, 0, true);
    // Shows the texts the context started with unless Turkish was loaded just above.
    cli.Op.ShowMessage(BoxKind::Error, DataFolderProblemText(place, cli.Texts));
    return kExitFileRefused;
  }
  cli.DataFolder = TextFromPath(place.Folder);
  // The settings file gives the language, as it does for the window.
  SharedState settings;
  // The reset comes first so that the folder set next is not at risk from it. ReadSettings
  // receives only this state, so the folder has to be in place before the call.
  ResetSharedState(settings);
  settings.DataFolder = cli.DataFolder;
  ReadSettings(settings);
  // 0 is Turkish and 1 is English, as the option below maps them. A --language on the command line
  // replaces the file's value for this run.
  uint32_t language = settings.Record.Language;
  if (!args.Language.empty()) {
    if (args.Language == "tr" || args.Language == "TR") {
      language = 0;
    } else if (args.Language == "en" || args.Language == "EN") {
      language = 1;
    } else {
      return Usage("--language takes tr or en, not " + args.Language, Overview());
    }
  }
  cli.Language = language;
  // The last argument tells whether the language came from the command line rather than from the
  // settings file.
  LoadLanguage(cli, language, !args.Language.empty());

  // Resolved for every command before any of them runs, so a wrong port name is refused even by a
  // command that takes no port.
  std::vector<PortChoice> ports;
  // Starts true for ports because that command lists the map itself. For the others it becomes
  // true only when a given port is a COM name, so a refused map causes no warning for a device
  // path or a network address.
  bool throughPortMap = args.Command == "ports";
  for (size_t p = 0; p < args.Ports.size(); ++p) {
    std::string addressError;
    // Accepts the address either in the name or from --address: "COM1@12" and "COM1" with
    // --address 12 both give port COM1 and address 12. The result lives to the end of this round,
    // which keeps the reference name valid.
    const auto addressed = SplitPortAddress(args.Ports[p], args.PortAddresses[p], addressError);
    if (!addressed) return Usage(addressError, "");
    const std::string& name = addressed->Port;
    auto choice = ResolvePortName(name, cli.DataFolder);
    if (!choice) return Usage("unknown port name " + name + " (use " + std::string(kPortNamesShort) + ")", "");
    // A gateway unit that is no module's would reach every module (unit 0 is
    // a broadcast): refused before anything goes out.
    NetAddressError why = NetAddressError::None;
    if (IsNetworkPortName(name) && !ParseNetAddress(name, &why) && why == NetAddressError::UnitOutOfRange)
      return Usage(FillPlaceholders(cli.Texts.Text(Txt::dialog_gatewayunitrange), {name}), "");
    // ResolvePortName saw only the bare name, so the address is added afterwards. 0 stands for no
    // address given, which scan-bus tests for below.
    choice->Address = addressed->Address;
    ports.push_back(*choice);
    if (choice->Name == ComPortName(choice->Number)) throughPortMap = true;
  }
  // A port map that is there but refused would silently send a COM name to
  // its built-in device: said once, before anything is opened.
  if (const auto refused = RefusedPortMap(cli.DataFolder); refused && throughPortMap)
    cli.Op.ShowMessage(BoxKind::Warning, FillPlaceholders(cli.Op.Text(Txt::dialog_portmaprefused),
                                                          {refused->Path, std::to_string(refused->ErrorCode)}));
  // Stays 0 when --count is absent. As smaller values than 1 are refused below, 0 reaches the
  // watch functions only with the meaning of no limit given.
  long count = 0;
  if (args.HaveCount) {
    try {
      size_t used = 0;
      count = std::stol(args.Count, &used);
      // std::stol stops at the first character it cannot use: "5x" gives 5 with used 1 against a
      // length of 2, so it is refused rather than read as 5.
      if (used != args.Count.size()) count = -1;
    } catch (...) {
      // An empty text, one without a leading number and one too large for long all throw. The
      // largest value depends on the system: long has 32 bits on Windows, so 3000000000 is refused
      // there but accepted where long has 64.
      count = -1;
    }
    if (count < 1) return Usage("--count takes a whole number of 1 or more, not " + args.Count, "");
  }

  const std::string& cmd = args.Command;
  if (cmd == "ports") {
    if (!ports.empty() || !args.Positional.empty()) return Usage("ports takes no port and no file", help);
    return ListPorts(cli.Out, cli.DataFolder, kDeviceRoot);
  }
  if (cmd == "station") {
    if (!ports.empty() || !args.Positional.empty()) return Usage("station takes its ports as --slot NAME=PORT", help);
    // Filled by RunStation, which checks its own options; it is printed with the help only when
    // the code returned is kExitUsage. Other codes pass through unchanged.
    std::string usage;
    const int code = RunStation(cli, args.Station, usage);
    return code == kExitUsage ? Usage(usage, help) : code;
  }
  const auto onePort = [&]() -> bool { return ports.size() == 1; };
  if (cmd == "scan-bus") {
    if (!onePort() || !args.Positional.empty()) return Usage("scan-bus needs --port P and nothing else", help);
    // The scan sets the addresses itself, so "COM1@12" is refused here and --addresses 12 is the
    // way to ask for a single one.
    if (ports[0].Address != 0) return Usage("scan-bus asks every address: give --port P without an address", help);
    std::string why;
    const auto addresses = ParseAddressRange(args.Addresses.empty() ? "1-247" : args.Addresses, why);
    if (!addresses) return Usage(why, help);
    // A freshly reset state supplies MaxBaudIndex, so nothing that ReadSettings put into the other
    // state can influence which settings are scanned.
    SharedState defaults;
    ResetSharedState(defaults);
    // Baud and Line are empty when not given; the defaults are left to ParseBusSettings, which
    // also explains a refusal in why.
    const auto settings = ParseBusSettings(args.Baud, args.Line, args.AllSettings, defaults.MaxBaudIndex, why);
    if (!settings) return Usage(why, help);
    return ScanBusCommand(cli, ports[0], *settings, *addresses, args.Json);
  }
  if (cmd == "identify") {
    if (!onePort() || !args.Positional.empty()) return Usage("identify needs --port P and nothing else", help);
    return Identify(cli, ports[0], args.Json);
  }
  if (cmd == "watch") {
    // Several modules, a fleet file, metrics or a machine format: the fleet
    // watch; one --port alone watches as it always has.
    if (!args.Positional.empty()) return Usage("watch needs --port P (repeated) or --fleet FILE", help);
    // A single port with --format or --metrics does not qualify and goes on to the fleet watch, as
    // a fleet of one.
    if (args.Fleet.empty() && ports.size() == 1 && args.Metrics.empty() && args.Format.empty())
      return Watch(cli, ports[0], args.Csv, args.Force, count);
    // Equal means both missing or both given: "watch" alone has nothing to read, and --fleet
    // together with --port would name two sets of modules. Exactly one source is left after this
    // line.
    if (args.Fleet.empty() == ports.empty()) return Usage("watch needs --port P (repeated) or --fleet FILE, not both", help);
    const auto format = ParseFleetFormat(args.Format);
    if (!format) return Usage("--format takes text, csv, json or influx, not " + args.Format, help);
    std::vector<FleetEntry> fleet;
    if (!args.Fleet.empty()) {
      std::string why;
      auto read = ReadFleetFile(args.Fleet, cli.DataFolder, why);
      if (!read) return Usage(why, "");
      fleet = std::move(*read);
    } else {
      // Ports from the command line have no names of their own, so the port text with its address
      // serves as the module's name.
      for (const PortChoice& p : ports) fleet.push_back({AddressedPortText(p), p, 0});
      // Checks the list as a whole, which the port loop above could not do, as it looked at one
      // port at a time.
      if (const auto problem = FleetProblem(fleet, "")) return Usage(*problem, help);
    }
    return FleetWatchCommand(cli, fleet, FleetOptions{*format, args.Csv, args.Force, count, args.Metrics});
  }
  if (cmd == "upload") {
    // Force is not needed to get past this line; it is passed on, and Upload decides about an
    // existing file.
    if (!onePort() || args.Output.empty() || !args.Positional.empty())
      return Usage("upload needs --port P and -o FILE.qel", help);
    return Upload(cli, ports[0], args.Output, args.Force);
  }
  if (cmd == "download") {
    if (!onePort() || args.Positional.size() != 1) return Usage("download needs --port P and one FILE.qel", help);
    return Download(cli, ports[0], args.Positional[0], args.Verify);
  }
  if (cmd == "show") {
    // A sum of exactly 1 means one file or one port, not both. It also guarantees that
    // Positional[0] exists when ports is empty, so the choice below needs no further check.
    if (ports.size() + args.Positional.size() != 1) return Usage("show needs one FILE.qel or --port P", help);
    ConfigSource source;
    if (ports.empty())
      source.File = args.Positional[0];
    else
      source.Port = ports[0];
    return Show(cli, source, args.Json);
  }
  if (cmd == "report") {
    // The same rule as for show, with the output file required in addition.
    if (ports.size() + args.Positional.size() != 1 || args.Output.empty())
      return Usage("report needs one FILE.qel or --port P, and -o OUT.html", help);
    ConfigSource source;
    if (ports.empty())
      source.File = args.Positional[0];
    else
      source.Port = ports[0];
    return Report(cli, source, args.Output);
  }
  // diff: two sides in the order given, each a file or a port.
  if (ports.size() + args.Positional.size() != 2) return Usage("diff needs two sides, each FILE.qel or --port P", help);
  // The sum of 2 checked above makes the loop below exact: the PortAt values are then 0 or 1 and
  // rise with each port, and every side that no port claims has a file.
  std::vector<ConfigSource> sides(2);
  size_t nextFile = 0;
  size_t nextPort = 0;
  for (int side = 0; side < 2; ++side) {
    // Example: "diff a.qel --port COM1" has PortAt[0] = 1. Side 0 does not match and takes the
    // file; side 1 matches and takes the port. The bound on nextPort comes first because PortAt
    // must not be read past its last entry.
    if (nextPort < ports.size() && args.PortAt[nextPort] == side)
      sides[side].Port = ports[nextPort++];
    else
      sides[side].File = args.Positional[nextFile++];
  }
  // The order of the sides is kept because the output shows the first side's value before the
  // second's, as in 250 -> 260.
  return Diff(cli, sides[0], sides[1]);
}
