/*
 * Implements the parameter forms of the five messages that don't use the generic class form, the
 * registration of every message class and the reading of the announcement settings. The two lists
 * go through SaveList and LoadList as one Bytes parameter each. The single-object messages write
 * their fields one by one and rebuild their owned objects when loading. Every Save and Load
 * catches std::exception and returns false. Two namespace-scope initializers queue the
 * registration and settings procedures when the unit is initialized.
 */
#include "lib/plates/ULPRNetworkCommands.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/UProcRegistry.h"

namespace sentrova::plates {

using namespace sentrova::base;

// Atomic, so each store and load is indivisible and a reader never sees a half-written value.
std::atomic<std::int32_t> AnnouncementInterval{5000};
std::atomic<std::int32_t> AnnouncementTimeout{600000};

namespace {

// The comma expression runs the queuing call during static initialization and still gives the
// constant a value; neither bool is read anywhere.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterLPRNetworkCommands), true);
const bool kSettingsQueued = (RegisterInitializationProc(&LoadServicesAnnouncementSettings), true);

// The value of ordinal; raises when the enumeration has no such value.
template <class E>
E ReadOrdinal(const TCommParams& params, std::string_view name) {
  // The loop scans every described enumerator, so gaps are rejected. For example, TLPRSessionError
  // has no 3, so ordinal 3 matches nothing and throws out_of_range, which the Load methods turn
  // into false.
  const std::int32_t ordinal = params.ReadIntegerParam(name);
  for (const auto& [identifier, value] : EnumIdentifiers<E>())
    if (static_cast<std::int32_t>(value) == ordinal) return value;
  throw std::out_of_range("No value " + std::to_string(ordinal) + " for " + std::string(name));
}

// Writes a list as Bytes under name. Saving a list never fails a message: a
// failure to write gives false, never an exception.
template <class L>
bool SaveList(L& list, const char* name, TCommParams& params) {
  try {
    // Serialize runs before CreateBytesParam is called, so if Serialize throws, no parameter is
    // created.
    params.CreateBytesParam(name, list.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Reads a list from the Bytes under name (an empty list when missing).
template <class L>
bool LoadList(L& list, const char* name, TCommParams& params) {
  try {
    // The true flag makes a missing name read as empty bytes; the list's own Deserialize decides
    // the outcome, and its result is the load's result.
    return list.Deserialize(params.ReadBytesParam(name, true));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Lists

bool TCommCommandLPRAPIKeys::SaveParams(TCommParams& params) { return SaveList(Keys, "Keys", params); }
bool TCommCommandLPRAPIKeys::LoadParams(TCommParams& params) { return LoadList(Keys, "Keys", params); }
bool TCommCommandLPRActiveSessions::SaveParams(TCommParams& params) { return SaveList(Sessions, "Sessions", params); }
bool TCommCommandLPRActiveSessions::LoadParams(TCommParams& params) { return LoadList(Sessions, "Sessions", params); }

// ---------------------------------------------------------------------------
// Session creation

TCommCommandLPRCreateSession::TCommCommandLPRCreateSession()
    : Data(TLPRConfigurationEngineData::Create(TLPREngineType::lprNone)) {}

// Data is created for engineType rather than copied from data, so its class follows EngineType and
// not the class of the object passed in.
TCommCommandLPRCreateSession::TCommCommandLPRCreateSession(std::string name, TLPREngineType engineType,
                                                           const TLPRConfigurationEngineData& data)
    : Name(std::move(name)), EngineType(engineType), Data(TLPRConfigurationEngineData::Create(engineType)) {
  Data->Assign(data);
}

bool TCommCommandLPRCreateSession::SaveParams(TCommParams& params) {
  try {
    params.CreateStringParam("Name", Name);
    params.CreateIntegerParam("EngineType", static_cast<std::int32_t>(EngineType));
    // A null Data still writes an empty "Data", so the parameter is always present for LoadParams.
    params.CreateBytesParam("Data", Data ? Data->Serialize() : TBytes{});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRCreateSession::LoadParams(TCommParams& params) {
  try {
    Name = params.ReadStringParam("Name");
    // EngineType is checked before Data is rebuilt, so an unknown ordinal throws and keeps the old
    // Data; Name has already been overwritten by then.
    EngineType = ReadOrdinal<TLPREngineType>(params, "EngineType");
    Data = TLPRConfigurationEngineData::Create(EngineType);
    // The true flag accepts a missing "Data" as empty bytes; whether those deserialize is up to
    // the engine class chosen above.
    return Data->Deserialize(params.ReadBytesParam("Data", true));
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Readings

bool TCommCommandLPRLicensePlateData::SaveParams(TCommParams& params) {
  try {
    params.CreateStringParam("Name", Name);
    params.CreateBytesParam("Data", Data ? Data->Serialize() : TBytes{});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRLicensePlateData::LoadParams(TCommParams& params) {
  try {
    Name = params.ReadStringParam("Name");
    // A new reading replaces the old one before Deserialize, so a failed read leaves the new
    // object, not the previous reading.
    Data = std::make_unique<TLPRLicensePlateData>();
    return Data->Deserialize(params.ReadBytesParam("Data", true));
  } catch (const std::exception&) {
    return false;
  }
}

TCommCommandLPRProcessSingleFrameResponse::TCommCommandLPRProcessSingleFrameResponse(
    std::string name, const TQUID& requestID, TLPRSessionError errorCode, const TLPRLicensePlateDataList* plateList)
    : Name(std::move(name)), RequestID(requestID), ErrorCode(errorCode) {
  // A null plateList leaves PlateList null, and SaveParams then writes no "PlateList". Otherwise
  // each reading is copy-constructed, so this command owns its own list.
  if (!plateList) return;
  PlateList = std::make_unique<TLPRLicensePlateDataList>();
  for (int i = 0; i < plateList->Count(); ++i)
    PlateList->Add(std::make_unique<TLPRLicensePlateData>(*(*plateList)[i]));
}

bool TCommCommandLPRProcessSingleFrameResponse::SaveParams(TCommParams& params) {
  try {
    params.CreateStringParam("Name", Name);
    params.CreateStringParam("RequestID", RequestID.ToString());
    params.CreateIntegerParam("ErrorCode", static_cast<std::int32_t>(ErrorCode));
    // Leaving the parameter out is how an absent list travels; LoadParams tells this apart from an
    // empty list with ParamExists.
    if (PlateList) params.CreateBytesParam("PlateList", PlateList->Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRProcessSingleFrameResponse::LoadParams(TCommParams& params) {
  try {
    Name = params.ReadStringParam("Name");
    // Name and ErrorCode are set before RequestID is checked, so a false result can leave the
    // command partly updated.
    ErrorCode = ReadOrdinal<TLPRSessionError>(params, "ErrorCode");
    // FromString reports a malformed id text through its result, so that result is checked here
    // rather than left to the catch.
    if (!RequestID.FromString(params.ReadStringParam("RequestID"))) return false;
    // Reset first, so a response without "PlateList" doesn't keep the list from an earlier load.
    PlateList.reset();
    if (!params.ParamExists("PlateList")) return true;
    PlateList = std::make_unique<TLPRLicensePlateDataList>();
    // No missing-is-empty flag here, because ParamExists has just confirmed the parameter is
    // present.
    return PlateList->Deserialize(params.ReadBytesParam("PlateList"));
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Registration and settings

void RegisterLPRNetworkCommands() {
  // Each message class declared in the header appears here exactly once.
  RegisterCommandClass(CommandClassOf<TCommCommandLPRLoginRequired>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRLogin>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRLoginResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRPing>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRPong>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRGetServerHealth>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRServerHealth>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRGetServerConfig>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRServerConfig>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRSetServerConfig>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRSetServerConfigResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRResetAdminPassword>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRResetAdminPasswordResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRGetAPIKeys>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRAPIKeys>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRAddOrUpdateAPIKeys>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRAddOrUpdateAPIKeysResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRDeleteAPIKeys>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRDeleteAPIKeysResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRGetActiveSessions>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRActiveSessions>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRCreateSession>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRCreateSessionResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRDeleteSession>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRDeleteSessionResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRClearSessions>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRClearSessionsResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRSessionReady>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRSessionInputData>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRSessionInputDataResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRSessionRecognizeLicensePlate>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRSessionExternalSensorControl>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRSessionProcessSingleFrame>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRLicensePlateData>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRProcessSingleFrameResponse>());
}

void LoadServicesAnnouncementSettings() {
  // The current value is passed as the registry default, so a missing entry keeps 5000. The max
  // raises a stored 200 to 1000 and leaves a stored 30000 unchanged.
  AnnouncementInterval = std::max<std::int32_t>(
      1000, ReadRegistryInteger(kGlobalServicesAnnouncementKey, "AnnouncementInterval", AnnouncementInterval));
  // Same pattern with a floor of 10000: a stored 5000 becomes 10000, and a missing entry keeps
  // 600000.
  AnnouncementTimeout = std::max<std::int32_t>(
      10000, ReadRegistryInteger(kGlobalServicesAnnouncementKey, "AnnouncementTimeout", AnnouncementTimeout));
}

}  // namespace sentrova::plates
