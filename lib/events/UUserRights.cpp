/*
 * Implements the rights records through member-pointer tables built once, on first use, by
 * Boost.Describe reflection and shared by every record. RightFields maps enumeration ordinals to
 * switches by name, while RightSwitches and FeatureSwitches hold the switches in declaration order
 * for the bulk operations. Per-object rights go to and from a keyed parameter text.
 * SaveToDictionary feeds Add, which files each object under right-prefixed keys in two
 * ASCII-case-insensitive sets that HasRightsToObject reads.
 */
#include "lib/events/UUserRights.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "lib/base/UStringArrays.h"
#include "lib/events/UEventsHelpers.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {

// 48: tduNone plus 47 rights, one past the last ordinal. A right appended after
// tduRecordingLockView needs this line changed to name the new last one.
constexpr std::size_t kRightCount = static_cast<std::size_t>(TDireitoUsuario::tduRecordingLockView) + 1;
constexpr std::size_t kFeatureCount = static_cast<std::size_t>(TRecursoUsuario::truBloquearEstacao) + 1;

// Every switch of a record that holds only Boolean switches, in declaration order.
template <class T>
std::vector<bool T::*> SwitchesOf() {
  std::vector<bool T::*> out;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto d) {
    // Members of any other type, such as the three records inside TRecursosUsuario, are skipped,
    // so only Boolean switches are collected.
    if constexpr (std::is_same_v<std::remove_cv_t<decltype(d.pointer)>, bool T::*>) out.push_back(d.pointer);
  });
  return out;
}

// The switch of each right by ordinal, found by name (the identifier without
// "tdu"); none for tduNone.
const std::array<bool TDireitosUsuario::*, kRightCount>& RightFields() {
  static const auto table = [] {
    std::array<bool TDireitosUsuario::*, kRightCount> fields{};
    std::vector<std::pair<std::string_view, bool TDireitosUsuario::*>> byName;
    boost::mp11::mp_for_each<boost::describe::describe_members<TDireitosUsuario, boost::describe::mod_public>>(
        [&](auto d) { byName.emplace_back(d.name, d.pointer); });
    for (const auto& [identifier, right] : EnumIdentifiers<TDireitoUsuario>()) {
      // substr(3) drops the three-letter prefix, so "tduLockPTZ" becomes "LockPTZ"; "tduNone"
      // becomes "None", which matches no switch, so slot 0 stays null.
      const std::string_view name = identifier.substr(3);
      // Matching by name rather than by position is needed because the switch order differs from
      // the enumeration: tduAnalyticsReporting has ordinal 24, yet the switch at index 23 in
      // declaration order is UsuariosConfig.
      for (const auto& [fieldName, field] : byName)
        if (fieldName == name) fields[static_cast<std::size_t>(right)] = field;
    }
    return fields;
  }();
  return table;
}

const std::vector<bool TDireitosUsuario::*>& RightSwitches() {
  static const auto switches = SwitchesOf<TDireitosUsuario>();
  return switches;
}

// The ten switches of TRecursosUsuario, which share the order of TRecursoUsuario.
const std::vector<bool TRecursosUsuario::*>& FeatureSwitches() {
  static const auto switches = SwitchesOf<TRecursosUsuario>();
  return switches;
}

// The ordinal is followed directly by the text: urCameraPTZ (11) with the name "Lobby" gives
// "11Lobby".
std::string RightKey(TUserRightType right, std::string_view object) {
  return std::to_string(static_cast<int>(right)) + std::string(object);
}

}  // namespace

// ---------------------------------------------------------------------------
// TDireitosUsuario

bool TDireitosUsuario::CheckRight(TDireitoUsuario right) const {
  const auto ordinal = static_cast<std::size_t>(right);
  if (ordinal >= kRightCount) return false;
  const auto field = RightFields()[ordinal];
  // A null slot, as for tduNone or a right whose identifier matches no switch, reads as false.
  return field != nullptr && this->*field;
}

void TDireitosUsuario::SumRights(const TDireitosUsuario& rights) {
  for (const auto field : RightSwitches()) this->*field = this->*field || rights.*field;
}

void TDireitosUsuario::SubtractRights(const TDireitosUsuario& rights) {
  // For example, own true and rights' true gives false, while own true and rights' false stays
  // true.
  for (const auto field : RightSwitches()) this->*field = this->*field && !(rights.*field);
}

void TDireitosUsuario::SelectRights(bool value) {
  for (const auto field : RightSwitches()) this->*field = value;
}

TBytes TDireitosUsuario::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TDireitosUsuario::Deserialize(const TBytes& data) { return TRecordSerialization::Deserialize(*this, data); }

// ---------------------------------------------------------------------------
// TRecursosUsuario

bool TUserClientFeatureInactivity::Validate() {
  // 0 becomes 1 and 100000 becomes 86400: an out-of-range value is repaired, not rejected.
  InactivityTime = std::clamp(InactivityTime, 1, 86400);
  return true;
}

void TRecursosUsuario::Clear() {
  // Unlike SetDefaults, this leaves GravacaoLocal and ScreenShot false, although their defaults
  // are true.
  for (const auto field : FeatureSwitches()) this->*field = false;
  Inactivity.SetDefaults();
  Language.SetDefaults();
  Settings.SetDefaults();
}

bool TRecursosUsuario::CheckFeature(TRecursoUsuario feature) const {
  const auto ordinal = static_cast<std::size_t>(feature);
  // Indexing by ordinal works because TRecursoUsuario lists the features in the order of the
  // switches: truNaoFechar, ordinal 7, reads the eighth switch, NaoFechar. The bound is tested
  // first, so an out-of-range value never indexes.
  return ordinal < kFeatureCount && this->*FeatureSwitches()[ordinal];
}

TBytes TRecursosUsuario::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TRecursosUsuario::Deserialize(const TBytes& data) { return TRecordSerialization::Deserialize(*this, data); }

// ---------------------------------------------------------------------------
// Per-object rights

std::string TSystemObjectsRightsList::GetSystemObjectNames(TUserRightType userRightType) const {
  TStringArray names;
  for (const auto& entry : Rights)
    if (entry.Right == userRightType) names.push_back(entry.ObjNames);
  return TStringArrayHelper::Join(names, ',');
}

void TSystemObjectsRightsList::SaveToDictionary(TSystemObjectsRightsDictionary& dictionary) const {
  for (const auto& entry : Rights) {
    const TStringArray quids = SplitDelimited(entry.ObjQUIDs, ',');
    const TStringArray names = SplitDelimited(entry.ObjNames, ',');
    // Lists of different lengths cannot be paired, so the whole entry is skipped rather than
    // partly added.
    if (quids.size() != names.size()) continue;
    for (std::size_t i = 0; i < quids.size(); ++i) {
      TQUID quid;
      // A text that does not parse leaves quid at zero, and Add then files the object under its
      // name key.
      if (!quid.FromString(quids[i])) quid = TQUID{};
      dictionary.Add(entry.Right, quid, names[i]);
    }
  }
}

std::string SystemObjectsRightsToText(const TSystemObjectsRightsList& list, bool compress) {
  TStringArray items{"CO:" + std::to_string(list.Rights.size())};
  for (std::size_t i = 0; i < list.Rights.size(); ++i) {
    const auto& entry = list.Rights[i];
    const TStringArray fields{"RT:" + std::to_string(static_cast<int>(entry.Right)), "OD:" + entry.ObjQUIDs,
                              "ON:" + entry.ObjNames};
    items.push_back("REC" + std::to_string(i + 1) + ":" + JoinParamString(fields));
  }
  const std::string text = JoinParamString(items);
  return compress ? CompressStrToBase64(text) : text;
}

bool SystemObjectsRightsFromText(std::string_view text, TSystemObjectsRightsList& list, bool compressed) {
  std::string plain;
  if (compressed) {
    if (!UnpackBase64Text(text, plain, kMaxRightsTextSize)) {
      list.Rights.clear();
      return false;
    }
    // plain is declared outside the branch, so the view text still points at live storage after
    // this assignment.
    text = plain;
  }
  // The items by key (the first of equal keys), so that every entry is found at once.
  const TStringArray items = SplitParamString(text);
  std::unordered_map<std::string, std::string, TTextHashAscii, TTextEqualAscii> byKey;
  for (const auto& item : items) {
    std::string key, value;
    SplitParamItem(item, key, value);
    byKey.try_emplace(std::move(key), std::move(value));
  }
  const auto valueOf = [&](const std::string& key) {
    const auto it = byKey.find(key);
    return it == byKey.end() ? std::string() : it->second;
  };
  std::int64_t count = 0;
  // A missing, non-numeric or negative count reads as zero, which gives an empty list and true.
  if (!ParseDecimal(valueOf("CO"), count) || count < 0) count = 0;
  // Never more entries than the text holds items.
  count = std::min<std::int64_t>(count, static_cast<std::int64_t>(items.size()));
  list.Rights.assign(static_cast<std::size_t>(count), TSystemObjectRightsData{});
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string record = valueOf("REC" + std::to_string(i + 1));
    if (record.empty()) return false;
    const TStringArray fields = SplitParamString(record);
    std::int64_t right = 0;
    auto& entry = list.Rights[static_cast<std::size_t>(i)];
    // The range is not checked against the enumeration (a consumer decides what
    // an unknown right means); a number the type cannot hold fails the entry.
    if (!ParseDecimal(GetParamItemValue(fields, "RT"), right) || !OrdinalToEnum(right, entry.Right)) return false;
    entry.ObjQUIDs = GetParamItemValue(fields, "OD");
    entry.ObjNames = GetParamItemValue(fields, "ON");
  }
  return true;
}

void TSystemObjectsRightsDictionary::Add(TUserRightType right, const TQUID& objQUID, std::string_view objName) {
  std::string nameKey = RightKey(right, objName);
  // With a zero QUID the name key also goes into byQUID_; insert leaves a key that is already
  // present as it is.
  byQUID_.insert(objQUID.IsEmpty() ? nameKey : RightKey(right, objQUID.ToString()));
  byName_.insert(std::move(nameKey));
}

bool TSystemObjectsRightsDictionary::HasRightsToObject(TUserRightType right, const TQUID& objQUID,
                                                       std::string_view objName) const {
  if (objQUID.IsEmpty()) return byName_.contains(RightKey(right, objName));
  return byQUID_.contains(RightKey(right, objQUID.ToString()));
}

}  // namespace sentrova::events
