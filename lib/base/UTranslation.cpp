/*
 * Parses the text form of translations and holds the parsed lists in components that a dispatcher
 * keeps in step. A file has an optional "#languages" line, then blocks headed "[ClassName]". Each
 * block has section-name lines, each followed by entries "key<delim>text1<delim>text2", with one
 * text per language. A component parses its block into per-section lists and indexes the strings
 * section by key for GetText. A dispatcher holds the language settings and passes them to each
 * linked component. Languages are numbered from 1.
 */
#include "lib/base/UTranslation.h"

#include <algorithm>

namespace sentrova::base {
namespace {

// Indexed by TTranslationListKind and one shorter than kTranslationListCount, so the last list
// kind has no section name and parsing never fills it.
constexpr std::array<std::string_view, kTranslationListCount - 1> kSectionNames = {
    "stCaptions_Unicode",     "stHints_Unicode",      "stDisplayLabels_Unicode", "stFonts_Unicode",
    "stMultiLines_Unicode",   "stDlgsCaptions_Unicode", "stStrings_Unicode",     "stOtherStrings_Unicode",
    "stLocales_Unicode",      "stCollections_Unicode", "stCharSets_Unicode",
};

constexpr std::string_view kLanguagesLine = "#languages";
constexpr std::string_view kLineBreakCode = "#13";

// Calls fn(line, lineStart) for every line of text; a CR before the LF is not
// part of the line.
template <class Fn>
void ForEachLine(std::string_view text, Fn fn) {
  // An empty text yields no line, and a final LF yields no empty last line. Example: "a\r\nb"
  // gives "a" at 0 and "b" at 3.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Only one CR is stripped, and only at the end of the line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line, start);
    start = next;
  }
}

// Copies the text, turning each "#13" into a single carriage return: "a#13b" becomes "a\rb".
std::string DecodeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0;;) {
    const std::size_t hit = text.find(kLineBreakCode, pos);
    if (hit == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, hit - pos));
    out.push_back('\r');
    pos = hit + kLineBreakCode.size();
  }
}

// The items of a line after its first delimiter, each ended by the next.
std::vector<std::string_view> SplitAfterKey(std::string_view rest, char delim) {
  // An empty rest gives no items. A trailing delimiter adds no empty item, but an empty middle one
  // is kept: "x,y," gives x and y, and "x,,y" gives x, "" and y.
  std::vector<std::string_view> items;
  while (!rest.empty()) {
    const std::size_t end = rest.find(delim);
    items.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return items;
}

// Needs an exact, case-sensitive match of the whole line; any other line gives -1.
int SectionKind(std::string_view line) {
  for (std::size_t i = 0; i < kSectionNames.size(); ++i)
    if (line == kSectionNames[i]) return static_cast<int>(i);
  return -1;
}

// A bracketed line that holds the delimiter is not a header, so an entry whose key starts with '['
// and whose text ends with ']' stays an entry.
bool IsBlockHeader(std::string_view line, char delim) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']' &&
         line.find(delim) == std::string_view::npos;
}

std::string_view TextOf(const TTranslationEntry& entry, int language) {
  // language is 1-based. A number out of range, or an entry with fewer texts than that, gives an
  // empty text, which GetText treats as missing.
  if (language < 1 || static_cast<std::size_t>(language) > entry.Texts.size()) return {};
  return entry.Texts[static_cast<std::size_t>(language) - 1];
}

bool InRange(int language, const std::vector<std::string>& names) {
  return language >= 1 && static_cast<std::size_t>(language) <= names.size();
}

}  // namespace

std::string_view TranslationSectionName(TTranslationListKind kind) {
  if (kind < 0 || kind >= static_cast<int>(kSectionNames.size())) return {};
  return kSectionNames[static_cast<std::size_t>(kind)];
}

TTranslationEntry ParseTranslationEntry(std::string_view line, char delim) {
  TTranslationEntry entry;
  // A line without the delimiter gives an entry with an empty key and no texts, and
  // ParseTranslationBlock still appends it.
  const std::size_t first = line.find(delim);
  if (first == std::string_view::npos) return entry;
  entry.Key = std::string(line.substr(0, first));
  for (std::string_view text : SplitAfterKey(line.substr(first + 1), delim))
    entry.Texts.push_back(DecodeText(text));
  return entry;
}

TTranslationLists ParseTranslationBlock(std::string_view text, char delim) {
  TTranslationLists lists;
  // Lines before the first section name are dropped. Each section name redirects the entries that
  // follow it, and a repeated section name appends to the same list.
  int kind = -1;
  ForEachLine(text, [&](std::string_view line, std::size_t) {
    if (line.empty()) return;
    if (const int section = SectionKind(line); section >= 0) {
      kind = section;
      return;
    }
    if (kind >= 0) lists[static_cast<std::size_t>(kind)].push_back(ParseTranslationEntry(line, delim));
  });
  return lists;
}

std::optional<std::string_view> TTranslationFile::FindBlock(std::string_view className) const {
  for (const auto& [name, block] : Blocks)
    if (TextEqualsAscii(name, className)) return block;
  return std::nullopt;
}

TTranslationFile ParseTranslationFile(std::string_view text, char delim) {
  TTranslationFile file;
  // Only the first "#languages" line counts, and only if it comes before the first header and has
  // the delimiter right after the tag. Other lines outside blocks are ignored.
  bool seenLanguages = false;
  std::string_view name;
  std::size_t blockStart = std::string_view::npos;
  auto closeBlock = [&](std::size_t end) {
    if (blockStart != std::string_view::npos) file.Blocks.emplace_back(name, text.substr(blockStart, end - blockStart));
  };
  ForEachLine(text, [&](std::string_view line, std::size_t lineStart) {
    if (!seenLanguages && blockStart == std::string_view::npos && line.size() > kLanguagesLine.size() &&
        line.starts_with(kLanguagesLine) && line[kLanguagesLine.size()] == delim) {
      seenLanguages = true;
      for (std::string_view id : SplitAfterKey(line.substr(kLanguagesLine.size() + 1), delim))
        file.Languages.emplace_back(id);
      return;
    }
    if (IsBlockHeader(line, delim)) {
      // The block that is open runs from the line after its header up to this header's start.
      // Example: "[A]\nx\n[B]\ny" gives A = "x\n" and B = "y".
      closeBlock(lineStart);
      name = line.substr(1, line.size() - 2);
      const std::size_t lineEnd = text.find('\n', lineStart);
      blockStart = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    }
  });
  closeBlock(text.size());
  return file;
}

// Compares by name with TextEqualsAscii against the four standard base classes.
bool IsStandardBaseClass(const TComponentClass& cls) {
  for (const TComponentClass* base : {&kFormClass, &kActiveFormClass, &kFrameClass, &kDataModuleClass})
    if (TextEqualsAscii(cls.Name, base->Name)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// TTranslationComponent

TTranslationComponent::TTranslationComponent(const TTranslationOwner* owner) : owner_(owner) {}

// Unlinks, so that the dispatcher is left holding no pointer to this component.
TTranslationComponent::~TTranslationComponent() { SetDispatcher(nullptr); }

std::vector<std::string> TTranslationComponent::LangNames() const {
  std::shared_lock guard(lock_);
  return langNames_;
}

int TTranslationComponent::NumOfLanguages() const {
  std::shared_lock guard(lock_);
  return static_cast<int>(langNames_.size());
}

void TTranslationComponent::SetLangNames(std::vector<std::string> names) {
  std::unique_lock guard(lock_);
  langNames_ = std::move(names);
  // If the new names put active_ out of range, it falls back to 1. With no names, active_ is left
  // as it is.
  SettleActive();
}

int TTranslationComponent::ActiveLanguage() const {
  std::shared_lock guard(lock_);
  return active_;
}

// An out-of-range number is ignored and nothing is notified. A valid one notifies even when it is
// unchanged. The handler runs after the lock is released, so it can call this component's getters
// without blocking on the lock.
void TTranslationComponent::SetActiveLanguage(int language) {
  {
    std::unique_lock guard(lock_);
    if (!InRange(language, langNames_)) return;
    active_ = language;
  }
  NotifyChange();
}

int TTranslationComponent::DefaultLanguage() const {
  std::shared_lock guard(lock_);
  return default_;
}

// Stored without a range check; TextOf answers an out-of-range default with an empty text.
void TTranslationComponent::SetDefaultLanguage(int language) {
  std::unique_lock guard(lock_);
  default_ = language;
}

bool TTranslationComponent::UseDefaultLanguage() const {
  std::shared_lock guard(lock_);
  return useDefault_;
}

void TTranslationComponent::SetUseDefaultLanguage(bool use) {
  std::unique_lock guard(lock_);
  useDefault_ = use;
}

TTranslationDispatcher* TTranslationComponent::Dispatcher() const {
  std::shared_lock guard(lock_);
  return dispatcher_;
}

// Link and Unlink set dispatcher_ under both locks. Link also copies the dispatcher's default
// settings and active language, then runs OnLinkToDispatcher.
void TTranslationComponent::SetDispatcher(TTranslationDispatcher* dispatcher) {
  TTranslationDispatcher* current = Dispatcher();
  if (current == dispatcher) return;
  if (current != nullptr) current->Unlink(*this);
  if (dispatcher != nullptr) dispatcher->Link(*this);
}

TTranslationList TTranslationComponent::List(TTranslationListKind kind) const {
  std::shared_lock guard(lock_);
  if (kind < 0 || kind >= kTranslationListCount) return {};
  return lists_[static_cast<std::size_t>(kind)];
}

TTranslationLists TTranslationComponent::Lists() const {
  std::shared_lock guard(lock_);
  return lists_;
}

void TTranslationComponent::LoadFromBlockText(std::string_view text) {
  // Parsing happens before the lock is taken, so the lock is held only while the lists are
  // replaced.
  TTranslationLists lists = ParseTranslationBlock(text, LangDelim);
  std::unique_lock guard(lock_);
  SetLists(std::move(lists));
}

bool TTranslationComponent::LoadFromFile(std::string_view fileText) {
  if (owner_ == nullptr) return false;
  return LoadClassFromFile(fileText, owner_->ClassType().Name);
}

bool TTranslationComponent::LoadClassFromFile(std::string_view fileText, std::string_view className) {
  const TTranslationFile file = ParseTranslationFile(fileText, LangDelim);
  const auto block = file.FindBlock(className);
  if (!block) return false;
  TTranslationLists lists = ParseTranslationBlock(*block, LangDelim);
  std::unique_lock guard(lock_);
  // Language names are replaced only when the file had a "#languages" line. A file without this
  // class's block leaves everything unchanged and returns false.
  if (!file.Languages.empty()) {
    langNames_ = file.Languages;
    SettleActive();
  }
  SetLists(std::move(lists));
  return true;
}

void TTranslationComponent::MergeFrom(const TTranslationComponent& other) {
  if (&other == this) return;
  // The other component's lists are copied under its own lock, which is released before this one
  // is locked, so the two locks are never held together.
  const TTranslationLists incoming = other.Lists();
  std::unique_lock guard(lock_);
  for (std::size_t kind = 0; kind < lists_.size(); ++kind) {
    TTranslationList& list = lists_[kind];
    // An incoming entry replaces, in place, the first existing entry with an equal key, and
    // entries with new keys are appended in incoming order. emplace keeps the first index, so
    // among duplicate keys only the first is replaced.
    std::unordered_map<std::string, std::size_t, TTextHashAscii, TTextEqualAscii> index;
    for (std::size_t i = 0; i < list.size(); ++i) index.emplace(list[i].Key, i);
    for (const TTranslationEntry& entry : incoming[kind]) {
      if (const auto it = index.find(entry.Key); it != index.end()) {
        list[it->second] = entry;
      } else {
        index.emplace(entry.Key, list.size());
        list.push_back(entry);
      }
    }
  }
  IndexStrings();
}

void TTranslationComponent::RebuildStrings() {
  std::unique_lock guard(lock_);
  IndexStrings();
}

void TTranslationComponent::ApplyLanguage() {
  {
    std::unique_lock guard(lock_);
    SettleActive();
  }
  NotifyChange();
}

// Looks only in the strings section. An empty text in the active language falls back to the
// default language when useDefault_ is set. Example: texts {"Yes", ""}, active 2 and default 1
// give "Yes". An unknown key gives empty.
std::string TTranslationComponent::GetText(std::string_view key) const {
  std::shared_lock guard(lock_);
  const auto it = stringIndex_.find(key);
  if (it == stringIndex_.end()) return {};
  const TTranslationEntry& entry = lists_[stStrings][it->second];
  const std::string_view text = TextOf(entry, active_);
  if (text.empty() && useDefault_) return std::string(TextOf(entry, default_));
  return std::string(text);
}

std::string TTranslationComponent::GetTextOrDefault(std::string_view key) const {
  std::string text = GetText(key);
  // A text that is empty in every language consulted also comes back as the key.
  return text.empty() ? std::string(key) : text;
}

void TTranslationComponent::SetLists(TTranslationLists lists) {
  lists_ = std::move(lists);
  IndexStrings();
}

// Callers hold the unique lock and call it after every change to lists_. For a repeated key, the
// index keeps its first entry.
void TTranslationComponent::IndexStrings() {
  stringIndex_.clear();
  const TTranslationList& strings = lists_[stStrings];
  stringIndex_.reserve(strings.size());
  for (std::size_t i = 0; i < strings.size(); ++i) stringIndex_.emplace(strings[i].Key, i);
}

void TTranslationComponent::SettleActive() {
  if (!langNames_.empty() && !InRange(active_, langNames_)) active_ = 1;
}

void TTranslationComponent::NotifyChange() {
  if (OnChangeLanguage) OnChangeLanguage(*this);
}

// ---------------------------------------------------------------------------
// TTranslationDispatcher

TTranslationDispatcher::~TTranslationDispatcher() {
  // Clears each linked component's dispatcher pointer, so its later SetDispatcher or destructor
  // does not call Unlink on this freed dispatcher.
  std::lock_guard guard(lock_);
  for (TTranslationComponent* lang : components_) {
    std::unique_lock langGuard(lang->lock_);
    lang->dispatcher_ = nullptr;
  }
  components_.clear();
}

std::vector<std::string> TTranslationDispatcher::LangNames() const {
  std::lock_guard guard(lock_);
  return langNames_;
}

int TTranslationDispatcher::NumOfLanguages() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(langNames_.size());
}

void TTranslationDispatcher::SetLangNames(std::vector<std::string> names) {
  std::lock_guard guard(lock_);
  langNames_ = std::move(names);
  if (!langNames_.empty() && !InRange(active_, langNames_)) active_ = 1;
}

int TTranslationDispatcher::ActiveLanguage() const {
  std::lock_guard guard(lock_);
  return active_;
}

void TTranslationDispatcher::SetActiveLanguage(int language) {
  std::lock_guard guard(lock_);
  if (!InRange(language, langNames_)) return;
  active_ = language;
  // Each component stores the language and runs its OnChangeLanguage while the dispatcher lock is
  // held. As in Link, Unlink and the destructor, the dispatcher lock is taken before a component's
  // lock.
  for (TTranslationComponent* lang : std::vector(components_)) lang->SetActiveLanguage(language);
}

int TTranslationDispatcher::DefaultLanguage() const {
  std::lock_guard guard(lock_);
  return default_;
}

void TTranslationDispatcher::SetDefaultLanguage(int language) {
  std::lock_guard guard(lock_);
  default_ = language;
  for (TTranslationComponent* lang : components_) lang->SetDefaultLanguage(language);
}

bool TTranslationDispatcher::UseDefaultLanguage() const {
  std::lock_guard guard(lock_);
  return useDefault_;
}

void TTranslationDispatcher::SetUseDefaultLanguage(bool use) {
  std::lock_guard guard(lock_);
  useDefault_ = use;
  for (TTranslationComponent* lang : components_) lang->SetUseDefaultLanguage(use);
}

void TTranslationDispatcher::LoadFromFile(std::string_view fileText) {
  // Takes only the language names and ignores the blocks. A file without a "#languages" line
  // changes nothing.
  TTranslationFile file = ParseTranslationFile(fileText);
  if (file.Languages.empty()) return;
  SetLangNames(std::move(file.Languages));
}

void TTranslationDispatcher::ForEachComponent(const std::function<void(TTranslationComponent&)>& fn) {
  std::lock_guard guard(lock_);
  for (TTranslationComponent* lang : std::vector(components_)) fn(*lang);
}

void TTranslationDispatcher::Link(TTranslationComponent& lang) {
  {
    std::lock_guard guard(lock_);
    // Linking a component twice does nothing the second time, and the callback does not run again.
    if (std::find(components_.begin(), components_.end(), &lang) != components_.end()) return;
    components_.push_back(&lang);
    {
      std::unique_lock langGuard(lang.lock_);
      lang.dispatcher_ = this;
      lang.default_ = default_;
      lang.useDefault_ = useDefault_;
    }
    // The component ignores this when the dispatcher's active language is out of range for its own
    // names.
    lang.SetActiveLanguage(active_);
  }
  // Runs after the dispatcher lock is released, so the callback can call back into the dispatcher
  // without blocking on its mutex.
  if (OnLinkToDispatcher) OnLinkToDispatcher(*this, lang);
}

void TTranslationDispatcher::Unlink(TTranslationComponent& lang) {
  std::lock_guard guard(lock_);
  // A component that was not in the list still has its dispatcher pointer cleared.
  components_.erase(std::remove(components_.begin(), components_.end(), &lang), components_.end());
  std::unique_lock langGuard(lang.lock_);
  lang.dispatcher_ = nullptr;
}

}  // namespace sentrova::base
