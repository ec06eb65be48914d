// show and diff: a configuration listed as the window shows it, and the
// parameters in which two configurations differ.
#include "CliContext.h"
#include "ConfigListing.h"
#include "ConsoleText.h"

namespace qel::cli {

namespace {

bool Print(CliContext& cli, const std::string& text) {
  // The flush makes a write error that buffering would hide show up in this result; it is skipped
  // when the write already failed.
  return WriteText(cli.Out, text) && std::fflush(cli.Out) == 0;
}

}  // namespace

int Show(CliContext& cli, const ConfigSource& source, bool json) {
  ConfigRecord record{};
  if (const int code = LoadConfig(cli, source, record); code != kExitOk) return code;
  std::string text;
  if (json) {
    // Goes out exactly as ShowJson returns it; only the plain listing gets a newline added per
    // line.
    text = ShowJson(record, cli.Texts);
  } else {
    for (const std::string& line : ShowLines(record, cli.Texts)) text += line + "\n";
  }
  Print(cli, text);
  return kExitOk;
}

int Diff(CliContext& cli, const ConfigSource& a, const ConfigSource& b) {
  ConfigRecord left{};
  ConfigRecord right{};
  if (const int code = LoadConfig(cli, a, left); code != kExitOk) return code;
  // Loaded only after the first load has returned and closed its port, so both sources may name
  // the same one.
  if (const int code = LoadConfig(cli, b, right); code != kExitOk) return code;
  const std::vector<std::string> lines = DiffLines(left, right, cli.Texts);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  Print(cli, text);
  // Equal configurations print nothing and give kExitOk; one differing parameter is enough for
  // kExitDifferences.
  return lines.empty() ? kExitOk : kExitDifferences;
}

}  // namespace qel::cli
