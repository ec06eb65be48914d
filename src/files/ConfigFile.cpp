#include "ConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

#include "AtomicWrite.h"
#include "PathText.h"
#include "PortableIo.h"
#include "QELLanguages.h"

namespace qel {

namespace {

constexpr size_t kCrcOffset = 0;
constexpr size_t kMagicOffset = 4;
constexpr size_t kSizeOffset = 8;
constexpr size_t kVersionOffset = 12;
constexpr size_t kDeviceIdOffset = 24;
constexpr size_t kFirmwareOffset = 26;
constexpr size_t kFirstWordOffset = 24;  // the header's u32 fields end here; 16-bit words follow

// Converts between host order and the file's little-endian order in place:
// the header's six u32 fields, then nothing but 16-bit words.
void SwapToFromLittleEndian(RecordBytes& bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    (void)bytes;
  } else {
    for (size_t i = 0; i < kFirstWordOffset; i += 4) {
      std::swap(bytes[i], bytes[i + 3]);
      std::swap(bytes[i + 1], bytes[i + 2]);
    }
    for (size_t i = kFirstWordOffset; i < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  }
}

uint32_t U32At(std::span<const uint8_t> b, size_t offset) {
  return static_cast<uint32_t>(b[offset]) | static_cast<uint32_t>(b[offset + 1]) << 8 |
         static_cast<uint32_t>(b[offset + 2]) << 16 | static_cast<uint32_t>(b[offset + 3]) << 24;
}

uint16_t U16At(std::span<const uint8_t> b, size_t offset) {
  return static_cast<uint16_t>(b[offset] | b[offset + 1] << 8);
}

void PutU32(uint8_t* b, uint32_t value) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string WithCode(std::string_view text, int code) { return std::string(text) + std::to_string(code); }

// Reads up to `limit` bytes; stops early at the end of the file. Returns the
// count, or -1 with errno set.
ssize_t ReadUpTo(int fd, uint8_t* into, size_t limit) {
  size_t done = 0;
  while (done < limit) {
    const ssize_t n = ::read(fd, into + done, limit - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

RecordBytes RecordToBytes(const ConfigRecord& record) {
  RecordBytes bytes;
  std::memcpy(bytes.data(), &record, bytes.size());
  SwapToFromLittleEndian(bytes);
  return bytes;
}

ConfigRecord RecordFromBytes(const RecordBytes& bytes) {
  RecordBytes host = bytes;
  SwapToFromLittleEndian(host);
  ConfigRecord record;
  std::memcpy(&record, host.data(), host.size());
  return record;
}

uint32_t ConfigCrc32(std::span<const uint8_t> bytes) {
  // A record is 808 bytes; the loop keeps any longer span within zlib's uInt.
  uLong crc = 0xFFFFFFFFul;
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t chunk = std::min<size_t>(bytes.size() - done, 1u << 30);
    crc = ::crc32(crc, bytes.data() + done, static_cast<uInt>(chunk));
    done += chunk;
  }
  return static_cast<uint32_t>(crc);
}

bool WriteConfigFile(SharedState& state, Operator& op, const std::string& path) {
  ConfigRecord& r = state.Record;
  r.Crc = 0;
  r.SavedComPort = static_cast<uint32_t>(state.ComPortNumber);
  r.RecordSize = kRecordSize;
  r.Crc = ConfigCrc32(RecordToBytes(r));
  const RecordBytes bytes = RecordToBytes(r);

  const WriteOutcome outcome = WriteFileAtomically(PathFromText(path), bytes);
  switch (outcome.Failed) {
    case WriteOutcome::Stage::Open:
      op.ShowMessage(BoxKind::Error, WithCode(op.Text(Txt::dialog_fileopenerrorstr), outcome.ErrorCode));
      return false;
    case WriteOutcome::Stage::Write:
      op.ShowMessage(BoxKind::Error, WithCode(op.Text(Txt::dialog_filewriteerrorstr), outcome.ErrorCode));
      return false;
    case WriteOutcome::Stage::None:
      break;
  }
  state.CurrentFileName = path;
  return true;
}

bool CheckConfigBytes(std::span<const uint8_t> b, Operator& op) {
  const size_t n = b.size();
  if (n < static_cast<size_t>(kHeaderSize) || n > kRecordSize) return false;
  if (U32At(b, kSizeOffset) != n) return false;
  if (U32At(b, kMagicOffset) != kConfigMagic) return false;

  std::array<uint8_t, kRecordSize> zeroed{};
  std::memcpy(zeroed.data(), b.data(), n);
  PutU32(zeroed.data() + kCrcOffset, 0);
  if (ConfigCrc32(std::span<const uint8_t>(zeroed.data(), n)) != U32At(b, kCrcOffset)) return false;

  // The low byte is the revision letter, which does not decide compatibility.
  const uint32_t version = U32At(b, kVersionOffset);
  const uint32_t major = version & 0xFFFFFF00u;
  const uint32_t ours = kFormatVersion & 0xFFFFFF00u;
  if (major > ours) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_programnewversionstr));
    return false;
  }
  if (major < ours)
    op.ShowMessage(BoxKind::Warning,
                   op.Text(Txt::dialog_programolderversionstr) + FormatVersionText(version));

  const uint16_t deviceId = U16At(b, kDeviceIdOffset);
  if (DeviceIndexOf(deviceId) == 0) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_unknowndevicestr));
    return false;
  }
  switch (FirmwareCompare(U16At(b, kFirmwareOffset), deviceId)) {
    case FirmwareOrder::Older:
      op.ShowMessage(BoxKind::Warning, op.Text(Txt::dialog_olderdevicestr));
      break;
    case FirmwareOrder::Newer:
      op.ShowMessage(BoxKind::Warning, op.Text(Txt::dialog_newerdevicestr));
      break;
    case FirmwareOrder::Same:
      break;
  }
  return true;
}

namespace {

// Opens, sizes and reads the file, then checks its bytes; returns the count of
// accepted bytes in `buffer`, or 0 when the file is refused.
size_t LoadAndCheck(Operator& op, const std::string& path, std::array<uint8_t, kRecordSize>& buffer) {
  // Non-blocking, so that a named pipe picked by mistake cannot hang the window.
  const FileHandle file(::open(path.c_str(), O_RDONLY | kOpenBinary | kOpenNonBlocking | kOpenNoInherit));
  struct stat info {};
  int openError = 0;
  if (file.get() < 0)
    openError = errno;
  else if (::fstat(file.get(), &info) != 0)
    openError = errno;
  else if (S_ISDIR(info.st_mode))
    openError = EISDIR;
  else if (!S_ISREG(info.st_mode))
    openError = EINVAL;
  if (openError != 0) {
    op.ShowMessage(BoxKind::Error, WithCode(op.Text(Txt::dialog_fileopenerrorstr), openError));
    return 0;
  }

  if (info.st_size == 0) return 0;
  if (info.st_size > static_cast<off_t>(kRecordSize)) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_filesizelargerstr));
    return 0;
  }
  // A file that shrank since it was measured is judged by what could be read.
  const ssize_t n = ReadUpTo(file.get(), buffer.data(), static_cast<size_t>(info.st_size));
  if (n < 0) {
    op.ShowMessage(BoxKind::Error, WithCode(op.Text(Txt::dialog_filereaderrorstr), errno));
    return 0;
  }
  const auto bytes = std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n));
  return CheckConfigBytes(bytes, op) ? bytes.size() : 0;
}

}  // namespace

namespace {

// The four alarm blocks the window edits and a download sends.
constexpr int kAlarmBlocks = 4;

// A file made for another model, or edited elsewhere, may name an alarm input
// channel the model lacks (channel 2 on a one-channel model). The window can
// only show channels 1..Channels, so the record takes the nearest one too:
// screen and record agree, the alarm values are read in that channel's scale,
// and no download sends a channel the module does not have.
void KeepAlarmChannelsInModel(ConfigRecord& record) {
  const DeviceModel* model = ModelAt(DeviceIndexOf(record.DeviceId));
  if (model == nullptr || model->Channels < 1) return;
  for (int a = 0; a < kAlarmBlocks; ++a) {
    int16_t& channel = record.Image.AlarmBlockParams[a].ALR_ChNo;
    channel = static_cast<int16_t>(std::clamp<int>(channel, 1, model->Channels));
  }
}

}  // namespace

bool ReadConfigFile(SharedState& state, Operator& op, const std::string& path) {
  std::array<uint8_t, kRecordSize> buffer{};
  const size_t accepted = LoadAndCheck(op, path, buffer);
  if (accepted == 0) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_filenotgoodstr));
    return false;
  }
  state.CurrentFileName = path;
  RecordBytes image = RecordToBytes(state.Record);
  std::memcpy(image.data(), buffer.data(), accepted);
  PutU32(image.data() + kCrcOffset, 0);
  state.Record = RecordFromBytes(image);
  KeepAlarmChannelsInModel(state.Record);
  return true;
}

}  // namespace qel
