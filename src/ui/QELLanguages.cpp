/*
 * Keeps the built-in name and default text of each named text in one constant table whose row
 * index is the Txt value, so lookups cast between the two. A new object starts with the defaults
 * as its current texts.
 */
#include "QELLanguages.h"

namespace qel {

namespace {
struct Entry {
  std::string_view Name;
  std::string_view Default;
};

constexpr Entry kEntries[] = {
#define QEL_TEXT_ENTRY(name, text) {#name, text},
    QEL_NAMED_TEXTS(QEL_TEXT_ENTRY)
#undef QEL_TEXT_ENTRY
};
static_assert(std::size(kEntries) == kNamedTextCount);
}  // namespace

QELLanguages::QELLanguages() { ResetToDefaults(); }

void QELLanguages::ResetToDefaults() {
  for (int i = 0; i < kNamedTextCount; ++i) current[i] = std::string(kEntries[i].Default);
}

std::string_view QELLanguages::NameOf(Txt id) { return kEntries[static_cast<int>(id)].Name; }
std::string_view QELLanguages::DefaultOf(Txt id) { return kEntries[static_cast<int>(id)].Default; }
std::string QELLanguages::IdentifierOf(Txt id) { return std::string(kTextPrefix) + std::string(NameOf(id)); }

std::optional<Txt> QELLanguages::Find(std::string_view name) {
  // The prefix is optional, so what NameOf and IdentifierOf return are both found. The match is
  // case-sensitive.
  if (name.substr(0, kTextPrefix.size()) == kTextPrefix) name.remove_prefix(kTextPrefix.size());
  for (int i = 0; i < kNamedTextCount; ++i)
    if (kEntries[i].Name == name) return static_cast<Txt>(i);
  return std::nullopt;
}

}  // namespace qel
