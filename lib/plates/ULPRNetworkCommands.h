#pragma once
// The messages between a client of the plate-recognition server and that
// server: the login handshake, keep-alive, health, the server's configuration,
// its API keys and the recognition sessions (frames in, plate readings out).
// Each travels under its class name as a parameter set; most in the generic
// class form (own fields first, then the ancestors'), five in a form of their
// own told beside them. Loads report failure by a false result, never by an
// exception.
//
// Login: the server sends LoginRequired (its one-time value), the client
// answers Login (its own one-time value and the proof of its password), the
// server answers LoginResponse with the level granted.
//
// Also here: the process-wide services-announcement settings, read by a
// start-up procedure.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/describe.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/URegistrationResult.h"
#include "lib/media/server/UServerInfo.h"
#include "lib/plates/ULPRData.h"
#include "lib/plates/ULPRLibrary.h"
#include "lib/plates/ULPRTypes.h"

namespace sentrova::plates {

using sentrova::base::TCommCommand;
using sentrova::base::TCommCommandOK;
using sentrova::base::TCommCommandRegistrationResult;
using sentrova::base::TDateTime;
using sentrova::media::TServerInfo;

enum class TLPRServerAuthenticationLevel : std::uint8_t { lalNone = 0, lalAdmin = 1, lalControl = 2 };
BOOST_DESCRIBE_ENUM(TLPRServerAuthenticationLevel, lalNone, lalAdmin, lalControl)

enum class TLPRCreateSessionResponseCode : std::uint8_t {
  crcOK = 0,
  crcErrorSessionAlreadyExists = 1,
  crcErrorInitializingSession = 2,
  crcErrorAPIKeyNotFound = 3,
  crcErrorAPIKeyUsageMax = 4,
};
BOOST_DESCRIBE_ENUM(TLPRCreateSessionResponseCode, crcOK, crcErrorSessionAlreadyExists, crcErrorInitializingSession,
                    crcErrorAPIKeyNotFound, crcErrorAPIKeyUsageMax)

enum class TLPRSessionInputDataResponseCode : std::uint8_t {
  sidOK = 0,
  sidErrorSessionNotFound = 1,
  sidErrorSessionError = 2,
  sidErrorFrameDiscarded = 3,
};
BOOST_DESCRIBE_ENUM(TLPRSessionInputDataResponseCode, sidOK, sidErrorSessionNotFound, sidErrorSessionError,
                    sidErrorFrameDiscarded)

// There is no value 3.
enum class TLPRSessionError : std::uint8_t {
  lsOK = 0,
  lsNotInitialized = 1,
  lsAlreadyInitialized = 2,
  lsErrorDecoding = 4,
  lsLibraryError = 5,
  lsError = 6,
  lsDiscardedBufferFull = 7,
};
BOOST_DESCRIBE_ENUM(TLPRSessionError, lsOK, lsNotInitialized, lsAlreadyInitialized, lsErrorDecoding, lsLibraryError,
                    lsError, lsDiscardedBufferFull)

enum class TLPRExternalSensorAction : std::uint8_t { lpesInstant = 0, lpesStart = 1, lpesStop = 2 };
BOOST_DESCRIBE_ENUM(TLPRExternalSensorAction, lpesInstant, lpesStart, lpesStop)

// ---------------------------------------------------------------------------
// Login and keep-alive

class TCommCommandLPRLoginRequired : public TCommCommand {
 public:
  TCommCommandLPRLoginRequired() = default;
  TCommCommandLPRLoginRequired(std::string nOnce, std::string version)
      : NOnce(std::move(nOnce)), Version(std::move(version)) {}
  std::string NOnce;
  std::string Version;
  SENTROVA_CLASS(TCommCommandLPRLoginRequired, (TCommCommand), (NOnce, Version))
};

// Admin: an administrator login, else a control login. Auth is the client's
// proof of its password, carried as given.
class TCommCommandLPRLogin : public TCommCommand {
 public:
  TCommCommandLPRLogin() = default;
  TCommCommandLPRLogin(bool admin, std::string username, std::string cNOnce, std::string auth, std::string version)
      : Admin(admin), Username(std::move(username)), CNOnce(std::move(cNOnce)), Auth(std::move(auth)),
        Version(std::move(version)) {}
  bool Admin = false;
  std::string Username;
  std::string CNOnce;
  std::string Auth;
  std::string Version;
  SENTROVA_CLASS(TCommCommandLPRLogin, (TCommCommand), (Admin, Username, CNOnce, Auth, Version))
};

// "Level", then the inherited "OK".
class TCommCommandLPRLoginResponse : public TCommCommandOK {
 public:
  TCommCommandLPRLoginResponse() = default;
  TCommCommandLPRLoginResponse(bool ok, TLPRServerAuthenticationLevel level) : TCommCommandOK(ok), Level(level) {}
  TLPRServerAuthenticationLevel Level = TLPRServerAuthenticationLevel::lalNone;
  SENTROVA_CLASS(TCommCommandLPRLoginResponse, (TCommCommandOK), (Level))
};

class TCommCommandLPRPing : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRPing, (TCommCommand), ())
};

class TCommCommandLPRPong : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRPong, (TCommCommand), ())
};

// ---------------------------------------------------------------------------
// Health and configuration

class TCommCommandLPRGetServerHealth : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRGetServerHealth, (TCommCommand), ())
};

// Both records as Bytes in the generic record form.
class TCommCommandLPRServerHealth : public TCommCommand {
 public:
  TCommCommandLPRServerHealth() = default;
  TCommCommandLPRServerHealth(const TLPRServerHealth& serverHealth, const TServerInfo& serverInfo)
      : ServerHealth(serverHealth), ServerInfo(serverInfo) {}
  TLPRServerHealth ServerHealth;
  TServerInfo ServerInfo;
  SENTROVA_CLASS(TCommCommandLPRServerHealth, (TCommCommand), (ServerHealth, ServerInfo))
};

class TCommCommandLPRGetServerConfig : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRGetServerConfig, (TCommCommand), ())
};

class TCommCommandLPRServerConfig : public TCommCommand {
 public:
  TCommCommandLPRServerConfig() = default;
  TCommCommandLPRServerConfig(const TLPRServerConfig& serverConfig, std::string networkNames)
      : ServerConfig(serverConfig), NetworkNames(std::move(networkNames)) {}
  TLPRServerConfig ServerConfig;
  std::string NetworkNames;
  SENTROVA_CLASS(TCommCommandLPRServerConfig, (TCommCommand), (ServerConfig, NetworkNames))
};

class TCommCommandLPRSetServerConfig : public TCommCommand {
 public:
  TCommCommandLPRSetServerConfig() = default;
  explicit TCommCommandLPRSetServerConfig(const TLPRServerConfig& serverConfig) : ServerConfig(serverConfig) {}
  TLPRServerConfig ServerConfig;
  SENTROVA_CLASS(TCommCommandLPRSetServerConfig, (TCommCommand), (ServerConfig))
};

class TCommCommandLPRSetServerConfigResponse : public TCommCommandOK {
 public:
  using TCommCommandOK::TCommCommandOK;
  SENTROVA_CLASS(TCommCommandLPRSetServerConfigResponse, (TCommCommandOK), ())
};

class TCommCommandLPRResetAdminPassword : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRResetAdminPassword, (TCommCommand), ())
};

class TCommCommandLPRResetAdminPasswordResponse : public TCommCommandOK {
 public:
  using TCommCommandOK::TCommCommandOK;
  SENTROVA_CLASS(TCommCommandLPRResetAdminPasswordResponse, (TCommCommandOK), ())
};

// ---------------------------------------------------------------------------
// API keys

class TCommCommandLPRGetAPIKeys : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRGetAPIKeys, (TCommCommand), ())
};

// Bytes "Keys": the key list. A missing "Keys" loads an empty list.
class TCommCommandLPRAPIKeys : public TCommCommand {
 public:
  TCommCommandLPRAPIKeys() = default;
  TLPRServerAPIKeyDataList Keys;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRAPIKeys, (TCommCommand), ())
};

class TCommCommandLPRAddOrUpdateAPIKeys : public TCommCommandLPRAPIKeys {
 public:
  TCommCommandLPRAddOrUpdateAPIKeys() = default;
  explicit TCommCommandLPRAddOrUpdateAPIKeys(const TLPRServerAPIKeyData& apiKey) { Keys.Add(apiKey); }
  SENTROVA_CLASS(TCommCommandLPRAddOrUpdateAPIKeys, (TCommCommandLPRAPIKeys), ())
};

class TCommCommandLPRAddOrUpdateAPIKeysResponse : public TCommCommandRegistrationResult {
 public:
  SENTROVA_CLASS(TCommCommandLPRAddOrUpdateAPIKeysResponse, (TCommCommandRegistrationResult), ())
};

// Keys: the keys to delete as one text, carried as given.
class TCommCommandLPRDeleteAPIKeys : public TCommCommand {
 public:
  TCommCommandLPRDeleteAPIKeys() = default;
  explicit TCommCommandLPRDeleteAPIKeys(std::string keys) : Keys(std::move(keys)) {}
  std::string Keys;
  SENTROVA_CLASS(TCommCommandLPRDeleteAPIKeys, (TCommCommand), (Keys))
};

class TCommCommandLPRDeleteAPIKeysResponse : public TCommCommandRegistrationResult {
 public:
  SENTROVA_CLASS(TCommCommandLPRDeleteAPIKeysResponse, (TCommCommandRegistrationResult), ())
};

// ---------------------------------------------------------------------------
// Sessions

class TCommCommandLPRGetActiveSessions : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRGetActiveSessions, (TCommCommand), ())
};

// Bytes "Sessions": the status list. A missing "Sessions" loads an empty list.
class TCommCommandLPRActiveSessions : public TCommCommand {
 public:
  TCommCommandLPRActiveSessions() = default;
  TLPRServerSessionStatusList Sessions;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRActiveSessions, (TCommCommand), ())
};

// String "Name", Integer "EngineType" (the ordinal), Bytes "Data" (the engine
// settings). Loading needs "Name" and an "EngineType" of the enumeration;
// Data is then a new object of that engine's class read from "Data".
class TCommCommandLPRCreateSession : public TCommCommand {
 public:
  // A base engine settings object.
  TCommCommandLPRCreateSession();
  // Data: an object of engineType's class holding a copy of data.
  TCommCommandLPRCreateSession(std::string name, TLPREngineType engineType, const TLPRConfigurationEngineData& data);
  std::string Name;
  TLPREngineType EngineType = TLPREngineType::lprNone;
  std::unique_ptr<TLPRConfigurationEngineData> Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRCreateSession, (TCommCommand), ())
};

// SessionErrorCode travels as its identifier.
class TCommCommandLPRCreateSessionResponse : public TCommCommand {
 public:
  TCommCommandLPRCreateSessionResponse() = default;
  TCommCommandLPRCreateSessionResponse(std::string name, TLPRCreateSessionResponseCode responseCode,
                                       TLPRSessionError sessionErrorCode)
      : Name(std::move(name)), ResponseCode(responseCode), SessionErrorCode(sessionErrorCode) {}
  std::string Name;
  TLPRCreateSessionResponseCode ResponseCode = TLPRCreateSessionResponseCode::crcOK;
  TLPRSessionError SessionErrorCode = TLPRSessionError::lsOK;
  SENTROVA_CLASS(TCommCommandLPRCreateSessionResponse, (TCommCommand), (Name, ResponseCode, SessionErrorCode))
};

class TCommCommandLPRDeleteSession : public TCommCommand {
 public:
  TCommCommandLPRDeleteSession() = default;
  explicit TCommCommandLPRDeleteSession(std::string name) : Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandLPRDeleteSession, (TCommCommand), (Name))
};

// "Name", then the inherited "OK".
class TCommCommandLPRDeleteSessionResponse : public TCommCommandOK {
 public:
  TCommCommandLPRDeleteSessionResponse() = default;
  TCommCommandLPRDeleteSessionResponse(std::string name, bool ok) : TCommCommandOK(ok), Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandLPRDeleteSessionResponse, (TCommCommandOK), (Name))
};

class TCommCommandLPRClearSessions : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRClearSessions, (TCommCommand), ())
};

class TCommCommandLPRClearSessionsResponse : public TCommCommandOK {
 public:
  using TCommCommandOK::TCommCommandOK;
  SENTROVA_CLASS(TCommCommandLPRClearSessionsResponse, (TCommCommandOK), ())
};

class TCommCommandLPRSessionReady : public TCommCommand {
 public:
  TCommCommandLPRSessionReady() = default;
  explicit TCommCommandLPRSessionReady(std::string name) : Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandLPRSessionReady, (TCommCommand), (Name))
};

// One video frame: Timestamp as a Double, FrameData as Bytes.
class TCommCommandLPRSessionInputData : public TCommCommand {
 public:
  TCommCommandLPRSessionInputData() = default;
  TCommCommandLPRSessionInputData(std::string name, TDateTime timestamp, std::int32_t frameType, TBytes frameData)
      : Name(std::move(name)), Timestamp(timestamp), FrameType(frameType), FrameData(std::move(frameData)) {}
  std::string Name;
  TDateTime Timestamp = 0;
  std::int32_t FrameType = 0;
  TBytes FrameData;
  SENTROVA_CLASS(TCommCommandLPRSessionInputData, (TCommCommand), (Name, Timestamp, FrameType, FrameData))
};
SENTROVA_DATETIME_FIELDS(TCommCommandLPRSessionInputData, Timestamp)

class TCommCommandLPRSessionInputDataResponse : public TCommCommand {
 public:
  TCommCommandLPRSessionInputDataResponse() = default;
  TCommCommandLPRSessionInputDataResponse(std::string name, TLPRSessionInputDataResponseCode responseCode,
                                          TLPRSessionError sessionErrorCode)
      : Name(std::move(name)), ResponseCode(responseCode), SessionErrorCode(sessionErrorCode) {}
  std::string Name;
  TLPRSessionInputDataResponseCode ResponseCode = TLPRSessionInputDataResponseCode::sidOK;
  TLPRSessionError SessionErrorCode = TLPRSessionError::lsOK;
  SENTROVA_CLASS(TCommCommandLPRSessionInputDataResponse, (TCommCommand), (Name, ResponseCode, SessionErrorCode))
};

class TCommCommandLPRSessionRecognizeLicensePlate : public TCommCommand {
 public:
  TCommCommandLPRSessionRecognizeLicensePlate() = default;
  explicit TCommCommandLPRSessionRecognizeLicensePlate(std::string name) : Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandLPRSessionRecognizeLicensePlate, (TCommCommand), (Name))
};

class TCommCommandLPRSessionExternalSensorControl : public TCommCommand {
 public:
  TCommCommandLPRSessionExternalSensorControl() = default;
  TCommCommandLPRSessionExternalSensorControl(std::string name, TLPRExternalSensorAction action)
      : Name(std::move(name)), Action(action) {}
  std::string Name;
  TLPRExternalSensorAction Action = TLPRExternalSensorAction::lpesInstant;
  SENTROVA_CLASS(TCommCommandLPRSessionExternalSensorControl, (TCommCommand), (Name, Action))
};

// One frame recognized on its own, tagged with RequestID (its 36-character text).
class TCommCommandLPRSessionProcessSingleFrame : public TCommCommand {
 public:
  TCommCommandLPRSessionProcessSingleFrame() = default;
  TCommCommandLPRSessionProcessSingleFrame(std::string name, const TQUID& requestID, TDateTime timestamp,
                                           std::int32_t frameType, TBytes frameData)
      : Name(std::move(name)), RequestID(requestID), Timestamp(timestamp), FrameType(frameType),
        FrameData(std::move(frameData)) {}
  std::string Name;
  TQUID RequestID;
  TDateTime Timestamp = 0;
  std::int32_t FrameType = 0;
  TBytes FrameData;
  SENTROVA_CLASS(TCommCommandLPRSessionProcessSingleFrame, (TCommCommand),
                 (Name, RequestID, Timestamp, FrameType, FrameData))
};
SENTROVA_DATETIME_FIELDS(TCommCommandLPRSessionProcessSingleFrame, Timestamp)

// String "Name", Bytes "Data" (the reading). Loading needs "Name"; Data is
// then a new reading read from "Data".
class TCommCommandLPRLicensePlateData : public TCommCommand {
 public:
  TCommCommandLPRLicensePlateData() : Data(std::make_unique<TLPRLicensePlateData>()) {}
  TCommCommandLPRLicensePlateData(std::string name, const TLPRLicensePlateData& data)
      : Name(std::move(name)), Data(std::make_unique<TLPRLicensePlateData>(data)) {}
  std::string Name;
  std::unique_ptr<TLPRLicensePlateData> Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRLicensePlateData, (TCommCommand), ())
};

// String "Name", String "RequestID", Integer "ErrorCode" (the ordinal), and
// Bytes "PlateList" only while PlateList is present. Loading needs "Name", an
// "ErrorCode" of the enumeration and a "RequestID" id text; PlateList is
// present afterwards only when the set holds "PlateList".
class TCommCommandLPRProcessSingleFrameResponse : public TCommCommand {
 public:
  TCommCommandLPRProcessSingleFrameResponse() = default;
  // PlateList: copies of plateList's readings, in order, only when it is given.
  TCommCommandLPRProcessSingleFrameResponse(std::string name, const TQUID& requestID, TLPRSessionError errorCode,
                                            const TLPRLicensePlateDataList* plateList);
  std::string Name;
  TQUID RequestID;
  TLPRSessionError ErrorCode = TLPRSessionError::lsOK;
  std::unique_ptr<TLPRLicensePlateDataList> PlateList;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRProcessSingleFrameResponse, (TCommCommand), ())
};

// Registers the 35 messages; handed to the command-registration list when the
// unit loads.
void RegisterLPRNetworkCommands();

// ---------------------------------------------------------------------------
// Services announcement

// Milliseconds; 5000 and 600000 until the start-up procedure reads them.
extern std::atomic<std::int32_t> AnnouncementInterval;
extern std::atomic<std::int32_t> AnnouncementTimeout;

// Reads "AnnouncementInterval" (at least 1000) and "AnnouncementTimeout" (at
// least 10000) under the services-announcement key, each defaulting to its
// current value. A start-up procedure.
void LoadServicesAnnouncementSettings();

}  // namespace sentrova::plates
