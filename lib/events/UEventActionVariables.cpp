/*
 * Maps each placeholder kind to a fixed QUID, a name and a description key in one table, and
 * registers, recognises and substitutes placeholders in system-object lists. Every lookup goes
 * through PlaceholderOf, so a kind outside the table falls back to the first row, the one used for
 * vsoUnknown. The replace overloads for text and binary forms load the list, call the list
 * overload and write back only when it reports a change.
 */
#include "lib/events/UEventActionVariables.h"

#include <algorithm>
#include <array>

#include "lib/base/UTraducao.h"

namespace sentrova::events {

using TKind = TEventActionVariableSystemObjects::TEventActionVariableSystemObjectType;

namespace {

struct TPlaceholder {
  std::string_view QUID;
  std::string_view Name;
  std::string_view DescriptionKey;
};

// Rows are indexed by the enum's ordinal, so their order must follow
// TEventActionVariableSystemObjectType; a new kind needs a row here at the same position.
constexpr std::array<TPlaceholder, 4> kPlaceholders = {{
    {"", "", ""},
    {"7C2A9E40-3B61-4F8D-A2C5-000000000001", "$(OBJECT_TRIGGERED_EVENT)", "IDS_200047"},
    {"7C2A9E40-3B61-4F8D-A2C5-000000000002", "$(ASSIGNED_CAMERA)", "IDS_200048"},
    {"7C2A9E40-3B61-4F8D-A2C5-000000000003", "$(ASSIGNED_LPR_CONFIGURATION)", "IDS_200049"},
}};

const TPlaceholder& PlaceholderOf(TKind kind) {
  const auto n = static_cast<std::size_t>(kind);
  // Guards casts of out-of-range values: an ordinal of 4 or more reads row 0 instead of past the
  // array's end.
  return kPlaceholders[n < kPlaceholders.size() ? n : 0];
}

}  // namespace

TQUID TEventActionVariableSystemObjects::VariableQUID(TKind kind) {
  TQUID quid;
  quid.FromString(PlaceholderOf(kind).QUID);
  return quid;
}

std::string TEventActionVariableSystemObjects::VariableName(TKind kind) {
  return std::string(PlaceholderOf(kind).Name);
}

std::string TEventActionVariableSystemObjects::VariableDescription(TKind kind) {
  const auto key = PlaceholderOf(kind).DescriptionKey;
  // Only the first row has an empty key; every other kind gives its translated text in
  // parentheses.
  return key.empty() ? std::string() : "(" + sentrova::base::TranslateText(key) + ")";
}

void TEventActionVariableSystemObjects::AddVariableSystemObject(TKind kind, TSystemObjectType objectType,
                                                                TSystemObjectDataList& systemObjects) {
  const TQUID quid = VariableQUID(kind);
  const std::string name = VariableName(kind);
  // A placeholder already present with the same type, QUID and name is not added a second time.
  if (systemObjects.Exists(objectType, quid, name)) return;
  systemObjects.Add(objectType, quid, name, VariableDescription(kind), TQUID{}, {});
}

TKind TEventActionVariableSystemObjects::GetVariableSystemObjectType(const TQUID& quid) {
  // Starts at 1 so the first row is never matched; a QUID of no placeholder therefore yields
  // vsoUnknown.
  for (std::size_t n = 1; n < kPlaceholders.size(); ++n)
    if (quid == VariableQUID(static_cast<TKind>(n))) return static_cast<TKind>(n);
  return TKind::vsoUnknown;
}

bool TEventActionVariableSystemObjects::IsVariableSystemObject(const TQUID& quid) {
  return GetVariableSystemObjectType(quid) != TKind::vsoUnknown;
}

bool TEventActionVariableSystemObjects::ReplaceVariableSystemObjects(
    const TEventActionVariableSystemObjectsReplaceDataArray& variables, TSystemObjectDataList& systemObjects) {
  // Returns before scanning when there is nothing to substitute.
  if (variables.empty()) return false;
  bool replaced = false;
  for (int i = 0; i < systemObjects.Count(); ++i) {
    const TQUID& quid = systemObjects[i].ObjectQUID;
    // With several replacements for one QUID, only the first in variables is used.
    const auto it = std::find_if(variables.begin(), variables.end(),
                                 [&](const auto& v) { return v.VariableQUID == quid; });
    if (it == variables.end()) continue;
    // The whole entry is replaced, not just its QUID, so the real object's own type and name take
    // the placeholder's place.
    systemObjects.SetItem(i, it->ReplaceWith);
    replaced = true;
  }
  return replaced;
}

bool TEventActionVariableSystemObjects::ReplaceVariableSystemObjects(
    const TEventActionVariableSystemObjectsReplaceDataArray& variables, std::string& systemObjects,
    TSystemObjectType defaultObjectStringType) {
  if (variables.empty()) return false;
  TSystemObjectDataList list;
  list.LoadFromString(systemObjects, defaultObjectStringType);
  // When nothing matched, the caller's text is left exactly as it was rather than being re-saved.
  if (!ReplaceVariableSystemObjects(variables, list)) return false;
  systemObjects = list.SaveToString();
  return true;
}

bool TEventActionVariableSystemObjects::ReplaceVariableSystemObjects(
    const TEventActionVariableSystemObjectsReplaceDataArray& variables, TBytes& systemObjects) {
  if (variables.empty()) return false;
  TSystemObjectDataList list;
  list.Deserialize(systemObjects);
  // As for the text form, the bytes are reserialised only after a replacement.
  if (!ReplaceVariableSystemObjects(variables, list)) return false;
  systemObjects = list.Serialize();
  return true;
}

}  // namespace sentrova::events
