// Exit codes of vantoro-cli, one per kind of outcome so a script can tell
// them apart.
#pragma once

namespace qel::cli {

enum ExitCode : int {
  kExitOk = 0,
  kExitDifferences = 1,     // diff: the two configurations differ
  kExitUsage = 2,           // unknown command or option, a bad value, an unknown port name
  kExitPortFailed = 3,      // the port cannot be opened (absent, held by another program)
  kExitNoModule = 4,        // no module answered on any line setting
  kExitWrongModel = 5,      // the module is of another model than the file, or of a type not known
  kExitTransferFailed = 6,  // a transaction failed during a transfer, a verification or a watch
  kExitFileRefused = 7,     // a file the reader refuses, or an output file that cannot or may not be written
  kExitModuleBusy = 8,      // the module runs an autotune (download refused)
  // 10: station, a module failed or was interrupted (kExitStationFailures, CliStation.h)
};

}  // namespace qel::cli
