/*
 * Tests the translation parser and the objects built on it: entry lines split on the language
 * delimiter into a key and texts, block text fills per-kind lists by section headers, files carry
 * a languages line and per-class blocks, and TTranslationComponent looks texts up, merges and
 * loads from files, optionally following a TTranslationDispatcher. Test texts write the delimiter
 * as | and go through D before parsing. TOwner gives a component a class so LoadFromFile can find
 * that class's block.
 */
#include "lib/base/UTranslation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sentrova::base;

namespace sentrova::base {
// Lets gtest print entries in failure messages as the quoted key followed by each quoted text.
void PrintTo(const TTranslationEntry& entry, std::ostream* os) {
  *os << '"' << entry.Key << "\" ->";
  for (const auto& text : entry.Texts) *os << " \"" << text << '"';
}
}  // namespace sentrova::base

namespace {

// "|" stands for the language delimiter U+0001 in the texts below.
std::string D(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '|') c = kDefaultLangDelim;
  return out;
}

// A minimal owner that only reports a class for block lookup; it holds a reference, so the class
// object must outlive it.
struct TOwner : TTranslationOwner {
  explicit TOwner(const TComponentClass& cls) : Class(cls) {}
  const TComponentClass& ClassType() const override { return Class; }
  const TComponentClass& Class;
};

TEST(LibBaseTranslationBlocks, EntryLinesSplitIntoKeyAndTexts) {
  struct TCase {
    const char* Line;
    TTranslationEntry Entry;
  };
  // #13 in a text becomes a carriage return, as the IDS_2 and IDS_3 cases show; the other #
  // sequences in IDS_3 stay as written.
  const std::vector<TCase> cases = {
      {"IDS_1|Sim|", {"IDS_1", {"Sim"}}},
      {"IDS_1|Sim|Yes|Sí|", {"IDS_1", {"Sim", "Yes", "Sí"}}},
      {"IDS_2|Linha#13#13Outra|", {"IDS_2", {"Linha\r\rOutra"}}},
      {"IDS_3|##13#1#3|", {"IDS_3", {"#\r#1#3"}}},
      {"IDS_4||Yes|", {"IDS_4", {"", "Yes"}}},
      {"IDS_5|Sim", {"IDS_5", {"Sim"}}},  // the last text without its delimiter
      {"IDS_6|", {"IDS_6", {}}},          // no texts at all
      {"no delimiter", {"", {}}},
      {"|orphan|", {"", {"orphan"}}},
  };
  // A line with no delimiter yields an empty entry, one starting with the delimiter an empty key,
  // and a key with only its trailing delimiter no texts.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(ParseTranslationEntry(D(c.Line)), c.Entry);
  }
}

TEST(LibBaseTranslationBlocks, SectionsFillTheirListsAndSkipTheRest) {
  const std::string block = D(
      "IDS_0|before any section|\r\n"
      "stCaptions_Unicode\r\n"
      "stHints_Unicode\n"
      "Button1|Dica|\n"
      "\r\n"
      "stStrings_Unicode\r\n"
      "IDS_1|Um|\r\n"
      "stUnknown_Unicode\r\n"
      "IDS_2|Dois|\r\n"
      "stCharSets_Unicode\r\n"
      "stStrings_Unicode\r\n"
      "IDS_3|Três|");
  const TTranslationLists lists = ParseTranslationBlock(block);
  // The captions header is followed straight by another header, so its list stays empty; the line
  // before any header lands in no list, not even stNoSection.
  EXPECT_TRUE(lists[stCaptions].empty());
  EXPECT_EQ(lists[stHints], (TTranslationList{{"Button1", {"Dica"}}}));
  // A line that names no known list is an entry without a key; a section may come twice.
  EXPECT_EQ(lists[stStrings], (TTranslationList{{"IDS_1", {"Um"}}, {"", {}}, {"IDS_2", {"Dois"}}, {"IDS_3", {"Três"}}}));
  EXPECT_TRUE(lists[stCharSets].empty());
  EXPECT_TRUE(lists[stNoSection].empty());
  // A section's name is the list name plus _Unicode; stNoSection has none.
  EXPECT_EQ(TranslationSectionName(stDlgsCaptions), "stDlgsCaptions_Unicode");
  EXPECT_EQ(TranslationSectionName(stNoSection), "");
}

TEST(LibBaseTranslationBlocks, FilesNameTheirLanguagesAndHoldOneBlockPerClass) {
  const std::string text = D(
      "#languages|pt-BR|en-US|\r\n"
      "[TFormA]\r\n"
      "stStrings_Unicode\r\n"
      "IDS_1|a|A|\r\n"
      "#languages|xx|\r\n"
      "[TFormB]\r\n"
      "[TFormA]\r\n"
      "stStrings_Unicode\r\n"
      "IDS_1|second|");
  const TTranslationFile file = ParseTranslationFile(text);
  // Only the languages line before the first block names the file's languages.
  EXPECT_EQ(file.Languages, (std::vector<std::string>{"pt-BR", "en-US"}));
  // Blocks are kept in file order, the repeated [TFormA] included, and FindBlock, matching names
  // without case, returns the first.
  ASSERT_EQ(file.Blocks.size(), 3u);
  EXPECT_EQ(file.Blocks[0].first, "TFormA");
  // A languages line inside a block is one of its entries.
  EXPECT_EQ(ParseTranslationBlock(*file.FindBlock("tforma"))[stStrings],
            (TTranslationList{{"IDS_1", {"a", "A"}}, {"#languages", {"xx"}}}));
  // A header with no lines gives an empty block, while a missing class gives a false result, so
  // the two differ.
  EXPECT_EQ(*file.FindBlock("TFormB"), "");
  EXPECT_FALSE(file.FindBlock("TFormC"));

  const TTranslationFile bare = ParseTranslationFile(D("[TFormA]\nstStrings_Unicode\nIDS_1|a|\n"));
  EXPECT_TRUE(bare.Languages.empty());
  EXPECT_EQ(bare.Blocks.size(), 1u);
  EXPECT_TRUE(ParseTranslationFile("").Blocks.empty());
}

// A component with languages pt, en, es holding strings in every state.
class TranslationComponentTest : public ::testing::Test {
 protected:
  // Languages are numbered from 1 as pt, en, es; IDS_2 has an empty Portuguese text, IDS_3 only
  // Portuguese, and IDS_1 appears twice.
  void SetUp() override {
    lang.SetLangNames({"pt", "en", "es"});
    lang.LoadFromBlockText(D(
        "stStrings_Unicode\n"
        "IDS_1|Sim|Yes|Sí|\n"
        "IDS_2||Black|Negro|\n"
        "IDS_3|Só português|\n"
        "IDS_1|duplicate|\n"));
  }
  TTranslationComponent lang;
};

TEST_F(TranslationComponentTest, LooksUpTheActiveLanguageThenTheDefault) {
  EXPECT_EQ(lang.GetText("IDS_1"), "Sim");
  EXPECT_EQ(lang.GetText("ids_1"), "Sim");  // the first of two equal keys
  // An empty text is returned as it is; GetTextOrDefault replaces an empty or missing text with
  // the key.
  EXPECT_EQ(lang.GetText("IDS_2"), "");
  EXPECT_EQ(lang.GetTextOrDefault("IDS_2"), "IDS_2");
  EXPECT_EQ(lang.GetTextOrDefault("IDS_9"), "IDS_9");

  // With the default language in use, an empty or missing text in the active language falls back
  // to language 2.
  lang.SetDefaultLanguage(2);
  lang.SetUseDefaultLanguage(true);
  EXPECT_EQ(lang.GetText("IDS_2"), "Black");
  lang.SetActiveLanguage(3);
  EXPECT_EQ(lang.GetText("IDS_1"), "Sí");
  EXPECT_EQ(lang.GetText("IDS_3"), "");  // neither language 3 nor 2 has it
  EXPECT_EQ(lang.ActiveLanguage(), 3);

  // Indexes outside 1 to 3 are ignored and the active language stays 3.
  for (int outside : {0, 4, -1}) {
    lang.SetActiveLanguage(outside);
    EXPECT_EQ(lang.ActiveLanguage(), 3);
  }
  lang.SetLangNames({"pt"});  // fewer languages: back to the first
  EXPECT_EQ(lang.ActiveLanguage(), 1);
}

TEST_F(TranslationComponentTest, MergeReplacesEqualKeysAndAppendsOthers) {
  TTranslationComponent other;
  other.LoadFromBlockText(D(
      "stStrings_Unicode\n"
      "ids_2|Preto|\n"
      "IDS_4|Novo|\n"
      "IDS_4|Novo de novo|\n"
      "stHints_Unicode\n"
      "Button1|Dica|\n"));
  // Merging replaces an entry whose key is equal without case, in place and with the source's
  // spelling, and appends new keys; the second IDS_4 overwrites the first, so four entries plus
  // IDS_4 make five.
  lang.MergeFrom(other);
  const TTranslationList strings = lang.List(stStrings);
  ASSERT_EQ(strings.size(), 5u);
  EXPECT_EQ(strings[1], (TTranslationEntry{"ids_2", {"Preto"}}));
  EXPECT_EQ(strings[4], (TTranslationEntry{"IDS_4", {"Novo de novo"}}));
  EXPECT_EQ(lang.GetText("IDS_2"), "Preto");
  EXPECT_EQ(lang.GetText("IDS_4"), "Novo de novo");
  EXPECT_EQ(lang.List(stHints), (TTranslationList{{"Button1", {"Dica"}}}));
  lang.MergeFrom(lang);  // merging with itself changes nothing
  EXPECT_EQ(lang.List(stStrings), strings);
}

TEST_F(TranslationComponentTest, ALoadFindsTheOwnersBlockOrChangesNothing) {
  constexpr TComponentClass formClass{"TMyForm", &kFormClass};
  TOwner owner(formClass);
  TTranslationComponent owned(&owner);
  owned.LoadFromBlockText(D("stStrings_Unicode\nIDS_1|antes|\n"));
  const std::string file = D("#languages|a|b|\n[TOther]\nstStrings_Unicode\nIDS_1|x|\n");
  // The file has no block for TMyForm, so loading fails and leaves the old strings and the zero
  // language count as they were.
  EXPECT_FALSE(owned.LoadFromFile(file));
  EXPECT_FALSE(lang.LoadFromFile(file));  // no owner
  EXPECT_EQ(owned.GetText("IDS_1"), "antes");
  EXPECT_EQ(owned.NumOfLanguages(), 0);

  // Once a [tmyform] block is appended, the case-insensitive match loads it, replacing all strings
  // (IDS_1 is gone) and taking the file's languages a and b.
  EXPECT_TRUE(owned.LoadFromFile(file + D("[tmyform]\nstStrings_Unicode\nIDS_2|depois|after|\n")));
  EXPECT_EQ(owned.GetText("IDS_1"), "");
  EXPECT_EQ(owned.GetText("IDS_2"), "depois");
  EXPECT_EQ(owned.LangNames(), (std::vector<std::string>{"a", "b"}));
}

TEST(LibBaseTranslationDispatcher, LinkedComponentsFollowItsLanguage) {
  TTranslationDispatcher dispatcher;
  dispatcher.SetLangNames({"pt", "en"});
  dispatcher.SetDefaultLanguage(2);
  dispatcher.SetUseDefaultLanguage(true);
  dispatcher.SetActiveLanguage(2);

  std::vector<TTranslationComponent*> linked;
  dispatcher.OnLinkToDispatcher = [&](TTranslationDispatcher& sender, TTranslationComponent& lang) {
    EXPECT_EQ(&sender, &dispatcher);
    linked.push_back(&lang);
  };
  int changes = 0;
  TTranslationComponent a, b;
  for (auto* lang : {&a, &b}) {
    lang->SetLangNames({"pt", "en"});
    lang->LoadFromBlockText(D("stStrings_Unicode\nIDS_1|Sim|Yes|\nIDS_2|Só|\n"));
    lang->OnChangeLanguage = [&](TTranslationComponent&) { ++changes; };
    lang->SetDispatcher(&dispatcher);
    lang->SetDispatcher(&dispatcher);  // linking twice links once
  }
  // Linking fires OnLinkToDispatcher once per component and applies the dispatcher's settings:
  // each component switched to language 2, one change each, and took its default-language
  // settings.
  EXPECT_EQ(linked, (std::vector<TTranslationComponent*>{&a, &b}));
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(a.GetText("IDS_1"), "Yes");
  EXPECT_EQ(b.DefaultLanguage(), 2);
  EXPECT_TRUE(b.UseDefaultLanguage());

  // Changing the dispatcher's language changes each linked component, two more changes; an index
  // outside its languages is ignored and fires nothing.
  dispatcher.SetActiveLanguage(1);
  EXPECT_EQ(a.GetText("IDS_1"), "Sim");
  EXPECT_EQ(changes, 4);
  dispatcher.SetActiveLanguage(3);  // outside its languages
  EXPECT_EQ(dispatcher.ActiveLanguage(), 1);
  EXPECT_EQ(changes, 4);

  // Unlinked, b keeps language 1 while a follows the dispatcher to 2.
  b.SetDispatcher(nullptr);
  dispatcher.SetActiveLanguage(2);
  EXPECT_EQ(a.GetText("IDS_1"), "Yes");
  EXPECT_EQ(b.GetText("IDS_1"), "Sim");
  EXPECT_EQ(b.Dispatcher(), nullptr);

  // LoadFromFile takes the language count from the #languages line; text without one leaves the
  // count at 3.
  dispatcher.LoadFromFile(D("#languages|x|y|z|\n"));
  EXPECT_EQ(dispatcher.NumOfLanguages(), 3);
  dispatcher.LoadFromFile("no languages here");
  EXPECT_EQ(dispatcher.NumOfLanguages(), 3);
}

TEST(LibBaseTranslationDispatcher, AComponentOutlivingItsDispatcherIsUnlinked) {
  TTranslationComponent lang;
  {
    TTranslationDispatcher dispatcher;
    lang.SetDispatcher(&dispatcher);
    EXPECT_EQ(lang.Dispatcher(), &dispatcher);
  }
  // Destroying the dispatcher cleared the link in the component still pointing at it.
  EXPECT_EQ(lang.Dispatcher(), nullptr);
}

}  // namespace
