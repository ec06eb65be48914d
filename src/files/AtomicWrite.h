// Replacing a file without ever leaving it half-written: the new bytes go to a
// temporary file beside the target, reach the disk, and only then take the
// target's name in one rename. Any failure leaves the previous file as it was.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <span>

namespace qel {

struct WriteOutcome {
  enum class Stage { None, Open, Write };
  Stage Failed = Stage::None;  // Open: the file could not be created; Write: the bytes did not arrive
  int ErrorCode = 0;           // the operating system's code of the failure
  bool Ok() const { return Failed == Stage::None; }
};

// Who may read what is written: as the file was (a new file by the process's
// file-creation mask), or its owner only, from the first byte on.
enum class FileAccess { Kept, OwnerOnly };

// The refusal code of an existing target that is no regular file: EISDIR for
// a folder, ENXIO for a device, FIFO or socket; 0 for a regular file.
inline int NonRegularFileError(unsigned mode) {
  if (S_ISREG(mode)) return 0;
  return S_ISDIR(mode) ? EISDIR : ENXIO;
}

// Writes `bytes` as the whole content of `target`, creating or replacing it.
// Only a regular file is ever replaced: a folder, device, FIFO or socket at
// the target is refused (Stage::Open, NonRegularFileError) and left as it is.
// A target that exists but could not be opened for writing is refused the way
// opening it would be; a symbolic link is followed, so the link stays and the
// file it names is replaced (or made, for a link to nothing yet; a loop of
// links is refused with ELOOP); an existing file keeps its permission bits.
WriteOutcome WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                                 FileAccess access = FileAccess::Kept);

class Operator;
// The error box of a failed write: "Error while opening file. Error code = N"
// when the file could not be created, else "Error while writing to file...".
void ShowWriteFailure(Operator& op, const WriteOutcome& outcome);

}  // namespace qel
