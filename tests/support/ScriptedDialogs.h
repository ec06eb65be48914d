// The file dialogs' stand-in for every test: answers from a script (a path,
// or nothing for Cancel) and keeps what each dialog was asked with, in order.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FileDialogs.h"

namespace qel::test {

class ScriptedDialogs : public FileDialogs {
 public:
  // Answers in order; once they run out, Otherwise answers every dialog
  // (nothing: Cancel).
  std::deque<std::optional<std::string>> Answers;
  std::optional<std::string> Otherwise;
  std::vector<std::string> Kinds;  // "save" / "open"
  std::vector<FileDialogSettings> Settings;
  // Told of a dialog that neither Answers nor Otherwise answers; a test that
  // wants that to fail sets it.
  std::function<void(const std::string&)> OnSurprise;

  std::optional<std::string> AskSaveFileName(const FileDialogSettings& s) override { return Next("save", s); }
  std::optional<std::string> AskOpenFileName(const FileDialogSettings& s) override { return Next("open", s); }

 private:
  std::optional<std::string> Next(const char* kind, const FileDialogSettings& s) {
    Kinds.push_back(kind);
    Settings.push_back(s);
    if (Answers.empty()) {
      if (!Otherwise && OnSurprise) OnSurprise(std::string("unscripted ") + kind + " dialog");
      return Otherwise;
    }
    std::optional<std::string> answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
};

}  // namespace qel::test
