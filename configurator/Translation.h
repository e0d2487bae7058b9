#pragma once
// The configurator's interface language and every text it shows, in English,
// Portuguese and Spanish. The language is chosen once, at start, from the user's locale.
#include <functional>
#include <string>
#include <string_view>

namespace dossiva::configurator {

enum class TLanguage { English = 1, Portuguese = 2, Spanish = 3 };

enum class TText {
  MainCaption,
  MainServices,
  MainDatabase,
  ServiceStopped,
  ServiceStarting,
  ServiceStopping,
  ServiceRunning,
  ServiceNotInstalled,
  ColumnService,
  ColumnStatus,
  ColumnBinaryPath,
  ButtonStart,
  ButtonStop,
  ButtonInstall,
  ButtonUninstall,
  ServicesNoServiceManager,
  ServicesNoRights,
  DatabaseHeader,
  DatabaseSubHeader,
  DatabaseStart,
  DatabaseCreated,
  DatabaseError,
  DatabaseUnknownError,
};

// "pt_BR.UTF-8" -> "pt-BR": the code set and modifier go, '_' becomes '-'.
std::string LocaleNameFromPosix(std::string_view posixLocale);

// The user's locale name from LC_ALL, LC_MESSAGES and LANG (the first one set and not
// empty), in the "pt-BR" form; "unknown" when none is set.
std::string UserLocaleName(const std::function<const char*(const char*)>& getEnv);
std::string UserLocaleName();

// "pt-..." Portuguese, "es-..." Spanish, anything else English (case-sensitive).
TLanguage LanguageForLocaleName(std::string_view localeName);

// The process-wide interface language (English until set).
void SetLanguage(TLanguage language);
TLanguage CurrentLanguage();

// UTF-8 text in the given or the current language.
const char* Text(TText id, TLanguage language);
const char* Text(TText id);

}  // namespace dossiva::configurator
