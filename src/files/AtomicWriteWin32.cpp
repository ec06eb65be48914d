// The Windows form of WriteFileAtomically. The temporary is created with no
// sharing at all, which is its lock: no other save can open or delete it
// while it is written. Its bytes are flushed (FlushFileBuffers), and it then
// takes the target's name: ReplaceFileW over an existing file, which keeps
// that file's attributes and security, MoveFileExW with write-through for a
// new one. Error codes are the system's (GetLastError).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "AtomicWrite.h"
#include "SaveTemporaries.h"
#include "model/Win32Text.h"

namespace qel {

namespace fs = std::filesystem;

namespace {

WriteOutcome Failure(WriteOutcome::Stage stage, DWORD code) { return WriteOutcome{stage, static_cast<int>(code)}; }

// Removes the temporaries that killed saves left in `folder`. One that a save
// still writes cannot be deleted (it is open without sharing); one written
// in the last ten seconds is left alone too, so a save between its flush and
// its rename (the handle closed for the rename) keeps its file.
void RemoveStaleTemporaries(const fs::path& folder) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!save::IsTemporaryName(name) || !it->is_regular_file(ec)) continue;
    const auto written = it->last_write_time(ec);
    if (ec || now - written < std::chrono::seconds(10)) continue;
    DeleteFileW(it->path().wstring().c_str());
  }
}

HANDLE CreateUniqueTemporary(const fs::path& target, fs::path& tempName) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 32; ++attempt) {
    const std::string name = save::TemporaryName(random());
    const fs::path candidate = target.parent_path() / name;
    const HANDLE h = CreateFileW(candidate.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
    if (h != INVALID_HANDLE_VALUE) tempName = candidate;
    return h;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE h, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr)) return false;
    if (n == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace

// Windows has no permission bits to narrow: a new file takes its folder's
// inherited access list whichever `access` is asked for, and for the service
// file that folder is the user's own profile.
WriteOutcome WriteFileAtomically(const fs::path& requested, std::span<const uint8_t> bytes, FileAccess) {
  const save::ResolvedTarget resolved = save::ResolveTarget(requested);
  if (resolved.Error != 0) return Failure(WriteOutcome::Stage::Open, ERROR_CANT_RESOLVE_FILENAME);
  const fs::path& target = resolved.Path;
  const std::wstring targetName = target.wstring();

  // An existing target must be a file that could be opened for writing: a
  // read-only file, a folder or a device is refused as opening it would be.
  const DWORD attributes = GetFileAttributesW(targetName.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    // Checked by its attribute as well: an administrator's handle may open a
    // read-only file for writing where Windows itself would refuse.
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
      return Failure(WriteOutcome::Stage::Open, ERROR_ACCESS_DENIED);
    const HANDLE probe = CreateFileW(targetName.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return Failure(WriteOutcome::Stage::Open, GetLastError());
    const bool disk = GetFileType(probe) == FILE_TYPE_DISK;
    CloseHandle(probe);
    if (!disk) return Failure(WriteOutcome::Stage::Open, ERROR_ACCESS_DENIED);
  }

  RemoveStaleTemporaries(target.parent_path());
  fs::path tempName;
  const HANDLE h = CreateUniqueTemporary(target, tempName);
  if (h == INVALID_HANDLE_VALUE) return Failure(WriteOutcome::Stage::Open, GetLastError());
  const std::wstring temp = tempName.wstring();

  auto abandon = [&](DWORD code) {
    DeleteFileW(temp.c_str());
    return Failure(WriteOutcome::Stage::Write, code);
  };
  if (!WriteAll(h, bytes) || !FlushFileBuffers(h)) {
    const DWORD code = GetLastError();
    CloseHandle(h);
    return abandon(code);
  }
  CloseHandle(h);
  const bool renamed =
      exists ? ReplaceFileW(targetName.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
             : MoveFileExW(temp.c_str(), targetName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!renamed) return abandon(GetLastError());
  return WriteOutcome{};
}

}  // namespace qel
