// The Windows form of ReadSmallFile. Opening a file never blocks there (pipes
// live in their own namespace and are refused by type), so the checks are
// the file's type and size through its handle.
#include <windows.h>

#include "SmallFile.h"
#include "Win32Text.h"

namespace qel {

SmallFile ReadSmallFile(const std::string& path, size_t limit) {
  SmallFile out;
  const std::wstring name = WideName(path);
  // Others may go on writing or replacing it: a save elsewhere in the program
  // swaps the file in by name.
  const HANDLE h = name.empty() ? INVALID_HANDLE_VALUE
                                : CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    out.Result = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SmallFile::Status::Absent
                                                                                 : SmallFile::Status::Refused;
    out.ErrorCode = static_cast<int>(error);
    return out;
  }
  out.Result = SmallFile::Status::Refused;
  out.ErrorCode = ERROR_ACCESS_DENIED;  // no file on a disk, a folder, or too large
  LARGE_INTEGER size{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && GetFileSizeEx(h, &size) &&
      static_cast<unsigned long long>(size.QuadPart) <= limit) {
    // One byte more than the limit tells a file that grew since it was measured.
    std::string text(limit + 1, '\0');
    size_t done = 0;
    bool failed = false;
    while (done < text.size()) {
      DWORD got = 0;
      if (!ReadFile(h, text.data() + done, static_cast<DWORD>(text.size() - done), &got, nullptr)) {
        failed = true;
        break;
      }
      if (got == 0) break;
      done += got;
    }
    if (!failed && done <= limit) {
      text.resize(done);
      out.Text = std::move(text);
      out.Result = SmallFile::Status::Read;
      out.ErrorCode = 0;
    }
  }
  CloseHandle(h);
  return out;
}

}  // namespace qel
