#include "CliLanguage.h"

namespace qel::cli {

void LoadLanguage(CliContext& cli, uint32_t language, bool asked) {
  cli.Texts.ResetToDefaults();
  if (language == 0 && asked) {
    // Until a Turkish catalogue is installed with the program the table's
    // English texts are all there is; say so rather than pretend.
    cli.Op.ShowMessage(BoxKind::Warning, "no Turkish catalogue found; the texts are in English");
  }
}

}  // namespace qel::cli
