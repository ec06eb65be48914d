#include "CliLanguage.h"

#include "AppSettings.h"
#include "PoCatalogue.h"

namespace qel::cli {

namespace {
// The catalogues are the program's, shared with the window: "vantoro.tr.po"
// beside the program file or in its "languages" or "locale" folders.
constexpr std::string_view kCatalogueName = "vantoro";
}  // namespace

void LoadLanguage(CliContext& cli, uint32_t language, bool asked) {
  cli.Texts.ResetToDefaults();
  const auto code = LanguageCode(static_cast<int>(language));
  if (!code || *code == "en") return;
  const auto program = ProgramFilePath();
  const std::string folder = program ? program->parent_path().string() : std::string();
  if (!SetDefaultLang(*code, folder, kCatalogueName, cli.Texts) && asked) {
    // Without the catalogue the table's English texts are all there is; say
    // so when the language was asked for rather than pretend.
    cli.Op.ShowMessage(BoxKind::Warning, "no catalogue for language " + std::string(*code) + "; the texts are in English");
  }
}

}  // namespace qel::cli
