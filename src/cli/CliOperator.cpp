#include "CliOperator.h"

#include <cctype>

namespace qel::cli {

namespace {

// One line, whatever the text holds.
std::string OneLine(const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

bool IsFrameLine(const std::string& line) {
  if (line.rfind("Tx > ", 0) == 0 || line.rfind("Rx < ", 0) == 0 || line.rfind("--->", 0) == 0) return true;
  // The frame number line "12:".
  if (line.size() < 2 || line.back() != ':') return false;
  for (size_t i = 0; i + 1 < line.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
  return true;
}

}  // namespace

void CliOperator::Line(const std::string& caption, const std::string& text) {
  std::fprintf(out_, "%s: %s\n", OneLine(caption).c_str(), OneLine(text).c_str());
  std::fflush(out_);
}

void CliOperator::ShowMessage(BoxKind kind, const std::string& text) {
  const Txt caption = kind == BoxKind::Error     ? Txt::dialog_errorheader
                      : kind == BoxKind::Warning ? Txt::dialog_warningheader
                                                 : Txt::dialog_infoheader;
  if (kind == BoxKind::Error) ++errors_;
  shown_.push_back(text);
  Line(Text(caption), text);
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
    std::fprintf(out_, "%s\n", OneLine(text).c_str());
    std::fflush(out_);
  }
}

void CliLog::AppendLine(const std::string& line) {
  if (verbose_) std::fprintf(out_, "%s\n", line.c_str());
  if (line.rfind("---> Error", 0) == 0) {
    if (failedBlock_.empty() && !lastTitle_.empty()) failedBlock_ = lastTitle_;
  } else if (!IsFrameLine(line)) {
    lastTitle_ = line;
  }
}

}  // namespace qel::cli
