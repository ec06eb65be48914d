// Shared by the window tests: an Operator that records every box in order and
// answers questions from a script, and a fresh window on fresh state.
#pragma once

#include <QAction>
#include <QMenu>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <string>

#include <functional>

#include "MainUnit.h"
#include "QELLanguages.h"
#include "QEL_Declarations.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"
#include "TrafficLogView.h"
#include "VirtualClock.h"

namespace qel::test {

class RecordingOperator : public Operator {
 public:
  // Every box as "<kind>: <text>"; questions as "YesCancel: ..." / "OkCancel: ...".
  QStringList Boxes;
  // Answers to the questions, in order; an unscripted question answers Cancel.
  std::deque<bool> Answers;
  QStringList StatusTexts;
  // Runs at each "process pending messages" with the number of the call (1
  // for a scan's first cycle), in place of the window's event processing.
  std::function<void(int)> OnEvents;
  int EventCalls = 0;

  void ShowMessage(BoxKind kind, const std::string& text) override {
    static const char* const kinds[] = {"Error", "Warning", "Information"};
    Boxes << QString::fromLatin1(kinds[static_cast<int>(kind)]) + QStringLiteral(": ") + QString::fromStdString(text);
  }
  bool AskYesCancel(const std::string& text) override { return Ask("YesCancel", text); }
  bool AskOkCancel(const std::string& text) override { return Ask("OkCancel", text); }
  std::string InputBox(const std::string& caption, const std::string& prompt, const std::string&) override {
    Boxes << QStringLiteral("Input: ") + QString::fromStdString(caption + " / " + prompt);
    return {};
  }
  // The masked prompts as "Password: <caption> / <prompt>", answered from
  // PasswordAnswers in order (Cancel, the empty text, once they run out).
  std::deque<std::string> PasswordAnswers;
  std::string PasswordBox(const std::string& caption, const std::string& prompt) override {
    Boxes << QStringLiteral("Password: ") + QString::fromStdString(caption + " / " + prompt);
    if (PasswordAnswers.empty()) return {};
    std::string answer = PasswordAnswers.front();
    PasswordAnswers.pop_front();
    return answer;
  }
  void SetStatusText(const std::string& text) override { StatusTexts << QString::fromStdString(text); }
  void ProcessPendingEvents() override {
    ++EventCalls;
    if (OnEvents) OnEvents(EventCalls);
  }

 private:
  bool Ask(const char* kind, const std::string& text) {
    Boxes << QString::fromLatin1(kind) + QStringLiteral(": ") + QString::fromStdString(text);
    if (Answers.empty()) return false;
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
};

// A main window shown offscreen (which runs its first activation), its
// serial port joined to a simulated module (model 1 unless a test changes it)
// on a virtual clock. Its program file lies in a scratch folder, so the data
// folder and the settings file are the test's own; a second window may share
// another's program file.
struct Window {
  QTemporaryDir ProgramDir;
  VirtualClock Clock;
  SimulatedModule Module;
  SimulatedLine Line{Module, Clock};
  SharedState State;
  QELLanguages Texts;
  RecordingOperator Op;
  TMainForm Form{State, Op, Texts, Line, Clock};

  explicit Window(const std::filesystem::path& programFile = {}) {
    Op.AttachTexts(&Texts);
    Form.SetProgramFile(programFile.empty() ? ProgramPath() : programFile);
    Form.show();
  }
  // A window created but never shown: the form as its file designs it,
  // before the first activation.
  struct Unshown {};
  explicit Window(Unshown) {
    Op.AttachTexts(&Texts);
    Form.SetProgramFile(ProgramPath());
  }

  std::filesystem::path ProgramPath() const {
    return std::filesystem::path(ProgramDir.path().toStdString()) / "vantoro";
  }

  template <typename W>
  W* Get(const QString& name) const {
    W* w = Form.findChild<W*>(name);
    if (!w) qWarning("no control named %s", qPrintable(name));
    return w;
  }
  QAction* Item(const QString& name) const {
    if (auto* menu = Form.findChild<QMenu*>(name)) return menu->menuAction();
    return Get<QAction>(name);
  }
  // File > New > model (models 3 and 4 are hidden in the menu; their items
  // still carry the command).
  void NewModel(int position) { Item(QString::fromUtf8(ModelAt(position)->MenuItemName))->trigger(); }
};

inline const RegisterImage& Image(const Window& w) { return w.State.Record.Image; }

}  // namespace qel::test
