#pragma once
// The device settings model. A device (camera, encoder, input/output box)
// lists its configuration as raw lines "path=value"; the model turns them into
// a tree of named groups holding typed values (Boolean, integer, text,
// enumeration), each with a change flag and a change notification, and turns
// the tree (or only its changed values) back into raw lines.
//
// Line syntax: the delimiter is the last "=" of a line ("a=b=c": path "a=b",
// value "c"); a path is dotted, every "." ending a group name and the rest
// naming the value. Names compare without regard to letter case (TextEquals,
// TextCompare).
//
// Where a value sits and its Name come from its friendly path; its
// FullQualifiedPath and content come from the raw line. Values may carry
// dependencies guarded by conditions; the model only stores and copies them.
//
// A tree belongs to one thread at a time; notifications run synchronously on
// the thread that changed the value.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/base/UDelegates.h"
#include "lib/base/USimpleDataList.h"
#include "lib/base/USimpleObjectList.h"
#include "lib/base/UStringArrays.h"

namespace sentrova::media {

using sentrova::base::TStringArray;

// Parsing of raw lines and paths; class functions only.
class TDeviceSettingsFormat {
 public:
  TDeviceSettingsFormat() = delete;
  // 1-based position of the last "="; -1 when there is none.
  static int PosDelim(std::string_view path);
  // False (outputs untouched) without "="; else the trimmed texts either side
  // of the last "=".
  static bool ExtractParameter(std::string_view data, std::string& paramName, std::string& paramValue);
  // Value: the untrimmed text after the last "=" (empty without one); Groups:
  // every name ending in "." (duplicates and empty names kept); ValueName: the
  // rest.
  static void ExtractGroupsAndValue(std::string_view path, TStringArray& groups, std::string& valueName,
                                    std::string& value);
  // The trimmed path of a line, or the line itself without "=".
  static std::string ExtractPath(std::string_view path);
  // The trimmed value of a line, or "" without "=".
  static std::string ExtractValue(std::string_view path);
};

enum class TDeviceSettingsDependencyType : std::uint8_t { dtDisable, dtValues, dtMinValue, dtMaxValue };
enum class TDeviceSettingsDependencyConditionType : std::uint8_t {
  dctEqualValue,
  dctDifferentValue,
  dctValueInList,
  dctValueNotInList
};

class TDeviceSettingsDependencyCondition {
 public:
  TDeviceSettingsDependencyCondition(std::string paramID, TDeviceSettingsDependencyConditionType type,
                                     std::string value)
      : ParamID(std::move(paramID)), Type(type), Value(std::move(value)) {}

  std::string ParamID;
  TDeviceSettingsDependencyConditionType Type;
  std::string Value;
};

class TDeviceSettingsDependencyConditionList
    : public sentrova::base::TSimpleObjectOwnerList<TDeviceSettingsDependencyCondition> {
 public:
  TDeviceSettingsDependencyCondition* Add(std::string paramID, TDeviceSettingsDependencyConditionType type,
                                          std::string value);
  // Clear, then a copy of every source condition.
  void Assign(const TDeviceSettingsDependencyConditionList& source);
};

class TDeviceSettingsDependency {
 public:
  TDeviceSettingsDependency(TDeviceSettingsDependencyType type, std::string values)
      : Type(type), Values(std::move(values)) {}
  // A deep copy, conditions included.
  TDeviceSettingsDependency(const TDeviceSettingsDependency& source);
  TDeviceSettingsDependency& operator=(const TDeviceSettingsDependency&) = delete;

  TDeviceSettingsDependencyConditionList Conditions;
  TDeviceSettingsDependencyType Type;
  std::string Values;
};

class TDeviceSettingsDependencyList : public sentrova::base::TSimpleObjectOwnerList<TDeviceSettingsDependency> {
 public:
  TDeviceSettingsDependency* Add(TDeviceSettingsDependencyType type, std::string values);
  // Clear, then a deep copy of every source dependency.
  void Assign(const TDeviceSettingsDependencyList& source);
};

// The abstract value.
class TDeviceSettingsValue {
 public:
  using TChangeEvent = std::function<void(TDeviceSettingsValue& value)>;

  TDeviceSettingsValue(std::string name, std::string fullQualifiedPath)
      : Name(std::move(name)), FullQualifiedPath(std::move(fullQualifiedPath)) {}
  TDeviceSettingsValue(const TDeviceSettingsValue&) = delete;
  TDeviceSettingsValue& operator=(const TDeviceSettingsValue&) = delete;
  virtual ~TDeviceSettingsValue() = default;

  // The content as the device writes it.
  virtual std::string GetStringValue() const = 0;
  // Name, FullQualifiedPath, Changed and a deep copy of the dependencies; a
  // subclass copies its own fields only from a source of its own class.
  virtual void Assign(const TDeviceSettingsValue& source);
  // A new value of the same class, assigned from this one (Create(Source));
  // nullptr for classes the model does not copy.
  virtual std::unique_ptr<TDeviceSettingsValue> Clone() const { return nullptr; }

  std::string Name;
  std::string FullQualifiedPath;
  // The new content must be sent to the device.
  bool Changed = false;
  TDeviceSettingsDependencyList Dependencies;
  // Set by the group that holds the value.
  TChangeEvent OnChange;

 protected:
  // Changed set, OnChange raised.
  void MarkChanged();
};

class TDeviceSettingsValueBoolean : public TDeviceSettingsValue {
 public:
  TDeviceSettingsValueBoolean(std::string name, std::string path, bool value, std::string valueTrue,
                              std::string valueFalse)
      : TDeviceSettingsValue(std::move(name), std::move(path)),
        Value(value),
        ValueTrue(std::move(valueTrue)),
        ValueFalse(std::move(valueFalse)) {}
  std::string GetStringValue() const override { return Value ? ValueTrue : ValueFalse; }
  void Assign(const TDeviceSettingsValue& source) override;
  std::unique_ptr<TDeviceSettingsValue> Clone() const override;
  // A different value is stored and marks the change.
  void SetValue(bool value);

  bool Value;
  std::string ValueTrue;
  std::string ValueFalse;
};

class TDeviceSettingsValueInteger : public TDeviceSettingsValue {
 public:
  TDeviceSettingsValueInteger(std::string name, std::string path, std::int32_t value, std::int32_t min,
                              std::int32_t max)
      : TDeviceSettingsValue(std::move(name), std::move(path)), Value(value), Min(min), Max(max) {}
  std::string GetStringValue() const override { return std::to_string(Value); }
  void Assign(const TDeviceSettingsValue& source) override;
  std::unique_ptr<TDeviceSettingsValue> Clone() const override;
  // False (nothing changed) outside Min..Max when Min <= Max; a different value
  // is stored and marks the change.
  bool SetValue(std::int32_t value);

  std::int32_t Value;
  std::int32_t Min;
  std::int32_t Max;
};

class TDeviceSettingsValueString : public TDeviceSettingsValue {
 public:
  TDeviceSettingsValueString(std::string name, std::string path, std::string value)
      : TDeviceSettingsValue(std::move(name), std::move(path)), Value(std::move(value)) {}
  std::string GetStringValue() const override { return Value; }
  void Assign(const TDeviceSettingsValue& source) override;
  std::unique_ptr<TDeviceSettingsValue> Clone() const override;
  void SetValue(std::string_view value);

  std::string Value;
};

class TDeviceSettingsValueEnumeration : public TDeviceSettingsValue {
 public:
  TDeviceSettingsValueEnumeration(std::string name, std::string path, std::string value,
                                  TStringArray allowedValues)
      : TDeviceSettingsValue(std::move(name), std::move(path)),
        Value(std::move(value)),
        AllowedValues(std::move(allowedValues)) {}
  std::string GetStringValue() const override { return Value; }
  void Assign(const TDeviceSettingsValue& source) override;
  std::unique_ptr<TDeviceSettingsValue> Clone() const override;
  // False (nothing changed) when AllowedValues is not empty and no entry's
  // value name equals value (case ignored).
  bool SetValue(std::string_view value);

  // An allowed-value text "Friendly:Value": the text before the first ":", and
  // the text after it; without ":" both are the whole text.
  static std::string GetFriendlyName(std::string_view value);
  static std::string GetValueName(std::string_view value);

  std::string Value;
  TStringArray AllowedValues;
};

class TDeviceSettingsValueList : public sentrova::base::TSimpleObjectOwnerList<TDeviceSettingsValue> {
 public:
  // The first value whose FullQualifiedPath equals the name (case ignored); -1.
  int IndexOfName(std::string_view valueFullName) const;
};

class TDeviceSettingsGroup;

// A value of a group changed; sender is the group that raises the event.
using TDeviceSettingsValueChangedEvent =
    sentrova::base::TMethod<void(TDeviceSettingsGroup& sender, TDeviceSettingsValue& value)>;

class TDeviceSettingsGroupList : public sentrova::base::TSimpleObjectOwnerList<TDeviceSettingsGroup> {
 public:
  using TSimpleObjectOwnerList::IndexOf;
  // The first group of that name (case ignored); -1.
  int IndexOf(std::string_view name) const;
};

// Raw lines kept in order of their paths (sorted mode after creation): two
// lines with the same path compare equal whatever their values.
class TDeviceSettingsRawValuesList : public sentrova::base::TSimpleStringList {
 public:
  TDeviceSettingsRawValuesList();
  // item may be a bare path or a whole line; -1 when no line has its path.
  int IndexOf(const std::string& item) const override;
  // The stored line of item's path; false (fullItem untouched) when none.
  bool GetFullItem(const std::string& item, std::string& fullItem) const;
  // Clear, then every line of value (CR, LF or CR LF breaks; empty lines kept;
  // a break at the very end adds no line).
  void LoadList(std::string_view value);

 protected:
  int Compare(const std::string& left, const std::string& right) const override;
};

class TDeviceSettingsGroup {
 public:
  explicit TDeviceSettingsGroup(std::string name) : Name(std::move(name)) {}
  TDeviceSettingsGroup(const TDeviceSettingsGroup&) = delete;
  TDeviceSettingsGroup& operator=(const TDeviceSettingsGroup&) = delete;
  // Values go first, then the subgroups.
  ~TDeviceSettingsGroup();

  // The subgroup of that name (case ignored), made and appended when missing.
  TDeviceSettingsGroup* GetGroup(std::string_view name);

  // fullValue is the raw line; fullFriendlyName (or, when empty, the raw line)
  // places the value and names it. nullptr, adding nothing, when the friendly
  // path has no value name or the line's value does not fit the kind (empty,
  // or not a 32-bit integer); groups the friendly path names are made anyway.
  TDeviceSettingsValueBoolean* AddBooleanValue(std::string_view fullValue, std::string_view fullFriendlyName,
                                               std::string_view valueTrue, std::string_view valueFalse);
  TDeviceSettingsValueString* AddStringValue(std::string_view fullValue, std::string_view fullFriendlyName);
  TDeviceSettingsValueInteger* AddIntegerValue(std::string_view fullValue, std::string_view fullFriendlyName,
                                               std::int32_t min, std::int32_t max);
  TDeviceSettingsValueEnumeration* AddEnumerationValue(std::string_view fullValue, std::string_view fullFriendlyName,
                                                       const TStringArray& allowedValues);

  bool HasValues(bool subGroups) const;
  void Clear();
  // A deep copy of source's subgroups and of its values of the four kinds.
  void Assign(const TDeviceSettingsGroup& source);
  // Depth first: every subgroup's lines, then this group's values; unchanged
  // values skipped with changedOnly.
  void GetRawValues(TDeviceSettingsRawValuesList& list, bool changedOnly) const;
  // Clears the Changed flag of every value at any depth.
  void ClearChanged();
  // This group's values first, then each subgroup in order; nullptr.
  TDeviceSettingsValue* GetValueByName(std::string_view valueFullName) const;

  int GroupCount() const { return Groups.Count(); }
  int ValueCount() const { return Values.Count(); }
  // nullptr outside the lists.
  TDeviceSettingsGroup* Group(int index) const;
  TDeviceSettingsValue* Value(int index) const;

  std::string Name;
  TDeviceSettingsGroupList Groups;
  TDeviceSettingsValueList Values;
  // A value of this group changed.
  sentrova::base::TDelegate<TDeviceSettingsValueChangedEvent> OnValueChanged;
  // A value of a subgroup, at any depth, changed.
  sentrova::base::TDelegate<TDeviceSettingsValueChangedEvent> OnChildValueChanged;

 private:
  // The group the friendly path names (made as needed) and the value name;
  // nullptr without a value name.
  TDeviceSettingsGroup* Locate(std::string_view fullValue, std::string_view fullFriendlyName,
                               std::string& valueName);
  template <class V>
  V* Adopt(std::unique_ptr<V> value);
  void ValueChanged(TDeviceSettingsValue& value);
  void ChildChanged(TDeviceSettingsGroup& sender, TDeviceSettingsValue& value);
};

}  // namespace sentrova::media
