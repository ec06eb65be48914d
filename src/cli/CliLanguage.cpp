#include "CliLanguage.h"

#include "AppSettings.h"
#include "PathText.h"
#include "PoCatalogue.h"

namespace qel::cli {

void LoadLanguage(CliContext& cli, uint32_t language, bool asked) {
  cli.Texts.ResetToDefaults();
  const auto code = LanguageCode(static_cast<int>(language));
  if (!code || *code == "en") return;
  const auto program = ProgramFilePath();
  // The window's catalogue, installed beside the command line under its own
  // name ("vantoro-cli.tr.po"), as the window's is beside the window.
  const std::string folder = program ? TextFromPath(program->parent_path()) : std::string();
  const std::string name = program ? TextFromPath(program->filename()) : std::string("vantoro-cli");
  if (!SetDefaultLang(*code, folder, name, cli.Texts) && asked) {
    // Without the catalogue the table's English texts are all there is; say
    // so when the language was asked for rather than pretend.
    cli.Op.ShowMessage(BoxKind::Warning, "no catalogue for language " + std::string(*code) + "; the texts are in English");
  }
}

}  // namespace qel::cli
