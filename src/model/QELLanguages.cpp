#include "QELLanguages.h"

namespace qel {

QELLanguages::QELLanguages() { ResetToDefaults(); }

void QELLanguages::ResetToDefaults() {
  for (int i = 0; i < kNamedTextCount; ++i) current[i] = std::string(kNamedTextEntries[i].Default);
}

std::string_view QELLanguages::NameOf(Txt id) { return kNamedTextEntries[static_cast<int>(id)].Name; }
std::string_view QELLanguages::DefaultOf(Txt id) { return kNamedTextEntries[static_cast<int>(id)].Default; }
std::string QELLanguages::IdentifierOf(Txt id) { return std::string(kTextPrefix) + std::string(NameOf(id)); }

std::optional<Txt> QELLanguages::Find(std::string_view name) {
  if (name.substr(0, kTextPrefix.size()) == kTextPrefix) name.remove_prefix(kTextPrefix.size());
  for (int i = 0; i < kNamedTextCount; ++i)
    if (kNamedTextEntries[i].Name == name) return static_cast<Txt>(i);
  return std::nullopt;
}

const QELLanguages& EnglishTexts() {
  static const QELLanguages english;
  return english;
}

}  // namespace qel
