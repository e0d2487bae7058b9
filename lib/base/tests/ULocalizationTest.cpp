#include "lib/base/ULocalization.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/base/ULibraryLog.h"
#include "lib/base/UTraducao.h"
#include "lib/base/UTranslation.h"
#include "lib/base/tests/TestFolders.h"

using namespace sentrova::base;
using sentrova::base::testing::TTestRegistry;

namespace {

// Points the unit at one of the stand-in libraries (built in the tests' folder)
// and puts everything back afterwards: the default name, the language list read
// again without a library, no active language.
class TLocalizationDouble {
 public:
  // Only the name is set here; nothing is loaded until a test calls LoadLanguageList,
  // LoadLocalizationLibrary or builds resources.
  explicit TLocalizationDouble(const char* path) { SetLocalizationLibraryFileName(path); }
  // The order matters: the name is cleared first, so the list read again finds no library and ends
  // empty before the active language goes back to 0.
  ~TLocalizationDouble() {
    SetLocalizationLibraryFileName({});
    LoadLanguageList();
    SetActiveLanguageIndex(0);
  }

 private:
  TTestRegistry registry_;  // a bare name that is not found reads the search-path switch
};

// The stand-in kept loaded by the test itself, so that its counters survive the
// loads and frees of the unit.
class TPinnedDouble {
 public:
  explicit TPinnedDouble(const char* path) : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~TPinnedDouble() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  int VersionCalls() const { return Call<int>("DoubleVersionCalls"); }
  std::int32_t LastResource() const { return Call<std::int32_t>("DoubleLastResource"); }

 private:
  template <class R>
  R Call(const char* name) const {
    auto* fn = reinterpret_cast<R (*)()>(::dlsym(handle_, name));
    // A missing symbol gives R(-1) instead of a call through null.
    return fn != nullptr ? fn() : R(-1);
  }
  void* handle_;
};

// Copies the raw bytes into a string so that a prefix check can run on the stream.
std::string StreamText(const TBytes& stream) { return {stream.begin(), stream.end()}; }

TEST(LibBaseLocalizationLibrary, OnlyVersionSevenZeroIsAccepted) {
  struct TCase {
    const char* Path;
    bool Accepted;
  };
  const std::vector<TCase> cases = {
      {LOCALIZATION_DOUBLE_good, true},  // 7.0.42
      {LOCALIZATION_DOUBLE_v71, false},
      {LOCALIZATION_DOUBLE_v60, false},
      {LOCALIZATION_DOUBLE_noflagdata, false},  // an entry point missing
      {"/nonexistent/SNV64Localization.so", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    TLocalizationDouble library(c.Path);
    // A refused library converts to false and then holds no entry points, which the next two
    // checks compare against the case.
    const TLocalizationLibrary loaded = LoadLocalizationLibrary();
    EXPECT_EQ(static_cast<bool>(loaded), c.Accepted);
    EXPECT_EQ(loaded.Procs().GetLocalizationResourceData != nullptr, c.Accepted);
    LoadLanguageList();
    EXPECT_EQ(LanguagesAvailable(), c.Accepted);
    EXPECT_EQ(DefaultLanguageIndex(), c.Accepted ? 2 : 1);
  }
}

TEST(LibBaseLocalizationLibrary, TheLanguageListComesFromTheLibrary) {
  TLocalizationDouble library(LOCALIZATION_DOUBLE_good);
  LoadLanguageList();
  const auto list = GetLanguageList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].ID, "pt-BR");
  EXPECT_EQ(list[0].Name, "Portuguese (Brazil)");
  EXPECT_EQ(list[0].FlagBitmap, TBytes(4, 0xB1));
  EXPECT_EQ(list[1].FlagBitmap, TBytes(6, 0xE2));
  EXPECT_EQ(list[2].ID, "ar-SA");
  EXPECT_EQ(list[2].Charset, 178);
  // Indices are 1-based: the third entry carries Index 3, and index 0 names no language, as
  // GetLanguageName(0) shows below.
  EXPECT_EQ(list[2].Index, 3);
  EXPECT_EQ(list[2].FlagBitmap, TBytes(8, 0xA3));
  EXPECT_TRUE(list[2].IsRightToLeft());

  // Lookups by id ignore case; an unknown id gives -1 from GetLanguageIndex and an empty name from
  // GetLanguageNameByID.
  EXPECT_EQ(GetLanguageIndex("EN-us"), 2);
  EXPECT_EQ(GetLanguageIndex("fr-FR"), -1);
  EXPECT_EQ(GetLanguageName(3), "Arabic");
  EXPECT_EQ(GetLanguageName(0), "");
  EXPECT_EQ(GetLanguageNameByID("AR-SA"), "Arabic");
  EXPECT_EQ(LanguageNameByID("pt-br"), "Portuguese (Brazil)");
  EXPECT_EQ(GetLanguageNameByID("fr-FR"), "");
  EXPECT_EQ(DefaultLanguageID(), "en-US");
  EXPECT_EQ(DefaultSystemLanguageID(), "pt-BR");
  EXPECT_EQ(DefaultLanguageIndex(), 2);

  TLanguageIDData cleared = list[2];
  // Clear does not blank the record: Index is kept, the id returns to the default en-US with
  // charset 1, and the name and bitmap are emptied.
  cleared.Clear();
  EXPECT_EQ(cleared.ID, "en-US");
  EXPECT_EQ(cleared.Name, "");
  EXPECT_EQ(cleared.Charset, 1);
  EXPECT_EQ(cleared.Index, 2);
  EXPECT_TRUE(cleared.FlagBitmap.empty());
}

TEST(LibBaseLocalizationLibrary, AFailingStepLeavesTheListEmpty) {
  struct TCase {
    const char* Path;
    const char* DefaultID;  // what stays of the ids read before the failing step
  };
  const std::vector<TCase> cases = {
      {LOCALIZATION_DOUBLE_count0, "en-US"},
      {LOCALIZATION_DOUBLE_listfails, "en-US"},
      {LOCALIZATION_DOUBLE_noflagdata, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    TLocalizationDouble library(c.Path);
    LoadLanguageList();
    EXPECT_TRUE(GetLanguageList().empty());
    EXPECT_FALSE(LanguagesAvailable());
    EXPECT_EQ(DefaultLanguageID(), c.DefaultID);
    // The system id follows the default id here: pt-BR when the default id survived, empty when it
    // did not.
    EXPECT_EQ(DefaultSystemLanguageID(), *c.DefaultID != '\0' ? "pt-BR" : "");
    EXPECT_EQ(DefaultLanguageIndex(), 1);
    EXPECT_EQ(GetLanguageNameByID("en-US"), "");
  }
}

TEST(LibBaseLocalizationLibrary, AHugeLanguageCountIsRefusedWithALoggedError) {
  std::vector<std::string> logged;
  // Captures every logged line and keeps the previous handler so it can be put back afterwards.
  const auto previous = SetLibraryLogHandler([&](std::string_view line) { logged.emplace_back(line); });
  {
    TLocalizationDouble library(LOCALIZATION_DOUBLE_counthuge);
    LoadLanguageList();  // the stand-in aborts when its list is asked for
    EXPECT_TRUE(GetLanguageList().empty());
    EXPECT_FALSE(LanguagesAvailable());
  }
  // Restored only after the double's destructor has run, so anything logged during its reset would
  // also be captured; exactly one line is expected.
  SetLibraryLogHandler(previous);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("2147483632 languages"), std::string::npos) << logged[0];
}

TEST(LibBaseLocalizationLibrary, ANegativeFlagSizeGivesAnEmptyBitmap) {
  TLocalizationDouble library(LOCALIZATION_DOUBLE_negativeflag);
  LoadLanguageList();
  const auto list = GetLanguageList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].FlagBitmap, TBytes(6, 0xE2));
  // A negative size for the third language empties only that bitmap; the other languages still
  // load with theirs.
  EXPECT_TRUE(list[2].FlagBitmap.empty());
}

TEST(LibBaseLocalizationLibrary, RightToLeftIsArabicOrHebrewByName) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"arabic", true}, {"HEBREW", true}, {"Arabic2", false}, {"Hebrew (Israel)", false}, {"", false}};
  // The whole name is compared without case, so only an exact Arabic or Hebrew counts; suffixes
  // and regional names do not.
  for (const auto& [name, rtl] : cases) {
    TLanguageIDData language;
    language.Name = name;
    EXPECT_EQ(language.IsRightToLeft(), rtl) << name;
  }
}

TEST(LibBaseLocalizationResources, TheLibraryModuleIsResourceOne) {
  TLocalizationDouble library(LOCALIZATION_DOUBLE_good);
  TPinnedDouble pinned(LOCALIZATION_DOUBLE_good);
  EXPECT_EQ(LocalizationResourceNumber(lmLibrary), 1);

  TBytes stream{1, 2, 3};
  ASSERT_TRUE(LoadLocalizationResource(lmLibrary, stream));
  EXPECT_EQ(pinned.LastResource(), 1);
  // The text starts with a #languages header whose fields are separated by byte 0x01.
  EXPECT_TRUE(StreamText(stream).starts_with("#languages\x01pt-BR\x01"));

  // A value outside the enumeration has no resource and loads nothing.
  const int calls = pinned.VersionCalls();
  // These casts give values that name no module, so lmLibrary is not 1; each has resource number
  // 0, and loading fails with the stream emptied.
  for (int outside : {1, -1, 200}) {
    const auto module = static_cast<TLocalizationModuleType>(outside);
    EXPECT_EQ(LocalizationResourceNumber(module), 0);
    EXPECT_FALSE(LoadLocalizationResource(module, stream));
    EXPECT_TRUE(stream.empty());
  }
  // The unchanged version counter shows that an unknown module is refused before the library is
  // loaded.
  EXPECT_EQ(pinned.VersionCalls(), calls);

  const TLocalizationResources resources(lmLibrary);
  EXPECT_TRUE(resources.Loaded());
  EXPECT_EQ(resources.Module(), lmLibrary);
  // Building TLocalizationResources loads the library once, and the version entry point is called
  // once more.
  EXPECT_EQ(pinned.VersionCalls(), calls + 1);
}

TEST(LibBaseLocalizationResources, DataThatDoesNotUnpackIsNotLoaded) {
  // A resource that does not unpack, a refused version and a missing file all give false with the
  // stream emptied.
  for (const char* path : {LOCALIZATION_DOUBLE_badresource, LOCALIZATION_DOUBLE_v71, "/nonexistent/x.so"}) {
    SCOPED_TRACE(path);
    TLocalizationDouble library(path);
    TBytes stream{1, 2, 3};
    EXPECT_FALSE(LoadLocalizationResource(lmLibrary, stream));
    EXPECT_TRUE(stream.empty());
    const TLocalizationResources resources(lmLibrary);
    EXPECT_FALSE(resources.Loaded());
  }
}

// Forms of the program: a leaf inheriting from a middle form, which inherits
// from a base form on the standard form class.
constexpr TComponentClass kTestBase{"TTestBase", &kFormClass};
constexpr TComponentClass kTestMiddle{"TTestMiddle", &kTestBase};
constexpr TComponentClass kTestLeaf{"TTestLeaf", &kTestMiddle};
constexpr TComponentClass kTestUnknown{"TTestUnknown", &kFrameClass};

// A form whose component already holds entries of its own.
struct TTestForm : TTranslationOwner {
  explicit TTestForm(const TComponentClass& cls) : Class(cls) {
    // Each entry is a key and a text, each followed by byte 0x01, under a section line. IDS_9
    // exists only here, while IDS_2 is also in the resource, so the merge keeps one and overwrites
    // the other.
    Lang.LoadFromBlockText("stStrings_Unicode\nIDS_9\x01própria\x01\nIDS_2\x01própria 2\x01\n");
  }
  const TComponentClass& ClassType() const override { return Class; }
  // Only a reference is held, so the class object must outlive the form; the constexpr globals
  // above do.
  const TComponentClass& Class;
  // Built with the form as owner; LoadToLang reaches the class through that owner, and an
  // ownerless component is left alone.
  TTranslationComponent Lang{this};
};

class LocalizationLoadToLangTest : public ::testing::Test {
 protected:
  TLocalizationDouble library{LOCALIZATION_DOUBLE_good};
};

TEST_F(LocalizationLoadToLangTest, AnInheritedFormMergesItsAncestorsBlocksTheMostDerivedWinning) {
  const TLocalizationResources resources(lmLibrary);
  ASSERT_TRUE(resources.Loaded());
  TTestForm leaf(kTestLeaf);
  // The blocks are applied from the base down to the leaf: IDS_2 ends with the middle form's text
  // and IDS_3 with the leaf's, while IDS_9, in no block, keeps the form's own value.
  resources.LoadToLang(leaf.Lang);
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"IDS_1", "base 1"}, {"IDS_2", "meio 2"}, {"IDS_3", "folha 3"}, {"IDS_4", "meio 4"}, {"IDS_9", "própria"}};
  for (const auto& [key, text] : expected) EXPECT_EQ(leaf.Lang.GetText(key), text) << key;
  // Five strings: IDS_1 to IDS_4 from the blocks plus the form's own IDS_9.
  EXPECT_EQ(leaf.Lang.List(stStrings).size(), 5u);
  EXPECT_EQ(leaf.Lang.List(stHints), (TTranslationList{{"BUTTON1", {"dica folha", "leaf hint"}}}));
  EXPECT_EQ(leaf.Lang.NumOfLanguages(), 3);
  leaf.Lang.SetActiveLanguage(2);
  // Switching the component to language 2 gives the English text of the same merged key.
  EXPECT_EQ(leaf.Lang.GetText("IDS_2"), "middle 2 en");
}

TEST_F(LocalizationLoadToLangTest, AFormOnAStandardBaseTakesItsOwnBlockOnly) {
  const TLocalizationResources resources(lmLibrary);
  TTestForm base(kTestBase);
  resources.LoadToLang(base.Lang);
  // Unlike the leaf, the base form's block leaves no IDS_9, so only the block's three strings
  // remain.
  EXPECT_EQ(base.Lang.GetText("IDS_9"), "");
  EXPECT_EQ(base.Lang.GetText("IDS_2"), "base 2");
  EXPECT_EQ(base.Lang.List(stStrings).size(), 3u);

  // No block for the class, no owner, or nothing loaded: the component stays as it was.
  TTestForm unknown(kTestUnknown);
  resources.LoadToLang(unknown.Lang);
  EXPECT_EQ(unknown.Lang.GetText("IDS_9"), "própria");
  TTranslationComponent ownerless;
  ownerless.LoadFromBlockText("stStrings_Unicode\nIDS_1\x01própria\x01\n");
  resources.LoadToLang(ownerless);
  EXPECT_EQ(ownerless.GetText("IDS_1"), "própria");

  // Changing the name mid-test leaves the next TLocalizationResources unloaded; the fixture's
  // double still restores the name at the end.
  SetLocalizationLibraryFileName(LOCALIZATION_DOUBLE_badresource);
  const TLocalizationResources unloaded(lmLibrary);
  TTestForm leaf(kTestLeaf);
  unloaded.LoadToLang(leaf.Lang);
  EXPECT_EQ(leaf.Lang.GetText("IDS_9"), "própria");
  EXPECT_EQ(leaf.Lang.GetText("IDS_1"), "");
}

// The translation module over the stand-in's resource.
class LocalizationModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadLanguageList(); }  // the default language comes from the list
  TLocalizationDouble library{LOCALIZATION_DOUBLE_good};
};

TEST_F(LocalizationModuleTest, TheLibrarysTextsReplaceTheBuiltInOnes) {
  // Building the module loads the library's resource in place of its built-in texts.
  const TD_Traducao module;
  ASSERT_TRUE(module.Resources().Loaded());
  EXPECT_EQ(module.LgDispatcher().NumOfLanguages(), 3);
  EXPECT_EQ(module.LgDispatcher().DefaultLanguage(), 2);
  EXPECT_TRUE(module.LgDispatcher().UseDefaultLanguage());
  const std::vector<std::pair<const char*, const char*>> texts = {
      {"IDS_11002", "Sim (biblioteca)"},
      {"IDS_0000", "Black"},  // empty in language 1: the default language's
      {"IDS_4022", "Linha 1\rLinha 2"},
      {"IDS_11003", "IDS_11003"},  // only in the built-in texts, which the library's replaced
      {"IDS_99999", "IDS_99999"},
  };
  // GetTextOrDefault uses the default language when the active one's text is empty, and gives back
  // the key itself when no language has it.
  for (const auto& [key, text] : texts) EXPECT_EQ(module.GetTextOrDefault(key), text) << key;
  // Each built-in caption maps to one text per language, in the order of the list.
  EXPECT_EQ(module.LgTraducao().List(stDlgsCaptions),
            (TTranslationList{{"&Yes", {"&Sim", "&Yes", "&نعم"}}}));
}

TEST_F(LocalizationModuleTest, ChangingTheActiveLanguageSwitchesTheTexts) {
  const TD_Traducao module;
  // The global setter reaches a module that already exists, and only indices the module has take
  // effect.
  SetActiveLanguageIndex(2);
  EXPECT_EQ(module.GetTextOrDefault("IDS_11002"), "Yes");
  EXPECT_EQ(module.GetTextOrDefault("IDS_500"), "IDS_500");  // only in language 1
  SetActiveLanguageIndex(3);
  EXPECT_EQ(module.GetTextOrDefault("IDS_11002"), "نعم");
  EXPECT_EQ(module.GetTextOrDefault("IDS_4022"), "Line 1\rLine 2");

  // A module made while a language is active starts in it.
  const TD_Traducao later;
  EXPECT_EQ(later.GetTextOrDefault("IDS_11002"), "نعم");

  SetActiveLanguageIndex(7);  // not one of its languages: unchanged
  EXPECT_EQ(module.GetTextOrDefault("IDS_11002"), "نعم");
  SetActiveLanguageIndex(1);
  EXPECT_EQ(later.GetTextOrDefault("IDS_11002"), "Sim (biblioteca)");
}

// Subscribers of the language change, plain and method, subscribed before the
// module: each reads the texts of the language just chosen.
const TD_Traducao* gModule = nullptr;
std::string gPlainSaw;
// Reads through gModule, which must be set before any language change fires.
void PlainReads() { gPlainSaw = gModule->GetTextOrDefault("IDS_11002"); }
struct TMethodReader {
  std::string Saw;
  void Read() { Saw = gModule->GetTextOrDefault("IDS_11002"); }
};

TEST_F(LocalizationModuleTest, EverySubscriberReadsTheLanguageJustChosen) {
  TMethodReader reader;
  // The bound pair of object and member function is kept, because the same value is needed to
  // unsubscribe.
  const auto method = TMethod<void()>::Of<&TMethodReader::Read>(&reader);
  // False asks for no immediate call, so nothing reads gModule before it is set.
  LanguageNotifier().Subscribe(&PlainReads, false);
  LanguageNotifier().Subscribe(method, false);
  {
    // These subscribers were added before the module exists, yet they read the new texts, so the
    // module has switched before they run.
    const TD_Traducao module;
    gModule = &module;
    for (const auto& [index, text] : std::vector<std::pair<int, std::string>>{
             {2, "Yes"}, {3, "نعم"}, {1, "Sim (biblioteca)"}}) {
      SetActiveLanguageIndex(index);
      EXPECT_EQ(gPlainSaw, text) << index;
      EXPECT_EQ(reader.Saw, text) << index;
    }
  }
  // LanguageNotifier is global and these handlers point at locals of this test, so they are
  // removed before it ends.
  LanguageNotifier().Unsubscribe(&PlainReads);
  LanguageNotifier().Unsubscribe(method);
  gModule = nullptr;
}

TEST_F(LocalizationModuleTest, WithoutTheLibrarysResourceTheBuiltInTextsStay) {
  // Set before the module is built, so it finds no resource and keeps its single built-in
  // language.
  SetLocalizationLibraryFileName(LOCALIZATION_DOUBLE_badresource);
  const TD_Traducao module;
  EXPECT_FALSE(module.Resources().Loaded());
  EXPECT_EQ(module.GetTextOrDefault("IDS_11002"), "Sim");
  EXPECT_EQ(module.LgDispatcher().NumOfLanguages(), 1);
  EXPECT_EQ(module.LgTraducao().LangNames(), (std::vector<std::string>{std::string(kBuiltInLanguageName)}));
}

int gStaticCalls = 0;
void CountStatic() { ++gStaticCalls; }

struct TCounter {
  int Calls = 0;
  void Changed() { ++Calls; }
};

std::vector<std::string>* gOrder = nullptr;
void RecordPlain() { gOrder->push_back("plain"); }
struct TOrderRecorder {
  std::string Name;
  void Changed() { gOrder->push_back(Name); }
};

TEST(LibBaseLocalizationNotifier, HandlersAreHeldOnceAndCalledWhenALanguageIsActive) {
  gStaticCalls = 0;
  TCounter counter;
  const auto method = TMethod<void()>::Of<&TCounter::Changed>(&counter);
  // A notifier of its own, apart from the global one, so the first part affects no other
  // subscriber.
  TLanguageUpdateNotifier notifier;
  ASSERT_EQ(ActiveLanguageIndex(), 0);
  notifier.Subscribe(&CountStatic, true);  // no language active: not called
  // The same procedure subscribed twice is held once; the count of 2 is that procedure and the
  // method.
  notifier.Subscribe(&CountStatic, true);
  notifier.Subscribe(method, true);
  EXPECT_EQ(gStaticCalls, 0);
  EXPECT_EQ(counter.Calls, 0);
  EXPECT_EQ(notifier.Count(), 2);
  notifier.Notify();
  EXPECT_EQ(gStaticCalls, 1);
  EXPECT_EQ(counter.Calls, 1);

  notifier.Unsubscribe(&CountStatic);
  notifier.Notify();
  EXPECT_EQ(gStaticCalls, 1);
  EXPECT_EQ(counter.Calls, 2);

  // With a language active, a subscription asking for it is called at once.
  LanguageNotifier().Subscribe(&CountStatic, false);
  // Activating language 1 fires the global notifier, which brings the count to 2; after that, a
  // subscription on the local notifier that asks for a call is called at once.
  SetActiveLanguageIndex(1);
  EXPECT_EQ(gStaticCalls, 2);
  notifier.Subscribe(&CountStatic, true);
  EXPECT_EQ(gStaticCalls, 3);
  notifier.Unsubscribe(method);
  // Subscribing with false while a language is active does not call the method, so its count stays
  // 2.
  notifier.Subscribe(method, false);
  EXPECT_EQ(counter.Calls, 2);
  LanguageNotifier().Unsubscribe(&CountStatic);
  // Returns to no active language as other tests expect; the global handler was already removed,
  // so the count stays 3.
  SetActiveLanguageIndex(0);
  EXPECT_EQ(gStaticCalls, 3);
}

TEST(LibBaseLocalizationNotifier, TranslationHandlersRunFirstThenPlainProceduresThenMethods) {
  std::vector<std::string> order;
  gOrder = &order;
  TOrderRecorder translation{"translation"}, method{"method"};
  const auto translationHandler = TMethod<void()>::Of<&TOrderRecorder::Changed>(&translation);
  TLanguageUpdateNotifier notifier;
  notifier.Subscribe(TMethod<void()>::Of<&TOrderRecorder::Changed>(&method), false);
  notifier.Subscribe(&RecordPlain, false);
  notifier.SubscribeTranslation(translationHandler, false);
  // Translation handlers are kept in their own list, where the duplicate is held once, so three
  // handlers exist in all.
  notifier.SubscribeTranslation(translationHandler, false);
  EXPECT_EQ(notifier.Count(), 3);
  notifier.Notify();
  EXPECT_EQ(order, (std::vector<std::string>{"translation", "plain", "method"}));

  notifier.UnsubscribeTranslation(translationHandler);
  order.clear();
  notifier.Notify();
  EXPECT_EQ(order, (std::vector<std::string>{"plain", "method"}));
  gOrder = nullptr;
}

TEST(LibBaseLocalizationNotifier, AFinalizedNotifierHoldsAndTakesNoHandler) {
  gStaticCalls = 0;
  TCounter counter;
  const auto method = TMethod<void()>::Of<&TCounter::Changed>(&counter);
  TLanguageUpdateNotifier notifier;
  notifier.Subscribe(&CountStatic, false);
  notifier.Subscribe(method, false);
  notifier.SubscribeTranslation(method, false);
  // After Finalize the notifier drops every handler and ignores new subscriptions; Unsubscribe and
  // Notify on it change nothing.
  notifier.Finalize();
  EXPECT_EQ(notifier.Count(), 0);

  notifier.Subscribe(&CountStatic, false);
  notifier.Subscribe(method, false);
  notifier.SubscribeTranslation(method, false);
  notifier.Unsubscribe(method);
  notifier.Notify();
  EXPECT_EQ(notifier.Count(), 0);
  EXPECT_EQ(gStaticCalls, 0);
  EXPECT_EQ(counter.Calls, 0);
}

}  // namespace
