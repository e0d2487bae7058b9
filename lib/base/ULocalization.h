#pragma once
// Languages and translation resources from the localization library.
//
// The localization library (SNV64Localization.so) is outside the system: when it
// is present in the program folder it supplies the list of languages, the
// default language and a compressed translation file with every language. It is
// loaded and freed again for each use; nothing keeps it loaded. A library that
// is missing, of another version or lacks an entry point counts as absent: the
// language list is empty, the default language index is 1 and translation uses
// the built-in texts.
//
// The language list is read while the program loads and again on each call of
// LoadLanguageList; readers may run on any thread. When the program unloads the
// list and the language ids are released (readers then get an empty list and
// ids) and LoadLanguageList reads nothing more.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/UDelegates.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/ULibraryLoader.h"
#include "lib/base/ULocalizationLibrary.h"
#include "lib/base/UPayloadLimits.h"

namespace sentrova::base {

class TTranslationComponent;
class TTranslationDispatcher;

inline constexpr std::uint8_t kDefaultCharset = 1;

// A language count above this from the library is refused (no language listed).
inline constexpr std::int32_t kMaxLanguageCount = 500;
// Resource and flag sizes above this are refused.
inline constexpr std::int32_t kMaxLocalizationDataSize = 16 << 20;

// The file name of the localization library: a bare name is looked for in the
// program folder only; an absolute one is loaded from there (tests).
std::string LocalizationLibraryFileName();
void SetLocalizationLibraryFileName(std::string fileName);  // empty: the default name
inline constexpr std::string_view kDefaultLocalizationLibrary = "SNV64Localization.so";

// ---------------------------------------------------------------------------
// The language list

struct TLanguageIDData {
  std::string ID;
  std::string Name;
  std::uint8_t Charset = kDefaultCharset;
  std::int32_t Index = 1;
  TBytes FlagBitmap;  // the flag image as the library gives it

  // ID the default language id, Name empty, Charset 1, Index the default
  // language index, no flag.
  void Clear();
  // The language is written right to left (Name "Hebrew" or "Arabic", letter case ignored).
  bool IsRightToLeft() const;
};

// Reads the list again from the library (see the file comment); never raises.
void LoadLanguageList();
// A copy of the list.
std::vector<TLanguageIDData> GetLanguageList();
// The list has at least one language.
bool LanguagesAvailable();

// The Index of the first language whose ID equals id (letter case ignored); -1 when none.
int GetLanguageIndex(std::string_view id);
// The Name of the first language with that Index; empty when none.
std::string GetLanguageName(int index);
// The name of a language by id; empty unless its index is above 0.
std::string GetLanguageNameByID(std::string_view id);
inline std::string LanguageNameByID(std::string_view id) { return GetLanguageNameByID(id); }

// The default language id and the operating system's, as the library gave them; empty when none.
std::string DefaultLanguageID();
std::string DefaultSystemLanguageID();
// GetLanguageIndex of the default language id when above 0, else 1.
int DefaultLanguageIndex();

// The language the user chose; 0 while none is. Hosts that offer a choice set
// it with SetActiveLanguageIndex, which then tells every subscriber of
// LanguageNotifier.
int ActiveLanguageIndex();
void SetActiveLanguageIndex(int index);

// ---------------------------------------------------------------------------
// Loading the library

// The entry points after GetLibraryVersion.
struct TLocalizationLibraryProcs {
  TGetLanguageCount GetLanguageCount = nullptr;
  TGetLanguageList GetLanguageList = nullptr;
  TGetDefaultLanguageID GetDefaultLanguageID = nullptr;
  TGetDefaultSystemLanguageID GetDefaultSystemLanguageID = nullptr;
  TGetLanguageCountryFlagSize GetLanguageCountryFlagSize = nullptr;
  TGetLanguageCountryFlagData GetLanguageCountryFlagData = nullptr;
  TGetLocalizationResourceSize GetLocalizationResourceSize = nullptr;
  TGetLocalizationResourceData GetLocalizationResourceData = nullptr;
};

// A loaded localization library, freed with the object.
class TLocalizationLibrary {
 public:
  TLocalizationLibrary() = default;
  TLocalizationLibrary(HMODULE handle, const TLocalizationLibraryProcs& procs) : handle_(handle), procs_(procs) {}
  ~TLocalizationLibrary() { FreeLibraryAndNil(handle_); }
  TLocalizationLibrary(TLocalizationLibrary&& other) noexcept;
  TLocalizationLibrary& operator=(TLocalizationLibrary&& other) noexcept;

  explicit operator bool() const { return handle_ != nullptr; }
  HMODULE Handle() const { return handle_; }
  const TLocalizationLibraryProcs& Procs() const { return procs_; }

 private:
  friend TLocalizationLibrary LoadLocalizationLibrary();
  HMODULE handle_ = nullptr;
  TLocalizationLibraryProcs procs_;
};

// Loads the library strictly from the program folder, checks its version
// (GetLibraryVersion True, major 7, minor 0) and resolves the eight entry
// points; an empty object on any failure (the library is freed again).
TLocalizationLibrary LoadLocalizationLibrary();

// The text of a zero-terminated UTF-16 string from the library, as UTF-8; null is empty.
std::string LibraryText(const char16_t* text);

// ---------------------------------------------------------------------------
// Translation resources

// The modules whose translations the library carries; a module's resource
// number is its ordinal plus 1.
enum TLocalizationModuleType : int {
  lmLibrary = 0,
};
// The resource number of a module; 0 for a value outside the enumeration.
std::int32_t LocalizationResourceNumber(TLocalizationModuleType module);

// Reads and unpacks a module's resource into stream. False, with stream empty,
// when the module has no number, the library is absent, the resource is missing,
// empty or above kMaxLocalizationDataSize, reading it fails, or it does not
// unpack within kMaxLocalizationResourceSize.
bool LoadLocalizationResource(TLocalizationModuleType module, TBytes& stream);

// A module's translation file from the library, read once when made.
class TLocalizationResources {
 public:
  explicit TLocalizationResources(TLocalizationModuleType module);
  TLocalizationModuleType Module() const { return module_; }
  bool Loaded() const { return loaded_; }
  const TBytes& Stream() const { return stream_; }

  // Nothing unless Loaded: takes the file's languages into the dispatcher, loads
  // every linked component (LoadToLang), then makes the default language
  // DefaultLanguageIndex and switches its use on.
  void LoadToDispatcher(TTranslationDispatcher& dispatcher) const;
  // Nothing unless Loaded and lang has an owner. An owner whose parent is a
  // standard base (or that has none) gets its class's block in place of its
  // lists (nothing changes when the file has none). An owner that inherits from
  // other classes of the program gets the blocks of its ancestors up to the
  // standard base, then its own, merged in that order, so a class's own entries
  // win. Then the component's strings are rebuilt and its language applied.
  void LoadToLang(TTranslationComponent& lang) const;

 private:
  TLocalizationModuleType module_;
  TBytes stream_;
  bool loaded_ = false;
};

// ---------------------------------------------------------------------------
// Language-change notification

using TLanguageChangeNotifyProcStatic = void (*)();
using TLanguageChangeNotifyProcObject = TMethod<void()>;

// Handlers called when the active language changes: first the translation
// handlers (the translation modules, which move TranslateText to the new
// language), then plain procedures, then methods, each in subscription order;
// so every other handler already translates in the new language. A handler
// subscribed twice is held once. Handlers run on the thread that changes the
// language, under the notifier's lock: subscribing, unsubscribing and changing
// the language from a handler is allowed; waiting there on another thread that
// does so is not.
class TLanguageUpdateNotifier {
 public:
  // Adds proc; when notifyIfAlreadyActive is set and a language is active
  // (ActiveLanguageIndex above 0), calls it at once.
  void Subscribe(TLanguageChangeNotifyProcStatic proc, bool notifyIfAlreadyActive);
  void Subscribe(TLanguageChangeNotifyProcObject proc, bool notifyIfAlreadyActive);
  void Unsubscribe(TLanguageChangeNotifyProcStatic proc);
  void Unsubscribe(TLanguageChangeNotifyProcObject proc);
  // The same for a translation handler, called before every other handler.
  void SubscribeTranslation(TLanguageChangeNotifyProcObject proc, bool notifyIfAlreadyActive);
  void UnsubscribeTranslation(TLanguageChangeNotifyProcObject proc);
  // Calls every handler.
  void Notify();
  int Count() const;
  // Drops every handler; later subscriptions are ignored. The process-wide
  // notifier is finalized when the program unloads.
  void Finalize();

 private:
  mutable std::recursive_mutex lock_;
  TDelegate<TLanguageChangeNotifyProcObject> translation_;
  TDelegate<TLanguageChangeNotifyProcStatic> static_;
  TDelegate<TLanguageChangeNotifyProcObject> object_;
  bool finalized_ = false;
};

// The process-wide notifier.
TLanguageUpdateNotifier& LanguageNotifier();

}  // namespace sentrova::base
