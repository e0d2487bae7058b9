/*
 * Reads languages and translation files from an optional localization library that is loaded and
 * freed on every use. The language list and the two default ids are kept as process-wide state
 * that any thread may read under a shared lock. TLocalizationUnit fills that state at load through
 * LoadLanguageList and ReadLanguages, and empties it at unload. TLocalizationResources unpacks a
 * module's file and feeds it to translation components. SetActiveLanguageIndex stores the choice
 * and has TLanguageUpdateNotifier call its subscribers.
 */
#include "lib/base/ULocalization.h"

#include <atomic>
#include <shared_mutex>
#include <utility>

#include "base/Utf.h"
#include "lib/base/ULibraryLog.h"
#include "lib/base/UTranslation.h"

namespace sentrova::base {
namespace {

namespace entry = localization_entry_points;

// The process-wide state below lives for the whole process: a host's threads
// (a global timer, a worker pool) may translate while static objects go, and
// making the translation module reads it. What it holds is released when the
// program unloads (see TLocalizationUnit).

struct TLanguageState {
  std::shared_mutex Lock;
  std::vector<TLanguageIDData> List;
  std::string DefaultID;
  std::string DefaultSystemID;
  bool Released = false;  // set when the program unloads: the list is not filled again
};

TLanguageState& State() {
  // Bound to a heap object that is never deleted, so its mutex is never destroyed while a late
  // thread may still lock it.
  static TLanguageState& state = *new TLanguageState;
  return state;
}

struct TFileNameSetting {
  std::mutex Lock;
  std::string Name{kDefaultLocalizationLibrary};
};

TFileNameSetting& FileNameSetting() {
  static TFileNameSetting& setting = *new TFileNameSetting;
  return setting;
}

std::atomic<int> gActiveLanguageIndex{0};

// Casts the symbol address to the entry's function-pointer type; a missing symbol leaves proc null
// and returns false, which ends the && chain in LoadLocalizationLibrary.
template <class T>
bool Resolve(HMODULE handle, const char* name, T& proc) {
  proc = reinterpret_cast<T>(GetProcAddress(handle, name));
  return proc != nullptr;
}

// The list as the library gives it; ids as far as they were read.
std::vector<TLanguageIDData> ReadLanguages(std::string& defaultId, std::string& defaultSystemId) {
  // The library is held only for this call and freed on return; every text and flag is copied out
  // first, so the list keeps no pointer into it.
  const TLocalizationLibrary library = LoadLocalizationLibrary();
  if (!library) return {};
  const TLocalizationLibraryProcs& procs = library.Procs();
  defaultId = LibraryText(procs.GetDefaultLanguageID());
  // Each early return gives an empty list, but ids already read stay in the out parameters, and
  // LoadLanguageList stores them anyway.
  if (defaultId.empty()) return {};
  defaultSystemId = LibraryText(procs.GetDefaultSystemLanguageID());
  if (defaultSystemId.empty()) return {};
  const std::int32_t count = procs.GetLanguageCount();
  if (count <= 0) return {};
  // Bounds the allocation below: 500 records of 24 bytes is 12000 bytes, while a count of 501 is
  // logged and lists nothing.
  if (count > kMaxLanguageCount) {
    LibraryLogError("The localization library reports " + std::to_string(count) +
                    " languages, more than the " + std::to_string(kMaxLanguageCount) +
                    " accepted; no language is listed");
    return {};
  }
  // Records are zero-filled, so any slot the library leaves untouched has null texts, which
  // LibraryText turns into empty strings.
  std::vector<TLanguageID> raw(static_cast<std::size_t>(count), TLanguageID{});
  if (!procs.GetLanguageList(raw.data())) return {};

  std::vector<TLanguageIDData> list;
  list.reserve(raw.size());
  for (const TLanguageID& item : raw) {
    TLanguageIDData& data = list.emplace_back();
    data.ID = LibraryText(item.ID);
    data.Name = LibraryText(item.Name);
    data.Charset = item.Charset;
    data.Index = item.Index;
    // The flag buffer is sized from the library's own answer, capped at 16 << 20 = 16777216 bytes;
    // any other size leaves FlagBitmap empty.
    const std::int32_t flagSize = procs.GetLanguageCountryFlagSize(item.ID);
    if (flagSize > 0 && flagSize <= kMaxLocalizationDataSize) {
      data.FlagBitmap.resize(static_cast<std::size_t>(flagSize));
      procs.GetLanguageCountryFlagData(item.ID, data.FlagBitmap.data());
    }
  }
  return list;
}

}  // namespace

std::string LocalizationLibraryFileName() {
  auto& setting = FileNameSetting();
  std::lock_guard guard(setting.Lock);
  return setting.Name;
}

void SetLocalizationLibraryFileName(std::string fileName) {
  auto& setting = FileNameSetting();
  std::lock_guard guard(setting.Lock);
  setting.Name = fileName.empty() ? std::string(kDefaultLocalizationLibrary) : std::move(fileName);
}

// ---------------------------------------------------------------------------
// The language list

void TLanguageIDData::Clear() {
  // Takes State().Lock in shared mode twice, so this must not run while the caller already holds
  // that lock.
  ID = DefaultLanguageID();
  Name.clear();
  Charset = kDefaultCharset;
  Index = DefaultLanguageIndex();
  FlagBitmap.clear();
}

bool TLanguageIDData::IsRightToLeft() const {
  return TextEqualsAscii(Name, "Hebrew") || TextEqualsAscii(Name, "Arabic");
}

void LoadLanguageList() {
  std::string defaultId;
  std::string defaultSystemId;
  std::vector<TLanguageIDData> list;
  try {
    // The list is read before the lock is taken, so slow library calls never block readers.
    list = ReadLanguages(defaultId, defaultSystemId);
  } catch (...) {
    // A library that cannot be read counts as absent; this runs while the program loads.
    list.clear();
  }
  auto& state = State();
  std::unique_lock guard(state.Lock);
  if (state.Released) return;
  state.List = std::move(list);
  state.DefaultID = std::move(defaultId);
  state.DefaultSystemID = std::move(defaultSystemId);
}

std::vector<TLanguageIDData> GetLanguageList() {
  auto& state = State();
  std::shared_lock guard(state.Lock);
  return state.List;
}

bool LanguagesAvailable() {
  auto& state = State();
  std::shared_lock guard(state.Lock);
  return !state.List.empty();
}

int GetLanguageIndex(std::string_view id) {
  auto& state = State();
  std::shared_lock guard(state.Lock);
  for (const auto& language : state.List)
    if (TextEquals(language.ID, id)) return language.Index;
  return -1;
}

std::string GetLanguageName(int index) {
  auto& state = State();
  std::shared_lock guard(state.Lock);
  for (const auto& language : state.List)
    if (language.Index == index) return language.Name;
  return {};
}

std::string GetLanguageNameByID(std::string_view id) {
  const int index = GetLanguageIndex(id);
  // Index 0 and negative indexes count as not found: an id listed with Index 0 gives an empty
  // name, as does an unknown id (-1).
  return index > 0 ? GetLanguageName(index) : std::string();
}

std::string DefaultLanguageID() {
  auto& state = State();
  std::shared_lock guard(state.Lock);
  return state.DefaultID;
}

std::string DefaultSystemLanguageID() {
  auto& state = State();
  std::shared_lock guard(state.Lock);
  return state.DefaultSystemID;
}

int DefaultLanguageIndex() {
  const int index = GetLanguageIndex(DefaultLanguageID());
  // Example: a default id listed with Index 3 gives 3; an empty list, an unlisted id (-1) or Index
  // 0 all fall back to 1.
  return index > 0 ? index : 1;
}

int ActiveLanguageIndex() { return gActiveLanguageIndex.load(); }

void SetActiveLanguageIndex(int index) {
  gActiveLanguageIndex.store(index);
  LanguageNotifier().Notify();
}

// ---------------------------------------------------------------------------
// Loading the library

TLocalizationLibrary::TLocalizationLibrary(TLocalizationLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), procs_(std::exchange(other.procs_, {})) {}

// Frees the library this object holds before taking the other's handle; the self-check keeps a
// self-move from freeing its own handle.
TLocalizationLibrary& TLocalizationLibrary::operator=(TLocalizationLibrary&& other) noexcept {
  if (this != &other) {
    FreeLibraryAndNil(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    procs_ = std::exchange(other.procs_, {});
  }
  return *this;
}

TLocalizationLibrary LoadLocalizationLibrary() {
  HMODULE handle = LoadLibraryFromAppDir(LocalizationLibraryFileName(), true);
  if (handle == nullptr) return {};
  TLocalizationLibraryProcs procs;
  TLocalizationLibrary library(handle, procs);  // frees the library on every way out but success

  TGetLibraryVersion version = nullptr;
  std::int32_t major = 0, minor = 0, third = 0;
  // Only major and minor must match, so 7.0.x loads for any x, while 7.1 or 6.0 counts as absent;
  // || ensures version is called only once it has resolved.
  if (!Resolve(handle, entry::kGetLibraryVersion, version) || !version(&major, &minor, &third) ||
      major != kLocalizationLibraryMajor || minor != kLocalizationLibraryMinor)
    return {};
  const bool resolved = Resolve(handle, entry::kGetLanguageCount, procs.GetLanguageCount) &&
                        Resolve(handle, entry::kGetLanguageList, procs.GetLanguageList) &&
                        Resolve(handle, entry::kGetDefaultLanguageID, procs.GetDefaultLanguageID) &&
                        Resolve(handle, entry::kGetDefaultSystemLanguageID, procs.GetDefaultSystemLanguageID) &&
                        Resolve(handle, entry::kGetLanguageCountryFlagSize, procs.GetLanguageCountryFlagSize) &&
                        Resolve(handle, entry::kGetLanguageCountryFlagData, procs.GetLanguageCountryFlagData) &&
                        Resolve(handle, entry::kGetLocalizationResourceSize, procs.GetLocalizationResourceSize) &&
                        Resolve(handle, entry::kGetLocalizationResourceData, procs.GetLocalizationResourceData);
  if (!resolved) return {};
  // Procs are copied in only after every entry has resolved, so an object that leaves here with a
  // handle has all eight entry points set.
  library.procs_ = procs;
  return library;
}

std::string LibraryText(const char16_t* text) {
  if (text == nullptr) return {};
  return dossiva::base::Utf16ToUtf8(std::u16string_view(text));
}

// ---------------------------------------------------------------------------
// Translation resources

std::int32_t LocalizationResourceNumber(TLocalizationModuleType module) {
  // Only lmLibrary lies inside the range, so lmLibrary (0) maps to resource 1 and any other value,
  // such as a cast 5, maps to 0.
  if (module < lmLibrary || module > lmLibrary) return 0;
  return static_cast<std::int32_t>(module) + 1;
}

bool LoadLocalizationResource(TLocalizationModuleType module, TBytes& stream) {
  // Cleared first so that every false return leaves stream empty, including the early ones before
  // the try.
  stream.clear();
  const std::int32_t number = LocalizationResourceNumber(module);
  if (number == 0) return false;
  try {
    const TLocalizationLibrary library = LoadLocalizationLibrary();
    if (!library) return false;
    const std::int32_t size = library.Procs().GetLocalizationResourceSize(number);
    // Checked before the allocation: a size of 0, a negative size or one above 16 << 20 is refused
    // without reading.
    if (size <= 0 || size > kMaxLocalizationDataSize) return false;
    TBytes packed(static_cast<std::size_t>(size));
    if (!library.Procs().GetLocalizationResourceData(number, packed.data())) return false;
    // The packed bytes are unpacked with kMaxLocalizationResourceSize passed as the limit; a
    // result that is not Ok leaves stream empty.
    TDecompressResult unpacked = DecompressBytes(packed, kMaxLocalizationResourceSize);
    if (!unpacked.Ok()) return false;
    stream = std::move(unpacked.Data);
    return true;
  } catch (...) {
    stream.clear();
    return false;
  }
}

TLocalizationResources::TLocalizationResources(TLocalizationModuleType module) : module_(module) {
  loaded_ = LoadLocalizationResource(module, stream_);
}

namespace {
std::string_view StreamText(const TBytes& stream) {
  return {reinterpret_cast<const char*>(stream.data()), stream.size()};
}
}  // namespace

void TLocalizationResources::LoadToDispatcher(TTranslationDispatcher& dispatcher) const {
  if (!loaded_) return;
  dispatcher.LoadFromFile(StreamText(stream_));
  dispatcher.ForEachComponent([this](TTranslationComponent& lang) { LoadToLang(lang); });
  dispatcher.SetDefaultLanguage(DefaultLanguageIndex());
  dispatcher.SetUseDefaultLanguage(true);
}

void TLocalizationResources::LoadToLang(TTranslationComponent& lang) const {
  if (!loaded_ || lang.Owner() == nullptr) return;
  const std::string_view text = StreamText(stream_);
  const TComponentClass& ownerClass = lang.Owner()->ClassType();
  if (ownerClass.Parent == nullptr || IsStandardBaseClass(*ownerClass.Parent)) {
    lang.LoadFromFile(text);
  } else {
    // The owner and its ancestors below the standard base, the owner first.
    std::vector<const TComponentClass*> chain;
    for (const TComponentClass* cls = &ownerClass; cls != nullptr && !IsStandardBaseClass(*cls); cls = cls->Parent)
      chain.push_back(cls);
    bool merged = false;
    // Iterates from the class nearest the standard base toward the owner: for C deriving from B
    // deriving from a standard base, B merges first and C last.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      TTranslationComponent part;
      part.LangDelim = lang.LangDelim;
      // A class with no block in the file is skipped; merged records whether any class had one.
      if (!part.LoadClassFromFile(text, (*it)->Name)) continue;
      lang.MergeFrom(part);
      merged = true;
    }
    if (merged) {
      if (auto languages = ParseTranslationFile(text, lang.LangDelim).Languages; !languages.empty())
        lang.SetLangNames(std::move(languages));
    }
  }
  // Runs in both branches, even when nothing merged, so lang always ends rebuilt and showing its
  // current language.
  lang.RebuildStrings();
  lang.ApplyLanguage();
}

// ---------------------------------------------------------------------------
// Language-change notification

void TLanguageUpdateNotifier::Subscribe(TLanguageChangeNotifyProcStatic proc, bool notifyIfAlreadyActive) {
  std::lock_guard guard(lock_);
  if (finalized_) return;
  static_.Subscribe(proc);
  // lock_ is recursive, so a handler called here while it is held may subscribe or unsubscribe in
  // turn.
  if (proc != nullptr && notifyIfAlreadyActive && ActiveLanguageIndex() > 0) proc();
}

void TLanguageUpdateNotifier::Subscribe(TLanguageChangeNotifyProcObject proc, bool notifyIfAlreadyActive) {
  std::lock_guard guard(lock_);
  if (finalized_) return;
  object_.Subscribe(proc);
  if (proc && notifyIfAlreadyActive && ActiveLanguageIndex() > 0) proc();
}

void TLanguageUpdateNotifier::Unsubscribe(TLanguageChangeNotifyProcStatic proc) {
  std::lock_guard guard(lock_);
  static_.Unsubscribe(proc);
}

void TLanguageUpdateNotifier::Unsubscribe(TLanguageChangeNotifyProcObject proc) {
  std::lock_guard guard(lock_);
  object_.Unsubscribe(proc);
}

void TLanguageUpdateNotifier::SubscribeTranslation(TLanguageChangeNotifyProcObject proc, bool notifyIfAlreadyActive) {
  std::lock_guard guard(lock_);
  if (finalized_) return;
  translation_.Subscribe(proc);
  if (proc && notifyIfAlreadyActive && ActiveLanguageIndex() > 0) proc();
}

void TLanguageUpdateNotifier::UnsubscribeTranslation(TLanguageChangeNotifyProcObject proc) {
  std::lock_guard guard(lock_);
  translation_.Unsubscribe(proc);
}

void TLanguageUpdateNotifier::Notify() {
  // lock_ is held through all three loops: a handler may re-enter the notifier on this thread,
  // while any other thread calling in waits for every handler to return.
  std::lock_guard guard(lock_);
  for (auto proc : translation_) proc();
  for (auto proc : static_) proc();
  for (auto proc : object_) proc();
}

void TLanguageUpdateNotifier::Finalize() {
  std::lock_guard guard(lock_);
  finalized_ = true;
  translation_ = {};
  static_ = {};
  object_ = {};
}

int TLanguageUpdateNotifier::Count() const {
  std::lock_guard guard(lock_);
  return translation_.Count() + static_.Count() + object_.Count();
}

TLanguageUpdateNotifier& LanguageNotifier() {
  // Never deleted, like the state above, so handlers may still reach it during static destruction;
  // Finalize empties it instead.
  static TLanguageUpdateNotifier& notifier = *new TLanguageUpdateNotifier;
  return notifier;
}

namespace {

// The unit's work while the program loads: the language list; and when it
// unloads: the notifier's handlers, the language list and the two language ids
// are released, each under its lock, for threads that may still read them.
struct TLocalizationUnit {
  TLocalizationUnit() { LoadLanguageList(); }
  ~TLocalizationUnit() {
    // The notifier is finalized before the state is emptied, so a late language change no longer
    // reaches handlers that might read the released list.
    LanguageNotifier().Finalize();
    auto& state = State();
    std::unique_lock guard(state.Lock);
    // Released is set under the same unique lock that empties the list, so LoadLanguageList cannot
    // refill it afterwards.
    state.Released = true;
    state.List = {};
    state.DefaultID = {};
    state.DefaultSystemID = {};
  }
  TLocalizationUnit(const TLocalizationUnit&) = delete;
  TLocalizationUnit& operator=(const TLocalizationUnit&) = delete;
};
const TLocalizationUnit localizationUnit;

}  // namespace

}  // namespace sentrova::base
