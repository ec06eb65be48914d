// Things a start-up file's name may lead to besides a small regular file, and
// a guard that ends the test program when reading one of them hangs.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace qel::odd {

enum class OddFile { NamedPipe, ZeroDevice, Folder, HugeFile };

struct OddFileCase {
  const char* Name;
  OddFile Kind;
};

inline void PrintTo(const OddFileCase& c, std::ostream* os) { *os << c.Name; }

inline const OddFileCase kOddFiles[] = {
    {"NamedPipe", OddFile::NamedPipe},
    {"ZeroDevice", OddFile::ZeroDevice},
    {"Folder", OddFile::Folder},
    {"HugeFile", OddFile::HugeFile},
};

// Puts the odd thing at `path`. A huge file starts with `validStart` and runs
// on (sparse) to 1 GiB, so only its size makes it unacceptable.
inline bool MakeOddFile(const std::filesystem::path& path, OddFile kind, const std::string& validStart) {
  std::error_code ec;
  switch (kind) {
    case OddFile::NamedPipe: return ::mkfifo(path.c_str(), 0600) == 0;
    case OddFile::ZeroDevice: std::filesystem::create_symlink("/dev/zero", path, ec); return !ec;
    case OddFile::Folder: return std::filesystem::create_directory(path, ec);
    case OddFile::HugeFile: {
      std::ofstream(path, std::ios::binary) << validStart;
      std::filesystem::resize_file(path, std::uintmax_t{1} << 30, ec);
      return !ec;
    }
  }
  return false;
}

// Runs `read`; when it has not returned within a few seconds the whole test
// program ends, failed, since the thread cannot be taken back.
inline void ReadsWithoutHanging(const std::function<void()>& read) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([read, done] {
    read();
    done->set_value();
  }).detach();
  if (finished.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "reading a start-up file hung\n");
    std::fflush(stderr);
    ::_exit(1);
  }
}

}  // namespace qel::odd
