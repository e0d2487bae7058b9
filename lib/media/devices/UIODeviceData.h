#pragma once
// The configuration of one input/output device as the server stores and
// exchanges it (identity and connection, input polling, virtual ports, the
// communication-failure and communication-restored events, the input event
// scheduling), its run-time status, and the twelve messages that list, read,
// write, delete, activate and schedule I/O devices and report their status.
// The unit registers the messages with the command registry.
//
// The configuration's byte form is a parameter set under three- and
// four-letter keys ("GNO" to "SEV"). The record validates itself against the
// I/O device catalogue, gives its list columns and its audit change text, and
// protects its credentials in place under keys derived from the device name
// (and the plain user name) mixed with the library setting
// `io_device_credential_key`: credentials protected under one value read back
// only under the same one.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/describe.hpp>

#include "base/SafeString.h"
#include "lib/base/UCommCommand.h"
#include "lib/base/ULatLng.h"
#include "lib/base/UQUID.h"
#include "lib/base/URegistrationResult.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/UEventActions.h"
#include "lib/events/UExtendedColumns.h"
#include "lib/events/UIOLibrary.h"
#include "lib/events/USystemObjects.h"

namespace sentrova::media {

using dossiva::base::TSafeString;
using sentrova::base::TBytes;
using sentrova::base::TCommParams;
using sentrova::base::TLatLngValue;
using sentrova::base::TQUID;

namespace library_settings_keys {
// Mixed into the keys that protect an I/O device's user name and password.
inline constexpr std::string_view kIODeviceCredentialKey = "io_device_credential_key";
}  // namespace library_settings_keys

enum class TIODeviceDataCryptMode : std::uint8_t { adEncrypt, adDecrypt };
BOOST_DESCRIBE_ENUM(TIODeviceDataCryptMode, adEncrypt, adDecrypt)

struct TIODeviceDataGeneral {
  std::string Name;
  std::string Description;
  std::string Manufacturer = "Aviosys";
  std::string Model = "Aviosys Power IP 9211 Delux";
  std::string Firmware = "2.50";
  std::int32_t InputPorts = 8;
  std::int32_t OutputPorts = 0;
  std::string ConnectionAddress;
  std::int32_t ConnectionPort = 80;
  std::string ConnectionUser;
  TSafeString ConnectionPass;
  bool ConnectionUseSSL = false;
  bool Activate = true;
  TLatLngValue Latitude;
  TLatLngValue Longitude;

  void SetDefaults() { *this = TIODeviceDataGeneral{}; }
  // MD5 of "Type:IO_DEVICE Name:" + Name: devices of one name share the id.
  TQUID QUID() const;
};
BOOST_DESCRIBE_STRUCT(TIODeviceDataGeneral, (),
                      (Name, Description, Manufacturer, Model, Firmware, InputPorts, OutputPorts, ConnectionAddress,
                       ConnectionPort, ConnectionUser, ConnectionPass, ConnectionUseSSL, Activate, Latitude,
                       Longitude))

struct TIODeviceDataIO {
  std::string InputEvents;
  std::int32_t InputPooling = 2000;   // ms
  std::int32_t InputTimeout = 10000;  // ms
  bool IgnoreFirstState = false;
  std::string OutputActions;
  sentrova::events::TVirtualIOData VPorts;

  void SetDefaults() { *this = TIODeviceDataIO{}; }
  // InputPooling into 10..10000, InputTimeout into 500..600000 and then at
  // least 3 x InputPooling. Always true.
  bool ValidateData();
};
BOOST_DESCRIBE_STRUCT(TIODeviceDataIO, (),
                      (InputEvents, InputPooling, InputTimeout, IgnoreFirstState, OutputActions, VPorts))

struct TIODeviceDataEventsCommunicationFailure {
  bool Activate = true;
  std::int32_t FailureTime = 60;
  bool Retrigger = true;
  sentrova::events::TEventActions EventActions;

  void SetDefaults() { *this = TIODeviceDataEventsCommunicationFailure{}; }
  // FailureTime at least 1. Always true.
  bool ValidateData();
};
BOOST_DESCRIBE_STRUCT(TIODeviceDataEventsCommunicationFailure, (), (Activate, FailureTime, Retrigger, EventActions))

struct TIODeviceDataEventsCommunicationRestored {
  bool Activate = true;
  bool TriggerOnFailureOnly = true;
  sentrova::events::TEventActions EventActions;

  void SetDefaults() { *this = TIODeviceDataEventsCommunicationRestored{}; }
};
BOOST_DESCRIBE_STRUCT(TIODeviceDataEventsCommunicationRestored, (), (Activate, TriggerOnFailureOnly, EventActions))

struct TIODeviceDataEventsCommunication {
  TIODeviceDataEventsCommunicationFailure Failure;
  TIODeviceDataEventsCommunicationRestored Restored;

  void SetDefaults() { *this = TIODeviceDataEventsCommunication{}; }
  bool ValidateData() { return Failure.ValidateData(); }
};
BOOST_DESCRIBE_STRUCT(TIODeviceDataEventsCommunication, (), (Failure, Restored))

struct TIODeviceDataEvents {
  TIODeviceDataEventsCommunication Communication;

  void SetDefaults() { *this = TIODeviceDataEvents{}; }
  bool ValidateData() { return Communication.ValidateData(); }
};
BOOST_DESCRIBE_STRUCT(TIODeviceDataEvents, (), (Communication))

struct TIODeviceDataSchedulings {
  TBytes InputEvents;

  void SetDefaults() { *this = TIODeviceDataSchedulings{}; }
};
BOOST_DESCRIBE_STRUCT(TIODeviceDataSchedulings, (), (InputEvents))

struct TIODeviceData {
  TIODeviceDataGeneral General;
  TIODeviceDataIO IO;
  TIODeviceDataEvents Events;
  TIODeviceDataSchedulings Schedulings;

  void SetDefaults() { *this = TIODeviceData{}; }
  // The 31 keys from "GNO" to "SEV" in order.
  TBytes Serialize() const;
  // Every key in order: Integer and Single keys are required (a missing or
  // mistyped one gives false, what was read before it staying), text, Boolean
  // and byte keys default to empty, False and no bytes. The failure actions
  // fall back to the older text "EFA" when "EFEA" holds no bytes. Never raises.
  bool Deserialize(const TBytes& data);

  // soIODevice with an empty id: a device is known by its name.
  sentrova::events::TSystemObjectData ToSystemObject(bool includeData) const;
  // False, with the record unchanged, for an object without data.
  bool FromSystemObject(const sentrova::events::TSystemObjectData& data);

  // A name that is not blank, a known manufacturer, a model and firmware the
  // process's catalogue knows (waiting while it loads; false without a ready
  // catalogue), then the port counts raised to 0 and the IO and event values
  // brought into range.
  bool ValidateData();
  // The audit change text against newData: credentials and event texts by name
  // only, user lists as their added and removed items, the virtual port state
  // as its captions. True when there is a line.
  bool AnalyseDiff(const TIODeviceData& newData, std::string& diff) const;
  // Protects or restores the connection's user name and password in place.
  // Nothing marks the record as protected: the caller keeps track.
  void SensitiveDataCrypt(TIODeviceDataCryptMode cryptMode);

  // Appends the device's twelve list columns.
  void GetExtendedColumnItems(sentrova::events::TRegistrationExtendedColumns& columns) const;
  TBytes ExtendedColumns() const;
};
BOOST_DESCRIBE_STRUCT(TIODeviceData, (), (General, IO, Events, Schedulings))

// The answer AnalyseDiff's comparison gets for one changed field: 2 for the
// virtual port state (reported as captions instead), 1 for secrets and event
// texts, else 0 after reducing user lists to their changes.
int IODeviceDiffRules(std::string& name, std::string& oldValue, std::string& newValue);

// The two credential keys (32 upper-case hexadecimal characters) under the
// current setting; exposed for tests.
TSafeString IODeviceUsernameKey(std::string_view deviceName);
TSafeString IODevicePasswordKey(std::string_view deviceName, std::string_view username);

// The run-time status of one device.
struct TIODeviceStatusData {
  std::string Name;
  std::string Description;
  std::string Model;
  bool Working = false;
  std::string IPAddress;
  std::int64_t ActiveTime = 0;      // ms
  std::int64_t InactivityTime = 0;  // ms
  std::array<std::string, 3> IOPortStates;
  std::int32_t SchedulingState = 0;

  void Clear() { *this = TIODeviceStatusData{}; }
  // "Name", "Description", "Model", "Working", "IPAddress", Int64 "ActiveTime"
  // and "InactivityTime", "IOPort0" to "IOPort2", "SchedulingState".
  TBytes Serialize() const;
  // Every key is required: a missing one gives false (what was read stays).
  bool Deserialize(const TBytes& data);
  // Clears columns, then the status's seven columns.
  void GetExtendedColumns(sentrova::events::TRegistrationExtendedColumns& columns) const;
  TBytes GetExtendedColumns() const;
};

class TIODeviceStatusDataList : public sentrova::base::TSerializableSimpleDataList<TIODeviceStatusData> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  TBytes SerializeItem(const TIODeviceStatusData& item) override { return item.Serialize(); }
  bool DeserializeItem(TIODeviceStatusData& item, const TBytes& data) override { return item.Deserialize(data); }
};

// ---------------------------------------------------------------------------
// Messages

class TCommCommandGetIODevicesList : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetIODevicesList, (TCommCommand), ())
};

class TCommCommandIODevicesList : public sentrova::events::TCommCommandObjectDescriptionList {
 public:
  SENTROVA_CLASS(TCommCommandIODevicesList, (sentrova::events::TCommCommandObjectDescriptionList), ())
};

class TCommCommandGetIODeviceData : public sentrova::base::TCommCommand {
 public:
  TCommCommandGetIODeviceData() = default;
  explicit TCommCommandGetIODeviceData(std::string device) : Device(std::move(device)) {}
  std::string Device;
  SENTROVA_CLASS(TCommCommandGetIODeviceData, (TCommCommand), (Device))
};

// Bytes "Data" (the record's Serialize), then Integer "RegistrationError", so a
// "not found" answer does not arrive as success. Reading takes the result when
// present (reNone when a peer did not send it).
class TCommCommandIODeviceData : public sentrova::base::TCommCommandRegistrationResult {
 public:
  TCommCommandIODeviceData() = default;
  explicit TCommCommandIODeviceData(const TIODeviceData& data) : Data(data) {}
  TIODeviceData Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandIODeviceData, (sentrova::base::TCommCommandRegistrationResult), ())
};

class TCommCommandSetIODeviceData : public TCommCommandIODeviceData {
 public:
  using TCommCommandIODeviceData::TCommCommandIODeviceData;
  SENTROVA_CLASS(TCommCommandSetIODeviceData, (TCommCommandIODeviceData), ())
};

class TCommCommandDelIODevices : public sentrova::base::TCommCommand {
 public:
  TCommCommandDelIODevices() = default;
  explicit TCommCommandDelIODevices(std::string devices) : Devices(std::move(devices)) {}
  std::string Devices;
  SENTROVA_CLASS(TCommCommandDelIODevices, (TCommCommand), (Devices))
};

class TCommCommandIODeviceOK : public sentrova::base::TCommCommandRegistrationResult {
 public:
  SENTROVA_CLASS(TCommCommandIODeviceOK, (sentrova::base::TCommCommandRegistrationResult), ())
};

class TCommCommandSetIODevicesActive : public sentrova::base::TCommCommand {
 public:
  TCommCommandSetIODevicesActive() = default;
  TCommCommandSetIODevicesActive(std::string devices, bool active) : Devices(std::move(devices)), Active(active) {}
  std::string Devices;
  bool Active = false;
  SENTROVA_CLASS(TCommCommandSetIODevicesActive, (TCommCommand), (Devices, Active))
};

class TCommCommandSetIODevicesEventScheduling : public sentrova::base::TCommCommand {
 public:
  TCommCommandSetIODevicesEventScheduling() = default;
  TCommCommandSetIODevicesEventScheduling(std::string devices, TBytes scheduling)
      : Devices(std::move(devices)), Scheduling(std::move(scheduling)) {}
  std::string Devices;
  TBytes Scheduling;
  SENTROVA_CLASS(TCommCommandSetIODevicesEventScheduling, (TCommCommand), (Devices, Scheduling))
};

class TCommCommandSetIODevicesCommunicationEvent : public sentrova::base::TCommCommand {
 public:
  TCommCommandSetIODevicesCommunicationEvent() = default;
  TCommCommandSetIODevicesCommunicationEvent(std::string devices, const TIODeviceDataEventsCommunication& eventData)
      : Devices(std::move(devices)), EventData(eventData) {}
  std::string Devices;
  TIODeviceDataEventsCommunication EventData;
  SENTROVA_CLASS(TCommCommandSetIODevicesCommunicationEvent, (TCommCommand), (Devices, EventData))
};

class TCommCommandGetIODevicesStatus : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetIODevicesStatus, (TCommCommand), ())
};

// Bytes "Status" = the list's binary form.
class TCommCommandIODevicesStatus : public sentrova::base::TCommCommand {
 public:
  TIODeviceStatusDataList Status;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandIODevicesStatus, (TCommCommand), ())
};

// Registers the twelve message classes above.
void RegisterIODeviceCommands();

}  // namespace sentrova::media
