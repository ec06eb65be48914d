// The seams through which the workflows reach the outside world. The window
// provides the real ones; tests stand in for them (a virtual clock, an operator
// that records boxes and answers from a script, a vector of log lines).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "QELLanguages.h"

namespace qel {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void SleepMs(int ms) = 0;
  // Milliseconds since an arbitrary start; only differences mean anything.
  virtual int64_t NowMs() = 0;
};

// The kind of a modal message box: its caption ("Error", "Warning",
// "Information") and icon.
enum class BoxKind { Error, Warning, Information };

class Operator {
 public:
  virtual ~Operator() = default;
  // A modal box with one OK button.
  virtual void ShowMessage(BoxKind kind, const std::string& text) = 0;
  // "Warning" box with Yes and Cancel, Cancel the default; true only for Yes.
  virtual bool AskYesCancel(const std::string& text) = 0;
  // "Warning" box with OK and Cancel, Cancel the default; true only for OK.
  virtual bool AskOkCancel(const std::string& text) = 0;
  // Input box; Cancel gives the empty text.
  virtual std::string InputBox(const std::string& caption, const std::string& prompt,
                               const std::string& defaultText) = 0;
  // The same input box where an empty answer means something: nothing on
  // Cancel. An operator that cannot tell a Cancel from an empty text gives
  // InputBox's answer.
  virtual std::optional<std::string> InputBoxOrCancel(const std::string& caption, const std::string& prompt,
                                                      const std::string& defaultText) {
    return InputBox(caption, prompt, defaultText);
  }
  // Input box whose text is masked while it is typed (service codes); Cancel
  // gives the empty text. An operator that cannot mask what is typed asks
  // nothing and gives the empty text, as a Cancel would.
  virtual std::string PasswordBox(const std::string& /*caption*/, const std::string& /*prompt*/) { return {}; }
  // The connection status label, repainted at once.
  virtual void SetStatusText(const std::string& text) = 0;
  // Lets the window process pending events (clicks that end a loop, repaints).
  virtual void ProcessPendingEvents() = 0;
  // Runs a check that may take seconds (a service code against its hash) and
  // gives its answer. The window keeps painting meanwhile and shows a busy
  // cursor; the check must touch nothing the window uses.
  virtual bool RunBusy(const std::function<bool()>& check) { return check(); }

  // The current text of a named text, read at the moment a box or caption is
  // shown, so a language switch takes effect at the next message. Until a
  // table is attached (tests, the command line) the English defaults serve.
  std::string Text(Txt id) const { return texts_ ? texts_->Text(id) : std::string(DefaultText(id)); }
  void AttachTexts(const QELLanguages* texts) { texts_ = texts; }
  // The whole table, for texts composed of several (a parameter's label).
  const QELLanguages& Texts() const { return texts_ ? *texts_ : EnglishTexts(); }

 private:
  const QELLanguages* texts_ = nullptr;
};

class TrafficLogSink {
 public:
  virtual ~TrafficLogSink() = default;
  virtual void AppendLine(const std::string& line) = 0;
};

}  // namespace qel

namespace qel {

// What the file and device workflows need of the window. TMainForm implements
// it; workflow tests use a recording fake.
class FormOperations {
 public:
  virtual ~FormOperations() = default;
  // Full re-initialisation: port closed, defaults, data folder and settings
  // file, no-model window state.
  virtual void ReGenarateForm() = 0;
  // No-model window state, refreshed from the record.
  virtual void ResetForm() = 0;
  // Selects the model with this device ID and firmware revision (the
  // model-selected state), including the alarm channel selectors.
  virtual void SelectMDevicexxx(uint16_t deviceId, uint16_t firmwareRev) = 0;
  // Refreshes every control, check mark and caption from the record.
  virtual void Update_Content() = 0;
  // Clears UnsavedChanges.
  virtual void UIParamsSaved() = 0;
  // Shows the live state (or dashes where it is cleared) on the Watch page.
  virtual void ShowWatchValues() = 0;
  // A workflow changed the record as an edit would (UnsavedChanges and
  // ConfigNotSynchronised are already set): the window follows with its
  // control states. Nothing to do for a front end without controls.
  virtual void UIParamsChanged() {}
  // The channel's sensor type changed in the record: its controls take the
  // new range and decimals.
  virtual void TCSensorChangedUpdate(int /*channel*/) {}
};

}  // namespace qel
