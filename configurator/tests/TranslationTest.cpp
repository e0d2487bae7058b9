/*
 * Checks how the configurator picks its language. A POSIX locale name becomes a dashed name
 * without its encoding or modifier; Portuguese and Spanish names with a region pick those
 * languages, while bare "pt", an upper-case "PT_br" and other languages fall back to English. The
 * environment is read LC_ALL first, then LC_MESSAGES, then LANG, skipping empty values.
 */
#include <gtest/gtest.h>

#include <map>

#include "configurator/Translation.h"

using namespace dossiva::configurator;

TEST(ConfiguratorLanguage, LanguageFollowsTheLinuxLocaleName) {
  const struct {
    const char* posix;
    const char* name;
    TLanguage language;
  } cases[] = {
      {"pt_BR.UTF-8", "pt-BR", TLanguage::Portuguese},
      {"pt_PT@euro", "pt-PT", TLanguage::Portuguese},
      {"es_MX.UTF-8", "es-MX", TLanguage::Spanish},
      {"fr_FR.UTF-8", "fr-FR", TLanguage::English},
      {"PT_br.UTF-8", "PT-br", TLanguage::English},  // the test is case-sensitive
      {"pt", "pt", TLanguage::English},
      {"C.UTF-8", "C", TLanguage::English},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocaleNameFromPosix(c.posix), c.name) << c.posix;
    EXPECT_EQ(LanguageForLocaleName(LocaleNameFromPosix(c.posix)), c.language) << c.posix;
  }
}

TEST(ConfiguratorLanguage, LocaleVariablesAreReadInOrder) {
  std::map<std::string, std::string> env;
  // get reads the map as getenv reads the environment, returning nullptr for a variable not set.
  const auto get = [&](const char* name) -> const char* {
    const auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  // With no variable set the name is "unknown", which maps to English.
  EXPECT_EQ(UserLocaleName(get), "unknown");
  env["LANG"] = "es_MX.UTF-8";
  EXPECT_EQ(UserLocaleName(get), "es-MX");
  env["LC_MESSAGES"] = "fr_FR.UTF-8";
  EXPECT_EQ(UserLocaleName(get), "fr-FR");
  env["LC_ALL"] = "";  // set but empty: not used
  EXPECT_EQ(UserLocaleName(get), "fr-FR");
  env["LC_ALL"] = "pt_BR.UTF-8";
  EXPECT_EQ(UserLocaleName(get), "pt-BR");
  EXPECT_EQ(LanguageForLocaleName("unknown"), TLanguage::English);
}

TEST(ConfiguratorLanguage, TextsFollowTheCurrentLanguage) {
  // SetLanguage changes a shared setting, so the test ends on English; Text with an explicit
  // language ignores that setting.
  SetLanguage(TLanguage::Spanish);
  EXPECT_STREQ(Text(TText::DatabaseCreated), "Base de datos creada exitosamente.");
  SetLanguage(TLanguage::Portuguese);
  EXPECT_STREQ(Text(TText::MainDatabase), "Banco de dados");
  SetLanguage(TLanguage::English);
  EXPECT_STREQ(Text(TText::DatabaseCreated), "Database created successfuly.");
  EXPECT_STREQ(Text(TText::ButtonStop, TLanguage::Spanish), "Detener");
}
