// The window's stand-in for every test: an Operator that records each box in
// order with its kind and exact text (questions and prompts included), answers
// questions, input boxes and masked prompts from a script, keeps the status
// captions and runs the test's scenario at each "process pending messages".
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel::test {

// Kind: "Error", "Warning", "Information" for a message; "YesCancel",
// "OkCancel" for a question; "Input", "Password" for a prompt, whose text is
// "<caption> / <prompt>".
struct Box {
  std::string Kind;
  std::string Text;
  bool operator==(const Box&) const = default;
  std::string Line() const { return Kind + ": " + Text; }
};
inline std::ostream& operator<<(std::ostream& os, const Box& b) { return os << b.Kind << ": \"" << b.Text << "\""; }

inline Box ErrorBox(std::string_view text) { return {"Error", std::string(text)}; }
inline Box WarningBox(std::string_view text) { return {"Warning", std::string(text)}; }
inline Box InfoBox(std::string_view text) { return {"Information", std::string(text)}; }
inline Box YesCancelBox(std::string_view text) { return {"YesCancel", std::string(text)}; }
inline Box OkCancelBox(std::string_view text) { return {"OkCancel", std::string(text)}; }
inline Box PasswordPrompt(std::string_view caption, std::string_view prompt) {
  return {"Password", std::string(caption) + " / " + std::string(prompt)};
}

class RecordingOperator : public Operator {
 public:
  std::vector<Box> Boxes;
  // Answers to the questions, in order; an unscripted question answers Cancel.
  std::deque<bool> Answers;
  // Answers to the masked prompts, in order; once they run out, the empty
  // text (a Cancel).
  std::deque<std::string> PasswordAnswers;
  // Answers to the input boxes, in order, nothing for a Cancel; once they
  // run out, a Cancel (and a surprise). The text each box offered is kept.
  std::deque<std::optional<std::string>> InputAnswers;
  std::vector<std::string> InputDefaults;
  std::vector<std::string> StatusTexts;
  // Runs at each "process pending messages" with the number of the call (1
  // for a scan's first cycle), in place of the window's event processing.
  std::function<void(int)> OnEvents;
  int EventCalls = 0;
  // A loop that does not end when it should is stopped here after
  // kRunawayCycles calls, and reported to OnSurprise.
  SharedState* Guard = nullptr;
  static constexpr int kRunawayCycles = 1000;
  // Told what went off the script (an unscripted question or input box, a
  // runaway loop); a test that wants those to fail sets it.
  std::function<void(const std::string&)> OnSurprise;

  // The boxes as "<kind>: <text>" lines, and the texts alone.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const Box& b : Boxes) lines.push_back(b.Line());
    return lines;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Box& b : Boxes) texts.push_back(b.Text);
    return texts;
  }

  void ShowMessage(BoxKind kind, const std::string& text) override {
    static const char* const kinds[] = {"Error", "Warning", "Information"};
    Boxes.push_back({kinds[static_cast<int>(kind)], text});
  }
  bool AskYesCancel(const std::string& text) override { return Ask("YesCancel", text); }
  bool AskOkCancel(const std::string& text) override { return Ask("OkCancel", text); }
  std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText) override {
    return InputBoxOrCancel(caption, prompt, defaultText).value_or(std::string());
  }
  std::optional<std::string> InputBoxOrCancel(const std::string& caption, const std::string& prompt,
                                              const std::string& defaultText) override {
    Boxes.push_back({"Input", caption + " / " + prompt});
    InputDefaults.push_back(defaultText);
    if (InputAnswers.empty()) {
      Surprise("unscripted input box: " + caption);
      return std::nullopt;
    }
    std::optional<std::string> answer = InputAnswers.front();
    InputAnswers.pop_front();
    return answer;
  }
  std::string PasswordBox(const std::string& caption, const std::string& prompt) override {
    Boxes.push_back(PasswordPrompt(caption, prompt));
    if (PasswordAnswers.empty()) return {};
    std::string answer = PasswordAnswers.front();
    PasswordAnswers.pop_front();
    return answer;
  }
  void SetStatusText(const std::string& text) override { StatusTexts.push_back(text); }
  void ProcessPendingEvents() override {
    ++EventCalls;
    if (OnEvents) OnEvents(EventCalls);
    if (Guard != nullptr && EventCalls >= kRunawayCycles) {
      Surprise("the loop did not end");
      Guard->StopRequested = true;
    }
  }

 private:
  bool Ask(const char* kind, const std::string& text) {
    Boxes.push_back({kind, text});
    if (Answers.empty()) {
      Surprise("unscripted question: " + text);
      return false;
    }
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  void Surprise(const std::string& what) {
    if (OnSurprise) OnSurprise(what);
  }
};

}  // namespace qel::test
