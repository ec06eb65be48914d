// The file a recording appends to while it runs (the trend's CSV, the command
// line's watch CSV). Only a regular file, or nothing yet, is ever written:
// opening never waits, as opening a FIFO without a reader would for ever, and
// a device, FIFO, socket or folder is refused as a save refuses it.
#pragma once

#include <string>

namespace qel {

struct RecordingFile {
  int Fd = -1;
  int Error = 0;         // the system's code when Fd < 0; EEXIST: exists, not to be replaced
  bool Created = false;  // nothing was at the path before
};

// Creates the file, or when `replace` empties a regular file already there.
// The descriptor blocks again on writes (a regular file never waits anyway).
RecordingFile OpenRecordingFile(const std::string& path, bool replace);

// Ends a recording that failed at its start: closes it, and removes the file
// when the recording made it.
void DiscardRecordingFile(RecordingFile& file, const std::string& path);

}  // namespace qel
