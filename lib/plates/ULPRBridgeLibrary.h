#pragma once
// The plate-recognition bridge: the connection settings of the broker, the
// service descriptors it publishes, the key/value data its services attach to
// a reading (and its JSON text), the configured service instances, the
// broker's status per instance, and the bridge messages.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "base/SafeString.h"
#include "lib/base/UCommCommand.h"
#include "lib/base/UQUID.h"
#include "lib/base/URegistrationResult.h"
#include "lib/base/USerialization.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/UExtendedColumns.h"

namespace sentrova::plates {

using sentrova::base::TBytes;
using sentrova::base::TCommCommand;
using sentrova::base::TCommCommandOK;
using sentrova::base::TCommCommandRegistrationResult;
using sentrova::base::TCommParams;
using sentrova::base::TQUID;

// ---------------------------------------------------------------------------
// Settings (the generic record form; nested records as Bytes)

struct TLPRBridgeSettingsOptionsRequestsBuffer {
  std::int32_t MaxRequestTime = 0;
  void SetDefaults() { MaxRequestTime = 60; }
};
BOOST_DESCRIBE_STRUCT(TLPRBridgeSettingsOptionsRequestsBuffer, (), (MaxRequestTime))

struct TLPRBridgeSettingsOptions {
  TLPRBridgeSettingsOptionsRequestsBuffer RequestsBuffer;
  void SetDefaults() { RequestsBuffer.SetDefaults(); }
};
BOOST_DESCRIBE_STRUCT(TLPRBridgeSettingsOptions, (), (RequestsBuffer))

struct TLPRBridgeLogsOptions {
  bool Active = false;
  std::string Path;
  std::int32_t LogsDays = 0;
  void SetDefaults() { *this = {}; }
};
BOOST_DESCRIBE_STRUCT(TLPRBridgeLogsOptions, (), (Active, Path, LogsDays))

struct TLPRBridgeSettings {
  std::string Host;
  std::int32_t Port = 0;
  bool UseSSL = false;
  TLPRBridgeSettingsOptions Options;
  std::string Path;
  TLPRBridgeLogsOptions Logs;
  bool Active = false;

  // No host, port 8432, TLS on, inactive, Path the folder of the module that
  // holds the library (with a trailing "/"), then the logs' and the options'
  // defaults.
  void SetDefaults();
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TLPRBridgeSettings, (), (Host, Port, UseSSL, Options, Path, Logs, Active))

// ---------------------------------------------------------------------------
// Service descriptors

// The kinds of value a service field takes (by ordinal).
enum class TTypeKind : std::uint8_t {
  tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod, tkWChar, tkLString,
  tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64, tkDynArray, tkUString, tkClassRef, tkPointer,
  tkProcedure, tkMRecord
};
BOOST_DESCRIBE_ENUM(TTypeKind, tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass,
                    tkMethod, tkWChar, tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64,
                    tkDynArray, tkUString, tkClassRef, tkPointer, tkProcedure, tkMRecord)

// One configurable field of a service. Under a prefix F: String F +
// "FieldName", F + "FieldDescription", Integer F + "FieldType" (ordinal),
// F + "FieldMaxValue", F + "FieldMinValue", String F + "FieldDefault", F +
// "FieldOptions" (joined with ","), Boolean F + "FieldMultiline", F +
// "FieldSensitive", String F + "FieldLabel".
struct TLPRBridgeServiceFieldJSON {
  std::string FieldName;
  std::string FieldDescription;
  TTypeKind FieldType = TTypeKind::tkUnknown;
  std::int32_t FieldMinValue = 0;
  std::int32_t FieldMaxValue = 0;
  std::vector<std::string> FieldOptions;
  std::string FieldDefault;
  bool FieldMultiline = false;
  bool FieldSensitive = false;
  std::string FieldLabel;

  void Assign(const TLPRBridgeServiceFieldJSON& source) { *this = source; }
  void SaveParams(const std::string& prefix, TCommParams& params) const;
  // The type and the two limits are required (a missing or mistyped one
  // raises); strings and Booleans read as empty and False when missing; the
  // options are split at "," and trimmed. A type ordinal outside the kinds
  // raises too.
  void LoadParams(const std::string& prefix, const TCommParams& params);
};

// One service type. Under a prefix P: String P + "ServiceType", P +
// "ServiceName", Boolean P + "RequireImage", P + "MultipleInstances", then the
// fields under P + "Fields" and the per-camera fields under P + "Cameras"
// (each: Integer + "Count", then every field under the prefix and its index).
struct TLPRBridgeServiceJSON {
  std::string ServiceType;
  std::string ServiceName;
  bool RequireImage = false;
  bool MultipleInstances = false;
  std::vector<TLPRBridgeServiceFieldJSON> Fields;
  std::vector<TLPRBridgeServiceFieldJSON> Camera;

  void Assign(const TLPRBridgeServiceJSON& source) { *this = source; }
  void Clear() { *this = {}; }
  void SaveParams(const std::string& prefix, TCommParams& params) const;
  // Clears, then reads; the counts are required and never above the number of
  // parameters present (raises otherwise).
  void LoadParams(const std::string& prefix, const TCommParams& params);
};

// The descriptors: Integer "Count", then each under the prefix of its index.
class TLPRBridgeServicesJSON {
 public:
  std::vector<TLPRBridgeServiceJSON> Items;

  void Clear() { Items.clear(); }
  void Assign(const TLPRBridgeServicesJSON& source) { Items = source.Items; }
  // The first descriptor of that type (and name), without regard to case; nullptr when none.
  const TLPRBridgeServiceJSON* Locate(std::string_view serviceType) const;
  const TLPRBridgeServiceJSON* Locate(std::string_view serviceType, std::string_view serviceName) const;
  bool Exists(std::string_view serviceType, std::string_view serviceName) const {
    return Locate(serviceType, serviceName) != nullptr;
  }
  bool HasServiceType(std::string_view serviceType) const { return Locate(serviceType) != nullptr; }
  // Whether any descriptor of that type has the flag.
  bool IsRequireImage(std::string_view serviceType) const;
  bool IsMultipleInstances(std::string_view serviceType) const;
  // False when writing fails.
  bool SaveParams(TCommParams& params) const;
  // False when any read fails (the descriptors are then unspecified).
  bool LoadParams(const TCommParams& params);
};

// ---------------------------------------------------------------------------
// Native data: the key/value items a service attaches to a reading

struct TLPRBridgeEventDataJSON {
  std::string Key;
  std::string Value;
};

class TLPRBridgeNativeDataJSON {
 public:
  std::vector<TLPRBridgeEventDataJSON> Data;
  // Appends copies of the items, in order.
  void Add(std::span<const TLPRBridgeEventDataJSON> value) { Data.insert(Data.end(), value.begin(), value.end()); }
  // {"data":[{"key":...,"value":...},...]}; the empty text without items.
  std::string ToJSONstring() const;
};

// ---------------------------------------------------------------------------
// Configured instances and status

// The generic record form: String "Key", "Value", "Sensitive" ("True"/"False").
// The value may be a secret: it is kept masked and never logged.
struct TLPRBridgeConfigDataField {
  std::string Key;
  dossiva::base::TSafeString Value;
  bool Sensitive = false;
  static TLPRBridgeConfigDataField Create(std::string key, std::string_view value, bool sensitive) {
    return {std::move(key), dossiva::base::TSafeString(value), sensitive};
  }
};
BOOST_DESCRIBE_STRUCT(TLPRBridgeConfigDataField, (), (Key, Value, Sensitive))

using TLPRBridgeConfigDataFields = std::vector<TLPRBridgeConfigDataField>;

struct TLPRBridgeConfigDataLPRConfig {
  std::string LPRConfig;
  TLPRBridgeConfigDataFields Fields;
  static TLPRBridgeConfigDataLPRConfig Empty() { return {}; }
  // String prefix + "LPRConfig", then the fields under prefix + "Fields".
  void SaveParams(const std::string& prefix, TCommParams& params) const;
  // False when the fields' count is missing, mistyped or above the parameters
  // present, or a field is missing.
  bool LoadParams(const std::string& prefix, const TCommParams& params);
};

// Bytes "ServiceQUID" (16 raw bytes), String "ServiceType", "ServiceName",
// the fields under "Fields" (Integer "FieldsCount", Bytes "Fields0", ...),
// the configurations under "LPRConfigs" (Integer "LPRConfigsCount", then each
// under "LPRConfigs" + index), Boolean "Activated".
struct TLPRBridgeConfigData {
  TQUID ServiceQUID;
  std::string ServiceType;
  std::string ServiceName;
  TLPRBridgeConfigDataFields Fields;
  std::vector<TLPRBridgeConfigDataLPRConfig> LPRConfigs;
  bool Activated = false;

  void Clear() { *this = {}; }
  TBytes Serialize() const;
  // False when data is no parameter set or a count is missing (values read
  // before stay); bytes of the id other than 16 give the zero id.
  bool Deserialize(const TBytes& data);
};

struct TLPRBridgeBrokerStatusData {
  TQUID ServiceQUID;
  std::string ServiceType;
  std::string ServiceName;
  std::string Status;
  static TLPRBridgeBrokerStatusData Create(const TQUID& serviceQUID, std::string serviceType,
                                           std::string serviceName, std::string status) {
    return {serviceQUID, std::move(serviceType), std::move(serviceName), std::move(status)};
  }
  void SetDefaults() { *this = {}; }
  // Clears columns, then: the name (shown, 150), the status (shown, 300), the
  // id's text (hidden, hideable, 200).
  void GetExtendedColumns(sentrova::events::TRegistrationExtendedColumns& columns) const;
  TBytes GetExtendedColumns() const;
};
BOOST_DESCRIBE_STRUCT(TLPRBridgeBrokerStatusData, (), (ServiceQUID, ServiceType, ServiceName, Status))

// Items in the instance record's own form; sorted by service name with the
// locale's case-sensitive comparison.
class TLPRBridgeConfigDataList : public sentrova::base::TSerializableSimpleDataList<TLPRBridgeConfigData> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  TBytes SerializeItem(const TLPRBridgeConfigData& item) override { return item.Serialize(); }
  bool DeserializeItem(TLPRBridgeConfigData& item, const TBytes& data) override { return item.Deserialize(data); }
  int IndexOf(const TQUID& serviceQUID) const;
  bool HasServiceType(std::string_view serviceType) const;

 protected:
  int Compare(const TLPRBridgeConfigData& left, const TLPRBridgeConfigData& right) const override;
};

// Items in the generic record form.
class TLPRBridgeBrokerStatusDataList
    : public sentrova::base::TSerializableSimpleDataList<TLPRBridgeBrokerStatusData> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  int IndexOf(const TQUID& serviceQUID) const;
};

// ---------------------------------------------------------------------------
// Messages

class TCommCommandLPRBridgeGetSettings : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRBridgeGetSettings, (TCommCommand), ())
};

class TCommCommandLPRBridgeSettings : public TCommCommand {
 public:
  TCommCommandLPRBridgeSettings() = default;
  explicit TCommCommandLPRBridgeSettings(const TLPRBridgeSettings& data) : Data(data) {}
  TLPRBridgeSettings Data;
  SENTROVA_CLASS(TCommCommandLPRBridgeSettings, (TCommCommand), (Data))
};

class TCommCommandLPRBridgeSettingsResponse : public TCommCommandOK {
 public:
  SENTROVA_CLASS(TCommCommandLPRBridgeSettingsResponse, (TCommCommandOK), ())
};

class TCommCommandLPRBridgeGetServices : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRBridgeGetServices, (TCommCommand), ())
};

// The descriptors' parameters sit directly in the message's set.
class TCommCommandLPRBridgeServices : public TCommCommand {
 public:
  TCommCommandLPRBridgeServices() = default;
  // A copy of data when it is given.
  explicit TCommCommandLPRBridgeServices(const TLPRBridgeServicesJSON* data) {
    if (data) Data.Assign(*data);
  }
  TLPRBridgeServicesJSON Data;
  bool SaveParams(TCommParams& params) override { return Data.SaveParams(params); }
  bool LoadParams(TCommParams& params) override { return Data.LoadParams(params); }
  SENTROVA_CLASS(TCommCommandLPRBridgeServices, (TCommCommand), ())
};

class TCommCommandLPRBridgeGetConfigList : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRBridgeGetConfigList, (TCommCommand), ())
};

// Bytes "Data": the list.
class TCommCommandLPRBridgeConfigDataList : public TCommCommand {
 public:
  TCommCommandLPRBridgeConfigDataList() = default;
  explicit TCommCommandLPRBridgeConfigDataList(const TLPRBridgeConfigDataList& data) { Data.Assign(&data); }
  TLPRBridgeConfigDataList Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRBridgeConfigDataList, (TCommCommand), ())
};

// Bytes "Data": the instance record.
class TCommCommandLPRBridgeSetConfigData : public TCommCommand {
 public:
  TCommCommandLPRBridgeSetConfigData() = default;
  explicit TCommCommandLPRBridgeSetConfigData(const TLPRBridgeConfigData& data) : Data(data) {}
  TLPRBridgeConfigData Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRBridgeSetConfigData, (TCommCommand), ())
};

// String "ServiceQUID" (36 characters).
class TCommCommandLPRBridgeDelConfigData : public TCommCommand {
 public:
  TCommCommandLPRBridgeDelConfigData() = default;
  explicit TCommCommandLPRBridgeDelConfigData(const TQUID& serviceQUID) : ServiceQUID(serviceQUID) {}
  TQUID ServiceQUID;
  SENTROVA_CLASS(TCommCommandLPRBridgeDelConfigData, (TCommCommand), (ServiceQUID))
};

class TCommCommandLPRBridgeOK : public TCommCommandRegistrationResult {
 public:
  SENTROVA_CLASS(TCommCommandLPRBridgeOK, (TCommCommandRegistrationResult), ())
};

class TCommCommandLPRBridgeDelOK : public TCommCommandRegistrationResult {
 public:
  SENTROVA_CLASS(TCommCommandLPRBridgeDelOK, (TCommCommandRegistrationResult), ())
};

class TCommCommandLPRBridgeGetStatus : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRBridgeGetStatus, (TCommCommand), ())
};

// Bytes "StatusList": the status list.
class TCommCommandLPRBridgeStatus : public TCommCommand {
 public:
  TCommCommandLPRBridgeStatus() = default;
  explicit TCommCommandLPRBridgeStatus(const TLPRBridgeBrokerStatusDataList& statusList) {
    StatusList.Assign(&statusList);
  }
  TLPRBridgeBrokerStatusDataList StatusList;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRBridgeStatus, (TCommCommand), ())
};

// Registers the 13 messages; handed to the command-registration list when the
// unit loads.
void RegisterLPRBridgeCommands();

}  // namespace sentrova::plates
