/*
 * Checks the built-in translation module when no localization library sits beside the program:
 * TranslateText answers from the compiled-in Portuguese texts, TD_Traducao links its
 * single-language component to its own dispatcher, and the committed resource parses into dialog
 * captions and numbered string keys.
 */
#include "lib/base/UTraducao.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SentrovaBuiltInTexts.h"
#include "lib/base/ULocalization.h"
#include "lib/base/UTranslation.h"

using namespace sentrova::base;

namespace {

// No localization library beside the test programs: the built-in texts.
TEST(LibBaseTraducaoBuiltIn, WithoutALibraryTheBuiltInTextsAnswer) {
  ASSERT_EQ(LocalizationLibraryFileName(), kDefaultLocalizationLibrary);
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"IDS_11002", "Sim"},
      {"IDS_0000", "Preto"},
      {"IDS_301001", "dias"},
      {"IDS_4022",
       "A sua versão do cliente é incompatível com a versão do servidor.\r\rVersão do Cliente: %s\rVersão do Servidor: %s"},
      {"IDS_44015", "Linha de contagem - %s"},
      {"IDS_99999", "IDS_99999"},
      {"", ""},
  };
  // Unknown keys, and the empty key, come back unchanged.
  for (const auto& [key, text] : cases) EXPECT_EQ(TranslateText(key), text) << key;
  // Without a library the default language index is 1, its ID is empty and there are no languages
  // to list, so every name lookup answers empty.
  EXPECT_EQ(DefaultLanguageIndex(), 1);
  EXPECT_EQ(DefaultLanguageID(), "");
  EXPECT_FALSE(LanguagesAvailable());
  for (const char* id : {"pt-BR", "en-US", ""}) EXPECT_EQ(GetLanguageNameByID(id), "") << id;
}

TEST(LibBaseTraducaoBuiltIn, TheModuleCarriesOneLanguageAndItsSettings) {
  const TD_Traducao module;
  // A module made here has no resources loaded, yet still answers IDS_11003 from its built-in
  // texts.
  EXPECT_FALSE(module.Resources().Loaded());
  const TTranslationComponent& lang = module.LgTraducao();
  EXPECT_EQ(lang.Owner()->ClassType().Name, "TD_Traducao");
  EXPECT_EQ(lang.Dispatcher(), &module.LgDispatcher());
  EXPECT_EQ(module.LgDispatcher().ActiveLanguage(), 1);
  EXPECT_EQ(module.LgDispatcher().NumOfLanguages(), 1);
  EXPECT_EQ(lang.LangNames(), (std::vector<std::string>{"Portuguese (Brazil)"}));
  EXPECT_EQ(lang.LangDelim, '\x01');
  EXPECT_TRUE(lang.StoreAsUTF8);
  EXPECT_EQ(lang.StringsTypes, (std::vector<std::string>{"TIB_STRINGLIST", "TSTRINGLIST"}));
  EXPECT_EQ(lang.ExcludedProperties.size(), 19u);
  EXPECT_EQ(module.GetTextOrDefault("IDS_11003"), "Não");
}

// The committed resource: fifteen dialog captions, and strings keyed "IDS_" and
// a number, each once, each with its one Portuguese text.
TEST(LibBaseTraducaoBuiltIn, TheResourceIsWellFormed) {
  const TTranslationLists lists = ParseTranslationBlock(SentrovaBuiltInTexts());
  EXPECT_EQ(lists[stDlgsCaptions].size(), 15u);
  // Entries compare by key and texts: the fifth caption maps &Yes to &Sim.
  EXPECT_EQ(lists[stDlgsCaptions][4], (TTranslationEntry{"&Yes", {"&Sim"}}));
  ASSERT_GT(lists[stStrings].size(), 200u);
  std::set<std::string> keys;
  for (const auto& entry : lists[stStrings]) {
    SCOPED_TRACE(entry.Key);
    EXPECT_TRUE(entry.Key.starts_with("IDS_"));
    // Everything after the IDS_ prefix must be digits: find_first_not_of from position 4 returns
    // npos only then.
    EXPECT_EQ(entry.Key.find_first_not_of("0123456789", 4), std::string::npos);
    // insert returns false for a key seen before, so each key appears once.
    EXPECT_TRUE(keys.insert(entry.Key).second);
    ASSERT_EQ(entry.Texts.size(), 1u);
    EXPECT_FALSE(entry.Texts[0].empty());
  }
  // Every list kind other than dialog captions and strings must come out empty.
  for (int kind = 0; kind < kTranslationListCount; ++kind) {
    if (kind != stDlgsCaptions && kind != stStrings) {
      EXPECT_TRUE(lists[kind].empty()) << kind;
    }
  }
}

}  // namespace
