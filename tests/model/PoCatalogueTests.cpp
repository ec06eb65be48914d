// Reading translation catalogues into the table of named texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../support/CaseNames.h"
#include "PoCatalogue.h"
#include "QELLanguages.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class CatalogueFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("vantoro-po-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder name can repeat from one run to the next, so whatever an interrupted run left
    // behind is cleared before the test starts.
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }

  // Creates missing parent folders, so tests can name nested paths directly. Binary mode keeps
  // line ends and compiled catalogues byte for byte. The stream is a temporary that closes at the
  // end of its statement, so the file is complete when the path is returned.
  fs::path Write(const fs::path& relative, const std::string& bytes) {
    const fs::path path = root / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path root;
};

// A compiled catalogue of (key, translation) pairs, keys being
// "context\x04msgid" or a plain msgid, in the layout msgfmt writes.
std::string MoFile(const std::vector<std::pair<std::string, std::string>>& pairs, bool bigEndian = false) {
  std::string out;
  // Appends one 32-bit number in the chosen byte order. The value 28 becomes 1C 00 00 00 in
  // little-endian order and 00 00 00 1C in big-endian order.
  const auto put = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (bigEndian ? 24 - 8 * k : 8 * k)) & 0xFF);
  };
  const auto n = static_cast<uint32_t>(pairs.size());
  // The header is seven 4-byte words, hence 28. Each table row takes 8 bytes, a length and an
  // offset. With two pairs the originals start at 28, the translations at 44 and the strings at
  // 60.
  const uint32_t originals = 28, translations = originals + 8 * n;
  uint32_t strings = translations + 8 * n;
  // Magic number, format revision, number of strings, the two table offsets, then a hash table of
  // size and offset zero, meaning there is none.
  put(0x950412DE), put(0), put(n), put(originals), put(translations), put(0), put(0);
  std::string pool;
  std::vector<std::pair<uint32_t, uint32_t>> idTable, strTable;
  for (const auto& [id, str] : pairs) {
    // Offsets count from the start of the file, and the length leaves out the closing NUL that the
    // pool does contain: "Scan" is recorded as 4 and occupies 5 bytes. The offset must be taken
    // before the string is appended.
    idTable.emplace_back(static_cast<uint32_t>(id.size()), strings + static_cast<uint32_t>(pool.size()));
    pool += id + '\0';
  }
  // A second pass, so all translations lie behind all keys and the last translation ends the file.
  // The test that cuts off the end of a catalogue relies on this.
  for (const auto& [id, str] : pairs) {
    strTable.emplace_back(static_cast<uint32_t>(str.size()), strings + static_cast<uint32_t>(pool.size()));
    pool += str + '\0';
  }
  // Originals before translations, matching the offsets already written in the header.
  for (const auto& [len, off] : idTable) put(len), put(off);
  for (const auto& [len, off] : strTable) put(len), put(off);
  return out + pool;
}

// --- reading PO text ---------------------------------------------------------

TEST(PoText, ReadsEntriesWithTheirContextReferencesAndFlags) {
  const auto entries = ParsePoText(
      "msgid \"\"\n"
      "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\n"
      "#: qellanguages.dialog_errorheader\n"
      "msgid \"Error\"\n"
      "msgstr \"Hata\"\n"
      "\n"
      "#, fuzzy, c-format\n"
      "msgctxt \"qellanguages.dialog_warningheader\"\n"
      "msgid \"Warning\"\n"
      "msgstr \"Uyar\xC4\xB1\"\n");
  // The text holds three entries, but the header with its empty msgid is not returned.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].References, std::vector<std::string>{"qellanguages.dialog_errorheader"});
  EXPECT_EQ(entries[0].Id, "Error");
  EXPECT_EQ(entries[0].Str, "Hata");
  EXPECT_FALSE(entries[0].Fuzzy);
  EXPECT_EQ(entries[1].Context, "qellanguages.dialog_warningheader");
  EXPECT_EQ(entries[1].Str, "Uyar\xC4\xB1");
  // Fuzzy is recognised among several flags on one line. The entry is still returned; leaving it
  // out is up to ApplyCatalogue.
  EXPECT_TRUE(entries[1].Fuzzy);
}

struct StringCase {
  const char* Name;
  std::string Po;        // one entry
  std::string Expected;  // its msgstr
};

class PoStrings : public ::testing::TestWithParam<StringCase> {};

// The size check is fatal because the next line reads the first entry. A case whose Po text yields
// no entry, or more than one, stops there.
TEST_P(PoStrings, GiveTheTranslationAsWritten) {
  const auto entries = ParsePoText(GetParam().Po);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Str, GetParam().Expected);
}

// In the escapes case, octal 101 is "A" and hex 42 is "B". The multi-line case opens its msgid
// with an empty string like a header does, but the continuation lines give it an id, so the entry
// must be kept. Neither the byte order mark nor the carriage returns may reach the result.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, PoStrings,
    ::testing::Values(
        StringCase{"Escapes", "msgid \"a\"\nmsgstr \"q\\\"uote\\\\ tab\\t nl\\n oct\\101 hex\\x42\"\n",
                   "q\"uote\\ tab\t nl\n octA hexB"},
        StringCase{"MultiLine", "msgid \"\"\n\"long \"\n\"text\"\nmsgstr \"\"\n\"uzun \"\n\"metin\"\n", "uzun metin"},
        StringCase{"ByteOrderMarkAndCrLf", "\xEF\xBB\xBFmsgid \"Exit\"\r\nmsgstr \"\xC3\x87\xC4\xB1k\xC4\xB1\xC5\x9F\"\r\n",
                   "\xC3\x87\xC4\xB1k\xC4\xB1\xC5\x9F"},
        StringCase{"LeadingAndTrailingSpacesKept", "msgid \" Access Writes: \"\nmsgstr \" Yazma Eri\xC5\x9Fimi: \"\n",
                   " Yazma Eri\xC5\x9Fimi: "},
        StringCase{"IndentedAndCommentsBetween",
                   "# translator's note\n  msgid \"Scan\"\n#. extracted\n  msgstr \"Tara\"\n", "Tara"}),
    qel::test::CaseName());

// Damage costs only the entry it occurs in, and reading picks up again at the next one. The
// invalid UTF-8 is C3, which opens a two-byte sequence, followed by 28, which cannot continue it.
TEST(PoText, DropsDamagedEntriesAndKeepsTheOthers) {
  const auto entries = ParsePoText(
      "msgid \"One\"\nmsgstr \"Bir\"\n\n"
      "msgid \"Two\nmsgstr \"unterminated\"\n\n"     // unterminated msgid
      "msgid \"Three\"\nmsgsrt \"typo\"\n\n"           // unknown keyword
      "\"stray string\"\n\n"                            // string outside any keyword
      "msgid \"Four\"\nmsgstr \"bad \\q escape\"\n\n"  // unknown escape
      "msgid \"Five\"\nmsgstr \"\xC3\x28\"\n\n"       // not UTF-8
      "msgid \"Six\"\nmsgstr \"Alt\xC4\xB1\"\n");
  std::vector<std::string> ids;
  for (const auto& e : entries) ids.push_back(e.Id);
  EXPECT_EQ(ids, (std::vector<std::string>{"One", "Six"}));
}

// Lines marked "#~" count as no entry at all, and an entry with msgid_plural is dropped whole,
// without falling back to its first form.
TEST(PoText, LeavesOutObsoleteAndPluralEntries) {
  const auto entries = ParsePoText(
      "#~ msgid \"Old\"\n#~ msgstr \"Eski\"\n\n"
      "msgid \"%d file\"\nmsgid_plural \"%d files\"\nmsgstr[0] \"%d dosya\"\nmsgstr[1] \"%d dosya\"\n\n"
      "msgid \"New\"\nmsgstr \"Yeni\"\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Id, "New");
}

// A comment or a msgid after a finished msgstr opens the next entry. The reference "x" therefore
// belongs to B, not to A before it, and it does not carry over to C. The last entry counts
// although no line end follows it.
TEST(PoText, SeparatesEntriesWithoutBlankLines) {
  const auto entries = ParsePoText("msgid \"A\"\nmsgstr \"a\"\n#: x\nmsgid \"B\"\nmsgstr \"b\"\nmsgid \"C\"\nmsgstr \"c\"");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].References, std::vector<std::string>{"x"});
  EXPECT_TRUE(entries[2].References.empty());
}

// --- matching entries to the table ---------------------------------------

TEST(ApplyCatalogue, TranslatesOnlyWhatTheCatalogueHasAndResetsTheRest) {
  QELLanguages texts;
  // Stands for a text from a previously loaded language. ApplyCatalogue has to put it back to
  // English, or changing languages would leave a mixture; the returned count covers only the one
  // text the catalogue translated.
  texts.SetText(Txt::dialog_infoheader, "left over from an earlier language");
  const int translated = ApplyCatalogue(ParsePoText("msgctxt \"qellanguages.dialog_errorheader\"\n"
                                                    "msgid \"Error\"\nmsgstr \"Hata\"\n"),
                                        texts);
  EXPECT_EQ(translated, 1);
  EXPECT_EQ(texts.Text(Txt::dialog_errorheader), "Hata");
  EXPECT_EQ(texts.Text(Txt::dialog_infoheader), "Information");
  EXPECT_EQ(texts.Text(Txt::dialog_warningheader), "Warning");
}

// The plain "Open" entry fits two texts by their English wording, but the dialog title has an
// entry naming its identifier, and that one wins. The last entry shows that identifiers match
// regardless of case, even when the msgid differs from the table's English text.
TEST(ApplyCatalogue, MatchesByIdentifierBeforeEnglishText) {
  QELLanguages texts;
  // "Open" is the default of both the dialog title and the menu item.
  ApplyCatalogue(ParsePoText("msgid \"Open\"\nmsgstr \"A\xC3\xA7\"\n\n"
                             "#: qellanguages.anopendialogtitle\nmsgid \"Open\"\nmsgstr \"Dosya A\xC3\xA7\"\n\n"
                             "#: QELLanguages.FileCaption\nmsgid \"something else\"\nmsgstr \"Dosya\"\n"),
                 texts);
  EXPECT_EQ(texts.Text(Txt::anopendialogtitle), "Dosya A\xC3\xA7");
  EXPECT_EQ(texts.Text(Txt::fileopencaption), "A\xC3\xA7");
  EXPECT_EQ(texts.Text(Txt::filecaption), "Dosya");
}

// Both entries name valid identifiers, so only the fuzzy flag and the empty msgstr keep them out.
// Neither is counted, and both texts stay English.
TEST(ApplyCatalogue, IgnoresFuzzyAndEmptyTranslations) {
  QELLanguages texts;
  const int translated = ApplyCatalogue(ParsePoText("#, fuzzy\nmsgctxt \"qellanguages.dialog_errorheader\"\n"
                                                    "msgid \"Error\"\nmsgstr \"Hata\"\n\n"
                                                    "msgctxt \"qellanguages.dialog_warningheader\"\n"
                                                    "msgid \"Warning\"\nmsgstr \"\"\n"),
                                        texts);
  EXPECT_EQ(translated, 0);
  EXPECT_EQ(texts.Text(Txt::dialog_errorheader), "Error");
  EXPECT_EQ(texts.Text(Txt::dialog_warningheader), "Warning");
}

// The prefix is right but the name is unknown, and the msgid is no default text either, so neither
// way of matching applies. The loop over the whole table makes sure that no other text was hit
// instead.
TEST(ApplyCatalogue, UnknownIdentifiersAndTextsChangeNothing) {
  QELLanguages texts;
  EXPECT_EQ(ApplyCatalogue(ParsePoText("msgctxt \"qellanguages.nosuchentry\"\nmsgid \"Nothing here\"\nmsgstr \"x\"\n"),
                           texts),
            0);
  for (int i = 0; i < kNamedTextCount; ++i)
    EXPECT_EQ(texts.Text(static_cast<Txt>(i)), QELLanguages::DefaultOf(static_cast<Txt>(i)));
}

// --- compiled catalogues -------------------------------------------------------

TEST(MoData, ReadsContextsInEitherByteOrder) {
  for (const bool bigEndian : {false, true}) {
    // ParseMoData is not told the byte order and has to find it from the data. The key is split
    // into two literals after \x04 because the E of "Error" is a hex digit and would otherwise
    // become part of the escape.
    const auto entries = ParseMoData(MoFile({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                             {"qellanguages.dialog_errorheader\x04" "Error", "Hata"},
                                             {"Scan", "Tara"}},
                                            bigEndian));
    ASSERT_TRUE(entries) << bigEndian;
    // As with PO text, the entry with the empty key is the header and is left out, so three pairs
    // give two entries.
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].Context, "qellanguages.dialog_errorheader");
    EXPECT_EQ((*entries)[0].Str, "Hata");
    EXPECT_EQ((*entries)[1].Id, "Scan");
  }
}

TEST(MoData, RejectsWhatIsNotOneAndStopsAtTablesOutsideTheData) {
  // PO text and ten zero bytes both lack the magic number, and the zeros are also shorter than the
  // 28-byte header. Such data gives no result at all, which differs from an empty list of entries.
  EXPECT_FALSE(ParseMoData("msgid \"Error\"\nmsgstr \"Hata\"\n"));
  EXPECT_FALSE(ParseMoData(std::string(10, '\0')));
  std::string cut = MoFile({{"Error", "Hata"}, {"Scan", "Tara"}});
  // "Tara" and its NUL take five bytes, so the sixth removed is the NUL after "Hata". That entry
  // is still returned, because its stored length of 4 ends within the data; "Tara" lies wholly
  // outside and is dropped.
  cut.resize(cut.size() - 6);  // the last translation runs past the end
  const auto entries = ParseMoData(cut);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].Str, "Hata");
}

// --- finding and loading files ------------------------------------------

// A path as written with "/", whatever separator the system joins with.
std::string Generic(const std::string& path) { return std::filesystem::path(path).generic_string(); }

// The order is part of the contract, since FindCatalogue takes the first candidate that exists.
// All .po places come before the same places with .mo. The ".exe" is cut from the program name,
// and the share folder lies beside the program's folder, not inside it.
TEST(CatalogueSearch, LooksInTheDocumentedPlacesInOrder) {
  std::vector<std::string> candidates;
  for (const std::string& c : CatalogueCandidates("/opt/v", "vantoro.exe", "tr")) candidates.push_back(Generic(c));
  EXPECT_EQ(candidates, (std::vector<std::string>{
                            "/opt/v/vantoro.tr.po", "/opt/v/languages/vantoro.tr.po", "/opt/v/locale/vantoro.tr.po",
                            "/opt/v/locale/tr/LC_MESSAGES/vantoro.tr.po", "/opt/v/locale/tr/LC_MESSAGES/vantoro.po",
                            "/opt/share/vantoro/vantoro.tr.po", "/opt/v/vantoro.tr.mo", "/opt/v/languages/vantoro.tr.mo", "/opt/v/locale/vantoro.tr.mo",
                            "/opt/v/locale/tr/LC_MESSAGES/vantoro.tr.mo", "/opt/v/locale/tr/LC_MESSAGES/vantoro.mo",
                            "/opt/share/vantoro/vantoro.tr.mo"}));
}

TEST_F(CatalogueFolder, APoFileAnywhereComesBeforeAnMoFile) {
  Write("vantoro.tr.mo", MoFile({{"Error", "MO"}}));
  Write("locale/tr/LC_MESSAGES/vantoro.po", "msgid \"Error\"\nmsgstr \"PO\"\n");
  EXPECT_EQ(Generic(FindCatalogue(root.string(), "vantoro", "tr").value_or("")),
            (root / "locale/tr/LC_MESSAGES/vantoro.po").generic_string());
  Write("languages/vantoro.tr.po", "msgid \"Error\"\nmsgstr \"PO\"\n");
  EXPECT_EQ(Generic(FindCatalogue(root.string(), "vantoro", "tr").value_or("")),
            (root / "languages/vantoro.tr.po").generic_string());
  EXPECT_FALSE(FindCatalogue(root.string(), "vantoro", "de"));
}

TEST_F(CatalogueFolder, InstalledProgramsShareThePackagesCatalogue) {
  // <prefix>/bin/vantoro-cli and <prefix>/bin/vantoro both read <prefix>/share/vantoro/vantoro.tr.po.
  Write("share/vantoro/vantoro.tr.po", "msgctxt \"qellanguages.dialog_errorheader\"\nmsgid \"Error\"\nmsgstr \"Hata\"\n");
  for (const char* program : {"vantoro", "vantoro-cli"}) {
    QELLanguages texts;
    // The bin folder does not exist yet, so finding the shared catalogue cannot depend on it. The
    // second program shows that the shared name stays "vantoro" whatever the program is called.
    EXPECT_TRUE(SetDefaultLang("tr", (root / "bin").string(), program, texts)) << program;
    EXPECT_EQ(texts.Text(Txt::dialog_errorheader), "Hata") << program;
  }
  // A catalogue beside the program still comes first.
  Write("bin/vantoro.tr.po", "msgid \"Error\"\nmsgstr \"Beside\"\n");
  EXPECT_EQ(FindCatalogue((root / "bin").string(), "vantoro", "tr"), (root / "bin" / "vantoro.tr.po").string());
}

// Runs the whole path from search to table with a compiled catalogue alone. The text it lacks
// stays English.
TEST_F(CatalogueFolder, AnMoOnlyFolderIsUsed) {
  Write("locale/tr/LC_MESSAGES/vantoro.mo", MoFile({{"qellanguages.dialog_errorheader\x04" "Error", "Hata"}}));
  QELLanguages texts;
  EXPECT_TRUE(SetDefaultLang("tr", root.string(), "vantoro", texts));
  EXPECT_EQ(texts.Text(Txt::dialog_errorheader), "Hata");
  EXPECT_EQ(texts.Text(Txt::dialog_warningheader), "Warning");
}

// Without a catalogue the call returns false before touching the table, so the earlier language
// stays in use. Asking for English succeeds without a file and puts the defaults back.
TEST_F(CatalogueFolder, NoCatalogueLeavesTheTableAsItWasExceptEnglishDefaults) {
  QELLanguages texts;
  texts.SetText(Txt::dialog_errorheader, "Hata");
  EXPECT_FALSE(SetDefaultLang("tr", root.string(), "vantoro", texts));
  EXPECT_EQ(texts.Text(Txt::dialog_errorheader), "Hata");
  // English is the table's own language: it needs no catalogue.
  EXPECT_TRUE(SetDefaultLang("en", root.string(), "vantoro", texts));
  EXPECT_EQ(texts.Text(Txt::dialog_errorheader), "Error");
}

TEST_F(CatalogueFolder, ADamagedCatalogueGivesWhatCouldBeRead) {
  // Two of the four entries survive. The third is found again straight after the garbage line,
  // with no blank line between them, while the unterminated second and last ones leave their texts
  // in English.
  const fs::path po = Write("vantoro.tr.po",
                            "msgctxt \"qellanguages.dialog_errorheader\"\nmsgid \"Error\"\nmsgstr \"Hata\"\n\n"
                            "msgctxt \"qellanguages.dialog_warningheader\"\nmsgid \"Warning\"\nmsgstr \"Uyar\n\n"
                            "\x01\x02\xFF garbage \"\"\"\n"
                            "msgctxt \"qellanguages.dialog_infoheader\"\nmsgid \"Information\"\nmsgstr \"Bilgi\"\n"
                            "msgid \"Scan\"\nmsgstr \"Tara");  // cut off mid-string
  QELLanguages texts;
  EXPECT_EQ(LoadCatalogue(po.string(), texts), 2);
  EXPECT_EQ(texts.Text(Txt::dialog_errorheader), "Hata");
  EXPECT_EQ(texts.Text(Txt::dialog_warningheader), "Warning");
  EXPECT_EQ(texts.Text(Txt::dialog_infoheader), "Bilgi");
  EXPECT_EQ(texts.Text(Txt::tp_hvrwatchscanbuttoncaption), "Scan");
}

// A failed load gives no value, unlike a readable catalogue that translates nothing and gives 0.
// The "Hata" set beforehand must survive every attempt, so the table may be reset only after the
// file has been read successfully.
TEST_F(CatalogueFolder, AnUnreadableCatalogueChangesNothing) {
  QELLanguages texts;
  texts.SetText(Txt::dialog_errorheader, "Hata");
  fs::create_directories(root / "vantoro.tr.po");  // a folder where the file should be
  EXPECT_FALSE(LoadCatalogue((root / "vantoro.tr.po").string(), texts));
  const fs::path notMo = Write("vantoro.tr.mo", "not a compiled catalogue");
  EXPECT_FALSE(LoadCatalogue(notMo.string(), texts));
  // Both candidates are present in the folder here, a directory and an invalid .mo file, so the
  // failure comes from loading and not from an empty search.
  EXPECT_FALSE(SetDefaultLang("tr", root.string(), "vantoro", texts));
  EXPECT_FALSE(LoadCatalogue((root / "missing.po").string(), texts));
  EXPECT_EQ(texts.Text(Txt::dialog_errorheader), "Hata");
}

// Only 0 and 1 stand for a language. Any other tested flag gives no code, not a default language,
// so callers must check the result before using it.
TEST(LanguageCode, FollowsTheLanguageFlag) {
  EXPECT_EQ(LanguageCode(0), "tr");
  EXPECT_EQ(LanguageCode(1), "en");
  EXPECT_FALSE(LanguageCode(2));
  EXPECT_FALSE(LanguageCode(-1));
}

}  // namespace
}  // namespace qel
