#include "lib/base/UTraducao.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "SentrovaBuiltInTexts.h"
#include "lib/base/ULocalization.h"
#include "lib/base/UProcRegistry.h"
#include "lib/base/UTranslation.h"

namespace sentrova::base {
namespace {

constexpr TComponentClass kTraducaoClass{"TD_Traducao", &kDataModuleClass};

std::atomic<int> gInstancesCreated{0};

// The process-wide module. Lookups hold the lock shared; freeing takes the
// module out under it and lets it go outside, after which lookups answer with
// the key. The holder itself lives for the whole process: a host's threads (a
// global timer, a worker pool) may still translate while static objects go.
struct TModuleHolder {
  std::once_flag Once;
  std::shared_mutex Lock;
  std::shared_ptr<TD_Traducao> Module;
};

TModuleHolder& Holder() {
  static TModuleHolder& holder = *new TModuleHolder;
  return holder;
}

// Frees the module when the program unloads, unless the shut-down procedure
// did. Made once the module is made, so it goes before every static object that
// the making reached.
struct TModuleUnload {
  TModuleUnload() = default;
  TModuleUnload(const TModuleUnload&) = delete;
  TModuleUnload& operator=(const TModuleUnload&) = delete;
  ~TModuleUnload() { FreeTraducao(); }
};

}  // namespace

struct TD_Traducao::TParts : TTranslationOwner {
  const TComponentClass& ClassType() const override { return kTraducaoClass; }

  TTranslationDispatcher LgDispatcher;
  TTranslationComponent LgTraducao{this};
  std::unique_ptr<TLocalizationResources> Resources;
};

TD_Traducao::TD_Traducao() : TD_Traducao(true) {}

TD_Traducao::TD_Traducao(bool followLanguage) : parts_(std::make_unique<TParts>()) {
  ++gInstancesCreated;
  TParts& p = *parts_;
  const std::vector<std::string> languages{std::string(kBuiltInLanguageName)};
  p.LgDispatcher.SetLangNames(languages);
  p.LgDispatcher.SetActiveLanguage(1);

  TTranslationComponent& lang = p.LgTraducao;
  lang.LangDelim = kDefaultLangDelim;
  lang.StoreAsUTF8 = true;
  lang.StringsTypes = {"TIB_STRINGLIST", "TSTRINGLIST"};
  lang.ExcludedProperties = {"Category",    "SecondaryShortCuts", "HelpKeyword",         "InitialDir",
                             "ActivePage",  "ImeName",            "DefaultExt",          "FileName",
                             "FieldName",   "PickList",           "DisplayFormat",       "EditMask",
                             "KeyList",     "LookupDisplayFields", "DropDownSpecRow",    "TableName",
                             "DatabaseName", "IndexName",         "MasterFields"};
  lang.SetLangNames(languages);
  lang.LoadFromBlockText(SentrovaBuiltInTexts());

  p.LgDispatcher.OnLinkToDispatcher = [this](TTranslationDispatcher& sender, TTranslationComponent& linked) {
    LgDispatcherLinkToDispatcher(sender, linked);
  };
  lang.SetDispatcher(&p.LgDispatcher);  // no resources yet: the link loads nothing

  p.Resources = std::make_unique<TLocalizationResources>(lmLibrary);
  p.Resources->LoadToDispatcher(p.LgDispatcher);
  LanguageChanged();  // starts in the language already chosen, before anyone reads it
  if (followLanguage) FollowLanguage();
}

TD_Traducao::~TD_Traducao() {
  LanguageNotifier().UnsubscribeTranslation(TMethod<void()>::Of<&TD_Traducao::LanguageChanged>(this));
}

const TComponentClass& TD_Traducao::ClassType() { return kTraducaoClass; }

int TD_Traducao::InstancesCreated() { return gInstancesCreated.load(); }

TTranslationComponent& TD_Traducao::LgTraducao() const { return parts_->LgTraducao; }

TTranslationDispatcher& TD_Traducao::LgDispatcher() const { return parts_->LgDispatcher; }

const TLocalizationResources& TD_Traducao::Resources() const { return *parts_->Resources; }

std::string TD_Traducao::GetTextOrDefault(std::string_view textId) const {
  return parts_->LgTraducao.GetTextOrDefault(textId);
}

void TD_Traducao::LgDispatcherLinkToDispatcher(TTranslationDispatcher&, TTranslationComponent& lang) {
  if (parts_->Resources) parts_->Resources->LoadToLang(lang);
}

// The module's handler runs before every other subscriber, so that each of
// them reads the new language's texts.
void TD_Traducao::FollowLanguage() {
  LanguageNotifier().SubscribeTranslation(TMethod<void()>::Of<&TD_Traducao::LanguageChanged>(this), true);
}

void TD_Traducao::LanguageChanged() { parts_->LgDispatcher.SetActiveLanguage(ActiveLanguageIndex()); }

void CreateTraducaoIfNeeded() {
  TModuleHolder& holder = Holder();
  std::shared_ptr<TD_Traducao> created;
  std::call_once(holder.Once, [&] {
    created = std::shared_ptr<TD_Traducao>(new TD_Traducao(false));
    std::unique_lock guard(holder.Lock);
    holder.Module = created;
  });
  if (!created) return;
  static const TModuleUnload unload;
  // Subscribing waits for a language change in progress, whose handlers may be
  // translating: it happens after the other threads were let through.
  created->FollowLanguage();
}

void FreeTraducao() {
  TModuleHolder& holder = Holder();
  std::shared_ptr<TD_Traducao> module;
  {
    std::unique_lock guard(holder.Lock);
    module = std::move(holder.Module);
  }
}

std::string TranslateText(std::string_view textId) {
  try {
    CreateTraducaoIfNeeded();
    TModuleHolder& holder = Holder();
    std::shared_lock guard(holder.Lock);
    if (holder.Module) return holder.Module->GetTextOrDefault(textId);
  } catch (...) {
    // A module that cannot be made leaves the keys as they are.
  }
  return std::string(textId);
}

namespace {
const TUnitProcs traducaoProcs(&CreateTraducaoIfNeeded, &FreeTraducao);
}  // namespace

}  // namespace sentrova::base
