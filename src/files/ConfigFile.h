// The configuration file (*.qel): the 808-byte configuration record stored
// byte for byte, little-endian, guarded by a CRC-32, a magic number, its own
// size and a format version. Shorter files of an older layout are accepted
// when their size field matches their length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel {

using RecordBytes = std::array<uint8_t, kRecordSize>;

// The record as it stands in a file (little-endian whatever the host order).
RecordBytes RecordToBytes(const ConfigRecord& record);
ConfigRecord RecordFromBytes(const RecordBytes& bytes);

// The file's checksum: zlib's CRC-32 started from 0xFFFFFFFF instead of the
// usual 0, i.e. register initial value 0 and final XOR 0xFFFFFFFF. The nine
// bytes "123456789" give 0xD202D277.
uint32_t ConfigCrc32(std::span<const uint8_t> bytes);

// Sets Crc, SavedComPort (from ComPortNumber) and RecordSize in the record,
// writes it to `path` and, on success, makes `path` the CurrentFileName.
// Failures are reported through `op`; the previous content of `path` then
// stays intact and CurrentFileName is unchanged. Returns whether the file was
// written.
bool WriteConfigFile(SharedState& state, Operator& op, const std::string& path);

// Checks the bytes of a file (at most 808 of them) in the reader's order,
// showing the messages of each check through `op` but not the closing "File
// is not recognized."; returns whether the bytes are acceptable. Anything
// shorter than the 28-byte header is refused without a message of its own.
bool CheckConfigBytes(std::span<const uint8_t> bytes, Operator& op);

// Reads and checks `path`. An accepted file is copied over the first bytes of
// the record (its Crc arriving as 0) and becomes the CurrentFileName; a
// refused one leaves the record and the name untouched and ends with "File is
// not recognized.". Returns whether the file was accepted.
bool ReadConfigFile(SharedState& state, Operator& op, const std::string& path);

}  // namespace qel
