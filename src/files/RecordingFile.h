// The file a recording appends to while it runs (the trend's CSV, the command
// line's watch CSV). Only a regular file, or nothing yet, is ever written:
// opening never waits, as opening a FIFO without a reader would for ever, and
// a device, FIFO, socket or folder is refused as a save refuses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

struct RecordingFile {
  int Fd = -1;
  int Error = 0;         // the system's code when Fd < 0; EEXIST: exists, not to be replaced
  bool Created = false;  // nothing was at the path before
  std::string Path;      // the file written: the one a link at the path names
  int64_t Size = 0;      // bytes of whole rows written so far
};

// Creates the file, or when `replace` empties a regular file already there.
// Without `replace` anything by that name (a link to nothing too) is EEXIST;
// with it a link is followed as a save follows it: the link stays and the
// file it names is written (made when it is not there yet).
// The descriptor blocks again on writes (a regular file never waits anyway).
RecordingFile OpenRecordingFile(const std::string& path, bool replace);

// Appends `rows` (whole rows, or a header) and pushes them to the disk, so a
// crash or a power loss costs at most the row being written. Rows that
// cannot be written whole (a full disk, a file-size limit) are cut off again:
// the file always ends with its last whole row. Returns 0, or the system's
// code (ENOSPC for a write that took nothing, EFBIG past a size limit).
int AppendRows(RecordingFile& file, std::string_view rows);

// Ends a recording that failed at its start: closes it, and removes the file
// when the recording made it.
void DiscardRecordingFile(RecordingFile& file);

}  // namespace qel
