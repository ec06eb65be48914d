/*
 * Looks up entries of the named-text table, keeps the current texts and fills their placeholders.
 * A Txt value is the index both into the constant table and into an instance's own strings, so
 * lookups by id are direct, while Find has to scan. A new instance starts with the English
 * defaults, and later changes touch only that instance.
 */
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
  // The prefix is taken off once; substr from position 0 also accepts a name shorter than the
  // prefix, even an empty one. "qellanguages.filecaption" and "filecaption" both give index 2,
  // while "FileCaption" gives nullopt, since the comparison is exact.
  if (name.substr(0, kTextPrefix.size()) == kTextPrefix) name.remove_prefix(kTextPrefix.size());
  for (int i = 0; i < kNamedTextCount; ++i)
    if (kNamedTextEntries[i].Name == name) return static_cast<Txt>(i);
  return std::nullopt;
}

const QELLanguages& EnglishTexts() {
  // Built at the first call and const from then on, so no SetText can reach it and a translation
  // loaded into another instance leaves it alone.
  static const QELLanguages english;
  return english;
}

std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values) {
  // One pass, so that a value holding "%2" (a device's name) stays as it is.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A character below '1' gives a negative difference, which the cast turns into a huge index; a
    // '%' at the very end gets values.size(). Both fail the range test below, so "%0", "100%" and
    // a "%3" with only two values stay in the text as they are. Only one digit is read: "%10" is
    // value 1 followed by a 0.
    const size_t index = i + 1 < text.size() ? static_cast<size_t>(text[i + 1] - '1') : values.size();
    if (text[i] == '%' && index < values.size()) {
      out += values.begin()[index];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace qel
