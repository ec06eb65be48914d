/*
 * Turns a gettext catalogue into the wording of the named texts, from finding the file to writing
 * the table. SetDefaultLang drives the whole path: FindCatalogue picks the first existing
 * candidate, LoadCatalogue reads it into memory and hands the bytes to ParseMoData or ParsePoText,
 * and either one yields PoEntry values for ApplyCatalogue to match. Parsing does not touch the
 * table, so a load that fails leaves it alone. ApplyCatalogue resets the table before writing,
 * which keeps two languages from mixing.
 */
#include "PoCatalogue.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "PathText.h"

namespace qel {

namespace fs = std::filesystem;

namespace {

// Our catalogue is a few tens of kilobytes; anything past this is not one and
// is not read into memory.
constexpr std::uintmax_t kMaxCatalogueBytes = 8u * 1024u * 1024u;

// Lead bytes C0, C1 and F5 upward are refused, as are stray continuation bytes. For "ş" (C5 9F)
// more is 1 and i moves on by 2.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int more = 0;
    if (c < 0x80) more = 0;
    else if (c >= 0xC2 && c <= 0xDF) more = 1;
    else if (c >= 0xE0 && c <= 0xEF) more = 2;
    else if (c >= 0xF0 && c <= 0xF4) more = 3;
    else return false;
    // Must come before the loop below, which reads up to s[i + more]; a sequence cut off by the
    // end of the text fails here.
    if (i + static_cast<size_t>(more) >= s.size() && more > 0) return false;
    for (int k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted C string as it stands on a PO line (after the keyword); nothing when
// it is not exactly one terminated string.
std::optional<std::string> Unquote(std::string_view s) {
  s = Trim(s);
  // The length test keeps a lone quote, which is both first and last character, from passing as a
  // complete string.
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
  s = s.substr(1, s.size() - 2);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') return std::nullopt;  // a quote inside must be escaped
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) return std::nullopt;  // the closing quote was escaped
    switch (const char e = s[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case '\'': out += '\''; break;
      case '?': out += '?'; break;
      // Takes at most two hex digits, so \x41B gives "A" followed by a plain "B".
      case 'x': {
        int value = 0, digits = 0;
        while (i + 1 < s.size() && digits < 2 && HexValue(s[i + 1]) >= 0) value = value * 16 + HexValue(s[++i]), ++digits;
        if (digits == 0) return std::nullopt;
        out += static_cast<char>(value);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          int value = e - '0', digits = 1;
          while (i + 1 < s.size() && digits < 3 && s[i + 1] >= '0' && s[i + 1] <= '7')
            value = value * 8 + (s[++i] - '0'), ++digits;
          // Three octal digits can exceed a byte: \777 is 511 and is cut to 255, while \101 gives
          // 65, "A".
          out += static_cast<char>(value & 0xFF);
          break;
        }
        return std::nullopt;
    }
  }
  return out;
}

// None means that no string is open for continuation. IdPlural also stands for the msgstr[n]
// lines, whose text is not kept.
enum class Field { None, Context, Id, IdPlural, Str };

// The entry being read, with the field that continuation lines extend.
struct Pending {
  PoEntry Entry;
  Field Last = Field::None;
  bool HasId = false;
  bool HasStr = false;
  bool Plural = false;
  bool Damaged = false;
  bool Started = false;  // any line of this entry seen

  // Null for IdPlural, so continuation lines of a plural text are accepted without being stored.
  std::string* Target() {
    switch (Last) {
      case Field::Context: return &Entry.Context;
      case Field::Id: return &Entry.Id;
      case Field::Str: return &Entry.Str;
      case Field::IdPlural:
      case Field::None: break;
    }
    return nullptr;
  }
};

// Stores the entry only if it is complete, but clears p in either case, so repeated blank lines do
// no harm. The header drops out through its empty Id.
void Finish(Pending& p, std::vector<PoEntry>& out) {
  if (p.Started && !p.Damaged && p.HasId && p.HasStr && !p.Plural && !p.Entry.Id.empty() &&
      ValidUtf8(p.Entry.Id) && ValidUtf8(p.Entry.Str) && ValidUtf8(p.Entry.Context))
    out.push_back(std::move(p.Entry));
  p = Pending{};
}

// Changes A to Z only, so the result does not depend on the locale and UTF-8 bytes above 0x7F stay
// intact.
std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return out;
}

// The context is tried first; the references are searched, in order, only when it is empty or
// names no text. An ordinary source reference such as "main.c:40" lacks the prefix and is passed
// over.
std::optional<Txt> IdentifierMatch(const PoEntry& e) {
  if (!e.Context.empty())
    if (auto hit = QELLanguages::Find(Lower(Trim(e.Context)))) return hit;
  for (const std::string& ref : e.References) {
    // "qellanguages.name" or, from some tools, "qellanguages.name:12".
    std::string_view word = ref;
    if (const size_t colon = word.find(':'); colon != std::string_view::npos) word = word.substr(0, colon);
    if (Lower(word).rfind(kTextPrefix, 0) != 0) continue;
    if (auto hit = QELLanguages::Find(Lower(word))) return hit;
  }
  return std::nullopt;
}

// The error_code overloads make a missing file give nothing instead of an exception. The size is
// tested before any content is read, and binary mode keeps MO data as stored.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::error_code ec;
  const fs::path file = PathFromText(path);
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxCatalogueBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

// Builds the value from its most significant byte down, so the bytes DE 12 04 95 give 0x950412DE
// when bigEndian is false. The caller must have checked that four bytes exist at offset.
uint32_t Word32(std::string_view data, size_t offset, bool bigEndian) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    const auto byte = static_cast<unsigned char>(data[offset + (bigEndian ? k : 3 - k)]);
    v = (v << 8) | byte;
  }
  return v;
}

}  // namespace

std::vector<PoEntry> ParsePoText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<PoEntry> out;
  Pending p;

  size_t pos = 0;
  // A last line without a line feed ends at text.size(), and pos then becomes size + 1, which
  // stops the loop. Text ending in a line feed gives one more, empty line.
  while (pos <= text.size()) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;

    if (line.empty()) {
      Finish(p, out);
      continue;
    }
    if (line[0] == '#') {
      if (line.substr(0, 2) == "#~") continue;  // obsolete, not part of any entry
      // Comments open an entry: a complete or damaged entry before them is done.
      if (p.HasStr || p.Damaged) Finish(p, out);
      p.Started = true;
      if (line.substr(0, 2) == "#,") {
        const std::string_view flags = line.substr(2);
        size_t at = 0;
        while (at < flags.size()) {
          size_t next = flags.find(',', at);
          if (next == std::string_view::npos) next = flags.size();
          if (Trim(flags.substr(at, next - at)) == "fuzzy") p.Entry.Fuzzy = true;
          at = next + 1;
        }
      } else if (line.substr(0, 2) == "#:") {
        std::string_view refs = line.substr(2);
        while (!(refs = Trim(refs)).empty()) {
          size_t next = 0;
          while (next < refs.size() && !IsSpace(refs[next])) ++next;
          p.Entry.References.emplace_back(refs.substr(0, next));
          refs.remove_prefix(next);
        }
      }
      continue;
    }

    if (line[0] == '"') {
      // Continuation of the last keyword's string.
      auto part = Unquote(line);
      // IdPlural passes this test and is ignored below; only a malformed string or one with no
      // open keyword spoils the entry.
      if (!part || p.Last == Field::None) {
        p.Damaged = true;
        p.Started = true;
        continue;
      }
      if (std::string* target = p.Target()) *target += *part;
      continue;
    }

    // The quote counts as a delimiter too, so msgid"Open" without a space is still split
    // correctly.
    const size_t space = line.find_first_of(" \t\"");
    const std::string_view keyword = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view{} : line.substr(space);
    Field field = Field::None;
    if (keyword == "msgctxt") field = Field::Context;
    else if (keyword == "msgid") field = Field::Id;
    else if (keyword == "msgid_plural") field = Field::IdPlural;
    else if (keyword == "msgstr") field = Field::Str;
    else if (keyword.rfind("msgstr[", 0) == 0) field = Field::IdPlural;  // plural forms: not used

    // A msgctxt or msgid after a complete or damaged entry, or a second one in
    // the same entry, starts the next entry.
    if ((field == Field::Context || field == Field::Id) &&
        (p.HasStr || p.Damaged || p.HasId || (field == Field::Context && !p.Entry.Context.empty())))
      Finish(p, out);
    // Has to follow Finish, which resets the flag along with the rest of p.
    p.Started = true;

    const auto value = Unquote(rest);
    if (field == Field::None || !value) {
      p.Damaged = true;
      // With no open field, later continuation lines cannot be appended to the field that was read
      // before the bad line.
      p.Last = Field::None;
      continue;
    }
    switch (field) {
      case Field::Context: p.Entry.Context = *value; break;
      case Field::Id:
        p.Entry.Id = *value;
        p.HasId = true;
        break;
      case Field::Str:
        if (!p.HasId || p.HasStr) p.Damaged = true;
        p.Entry.Str = *value;
        p.HasStr = true;
        break;
      case Field::IdPlural: p.Plural = true; break;
      case Field::None: break;
    }
    p.Last = field;
  }
  // The last entry need not be followed by a blank line.
  Finish(p, out);
  return out;
}

std::optional<std::vector<PoEntry>> ParseMoData(std::string_view data) {
  // The last header word read below starts at byte 16 and ends at byte 20.
  if (data.size() < 20) return std::nullopt;
  bool bigEndian = false;
  if (Word32(data, 0, false) == 0x950412DEu) bigEndian = false;
  else if (Word32(data, 0, true) == 0x950412DEu) bigEndian = true;
  else return std::nullopt;

  const uint32_t count = Word32(data, 8, bigEndian);
  const uint32_t originals = Word32(data, 12, bigEndian);
  const uint32_t translations = Word32(data, 16, bigEndian);
  // Each table slot is 8 bytes, length then offset. The sums are made in 64 bits because 32 would
  // wrap: offset 0xFFFFFFF0 plus length 0x20 would become 0x10 and pass the check. The view
  // returned points into data.
  const auto stringAt = [&](uint32_t table, uint32_t index) -> std::optional<std::string_view> {
    const uint64_t at = uint64_t{table} + uint64_t{index} * 8;
    if (at + 8 > data.size()) return std::nullopt;
    const uint32_t length = Word32(data, static_cast<size_t>(at), bigEndian);
    const uint32_t offset = Word32(data, static_cast<size_t>(at) + 4, bigEndian);
    if (uint64_t{offset} + length > data.size()) return std::nullopt;
    return data.substr(offset, length);
  };

  std::vector<PoEntry> out;
  for (uint32_t i = 0; i < count; ++i) {
    const auto id = stringAt(originals, i);
    const auto str = stringAt(translations, i);
    // Also bounds a wrong count: the loop stops at the first slot outside the data, however large
    // count is.
    if (!id || !str) break;
    if (id->empty()) continue;                                       // header
    if (id->find('\0') != std::string_view::npos) continue;          // plural entry
    PoEntry e;
    std::string_view key = *id;
    // MO files store a context in front of the msgid, joined to it by the byte 4.
    if (const size_t eot = key.find('\x04'); eot != std::string_view::npos) {
      e.Context = std::string(key.substr(0, eot));
      key.remove_prefix(eot + 1);
    }
    e.Id = std::string(key);
    e.Str = std::string(str->substr(0, str->find('\0')));
    if (ValidUtf8(e.Id) && ValidUtf8(e.Str) && ValidUtf8(e.Context)) out.push_back(std::move(e));
  }
  return out;
}

// The extension is the outer loop, so a .po in any of the places comes before every .mo. For
// "app.exe" and "tr" the first name is "app.tr.po" in the program's folder.
std::vector<std::string> CatalogueCandidates(const std::string& programFolder, std::string_view programFileName,
                                             std::string_view code) {
  const std::string base = TextFromPath(PathFromText(programFileName).stem());
  const fs::path folder = PathFromText(programFolder);
  const fs::path messages = folder / "locale" / std::string(code) / "LC_MESSAGES";
  // An installed program (<prefix>/bin) shares one catalogue with the others
  // of the package in <prefix>/share/vantoro.
  const fs::path shared = (folder / ".." / "share" / "vantoro").lexically_normal();
  std::vector<std::string> out;
  for (const char* ext : {".po", ".mo"}) {
    const std::string named = base + "." + std::string(code) + ext;
    for (const fs::path& dir : {folder, folder / "languages", folder / "locale", messages})
      out.push_back(TextFromPath(dir / PathFromText(named)));
    out.push_back(TextFromPath(messages / PathFromText(base + ext)));
    out.push_back(TextFromPath(shared / ("vantoro." + std::string(code) + ext)));
  }
  return out;
}

std::optional<std::string> FindCatalogue(const std::string& programFolder, std::string_view programFileName,
                                         std::string_view code) {
  for (const std::string& candidate : CatalogueCandidates(programFolder, programFileName, code)) {
    std::error_code ec;
    if (fs::is_regular_file(PathFromText(candidate), ec)) return candidate;
  }
  return std::nullopt;
}

// An entry matched by identifier serves that name alone and beats any match by text, while one
// matched by text serves every name with that English default. The pointers refer into entries,
// which must stay unchanged during the call. The result counts names given a translation, not
// catalogue entries.
int ApplyCatalogue(const std::vector<PoEntry>& entries, QELLanguages& texts) {
  std::array<const PoEntry*, kNamedTextCount> byIdentifier{};
  std::vector<const PoEntry*> byText;
  for (const PoEntry& e : entries) {
    if (e.Fuzzy || e.Str.empty()) continue;
    if (const auto id = IdentifierMatch(e)) byIdentifier[static_cast<int>(*id)] = &e;
    else byText.push_back(&e);
  }
  // Without this, names the new catalogue lacks would keep the wording of the language loaded
  // before.
  texts.ResetToDefaults();
  int translated = 0;
  for (int i = 0; i < kNamedTextCount; ++i) {
    const Txt id = static_cast<Txt>(i);
    const PoEntry* hit = byIdentifier[i];
    if (!hit)
      for (const PoEntry* e : byText)
        if (e->Id == QELLanguages::DefaultOf(id)) hit = e;  // the last one in the file wins, as with identifiers
    if (!hit) continue;
    texts.SetText(id, hit->Str);
    ++translated;
  }
  return translated;
}

// A readable PO file with no usable entry still gives 0, not nothing, and puts the whole table
// back to its defaults.
std::optional<int> LoadCatalogue(const std::string& path, QELLanguages& texts) {
  const std::optional<std::string> data = ReadWholeFile(path);
  if (!data) return std::nullopt;
  const bool mo = PathFromText(path).extension() == ".mo";
  if (mo) {
    const auto entries = ParseMoData(*data);
    if (!entries) return std::nullopt;
    return ApplyCatalogue(*entries, texts);
  }
  return ApplyCatalogue(ParsePoText(*data), texts);
}

// Only the first existing candidate is tried; if it fails to load, no later one is. Success means
// that a file loaded, even with 0 translations, and an English catalogue takes precedence over the
// built-in defaults.
bool SetDefaultLang(std::string_view code, const std::string& programFolder, std::string_view programFileName,
                    QELLanguages& texts) {
  if (const auto path = FindCatalogue(programFolder, programFileName, code))
    if (LoadCatalogue(*path, texts)) return true;
  if (code == "en") {
    texts.ResetToDefaults();
    return true;
  }
  return false;
}

std::optional<std::string_view> LanguageCode(int languageFlag) {
  if (languageFlag == 0) return "tr";
  if (languageFlag == 1) return "en";
  return std::nullopt;
}

}  // namespace qel
