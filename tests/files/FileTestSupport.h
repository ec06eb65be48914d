// Stand-ins for the window in the file tests: form operations that do to the
// state what the real window does (the operator, the file dialogs and the
// scratch folder are the shared ones).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../support/ScratchFolder.h"
#include "../support/Strict.h"
#include "../Unprivileged.h"
#include "AppSettings.h"
#include "ConfigFile.h"
#include "FileDialogs.h"
#include "Workspace.h"
#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel::testing {

namespace fs = std::filesystem;

using test::Box;
using test::ErrorBox;
using test::WarningBox;
using test::ScratchFolder;
using test::StrictDialogs;
using test::StrictOperator;

// Does to the state what TMainForm does, and records the calls.
class RecordingForm : public FormOperations {
 public:
  RecordingForm(SharedState& state, fs::path programFile) : state_(state), programFile_(std::move(programFile)) {}
  std::vector<std::string> Calls;

  void ReGenarateForm() override {
    Calls.push_back("ReGenarateForm");
    ResetWorkspaceState(state_, programFile_);
  }
  void ResetForm() override { Calls.push_back("ResetForm"); }
  void SelectMDevicexxx(uint16_t deviceId, uint16_t firmwareRev) override {
    Calls.push_back("SelectMDevicexxx(" + std::to_string(deviceId) + "," + std::to_string(firmwareRev) + ")");
    SelectModel(state_, deviceId);
  }
  void Update_Content() override { Calls.push_back("Update_Content"); }
  void UIParamsSaved() override {
    Calls.push_back("UIParamsSaved");
    state_.UnsavedChanges = false;
  }
  void ShowWatchValues() override { Calls.push_back("ShowWatchValues"); }

  // File > New > model at catalogue position 1..4.
  void NewModel(int position) {
    ReGenarateForm();
    UIParamsSaved();
    const DeviceModel* model = ModelAt(position);
    SelectMDevicexxx(model->DeviceId, model->FirmwareRevision);
    Calls.clear();
  }

 private:
  SharedState& state_;
  fs::path programFile_;
};



inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> Bytes(const ConfigRecord& record) {
  const RecordBytes b = RecordToBytes(record);
  return std::vector<uint8_t>(b.begin(), b.end());
}

// CRC-32 worked bit by bit from its definition (reflected 0xEDB88320, register
// starting at 0, final XOR 0xFFFFFFFF), independent of zlib.
inline uint32_t ReferenceCrc(const uint8_t* data, size_t n) {
  uint32_t reg = 0;
  for (size_t i = 0; i < n; ++i) {
    reg ^= data[i];
    for (int bit = 0; bit < 8; ++bit) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1u)));
  }
  return reg ^ 0xFFFFFFFFu;
}

inline uint32_t LittleU32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline void PutLittleU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutLittleU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v), b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Sets the size field to the length and the CRC over the bytes with the CRC field as 0.
inline void Reseal(std::vector<uint8_t>& b, bool setSize = true) {
  if (setSize) PutLittleU32(b, 8, static_cast<uint32_t>(b.size()));
  PutLittleU32(b, 0, 0);
  PutLittleU32(b, 0, ReferenceCrc(b.data(), b.size()));
}

// While it lives, no file can grow past 100 bytes, so writing a record fails
// (EFBIG) even for root.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

// Runs `checks`, the test's own expectations, under an ordinary user's rights
// (RunAsOrdinaryUser: "nobody" when the suite runs as root, whom no mode bit
// stops); a failure in there fails the test, its message printed by the
// child. False when this machine cannot drop to an ordinary user. Folders the
// checks write into must be open to "nobody".
inline bool ChecksAsOrdinaryUser(const std::function<void()>& checks) {
  const ChildResult child = RunAsOrdinaryUser([&]() -> std::string {
    checks();
    std::fflush(nullptr);  // the child ends with _exit, which flushes nothing
    return ::testing::Test::HasFailure() ? "failed" : "passed";
  });
  if (child.Dropped) {
    EXPECT_EQ(child.Output, "passed") << "as an ordinary user (the failures are printed above)";
  }
  return child.Dropped;
}

}  // namespace qel::testing
