/*
 * Turns the boxes and questions of the workflows into single lines on one stream, flushed at once.
 * Questions are printed and answered with false or an empty text, so nothing waits for input.
 * Information can be held back until ReleaseHeld prints it or DropHeld forgets it; status and log
 * texts appear only in verbose mode.
 */
#include "CliOperator.h"

#include "ConsoleText.h"

namespace qel::cli {

namespace {

// One line, whatever the text holds.
std::string OneLine(const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

}  // namespace

void CliOperator::Line(const std::string& caption, const std::string& text) {
  WriteText(out_, OneLine(caption) + ": " + OneLine(text) + "\n");
  std::fflush(out_);
}

void CliOperator::ShowMessage(BoxKind kind, const std::string& text) {
  const Txt caption = kind == BoxKind::Error     ? Txt::dialog_errorheader
                      : kind == BoxKind::Warning ? Txt::dialog_warningheader
                                                 : Txt::dialog_infoheader;
  // Warnings and errors are not held, so they can appear before information that was given
  // earlier.
  if (holding_ && kind == BoxKind::Information) {
    held_.push_back(text);
    return;
  }
  Line(Text(caption), text);
}

void CliOperator::ReleaseHeld() {
  holding_ = false;
  // Printed through Line in the order of arrival, past the holding test of ShowMessage.
  for (const std::string& text : held_) Line(Text(Txt::dialog_infoheader), text);
  held_.clear();
}

void CliOperator::DropHeld() {
  holding_ = false;
  held_.clear();
}

bool CliOperator::AskYesCancel(const std::string& text) {
  Line(Text(Txt::dialog_warningheader), text);
  return false;
}

bool CliOperator::AskOkCancel(const std::string& text) {
  Line(Text(Txt::dialog_warningheader), text);
  return false;
}

std::string CliOperator::InputBox(const std::string& caption, const std::string& prompt, const std::string&) {
  Line(caption, prompt);
  return {};
}

void CliOperator::SetStatusText(const std::string& text) {
  if (verbose_ && !text.empty()) {
    WriteText(out_, OneLine(text) + "\n");
    std::fflush(out_);
  }
}

void CliLog::AppendLine(const std::string& line) {
  if (verbose_) WriteText(out_, line + "\n");
}

}  // namespace qel::cli
