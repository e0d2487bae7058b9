#pragma once
// Translation by key. Every user-visible text of the library is a key, "IDS_"
// followed by a number; TranslateText gives its text in the active language, or
// the key itself when there is none.
//
// The texts live in the translation data module TD_Traducao: the library's
// built-in Portuguese (Brazil) texts, replaced by the localization library's
// translations when that library is present (see ULocalization.h). One module
// serves the process; it is made on first use (or by the unit's start-up
// procedure) and freed by its shut-down procedure, or else when the program
// unloads; from then on TranslateText answers every key with the key itself.
// Any thread may translate, also one of a host's global objects while the
// program's static objects go: it gets the text or the key, never a module that
// is gone.
#include <memory>
#include <string>
#include <string_view>

namespace sentrova::base {

class TTranslationComponent;
class TTranslationDispatcher;
class TLocalizationResources;
struct TComponentClass;

// The name of the built-in texts' one language.
inline constexpr std::string_view kBuiltInLanguageName = "Portuguese (Brazil)";

class TD_Traducao {
 public:
  // Loads the built-in texts, then the localization library's translations
  // when it has them, and follows the active language (LanguageNotifier, as a
  // translation handler: it switches before any other subscriber runs).
  TD_Traducao();
  // Stops following the language first.
  ~TD_Traducao();
  TD_Traducao(const TD_Traducao&) = delete;
  TD_Traducao& operator=(const TD_Traducao&) = delete;

  // "TD_Traducao", a data module.
  static const TComponentClass& ClassType();
  // How many modules the process has made.
  static int InstancesCreated();

  TTranslationComponent& LgTraducao() const;
  TTranslationDispatcher& LgDispatcher() const;
  const TLocalizationResources& Resources() const;

  // The text of textId in the active language, falling back to the default
  // language; textId itself when there is none.
  std::string GetTextOrDefault(std::string_view textId) const;
  // A component linking itself to LgDispatcher gets the library's translations.
  void LgDispatcherLinkToDispatcher(TTranslationDispatcher& sender, TTranslationComponent& lang);

 private:
  friend void CreateTraducaoIfNeeded();
  explicit TD_Traducao(bool followLanguage);
  void FollowLanguage();
  void LanguageChanged();

  struct TParts;
  std::unique_ptr<TParts> parts_;
};

// Makes the process-wide module unless it was made before (once per process,
// whichever thread comes first; the others wait for it).
void CreateTraducaoIfNeeded();
// Frees the process-wide module; it is not made again.
void FreeTraducao();

std::string TranslateText(std::string_view textId);

}  // namespace sentrova::base
