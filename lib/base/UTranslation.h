#pragma once
// Translation components: the texts of a form or data module in several
// languages, and the dispatcher that switches the language of every component
// linked to it.
//
// A component holds twelve property lists (kinds 0 to 11). Each entry is a key
// and one text per language, in the component's language order (language 1
// first). Translation data travels in the block form:
//
//   stDlgsCaptions_Unicode            a line naming a list (kinds 0 to 10)
//   &Yes<D>&Sim<D>                    entry lines: key, delimiter, then each
//   stStrings_Unicode                 language's text followed by the delimiter
//   IDS_11002<D>Sim<D>
//
// <D> is the component's language delimiter (U+0001 by default); "#13" inside a
// text stands for a line break (CR). Lines end with LF or CR LF. Kind 11 has no
// section and is filled only by merging.
//
// A translation file holds several such blocks, one per form class, after a
// line that names its languages:
//
//   #languages<D>pt-BR<D>en-US<D>
//   [TD_Traducao]
//   stStrings_Unicode
//   ...
//
// Lookups take a component's shared lock and never change its state; loads,
// merges and language changes take it exclusively. The dispatcher takes its own
// lock first and then each component's, never the other way round.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

// The property lists, in the order of their sections.
enum TTranslationListKind : int {
  stCaptions = 0,
  stHints,
  stDisplayLabels,
  stFonts,
  stMultiLines,
  stDlgsCaptions,
  stStrings,
  stOtherStrings,
  stLocales,
  stCollections,
  stCharSets,
  stNoSection,  // kind 11: no section of its own
};
inline constexpr int kTranslationListCount = 12;

// The section line of a kind; empty for stNoSection.
std::string_view TranslationSectionName(TTranslationListKind kind);

inline constexpr char kDefaultLangDelim = '\x01';

struct TTranslationEntry {
  std::string Key;
  std::vector<std::string> Texts;  // language 1 first; may be shorter than the language count
  friend bool operator==(const TTranslationEntry&, const TTranslationEntry&) = default;
};
using TTranslationList = std::vector<TTranslationEntry>;
using TTranslationLists = std::array<TTranslationList, kTranslationListCount>;

// One entry line: the key is the text before the first delimiter (the whole
// line has an empty key when there is none); every text ends at the next
// delimiter or at the line's end, and "#13" becomes CR.
TTranslationEntry ParseTranslationEntry(std::string_view line, char delim = kDefaultLangDelim);
// The lists of a block. Lines before the first section line, and empty lines,
// are skipped.
TTranslationLists ParseTranslationBlock(std::string_view text, char delim = kDefaultLangDelim);

// A translation file split into its parts; views into the text it was made from.
struct TTranslationFile {
  std::vector<std::string> Languages;  // from the "#languages" line; empty without one
  std::vector<std::pair<std::string_view, std::string_view>> Blocks;  // class name, block
  // The first block of a class; class names compare with A-Z folded.
  std::optional<std::string_view> FindBlock(std::string_view className) const;
};
TTranslationFile ParseTranslationFile(std::string_view text, char delim = kDefaultLangDelim);

// ---------------------------------------------------------------------------
// Component classes: what a translation component's owner is, for loading the
// blocks of its class and of the classes it inherits from.

struct TComponentClass {
  std::string_view Name;
  const TComponentClass* Parent = nullptr;
};

// The standard bases of forms and modules.
inline constexpr TComponentClass kFormClass{"TForm"};
inline constexpr TComponentClass kActiveFormClass{"TActiveForm"};
inline constexpr TComponentClass kFrameClass{"TFrame"};
inline constexpr TComponentClass kDataModuleClass{"TDataModule"};
bool IsStandardBaseClass(const TComponentClass& cls);

// A form or module that owns translation components.
class TTranslationOwner {
 public:
  virtual ~TTranslationOwner() = default;
  virtual const TComponentClass& ClassType() const = 0;
};

// ---------------------------------------------------------------------------

class TTranslationDispatcher;

class TTranslationComponent {
 public:
  explicit TTranslationComponent(const TTranslationOwner* owner = nullptr);
  ~TTranslationComponent();  // unlinks from its dispatcher
  TTranslationComponent(const TTranslationComponent&) = delete;
  TTranslationComponent& operator=(const TTranslationComponent&) = delete;

  const TTranslationOwner* Owner() const { return owner_; }

  // Settings a form's translation uses, carried as they are set; set them
  // before the component is shared between threads.
  char LangDelim = kDefaultLangDelim;
  bool StoreAsUTF8 = true;
  std::vector<std::string> StringsTypes;        // string-list classes whose items are translated
  std::vector<std::string> ExcludedProperties;  // properties never translated

  // Languages, 1-based indexes.
  std::vector<std::string> LangNames() const;
  int NumOfLanguages() const;
  void SetLangNames(std::vector<std::string> names);  // the active language falls back to 1 when out of range
  int ActiveLanguage() const;
  void SetActiveLanguage(int language);  // ignored outside 1..NumOfLanguages
  int DefaultLanguage() const;
  void SetDefaultLanguage(int language);
  bool UseDefaultLanguage() const;
  void SetUseDefaultLanguage(bool use);

  // The dispatcher this component follows; nullptr unlinks.
  TTranslationDispatcher* Dispatcher() const;
  void SetDispatcher(TTranslationDispatcher* dispatcher);

  // Property lists (copies).
  TTranslationList List(TTranslationListKind kind) const;
  TTranslationLists Lists() const;

  // Replaces the lists with a block.
  void LoadFromBlockText(std::string_view text);
  // Replaces the lists and the languages with the block of the owner's class;
  // false (nothing changed) when the component has no owner or the file has no
  // such block.
  bool LoadFromFile(std::string_view fileText);
  // The same for a named class's block.
  bool LoadClassFromFile(std::string_view fileText, std::string_view className);
  // Puts every entry of other's lists into this one's: an entry whose key is
  // already present (A-Z folded) replaces it, any other is appended.
  void MergeFrom(const TTranslationComponent& other);
  // Rebuilds the key index of the string list after its entries changed.
  void RebuildStrings();
  // Settles the active language against the languages now held and tells the
  // OnChangeLanguage handler.
  void ApplyLanguage();
  // Called after ApplyLanguage and after every change of the active language,
  // outside the component's lock. Set it before the component is shared.
  std::function<void(TTranslationComponent&)> OnChangeLanguage;

  // The text of a key in the string list for the active language; when that is
  // empty and the default language is in use, the default language's. Keys
  // compare with A-Z folded. Empty when there is none.
  std::string GetText(std::string_view key) const;
  // The same; the key itself when there is no text.
  std::string GetTextOrDefault(std::string_view key) const;

 private:
  friend class TTranslationDispatcher;
  void SetLists(TTranslationLists lists);  // with the lock held
  void IndexStrings();                     // with the lock held
  void SettleActive();                     // with the lock held
  void NotifyChange();

  const TTranslationOwner* owner_;
  mutable std::shared_mutex lock_;
  TTranslationLists lists_;
  std::unordered_map<std::string, std::size_t, TTextHashAscii, TTextEqualAscii> stringIndex_;
  std::vector<std::string> langNames_;
  int active_ = 1;
  int default_ = 1;
  bool useDefault_ = false;
  TTranslationDispatcher* dispatcher_ = nullptr;  // set under both locks
};

// Keeps the languages and the active language of its linked components.
class TTranslationDispatcher {
 public:
  TTranslationDispatcher() = default;
  ~TTranslationDispatcher();  // unlinks every component
  TTranslationDispatcher(const TTranslationDispatcher&) = delete;
  TTranslationDispatcher& operator=(const TTranslationDispatcher&) = delete;

  std::vector<std::string> LangNames() const;
  int NumOfLanguages() const;
  void SetLangNames(std::vector<std::string> names);
  int ActiveLanguage() const;
  // Ignored outside 1..NumOfLanguages; otherwise every linked component follows.
  void SetActiveLanguage(int language);
  int DefaultLanguage() const;
  void SetDefaultLanguage(int language);
  bool UseDefaultLanguage() const;
  void SetUseDefaultLanguage(bool use);

  // Takes the languages of a translation file (nothing when it names none).
  void LoadFromFile(std::string_view fileText);

  // Called when a component links itself to this dispatcher, outside the lock.
  // Set it before components link.
  std::function<void(TTranslationDispatcher& sender, TTranslationComponent& lang)> OnLinkToDispatcher;

  // Calls fn for each linked component, in linking order, under the dispatcher's lock.
  void ForEachComponent(const std::function<void(TTranslationComponent&)>& fn);

 private:
  friend class TTranslationComponent;
  void Link(TTranslationComponent& lang);
  void Unlink(TTranslationComponent& lang);

  mutable std::recursive_mutex lock_;
  std::vector<TTranslationComponent*> components_;
  std::vector<std::string> langNames_;
  int active_ = 1;
  int default_ = 1;
  bool useDefault_ = false;
};

}  // namespace sentrova::base
