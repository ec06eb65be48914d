// What a device workflow ended in. The window shows its boxes either way; a
// front end without boxes (the command line) decides from this value, never
// from the texts it was shown or from the traffic log.
#pragma once

namespace qel {

enum class Outcome {
  Done,
  PortHeld,           // the program's own port is busy (a scan or a calibration runs)
  PortNotOpened,      // the port did not open (absent, or held by another program)
  NoModule,           // no module answered the connection search
  AddressUnreadable,  // a module answered, but its own address could not be read
  WrongModel,         // the module is of another model than the record
  UnknownModel,       // the module reports a device type outside the catalogue
  ModuleBusy,         // a channel runs an autotune: a download is refused
  Declined,           // the user kept the unsaved changes instead
  NoLineSettings,     // no connection search has found the module's line settings
  LiveStateFailed,    // the live-state read before the transfer failed
  BlockFailed,        // a block's transaction failed (which one comes with the outcome)
  ValueRefused,       // the configuration holds a value the module does not accept: nothing sent
};

}  // namespace qel
