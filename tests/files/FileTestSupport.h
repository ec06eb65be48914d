// Stand-ins for the window in the file tests: an operator that records every
// box and answers questions from a script, form operations that do to the
// state what the real window does, scripted file dialogs and a scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "ConfigFile.h"
#include "FileDialogs.h"
#include "Workspace.h"
#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel::testing {

namespace fs = std::filesystem;

struct Box {
  std::string Kind;  // "Error", "Warning", "Information", "YesCancel", "OkCancel"
  std::string Text;
  bool operator==(const Box&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Box& b) { return os << b.Kind << ": \"" << b.Text << "\""; }

inline Box ErrorBox(std::string_view text) { return {"Error", std::string(text)}; }
inline Box WarningBox(std::string_view text) { return {"Warning", std::string(text)}; }

class RecordingOperator : public Operator {
 public:
  std::vector<Box> Boxes;
  std::deque<bool> Answers;  // for AskYesCancel / AskOkCancel, in order

  void ShowMessage(BoxKind kind, const std::string& text) override {
    const char* name = kind == BoxKind::Error ? "Error" : kind == BoxKind::Warning ? "Warning" : "Information";
    Boxes.push_back({name, text});
  }
  bool AskYesCancel(const std::string& text) override { return Answer("YesCancel", text); }
  bool AskOkCancel(const std::string& text) override { return Answer("OkCancel", text); }
  std::string InputBox(const std::string&, const std::string&, const std::string&) override {
    ADD_FAILURE() << "unexpected input box";
    return {};
  }
  void SetStatusText(const std::string&) override {}
  void ProcessPendingEvents() override {}

 private:
  bool Answer(const char* kind, const std::string& text) {
    Boxes.push_back({kind, text});
    if (Answers.empty()) {
      ADD_FAILURE() << "unscripted question: " << text;
      return false;
    }
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
};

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
    const DeviceModel* model = ModelAt(DeviceIndexOf(deviceId));
    if (!model) return;
    state_.Record.DeviceId = model->DeviceId;
    state_.Record.FirmwareRev = model->FirmwareRevision;
    state_.ChannelCount = model->Channels;
    state_.NetInCount = model->NetInputs;
    state_.DigitalInputCount = model->DigitalInputs;
    state_.OutputWordCount = model->Outputs;
    state_.DeviceTitle = DeviceTitleOf(*model);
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

class ScriptedDialogs : public FileDialogs {
 public:
  std::deque<std::optional<std::string>> Answers;
  std::vector<FileDialogSettings> Asked;
  std::vector<std::string> Kinds;  // "save" / "open"

  std::optional<std::string> AskSaveFileName(const FileDialogSettings& s) override { return Next("save", s); }
  std::optional<std::string> AskOpenFileName(const FileDialogSettings& s) override { return Next("open", s); }

 private:
  std::optional<std::string> Next(const char* kind, const FileDialogSettings& s) {
    Kinds.push_back(kind);
    Asked.push_back(s);
    if (Answers.empty()) {
      ADD_FAILURE() << "unscripted " << kind << " dialog";
      return std::nullopt;
    }
    auto answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
};

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "vantoro-files-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a scratch folder";
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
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

}  // namespace qel::testing
