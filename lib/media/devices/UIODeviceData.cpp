/*
 * Implements the I/O device record (its sections' range checks, its byte form, catalogue
 * validation, audit diff, credential protection and list columns), the status record and the two
 * messages that write their own parameters. Serialize and Deserialize walk the same keys in the
 * same order, so a key added to one belongs in the other at the same place. Each credential helper
 * reads the library setting, wipes its copy on exit and hands it to the device-credential
 * functions. Registration of the twelve messages is handed to AddCommandRegistrationProc while
 * static objects are initialised, so no caller has to call RegisterIODeviceCommands itself.
 */
#include "lib/media/devices/UIODeviceData.h"

#include <exception>

#include "lib/base/UFuncoes.h"
#include "lib/base/UFuncoesCrypt.h"
#include "lib/base/ULibrarySettings.h"
#include "lib/events/URecordDiff.h"
#include "lib/media/devices/UDeviceCredentials.h"
#include "lib/media/devices/UIODeviceModels.h"
#include "lib/media/server/UServerCommandParams.h"

namespace sentrova::media {

using namespace sentrova::base;
using namespace sentrova::events;
using dossiva::base::TWipeOnExit;

namespace {

// The comma expression exists only to run AddCommandRegistrationProc during static initialisation.
// The bool itself is never read.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterIODeviceCommands), true);

constexpr std::string_view kVirtualPortState = "IO.VPorts.DigitalPortState";
constexpr std::string_view kVirtualPortsPrefix = "VPT";

// Read again on every call, so a changed setting applies to the next protect or restore. Without
// the setting, the secret is an empty string.
std::string CredentialSecret() {
  return FindLibrarySetting(library_settings_keys::kIODeviceCredentialKey).value_or(std::string());
}

}  // namespace

// ---------------------------------------------------------------------------
// Sections

TQUID TIODeviceDataGeneral::QUID() const {
  TQUID quid;
  // The id depends only on the type text and Name, so renaming a device gives it a new id. The 16
  // MD5 bytes fill the QUID.
  quid.FromBytes(TCrypt::HashBytes("Type:" + SystemObjectTypeToStr(TSystemObjectType::soIODevice) + " Name:" + Name,
                                   TCryptHashAlgorithm::chMD5, TCryptTextEncoding::teUTF8));
  return quid;
}

bool TIODeviceDataIO::ValidateData() {
  // Clamps first, then applies the ratio. For example, pooling 5000 with timeout 12000 becomes
  // 5000 and 15000. Since pooling is at most 10000, the raised timeout is at most 30000 and stays
  // under the 600000 cap.
  InputPooling = EnsureRangeInt(InputPooling, 10, 10000);
  InputTimeout = EnsureRangeInt(InputTimeout, 500, 600000);
  if (InputTimeout < 3 * InputPooling) InputTimeout = 3 * InputPooling;
  return true;
}

bool TIODeviceDataEventsCommunicationFailure::ValidateData() {
  // A zero or negative FailureTime becomes 1. There is no upper bound.
  if (FailureTime < 1) FailureTime = 1;
  return true;
}

// ---------------------------------------------------------------------------
// The record

TBytes TIODeviceData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("GNO", General.Name);
  params.CreateStringParam("GDE", General.Description);
  params.CreateStringParam("GFB", General.Manufacturer);
  params.CreateStringParam("GMD", General.Model);
  params.CreateStringParam("GFM", General.Firmware);
  params.CreateIntegerParam("GNE", General.InputPorts);
  params.CreateIntegerParam("GNS", General.OutputPorts);
  params.CreateStringParam("GIP", General.ConnectionAddress);
  params.CreateIntegerParam("GPT", General.ConnectionPort);
  params.CreateStringParam("GUS", General.ConnectionUser);
  // The password goes in as AsString() in whatever form the record holds at that moment, protected
  // or not.
  params.CreateStringParam("GSE", General.ConnectionPass.AsString());
  params.CreateBooleanParam("GSL", General.ConnectionUseSSL);
  params.CreateBooleanParam("GAT", General.Activate);
  params.CreateSingleParam("GLA", General.Latitude);
  params.CreateSingleParam("GLO", General.Longitude);
  params.CreateStringParam("IOE", IO.InputEvents);
  params.CreateIntegerParam("IOP", IO.InputPooling);
  params.CreateIntegerParam("IOT", IO.InputTimeout);
  params.CreateBooleanParam("IFS", IO.IgnoreFirstState);
  params.CreateStringParam("IOS", IO.OutputActions);
  // The virtual ports write their own keys under the "VPT" prefix at this point in the sequence.
  // ReadParams reads them with the same prefix.
  IO.VPorts.SaveParams(params, std::string(kVirtualPortsPrefix));
  const TIODeviceDataEventsCommunication& communication = Events.Communication;
  params.CreateBooleanParam("EFV", communication.Failure.Activate);
  params.CreateIntegerParam("EFFT", communication.Failure.FailureTime);
  params.CreateBooleanParam("EFRT", communication.Failure.Retrigger);
  // Each action set is nested as its own byte form. Only "EFEA" is written, never the older text
  // "EFA" that Deserialize still reads.
  params.CreateBytesParam("EFEA", communication.Failure.EventActions.Serialize());
  params.CreateBooleanParam("CRA", communication.Restored.Activate);
  params.CreateBooleanParam("CRTF", communication.Restored.TriggerOnFailureOnly);
  params.CreateBytesParam("CREV", communication.Restored.EventActions.Serialize());
  params.CreateBytesParam("SEV", Schedulings.InputEvents);
  return params.Serialize();
}

bool TIODeviceData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    params.Deserialize(data);  // bytes that do not parse leave the set empty: GNE is then missing
    // These two read optional keys with an empty or false default. The direct ReadIntegerParam and
    // ReadSingleParam calls give no default, and a missing key there ends in the catch below.
    const auto text = [&](std::string_view key) { return params.ReadStringParam(key, true, ""); };
    const auto flag = [&](std::string_view key) { return params.ReadBooleanParam(key, true, false); };
    General.Name = text("GNO");
    General.Description = text("GDE");
    General.Manufacturer = text("GFB");
    General.Model = text("GMD");
    General.Firmware = text("GFM");
    General.InputPorts = params.ReadIntegerParam("GNE");
    General.OutputPorts = params.ReadIntegerParam("GNS");
    General.ConnectionAddress = text("GIP");
    General.ConnectionPort = params.ReadIntegerParam("GPT");
    General.ConnectionUser = text("GUS");
    std::string password = text("GSE");
    // Wipes the local plain copy on every exit, including when a later read throws, so the text
    // does not linger once TSafeString holds the value.
    TWipeOnExit wipePassword(password);
    General.ConnectionPass = TSafeString(password);
    General.ConnectionUseSSL = flag("GSL");
    General.Activate = flag("GAT");
    General.Latitude = params.ReadSingleParam("GLA");
    General.Longitude = params.ReadSingleParam("GLO");
    IO.InputEvents = text("IOE");
    IO.InputPooling = params.ReadIntegerParam("IOP");
    IO.InputTimeout = params.ReadIntegerParam("IOT");
    IO.IgnoreFirstState = flag("IFS");
    IO.OutputActions = text("IOS");
    IO.VPorts.ReadParams(params, std::string(kVirtualPortsPrefix));
    TIODeviceDataEventsCommunication& communication = Events.Communication;
    communication.Failure.Activate = flag("EFV");
    communication.Failure.FailureTime = params.ReadIntegerParam("EFFT");
    communication.Failure.Retrigger = flag("EFRT");
    communication.Failure.EventActions.Deserialize(params.ReadBytesParam("EFEA", true), text("EFA"), false);
    communication.Restored.Activate = flag("CRA");
    communication.Restored.TriggerOnFailureOnly = flag("CRTF");
    // Restored actions have no older text key, so the fallback text is empty.
    communication.Restored.EventActions.Deserialize(params.ReadBytesParam("CREV", true), "", false);
    // Read last. When an earlier read throws, the fields before it are already updated and
    // Schedulings keeps its old bytes.
    Schedulings.InputEvents = params.ReadBytesParam("SEV", true);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TSystemObjectData TIODeviceData::ToSystemObject(bool includeData) const {
  // With includeData false, ObjectData stays empty, and FromSystemObject refuses such an object.
  return TSystemObjectData::Create(TSystemObjectType::soIODevice, TQUID{}, General.Name, General.Description, TQUID{},
                                   includeData ? Serialize() : TBytes{});
}

bool TIODeviceData::FromSystemObject(const TSystemObjectData& data) {
  // An object from ToSystemObject(false) comes back false here, without Deserialize touching the
  // record.
  if (data.ObjectData.empty()) return false;
  return Deserialize(data.ObjectData);
}

bool TIODeviceData::ValidateData() {
  // The checks stop at the first failure, so port counts and IO ranges are only corrected once
  // name, manufacturer, model and firmware all pass.
  if (Trim(General.Name).empty()) return false;
  if (IODeviceManufacturerFromName(General.Manufacturer) == TIODeviceManufacturerType::iodmNone) return false;
  const TIODeviceModelsManager* catalogue = IODeviceModels();
  if (catalogue == nullptr) return false;
  const TIODeviceModel* model = catalogue->LocateModel(General.Model);
  if (model == nullptr || model->LocateFirmwareOrLatest(General.Firmware) == nullptr) return false;
  // Negative counts become 0. No upper limit is applied here.
  General.InputPorts = std::max(General.InputPorts, 0);
  General.OutputPorts = std::max(General.OutputPorts, 0);
  // Both chains always return true, so once the catalogue checks pass the result is true.
  return IO.ValidateData() && Events.ValidateData();
}

int IODeviceDiffRules(std::string& name, std::string& oldValue, std::string& newValue) {
  // Compared whole rather than by substring. AnalyseDiff writes this field's line itself with
  // captions.
  if (TextEquals(name, kVirtualPortState)) return 2;
  // Any field whose name contains one of these matches. For example, both IO.InputEvents and
  // Schedulings.InputEvents get 1.
  if (TextContains(name, "Pass") || TextContains(name, "InputEvents") || TextContains(name, "OutputActions"))
    return 1;
  if (TextContains(name, "UserGroups") || TextContains(name, "Users"))
    TDiffAnalyserUtils::DiffSubstrings(oldValue, newValue, ',');
  return 0;
}

bool TIODeviceData::AnalyseDiff(const TIODeviceData& newData, std::string& diff) const {
  // Runs the generic field comparison first, then appends the port-state line, so that line comes
  // after the other changes in diff.
  TRecordDiffAnalyser<TIODeviceData>::AnalyseDiff(*this, newData, diff, &IODeviceDiffRules);
  const TDigitalPortState oldState = IO.VPorts.DigitalPortState;
  const TDigitalPortState newState = newData.IO.VPorts.DigitalPortState;
  if (oldState != newState)
    TDiffAnalyserUtils::AddDiffValue(std::string(kVirtualPortState), DigitalPortStateCaption(oldState),
                                     DigitalPortStateCaption(newState), diff, true);
  return !diff.empty();
}

TSafeString IODeviceUsernameKey(std::string_view deviceName) {
  // Each key helper reads the setting anew and wipes its local copy on any exit, including when
  // key derivation throws.
  std::string secret = CredentialSecret();
  TWipeOnExit wipeSecret(secret);
  return DeviceUsernameKey(secret, deviceName);
}

TSafeString IODevicePasswordKey(std::string_view deviceName, std::string_view username) {
  std::string secret = CredentialSecret();
  TWipeOnExit wipeSecret(secret);
  return DevicePasswordKey(secret, deviceName, username);
}

void TIODeviceData::SensitiveDataCrypt(TIODeviceDataCryptMode cryptMode) {
  std::string secret = CredentialSecret();
  TWipeOnExit wipeSecret(secret);
  // General.Name takes part in the keys, so renaming a protected record before restoring it
  // derives different keys. adDecrypt passes false.
  CryptDeviceCredentials(secret, General.Name, General.ConnectionUser, General.ConnectionPass,
                         cryptMode == TIODeviceDataCryptMode::adEncrypt);
}

void TIODeviceData::GetExtendedColumnItems(TRegistrationExtendedColumns& columns) const {
  using enum TRegistrationExtendedColumnType;
  constexpr std::int32_t kWidth = column_helpers::kColumnWidth;
  const auto coordinate = [&](TRegistrationExtendedColumnType type, TLatLngValue value) {
    // Narrowing to float before widening to double means both the shown text and the sort value
    // carry float precision.
    const double number = static_cast<float>(value);
    columns.AddFloat(type, FloatToStrSep(number, "", ","), number, false, true, kWidth);
  };
  columns.Add(rcName, General.Name, true, false, kWidth);
  columns.Add(rcDescription, General.Description, true, false, column_helpers::kDescriptionWidth);
  columns.Add(rcModel, General.Model, false, true, kWidth);
  columns.Add(rcFirmware, General.Firmware, false, true, kWidth);
  columns.Add(rcAddress, General.ConnectionAddress, false, true, kWidth);
  columns.AddInteger(rcPort, General.ConnectionPort, false, true, kWidth);
  columns.Add(rcUsername, General.ConnectionUser, false, true, kWidth);
  columns.AddInteger(rcAlarmInputCount, General.InputPorts, false, true, kWidth);
  columns.AddInteger(rcAlarmOutputCount, General.OutputPorts, false, true, kWidth);
  // Activate is shown as localized text, not as a number.
  columns.Add(rcActivated, BoolToLocalizedText(General.Activate), false, true, kWidth);
  coordinate(rcLatitude, General.Latitude);
  coordinate(rcLongitude, General.Longitude);
}

TBytes TIODeviceData::ExtendedColumns() const { return column_helpers::ColumnsOf(*this); }

// ---------------------------------------------------------------------------
// Status

TBytes TIODeviceStatusData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("Name", Name);
  params.CreateStringParam("Description", Description);
  params.CreateStringParam("Model", Model);
  params.CreateBooleanParam("Working", Working);
  params.CreateStringParam("IPAddress", IPAddress);
  params.CreateInt64Param("ActiveTime", ActiveTime);
  params.CreateInt64Param("InactivityTime", InactivityTime);
  // The array always has three slots, so "IOPort0" to "IOPort2" are always written, empty strings
  // included.
  for (std::size_t i = 0; i < IOPortStates.size(); ++i)
    params.CreateStringParam("IOPort" + std::to_string(i), IOPortStates[i]);
  params.CreateIntegerParam("SchedulingState", SchedulingState);
  return params.Serialize();
}

bool TIODeviceStatusData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    params.Deserialize(data);
    Name = params.ReadStringParam("Name");
    Description = params.ReadStringParam("Description");
    Model = params.ReadStringParam("Model");
    Working = params.ReadBooleanParam("Working");
    IPAddress = params.ReadStringParam("IPAddress");
    ActiveTime = params.ReadInt64Param("ActiveTime");
    InactivityTime = params.ReadInt64Param("InactivityTime");
    // Reads exactly the three keys the writer always emits. A status lacking one ends in the
    // catch.
    for (std::size_t i = 0; i < IOPortStates.size(); ++i)
      IOPortStates[i] = params.ReadStringParam("IOPort" + std::to_string(i));
    SchedulingState = params.ReadIntegerParam("SchedulingState");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TIODeviceStatusData::GetExtendedColumns(TRegistrationExtendedColumns& columns) const {
  using enum TRegistrationExtendedColumnType;
  constexpr std::int32_t kWidth = column_helpers::kColumnWidth;
  const auto duration = [&](TRegistrationExtendedColumnType type, std::int64_t ms) {
    // The text shows whole seconds by integer division (90500 ms becomes 90), while the raw
    // milliseconds stay as the sort value.
    columns.AddInteger(type, FormatDuration(ms / 1000, 0), ms, false, true, kWidth);
  };
  // Unlike the record's GetExtendedColumnItems, which appends, this replaces whatever columns
  // held.
  columns.Clear();
  columns.Add(rcName, Name, true, false, kWidth);
  columns.Add(rcWorking, BoolToLocalizedText(Working), true, false, kWidth);
  columns.Add(rcAddress, IPAddress, true, false, kWidth);
  columns.Add(rcDescription, Description, true, true, column_helpers::kDescriptionWidth);
  columns.Add(rcModel, Model, false, true, kWidth);
  duration(rcActiveTime, ActiveTime);
  duration(rcInactiveTime, InactivityTime);
}

TBytes TIODeviceStatusData::GetExtendedColumns() const {
  TRegistrationExtendedColumns columns;
  GetExtendedColumns(columns);
  return columns.Serialize();
}

// ---------------------------------------------------------------------------
// Messages

bool TCommCommandIODeviceData::SaveParams(TCommParams& params) {
  // Short-circuits: if "Data" fails to save, the registration result is not written and the call
  // gives false.
  return detail::SaveBytesParam(params, "Data", Data) && SaveRegistrationResult(params);
}

bool TCommCommandIODeviceData::LoadParams(TCommParams& params) {
  if (!detail::LoadBytesParam(params, "Data", Data)) return false;
  // Checking for the key first keeps messages from peers that omit it readable.
  if (params.ParamExists("RegistrationError")) return LoadRegistrationResult(params);
  // Set explicitly so that a reused command object does not keep an earlier error.
  RegistrationError = TRegistrationError::reNone;  // a peer that does not send it
  return true;
}

bool TCommCommandIODevicesStatus::SaveParams(TCommParams& params) {
  return detail::SaveBytesParam(params, "Status", Status);
}

bool TCommCommandIODevicesStatus::LoadParams(TCommParams& params) {
  return detail::LoadBytesParam(params, "Status", Status);
}

void RegisterIODeviceCommands() {
  // Runs through the procedure queued by kCommandsQueued. Each class reaches RegisterCommandClass
  // as its class reference.
  RegisterCommandClass(CommandClassOf<TCommCommandGetIODevicesList>());
  RegisterCommandClass(CommandClassOf<TCommCommandIODevicesList>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetIODeviceData>());
  RegisterCommandClass(CommandClassOf<TCommCommandIODeviceData>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetIODeviceData>());
  RegisterCommandClass(CommandClassOf<TCommCommandDelIODevices>());
  RegisterCommandClass(CommandClassOf<TCommCommandIODeviceOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetIODevicesActive>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetIODevicesEventScheduling>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetIODevicesCommunicationEvent>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetIODevicesStatus>());
  RegisterCommandClass(CommandClassOf<TCommCommandIODevicesStatus>());
}

}  // namespace sentrova::media
