// The Turkish catalogue shipped with the program, read as the program reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "PoCatalogue.h"
#include "QELLanguages.h"

namespace qel {
namespace {

const std::string kCatalogue = std::string(VANTORO_SOURCE_DIR) + "/translations/vantoro.tr.po";

std::string ReadCatalogue() {
  std::ifstream in(kCatalogue, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// printf and Qt style placeholders, in order.
// The placeholders of a text: printf's in their order, numbered ones ("%1")
// in any order, as a language may need to put them.
std::vector<std::string> Placeholders(const std::string& s) {
  static const std::regex placeholder(R"(%[-+ #0]*[0-9]*(\.[0-9]+)?[sdiuxXfgc]|%[1-9]|\{[0-9]*\})");
  std::vector<std::string> out, numbered;
  for (auto it = std::sregex_iterator(s.begin(), s.end(), placeholder); it != std::sregex_iterator(); ++it) {
    const std::string mark = it->str();
    (mark.size() == 2 && mark[1] >= '1' && mark[1] <= '9' ? numbered : out).push_back(mark);
  }
  std::sort(numbered.begin(), numbered.end());
  out.insert(out.end(), numbered.begin(), numbered.end());
  return out;
}

std::string LeadingSpace(const std::string& s) { return s.substr(0, s.find_first_not_of(' ')); }
std::string TrailingSpace(const std::string& s) {
  const size_t last = s.find_last_not_of(' ');
  return last == std::string::npos ? s : s.substr(last + 1);
}
// The punctuation the code relies on when it appends a value: a closing
// ":", "=" or "..." before the trailing spaces.
std::string ClosingMark(const std::string& s) {
  const size_t last = s.find_last_not_of(' ');
  if (last == std::string::npos) return {};
  const std::string body = s.substr(0, last + 1);
  if (body.size() >= 3 && body.compare(body.size() - 3, 3, "...") == 0) return "...";
  if (body.back() == ':' || body.back() == '=') return std::string(1, body.back());
  return {};
}

class TurkishCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text = ReadCatalogue();
    ASSERT_FALSE(text.empty()) << kCatalogue;
    for (const PoEntry& e : ParsePoText(text))
      if (const auto id = QELLanguages::Find(e.Context)) byId[*id].push_back(e);
    // Every entry in the file was read: none is damaged.
    size_t contexts = 0;
    for (size_t at = 0; (at = text.find("\nmsgctxt ", at)) != std::string::npos; ++at) ++contexts;
    EXPECT_EQ(ParsePoText(text).size(), contexts);
  }
  std::map<Txt, std::vector<PoEntry>> byId;
};

TEST_F(TurkishCatalogue, TranslatesEveryTextOfTheTableOnce) {
  for (int i = 0; i < kNamedTextCount; ++i) {
    const Txt id = static_cast<Txt>(i);
    const std::string english(QELLanguages::DefaultOf(id));
    const auto found = byId.find(id);
    if (english.empty()) {
      // Empty in English (the about box's free lines): nothing to translate.
      EXPECT_EQ(found, byId.end()) << QELLanguages::IdentifierOf(id);
      continue;
    }
    ASSERT_NE(found, byId.end()) << "no translation for " << QELLanguages::IdentifierOf(id);
    ASSERT_EQ(found->second.size(), 1u) << QELLanguages::IdentifierOf(id);
    const PoEntry& e = found->second.front();
    EXPECT_FALSE(e.Fuzzy) << e.Context;
    EXPECT_FALSE(e.Str.empty()) << e.Context;
    // The msgid is the table's English text: a catalogue left behind by a
    // changed English text shows up here.
    EXPECT_EQ(e.Id, english) << e.Context;
  }
}

TEST_F(TurkishCatalogue, KeepsPlaceholdersSpacesAndClosingMarks) {
  for (const auto& [id, entries] : byId) {
    const PoEntry& e = entries.front();
    EXPECT_EQ(Placeholders(e.Str), Placeholders(e.Id)) << e.Context;
    EXPECT_EQ(LeadingSpace(e.Str), LeadingSpace(e.Id)) << e.Context;
    EXPECT_EQ(TrailingSpace(e.Str), TrailingSpace(e.Id)) << e.Context;
    EXPECT_EQ(ClosingMark(e.Str), ClosingMark(e.Id)) << e.Context;
    // Characters written in the wrong encoding (UTF-8 read as Latin-1 and
    // written again) show as "Ã", "Ä" or "Å" pairs.
    EXPECT_EQ(e.Str.find("\xC3\x83"), std::string::npos) << e.Context;
    EXPECT_EQ(e.Str.find("\xC3\x84"), std::string::npos) << e.Context;
    EXPECT_EQ(e.Str.find("\xC3\x85"), std::string::npos) << e.Context;
  }
}

TEST_F(TurkishCatalogue, LoadsIntoTheTable) {
  QELLanguages texts;
  const auto translated = LoadCatalogue(kCatalogue, texts);
  ASSERT_TRUE(translated);
  EXPECT_EQ(*translated, static_cast<int>(byId.size()));
  EXPECT_EQ(texts.Text(Txt::dialog_errorheader), "Hata");
  EXPECT_EQ(texts.Text(Txt::exitprgcaption), "\xC3\x87\xC4\xB1k\xC4\xB1\xC5\x9F");  // Çıkış
  EXPECT_EQ(texts.Text(Txt::ts_hvrwatchcaption), "\xC4\xB0zleme");                    // İzleme
}

}  // namespace
}  // namespace qel
