/*
 * Parses device setting lines of the form "group.sub.name=value" and keeps them as a tree of
 * groups that hold typed values (boolean, integer, string, enumeration), each value with its list
 * of dependencies. Adding a value splits its path, or its friendly path when one is given, into
 * group names, creates the missing groups, and stores the value in the last group. A value reports
 * its changes to its own group, which calls its OnValueChanged handlers. Each parent subscribes to
 * its children's events and passes them on as its own OnChildValueChanged. GetRawValues writes the
 * tree back as "path=value" lines, or only the changed ones, and ClearChanged resets the flags.
 */
#include "lib/media/devices/UDeviceSettings.h"

#include "lib/base/UFuncoes.h"

namespace sentrova::media {

using sentrova::base::TextCompare;
using sentrova::base::TextEquals;
using sentrova::base::Trim;

// ---------------------------------------------------------------------------
// TDeviceSettingsFormat

int TDeviceSettingsFormat::PosDelim(std::string_view path) {
  // The last '=' is the delimiter, so a name may contain '=' but a value may not. The result is
  // the index just past it, for example 4 for "a.b=5", or -1 when there is none.
  const auto at = path.rfind('=');
  return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

bool TDeviceSettingsFormat::ExtractParameter(std::string_view data, std::string& paramName,
                                             std::string& paramValue) {
  const int pos = PosDelim(data);
  if (pos < 0) return false;
  // Both sides are trimmed; for example " a.b = 5 " gives the name "a.b" and the value "5".
  paramName = Trim(data.substr(0, pos - 1));
  paramValue = Trim(data.substr(pos));
  return true;
}

void TDeviceSettingsFormat::ExtractGroupsAndValue(std::string_view path, TStringArray& groups,
                                                  std::string& valueName, std::string& value) {
  groups.clear();
  valueName.clear();
  value.clear();
  // Unlike ExtractParameter, the value here is not trimmed.
  if (const int pos = PosDelim(path); pos > 0) {
    value = path.substr(pos);
    path = path.substr(0, pos - 1);
  }
  // For example "video.res=640" gives the groups {"video"}, the value name "res" and the value
  // "640". "a..b" gives the groups {"a", ""}, and a path ending in '.' gives an empty value name.
  for (auto dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.')) {
    groups.emplace_back(path.substr(0, dot));
    path.remove_prefix(dot + 1);
  }
  valueName = path;
}

std::string TDeviceSettingsFormat::ExtractPath(std::string_view path) {
  std::string name, value;
  // Without an '=', the whole input counts as the path.
  return ExtractParameter(path, name, value) ? name : std::string(path);
}

std::string TDeviceSettingsFormat::ExtractValue(std::string_view path) {
  std::string name, value;
  return ExtractParameter(path, name, value) ? value : std::string();
}

// ---------------------------------------------------------------------------
// Dependencies

TDeviceSettingsDependencyCondition* TDeviceSettingsDependencyConditionList::Add(
    std::string paramID, TDeviceSettingsDependencyConditionType type, std::string value) {
  auto condition = std::make_unique<TDeviceSettingsDependencyCondition>(std::move(paramID), type, std::move(value));
  auto* result = condition.get();
  // The list owns the new condition; the returned pointer stays valid only while the list holds
  // it.
  TSimpleObjectOwnerList::Add(std::move(condition));
  return result;
}

void TDeviceSettingsDependencyConditionList::Assign(const TDeviceSettingsDependencyConditionList& source) {
  // Without this guard, Clear would destroy the source's items before they are copied.
  if (&source == this) return;
  Clear();
  for (const auto& condition : source) Add(condition->ParamID, condition->Type, condition->Value);
}

TDeviceSettingsDependency::TDeviceSettingsDependency(const TDeviceSettingsDependency& source)
    : Type(source.Type), Values(source.Values) {
  // Conditions are copied by re-adding each one, so the copy owns its own objects.
  Conditions.Assign(source.Conditions);
}

TDeviceSettingsDependency* TDeviceSettingsDependencyList::Add(TDeviceSettingsDependencyType type,
                                                              std::string values) {
  auto dependency = std::make_unique<TDeviceSettingsDependency>(type, std::move(values));
  auto* result = dependency.get();
  TSimpleObjectOwnerList::Add(std::move(dependency));
  return result;
}

void TDeviceSettingsDependencyList::Assign(const TDeviceSettingsDependencyList& source) {
  if (&source == this) return;
  Clear();
  for (const auto& dependency : source)
    TSimpleObjectOwnerList::Add(std::make_unique<TDeviceSettingsDependency>(*dependency));
}

// ---------------------------------------------------------------------------
// Values

void TDeviceSettingsValue::Assign(const TDeviceSettingsValue& source) {
  if (&source == this) return;
  // OnChange is not copied, so a value keeps the handler of the group that adopted it.
  Name = source.Name;
  FullQualifiedPath = source.FullQualifiedPath;
  Changed = source.Changed;
  Dependencies.Assign(source.Dependencies);
}

void TDeviceSettingsValue::MarkChanged() {
  // The flag is set before the handler runs, so the handler already sees the value as changed.
  Changed = true;
  if (OnChange) OnChange(*this);
}


void TDeviceSettingsValueBoolean::Assign(const TDeviceSettingsValue& source) {
  TDeviceSettingsValue::Assign(source);
  // A source of another value type gives only the shared fields; the typed fields keep their
  // current contents.
  if (const auto* same = dynamic_cast<const TDeviceSettingsValueBoolean*>(&source)) {
    Value = same->Value;
    ValueTrue = same->ValueTrue;
    ValueFalse = same->ValueFalse;
  }
}

std::unique_ptr<TDeviceSettingsValue> TDeviceSettingsValueBoolean::Clone() const {
  // The empty instance takes everything through Assign, so the clone has no OnChange until a group
  // adopts it.
  auto copy = std::make_unique<TDeviceSettingsValueBoolean>(std::string(), std::string(), false, std::string(),
                                                            std::string());
  copy->Assign(*this);
  return copy;
}

void TDeviceSettingsValueBoolean::SetValue(bool value) {
  // Setting the same value raises no change event and leaves Changed as it was.
  if (value == Value) return;
  Value = value;
  MarkChanged();
}

void TDeviceSettingsValueInteger::Assign(const TDeviceSettingsValue& source) {
  TDeviceSettingsValue::Assign(source);
  if (const auto* same = dynamic_cast<const TDeviceSettingsValueInteger*>(&source)) {
    Value = same->Value;
    Min = same->Min;
    Max = same->Max;
  }
}

std::unique_ptr<TDeviceSettingsValue> TDeviceSettingsValueInteger::Clone() const {
  auto copy = std::make_unique<TDeviceSettingsValueInteger>(std::string(), std::string(), 0, 0, 0);
  copy->Assign(*this);
  return copy;
}

bool TDeviceSettingsValueInteger::SetValue(std::int32_t value) {
  // The range is enforced only when Min <= Max: Min 0 and Max 0 accept only 0, while Min 1 and Max
  // 0 accept any value. A rejected value returns false and leaves Value untouched.
  if (Min <= Max && (value < Min || value > Max)) return false;
  if (value != Value) {
    Value = value;
    MarkChanged();
  }
  return true;
}

void TDeviceSettingsValueString::Assign(const TDeviceSettingsValue& source) {
  TDeviceSettingsValue::Assign(source);
  if (const auto* same = dynamic_cast<const TDeviceSettingsValueString*>(&source)) Value = same->Value;
}

std::unique_ptr<TDeviceSettingsValue> TDeviceSettingsValueString::Clone() const {
  auto copy = std::make_unique<TDeviceSettingsValueString>(std::string(), std::string(), std::string());
  copy->Assign(*this);
  return copy;
}

void TDeviceSettingsValueString::SetValue(std::string_view value) {
  if (value == Value) return;
  Value = value;
  MarkChanged();
}

void TDeviceSettingsValueEnumeration::Assign(const TDeviceSettingsValue& source) {
  TDeviceSettingsValue::Assign(source);
  if (const auto* same = dynamic_cast<const TDeviceSettingsValueEnumeration*>(&source)) {
    Value = same->Value;
    AllowedValues = same->AllowedValues;
  }
}

std::unique_ptr<TDeviceSettingsValue> TDeviceSettingsValueEnumeration::Clone() const {
  auto copy = std::make_unique<TDeviceSettingsValueEnumeration>(std::string(), std::string(), std::string(),
                                                                TStringArray());
  copy->Assign(*this);
  return copy;
}

bool TDeviceSettingsValueEnumeration::SetValue(std::string_view value) {
  // An empty AllowedValues list accepts any text. Otherwise the text must match the value part of
  // some item (the text after ':') under TextEquals. It is then stored as given, and the change
  // check that follows compares exactly.
  bool allowed = AllowedValues.empty();
  for (const auto& item : AllowedValues)
    if (TextEquals(GetValueName(item), value)) allowed = true;
  if (!allowed) return false;
  if (value != Value) {
    Value = value;
    MarkChanged();
  }
  return true;
}

std::string TDeviceSettingsValueEnumeration::GetFriendlyName(std::string_view value) {
  // The text before the first ':', for example "High" from "High:3", or the whole text when there
  // is no ':'.
  return std::string(value.substr(0, value.find(':')));
}

std::string TDeviceSettingsValueEnumeration::GetValueName(std::string_view value) {
  const auto at = value.find(':');
  // The text after the first ':', for example "3" from "High:3", or the whole text when there is
  // no ':'.
  return std::string(at == std::string_view::npos ? value : value.substr(at + 1));
}

// ---------------------------------------------------------------------------
// Lists

int TDeviceSettingsValueList::IndexOfName(std::string_view valueFullName) const {
  // Matching is on the value's full qualified path, not its short name.
  return FindIndex(valueFullName,
                   [](const TItem& value, std::string_view name) { return TextEquals(value->FullQualifiedPath, name); });
}

int TDeviceSettingsGroupList::IndexOf(std::string_view name) const {
  return FindIndex(name, [](const TItem& group, std::string_view n) { return TextEquals(group->Name, n); });
}

namespace {

int ComparePaths(const std::string& left, const std::string& right) {
  return TextCompare(TDeviceSettingsFormat::ExtractPath(left), TDeviceSettingsFormat::ExtractPath(right));
}

}  // namespace

TDeviceSettingsRawValuesList::TDeviceSettingsRawValuesList() { SetSorted(true); }

int TDeviceSettingsRawValuesList::Compare(const std::string& left, const std::string& right) const {
  // Only the paths are compared, so "a.b=1" and "a.b=2" count as equal; lines are sorted and found
  // by path.
  return ComparePaths(left, right);
}

int TDeviceSettingsRawValuesList::IndexOf(const std::string& item) const {
  // A sorted list is binary-searched; an unsorted one is scanned. Both match on the path alone.
  if (Sorted()) return Locate(item, ComparePaths, 0);
  return FindIndex(item, [](const std::string& line, const std::string& value) { return ComparePaths(line, value) == 0; });
}

bool TDeviceSettingsRawValuesList::GetFullItem(const std::string& item, std::string& fullItem) const {
  const int index = IndexOf(item);
  if (index < 0) return false;
  // Returns the stored whole line; for example "a.b" finds "a.b=5".
  fullItem = (*this)[index];
  return true;
}

void TDeviceSettingsRawValuesList::LoadList(std::string_view value) {
  Clear();
  std::string line;
  while (!value.empty()) {
    // n is the number of bytes the line took up; a result of 0 or less stops the loop, and the
    // rest of the text is not loaded.
    const int n = sentrova::base::ReadUTF8Line(value.data(), static_cast<int>(value.size()), line, false);
    if (n <= 0) break;
    Add(line);
    value.remove_prefix(static_cast<std::size_t>(n));
  }
}

// ---------------------------------------------------------------------------
// TDeviceSettingsGroup

TDeviceSettingsGroup::~TDeviceSettingsGroup() {
  Values.Clear();
  Groups.Clear();
}

TDeviceSettingsGroup* TDeviceSettingsGroup::GetGroup(std::string_view name) {
  // An existing group of that name (under TextEquals) is reused, so a repeated path adds no
  // duplicate group.
  if (const int index = Groups.IndexOf(name); index >= 0) return Groups[index].get();
  auto group = std::make_unique<TDeviceSettingsGroup>(std::string(name));
  // The same forwarding handler is subscribed to both of the child's events, so a change at any
  // depth reaches every ancestor's OnChildValueChanged.
  const auto forward = TDeviceSettingsValueChangedEvent::Of<&TDeviceSettingsGroup::ChildChanged>(this);
  group->OnValueChanged.Subscribe(forward);
  group->OnChildValueChanged.Subscribe(forward);
  auto* result = group.get();
  Groups.Add(std::move(group));
  return result;
}

TDeviceSettingsGroup* TDeviceSettingsGroup::Locate(std::string_view fullValue, std::string_view fullFriendlyName,
                                                   std::string& valueName) {
  TStringArray groups;
  std::string ignored;
  // The friendly path decides only where the value is placed and what it is named; the stored
  // FullQualifiedPath still comes from fullValue.
  TDeviceSettingsFormat::ExtractGroupsAndValue(fullFriendlyName.empty() ? fullValue : fullFriendlyName, groups,
                                               valueName, ignored);
  // A path that yields no value name (empty, or ending in '.') adds nothing. Groups are created
  // only after this check.
  if (valueName.empty()) return nullptr;
  TDeviceSettingsGroup* target = this;
  for (const auto& name : groups) target = target->GetGroup(name);
  return target;
}

template <class V>
V* TDeviceSettingsGroup::Adopt(std::unique_ptr<V> value) {
  // The handler captures this group, so the value reports to whichever group adopted it.
  value->OnChange = [this](TDeviceSettingsValue& changed) { ValueChanged(changed); };
  V* result = value.get();
  Values.Add(std::move(value));
  return result;
}

TDeviceSettingsValueBoolean* TDeviceSettingsGroup::AddBooleanValue(std::string_view fullValue,
                                                                   std::string_view fullFriendlyName,
                                                                   std::string_view valueTrue,
                                                                   std::string_view valueFalse) {
  std::string name;
  TDeviceSettingsGroup* target = Locate(fullValue, fullFriendlyName, name);
  const std::string text = TDeviceSettingsFormat::ExtractValue(fullValue);
  // A boolean needs a non-empty value text. It is true only when the text equals valueTrue under
  // TextEquals; any other text gives false.
  if (target == nullptr || text.empty()) return nullptr;
  return target->Adopt(std::make_unique<TDeviceSettingsValueBoolean>(
      name, TDeviceSettingsFormat::ExtractPath(fullValue), TextEquals(text, valueTrue), std::string(valueTrue),
      std::string(valueFalse)));
}

TDeviceSettingsValueString* TDeviceSettingsGroup::AddStringValue(std::string_view fullValue,
                                                                 std::string_view fullFriendlyName) {
  std::string name;
  TDeviceSettingsGroup* target = Locate(fullValue, fullFriendlyName, name);
  std::string text = TDeviceSettingsFormat::ExtractValue(fullValue);
  if (target == nullptr || text.empty()) return nullptr;
  return target->Adopt(std::make_unique<TDeviceSettingsValueString>(
      name, TDeviceSettingsFormat::ExtractPath(fullValue), std::move(text)));
}

TDeviceSettingsValueInteger* TDeviceSettingsGroup::AddIntegerValue(std::string_view fullValue,
                                                                   std::string_view fullFriendlyName,
                                                                   std::int32_t min, std::int32_t max) {
  std::string name;
  TDeviceSettingsGroup* target = Locate(fullValue, fullFriendlyName, name);
  std::int32_t number = 0;
  // A missing '=' or text that is not an int32 number yields nullptr; min and max are stored
  // without checking the start value against them.
  if (target == nullptr || !sentrova::base::TryStrToInt32(TDeviceSettingsFormat::ExtractValue(fullValue), number))
    return nullptr;
  return target->Adopt(std::make_unique<TDeviceSettingsValueInteger>(
      name, TDeviceSettingsFormat::ExtractPath(fullValue), number, min, max));
}

TDeviceSettingsValueEnumeration* TDeviceSettingsGroup::AddEnumerationValue(std::string_view fullValue,
                                                                           std::string_view fullFriendlyName,
                                                                           const TStringArray& allowedValues) {
  std::string name;
  TDeviceSettingsGroup* target = Locate(fullValue, fullFriendlyName, name);
  std::string text = TDeviceSettingsFormat::ExtractValue(fullValue);
  if (target == nullptr || text.empty()) return nullptr;
  return target->Adopt(std::make_unique<TDeviceSettingsValueEnumeration>(
      name, TDeviceSettingsFormat::ExtractPath(fullValue), std::move(text), allowedValues));
}

bool TDeviceSettingsGroup::HasValues(bool subGroups) const {
  // Own values are checked first; subgroups are searched only on request, to any depth.
  if (Values.Count() > 0) return true;
  if (!subGroups) return false;
  for (const auto& group : Groups)
    if (group->HasValues(true)) return true;
  return false;
}

void TDeviceSettingsGroup::Clear() {
  Groups.Clear();
  Values.Clear();
}

void TDeviceSettingsGroup::Assign(const TDeviceSettingsGroup& source) {
  if (&source == this) return;
  Clear();
  // Groups are rebuilt through GetGroup so that the copies get their event subscriptions. Values
  // are cloned and adopted so that their OnChange points at this group.
  for (const auto& group : source.Groups) GetGroup(group->Name)->Assign(*group);
  for (const auto& value : source.Values)
    if (auto copy = value->Clone()) Adopt(std::move(copy));
}

void TDeviceSettingsGroup::GetRawValues(TDeviceSettingsRawValuesList& list, bool changedOnly) const {
  // Subgroups are written before this group's own values, but in a sorted list the lines end up
  // ordered by path anyway.
  for (const auto& group : Groups) group->GetRawValues(list, changedOnly);
  for (const auto& value : Values)
    if (!changedOnly || value->Changed) list.Add(value->FullQualifiedPath + "=" + value->GetStringValue());
}

void TDeviceSettingsGroup::ClearChanged() {
  for (const auto& group : Groups) group->ClearChanged();
  for (const auto& value : Values) value->Changed = false;
}

TDeviceSettingsValue* TDeviceSettingsGroup::GetValueByName(std::string_view valueFullName) const {
  // The search is depth-first: this group's values come first, then each subgroup in order, and
  // the first match wins.
  if (const int index = Values.IndexOfName(valueFullName); index >= 0) return Values[index].get();
  for (const auto& group : Groups)
    if (auto* value = group->GetValueByName(valueFullName)) return value;
  return nullptr;
}

TDeviceSettingsGroup* TDeviceSettingsGroup::Group(int index) const {
  // An index out of range gives nullptr rather than failing.
  return index >= 0 && index < Groups.Count() ? Groups[index].get() : nullptr;
}

TDeviceSettingsValue* TDeviceSettingsGroup::Value(int index) const {
  return index >= 0 && index < Values.Count() ? Values[index].get() : nullptr;
}

void TDeviceSettingsGroup::ValueChanged(TDeviceSettingsValue& value) {
  // Handlers receive this group as the source, along with the changed value.
  for (auto handler : OnValueChanged) handler(*this, value);
}

void TDeviceSettingsGroup::ChildChanged(TDeviceSettingsGroup&, TDeviceSettingsValue& value) {
  // The child group that raised the event is dropped; subscribers receive this group instead, one
  // level up.
  for (auto handler : OnChildValueChanged) handler(*this, value);
}

}  // namespace sentrova::media
