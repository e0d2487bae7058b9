/*
 * Converts the plate-recognition bridge's settings, service descriptors, configured instances and
 * status lists to and from TCommParams parameter sets, and registers the bridge's message classes.
 * Settings and single config fields use the generic record serialization. Descriptors are written
 * as flat parameters whose names are built from a prefix plus an index. An instance record is
 * packed into its own parameter set and then into bytes. Every array is written as a count
 * followed by elements indexed from 0. Loading reads and checks that count first and then reads
 * exactly that many indexed elements.
 */
#include "lib/plates/ULPRBridgeLibrary.h"

#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "lib/base/UFuncoes.h"
#include "lib/base/ULibraryLoader.h"

namespace sentrova::plates {

using namespace sentrova::base;
using sentrova::events::TRegistrationExtendedColumns;
using sentrova::events::TRegistrationExtendedColumnType;

namespace {

// The comma expression queues RegisterLPRBridgeCommands on the command-registration list while
// this unit's statics are initialized; the constant has no other use.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterLPRBridgeCommands), true);

// A count read from outside: required, not below 0 and never above the number
// of parameters present (each counted element needs one); raises otherwise.
std::size_t ReadCount(const TCommParams& params, const std::string& name) {
  const std::int32_t count = params.ReadIntegerParam(name);
  // The count must be checked before any vector is sized from it. For example, a set holding 5
  // parameters that declares a count of 7 raises here rather than allocating 7 elements and then
  // failing partway through.
  if (count < 0 || count > params.GetCount()) throw std::out_of_range("Invalid count " + name);
  return static_cast<std::size_t>(count);
}

void SaveFieldArray(const std::vector<TLPRBridgeServiceFieldJSON>& fields, const std::string& prefix,
                    TCommParams& params) {
  params.CreateIntegerParam(prefix + "Count", static_cast<std::int32_t>(fields.size()));
  // Element i is written under prefix + i, so the first field of "Fields" writes names like
  // "Fields0FieldName".
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i].SaveParams(prefix + std::to_string(i), params);
}

void LoadFieldArray(std::vector<TLPRBridgeServiceFieldJSON>& fields, const std::string& prefix,
                    const TCommParams& params) {
  // The vector is resized to default elements before loading, so any element whose required
  // parameter is missing raises out of this function.
  fields.assign(ReadCount(params, prefix + "Count"), {});
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i].LoadParams(prefix + std::to_string(i), params);
}

// Instance fields under a prefix: Integer prefix + "Count", Bytes prefix + i
// (each in the generic record form).
void SaveConfigFields(const TLPRBridgeConfigDataFields& fields, const std::string& prefix, TCommParams& params) {
  params.CreateIntegerParam(prefix + "Count", static_cast<std::int32_t>(fields.size()));
  // Each config field becomes one Bytes parameter in the generic record form (Key, Value,
  // Sensitive) rather than several named parameters.
  for (std::size_t i = 0; i < fields.size(); ++i)
    params.CreateBytesParam(prefix + std::to_string(i), TRecordSerialization::Serialize(fields[i]));
}

void LoadConfigFields(TLPRBridgeConfigDataFields& fields, const std::string& prefix, const TCommParams& params) {
  const std::size_t count = ReadCount(params, prefix + "Count");
  // Fields are cleared only after the count has been read, so a missing or out-of-range count
  // leaves the old fields in place.
  fields.clear();
  for (std::size_t i = 0; i < count; ++i) {
    TLPRBridgeConfigDataField field;
    TRecordSerialization::Deserialize(field, params.ReadBytesParam(prefix + std::to_string(i)));
    fields.push_back(std::move(field));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings

void TLPRBridgeSettings::SetDefaults() {
  Host.clear();
  Port = 8432;
  UseSSL = true;
  Active = false;
  Path = GetModuleDir();
  Logs.SetDefaults();
  Options.SetDefaults();
}

TBytes TLPRBridgeSettings::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TLPRBridgeSettings::Deserialize(const TBytes& data) { return TRecordSerialization::Deserialize(*this, data); }

// ---------------------------------------------------------------------------
// Descriptors

void TLPRBridgeServiceFieldJSON::SaveParams(const std::string& prefix, TCommParams& params) const {
  params.CreateStringParam(prefix + "FieldName", FieldName);
  params.CreateStringParam(prefix + "FieldDescription", FieldDescription);
  // The enum travels as its ordinal, and LoadParams checks the ordinal's range.
  params.CreateIntegerParam(prefix + "FieldType", static_cast<std::int32_t>(FieldType));
  params.CreateIntegerParam(prefix + "FieldMaxValue", FieldMaxValue);
  params.CreateIntegerParam(prefix + "FieldMinValue", FieldMinValue);
  params.CreateStringParam(prefix + "FieldDefault", FieldDefault);
  std::string options;
  // Options are joined with commas, so ["a","b"] is written as "a,b". On load the text is split
  // again at every comma.
  for (std::size_t i = 0; i < FieldOptions.size(); ++i) options += (i ? "," : "") + FieldOptions[i];
  params.CreateStringParam(prefix + "FieldOptions", options);
  params.CreateBooleanParam(prefix + "FieldMultiline", FieldMultiline);
  params.CreateBooleanParam(prefix + "FieldSensitive", FieldSensitive);
  params.CreateStringParam(prefix + "FieldLabel", FieldLabel);
}

void TLPRBridgeServiceFieldJSON::LoadParams(const std::string& prefix, const TCommParams& params) {
  FieldName = params.ReadStringParam(prefix + "FieldName", true, "");
  FieldDescription = params.ReadStringParam(prefix + "FieldDescription", true, "");
  const std::int32_t type = params.ReadIntegerParam(prefix + "FieldType");
  // The valid ordinals run from tkUnknown (0) to tkMRecord (22), so for example 23 raises.
  if (type < 0 || type > static_cast<std::int32_t>(TTypeKind::tkMRecord))
    throw std::out_of_range("Invalid field type");
  FieldType = static_cast<TTypeKind>(type);
  FieldMaxValue = params.ReadIntegerParam(prefix + "FieldMaxValue");
  FieldMinValue = params.ReadIntegerParam(prefix + "FieldMinValue");
  FieldDefault = params.ReadStringParam(prefix + "FieldDefault", true, "");
  // The vector is cleared first so options from an earlier load do not survive.
  FieldOptions.clear();
  const std::string options = params.ReadStringParam(prefix + "FieldOptions", true, "");
  // Without this check, an empty text would load as one empty option instead of none.
  if (!options.empty()) {
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = options.find(',', start);
      // When no comma is found, comma - start is huge, and substr clamps it to the end of the
      // text. Tracing " a, b": the comma is at 2, giving "a"; start becomes 3; the second search
      // finds no comma, giving "b", and the loop ends. A trailing comma, as in "a,", yields "a"
      // and "".
      FieldOptions.push_back(Trim(std::string_view(options).substr(start, comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  FieldMultiline = params.ReadBooleanParam(prefix + "FieldMultiline", true, false);
  FieldSensitive = params.ReadBooleanParam(prefix + "FieldSensitive", true, false);
  FieldLabel = params.ReadStringParam(prefix + "FieldLabel", true, "");
}

void TLPRBridgeServiceJSON::SaveParams(const std::string& prefix, TCommParams& params) const {
  params.CreateStringParam(prefix + "ServiceType", ServiceType);
  params.CreateStringParam(prefix + "ServiceName", ServiceName);
  params.CreateBooleanParam(prefix + "RequireImage", RequireImage);
  params.CreateBooleanParam(prefix + "MultipleInstances", MultipleInstances);
  SaveFieldArray(Fields, prefix + "Fields", params);
  // The Camera member is written under "Cameras", not "Camera".
  SaveFieldArray(Camera, prefix + "Cameras", params);
}

void TLPRBridgeServiceJSON::LoadParams(const std::string& prefix, const TCommParams& params) {
  // Clearing first means optional values that are missing take their defaults rather than keeping
  // old ones.
  Clear();
  ServiceType = params.ReadStringParam(prefix + "ServiceType", true, "");
  ServiceName = params.ReadStringParam(prefix + "ServiceName", true, "");
  RequireImage = params.ReadBooleanParam(prefix + "RequireImage", true, false);
  MultipleInstances = params.ReadBooleanParam(prefix + "MultipleInstances", true, false);
  LoadFieldArray(Fields, prefix + "Fields", params);
  LoadFieldArray(Camera, prefix + "Cameras", params);
}

const TLPRBridgeServiceJSON* TLPRBridgeServicesJSON::Locate(std::string_view serviceType) const {
  for (const auto& item : Items)
    if (TextEquals(item.ServiceType, serviceType)) return &item;
  return nullptr;
}

const TLPRBridgeServiceJSON* TLPRBridgeServicesJSON::Locate(std::string_view serviceType,
                                                            std::string_view serviceName) const {
  for (const auto& item : Items)
    if (TextEquals(item.ServiceType, serviceType) && TextEquals(item.ServiceName, serviceName)) return &item;
  return nullptr;
}

bool TLPRBridgeServicesJSON::IsRequireImage(std::string_view serviceType) const {
  for (const auto& item : Items)
    if (item.RequireImage && TextEquals(item.ServiceType, serviceType)) return true;
  return false;
}

bool TLPRBridgeServicesJSON::IsMultipleInstances(std::string_view serviceType) const {
  for (const auto& item : Items)
    if (item.MultipleInstances && TextEquals(item.ServiceType, serviceType)) return true;
  return false;
}

bool TLPRBridgeServicesJSON::SaveParams(TCommParams& params) const {
  try {
    params.CreateIntegerParam("Count", static_cast<std::int32_t>(Items.size()));
    // Items use bare indexes as prefixes, so item 0's type is "0ServiceType", in the same set as
    // "Count".
    for (std::size_t i = 0; i < Items.size(); ++i) Items[i].SaveParams(std::to_string(i), params);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TLPRBridgeServicesJSON::LoadParams(const TCommParams& params) {
  try {
    Clear();
    // The count is checked against the parameters present before the items are allocated.
    Items.resize(ReadCount(params, "Count"));
    for (std::size_t i = 0; i < Items.size(); ++i) Items[i].LoadParams(std::to_string(i), params);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Native data

std::string TLPRBridgeNativeDataJSON::ToJSONstring() const {
  // With no items the result is the empty text, not {"data":[]}.
  if (Data.empty()) return {};
  // ordered_json keeps "key" ahead of "value" in each object.
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& item : Data) items.push_back({{"key", item.Key}, {"value", item.Value}});
  nlohmann::ordered_json document;
  document["data"] = std::move(items);
  // Compact output with no ASCII escaping. Invalid UTF-8 in a key or value is replaced with U+FFFD
  // instead of making dump throw.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---------------------------------------------------------------------------
// Instances and status

void TLPRBridgeConfigDataLPRConfig::SaveParams(const std::string& prefix, TCommParams& params) const {
  params.CreateStringParam(prefix + "LPRConfig", LPRConfig);
  // Nested under the caller's prefix, so the first configuration's first field is
  // "LPRConfigs0Fields0".
  SaveConfigFields(Fields, prefix + "Fields", params);
}

bool TLPRBridgeConfigDataLPRConfig::LoadParams(const std::string& prefix, const TCommParams& params) {
  try {
    LPRConfig = params.ReadStringParam(prefix + "LPRConfig", true, "");
    LoadConfigFields(Fields, prefix + "Fields", params);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The record builds a parameter set of its own, and that set's bytes become the record's form. Any
// exception while writing yields empty bytes.
TBytes TLPRBridgeConfigData::Serialize() const {
  try {
    TCommParams params;
    params.CreateBytesParam("ServiceQUID", ServiceQUID.ToBytes());
    params.CreateStringParam("ServiceType", ServiceType);
    params.CreateStringParam("ServiceName", ServiceName);
    SaveConfigFields(Fields, "Fields", params);
    params.CreateIntegerParam("LPRConfigsCount", static_cast<std::int32_t>(LPRConfigs.size()));
    // Each configuration uses the prefix "LPRConfigs" + i, so its names, such as
    // "LPRConfigs0LPRConfig" and "LPRConfigs0FieldsCount", cannot clash with "LPRConfigsCount".
    for (std::size_t i = 0; i < LPRConfigs.size(); ++i) LPRConfigs[i].SaveParams("LPRConfigs" + std::to_string(i), params);
    params.CreateBooleanParam("Activated", Activated);
    return params.Serialize();
  } catch (const std::exception&) {
    return {};
  }
}

bool TLPRBridgeConfigData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    // Bytes that do not form a parameter set fail here, before any member has been changed.
    if (!params.Deserialize(data)) return false;
    // The id is optional. If it is absent or cannot be decoded, it becomes the zero id instead of
    // failing the load.
    if (!ServiceQUID.FromBytes(params.ReadBytesParam("ServiceQUID", true))) ServiceQUID.Clear();
    ServiceType = params.ReadStringParam("ServiceType", true, "");
    ServiceName = params.ReadStringParam("ServiceName", true, "");
    LoadConfigFields(Fields, "Fields", params);
    // The count is read before the list is cleared, so an invalid count leaves the old
    // configurations in place.
    const std::size_t count = ReadCount(params, "LPRConfigsCount");
    LPRConfigs.clear();
    for (std::size_t i = 0; i < count; ++i) {
      TLPRBridgeConfigDataLPRConfig config;
      const bool ok = config.LoadParams("LPRConfigs" + std::to_string(i), params);
      LPRConfigs.push_back(std::move(config));
      // A configuration that failed to load is still appended before returning false, and
      // Activated then keeps its earlier value.
      if (!ok) return false;
    }
    Activated = params.ReadBooleanParam("Activated", true, false);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TLPRBridgeBrokerStatusData::GetExtendedColumns(TRegistrationExtendedColumns& columns) const {
  columns.Clear();
  columns.Add(TRegistrationExtendedColumnType::rcName, ServiceName, true, false, 150);
  columns.Add(TRegistrationExtendedColumnType::rcStatus, Status, true, false, 300);
  columns.Add(TRegistrationExtendedColumnType::rcQUID, ServiceQUID.ToString(), false, true, 200);
}

// Fills a temporary column list and returns that list's serialized bytes.
TBytes TLPRBridgeBrokerStatusData::GetExtendedColumns() const {
  TRegistrationExtendedColumns columns;
  GetExtendedColumns(columns);
  return columns.Serialize();
}

int TLPRBridgeConfigDataList::IndexOf(const TQUID& serviceQUID) const {
  // The search matches on the id alone; the type and name are not compared.
  return FindIndex(serviceQUID, [](const TLPRBridgeConfigData& item, const TQUID& id) { return item.ServiceQUID == id; });
}

bool TLPRBridgeConfigDataList::HasServiceType(std::string_view serviceType) const {
  // The type comparison ignores case, just as the descriptor lookups do.
  for (int i = 0; i < Count(); ++i)
    if (TextEquals((*this)[i].ServiceType, serviceType)) return true;
  return false;
}

int TLPRBridgeConfigDataList::Compare(const TLPRBridgeConfigData& left, const TLPRBridgeConfigData& right) const {
  // This comparison sets the list's sort order, so items are ordered by name only.
  return StrCompare(left.ServiceName, right.ServiceName);
}

int TLPRBridgeBrokerStatusDataList::IndexOf(const TQUID& serviceQUID) const {
  return FindIndex(serviceQUID,
                   [](const TLPRBridgeBrokerStatusData& item, const TQUID& id) { return item.ServiceQUID == id; });
}

// ---------------------------------------------------------------------------
// Messages

bool TCommCommandLPRBridgeConfigDataList::SaveParams(TCommParams& params) {
  try {
    // The whole list travels as a single Bytes parameter in the list's own serialized form.
    params.CreateBytesParam("Data", Data.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRBridgeConfigDataList::LoadParams(TCommParams& params) {
  try {
    // A missing "Data" raises and is turned into false. Otherwise the result of the list's own
    // decoding is returned.
    return Data.Deserialize(params.ReadBytesParam("Data"));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRBridgeSetConfigData::SaveParams(TCommParams& params) {
  try {
    params.CreateBytesParam("Data", Data.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRBridgeSetConfigData::LoadParams(TCommParams& params) {
  try {
    // The record decodes from its own parameter set stored in "Data". A false result can leave the
    // members partly updated.
    return Data.Deserialize(params.ReadBytesParam("Data"));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRBridgeStatus::SaveParams(TCommParams& params) {
  try {
    // The status items are written in the generic record form, packed into the single "StatusList"
    // parameter.
    params.CreateBytesParam("StatusList", StatusList.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRBridgeStatus::LoadParams(TCommParams& params) {
  try {
    return StatusList.Deserialize(params.ReadBytesParam("StatusList"));
  } catch (const std::exception&) {
    return false;
  }
}

void RegisterLPRBridgeCommands() {
  // Only the classes listed here are registered, so adding a new bridge message needs another
  // line.
  RegisterCommandClass(CommandClassOf<TCommCommandLPRBridgeGetSettings>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRBridgeSettings>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRBridgeSettingsResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRBridgeGetServices>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRBridgeServices>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRBridgeGetConfigList>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRBridgeConfigDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRBridgeSetConfigData>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRBridgeDelConfigData>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRBridgeOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRBridgeDelOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRBridgeGetStatus>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRBridgeStatus>());
}

}  // namespace sentrova::plates
