// Translation catalogues: gettext PO files (and compiled MO files) that give
// the table of named texts its wording in another language. Both front ends
// use this: the window on every language switch, the command line for its
// --language option.
//
// A catalogue entry is matched to the table by its identifier
// ("qellanguages." + the lower-case name, given as msgctxt or as a "#:"
// reference), or else by its English text (msgid). Fuzzy entries, empty
// translations and plural entries do not count. A damaged catalogue never
// stops the program: the entries that could be read count, the rest keep
// their English defaults.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QELLanguages.h"

namespace qel {

struct PoEntry {
  std::string Context;                  // msgctxt, empty when absent
  std::vector<std::string> References;  // the words of the "#:" lines
  std::string Id;                       // msgid (the English text)
  std::string Str;                      // msgstr (the translation)
  bool Fuzzy = false;
};

// The entries of a PO text in file order, escapes resolved and continued
// strings joined. A UTF-8 byte-order mark and CR LF line ends are accepted.
// An entry with a malformed line (unknown keyword, unterminated string, a
// string outside any keyword, bytes that are not UTF-8) is dropped; reading
// goes on with the next entry. The header (empty msgid), obsolete entries
// ("#~") and plural entries are left out.
std::vector<PoEntry> ParsePoText(std::string_view text);

// The entries of a compiled MO catalogue (either byte order); nothing when the
// data is not one. String tables that point outside the data end the reading
// at that entry; what was read before counts.
std::optional<std::vector<PoEntry>> ParseMoData(std::string_view data);

// The files looked at for a language, in order: "<base>.<code>.po" in the
// program's folder, in its "languages" and "locale" folders and in
// "locale/<code>/LC_MESSAGES" (there also "<base>.po"), and the package's
// shared "vantoro.<code>.po" in "../share/vantoro" (an installed program in
// <prefix>/bin); then the same places with ".mo". <base> is the program
// file's name without its extension.
std::vector<std::string> CatalogueCandidates(const std::string& programFolder, std::string_view programFileName,
                                             std::string_view code);

// The first candidate that exists as a regular file.
std::optional<std::string> FindCatalogue(const std::string& programFolder, std::string_view programFileName,
                                         std::string_view code);

// Reads a catalogue file (PO, or MO by its name ending in ".mo") and gives
// every entry of the table its current text: the translation where the
// catalogue has one, the English default otherwise. Returns the number of
// translated entries, or nothing (and the table unchanged) when the file
// cannot be read or an MO file is not one.
std::optional<int> LoadCatalogue(const std::string& path, QELLanguages& texts);

// The same for catalogue entries already read.
int ApplyCatalogue(const std::vector<PoEntry>& entries, QELLanguages& texts);

// What a language switch does to the table: finds the catalogue for the
// language code and loads it. Without a catalogue the table stays as it is,
// except for "en": the table's defaults are the English texts, so English
// needs no catalogue and gets its defaults back. True when the table changed.
bool SetDefaultLang(std::string_view code, const std::string& programFolder, std::string_view programFileName,
                    QELLanguages& texts);

// The language code of a language flag (0 Turkish, 1 English); nothing for
// any other value.
std::optional<std::string_view> LanguageCode(int languageFlag);

}  // namespace qel
