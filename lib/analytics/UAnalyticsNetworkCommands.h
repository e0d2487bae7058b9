#pragma once
// The messages between a client and the analytics server: the login handshake,
// keep-alive, health, the server's configuration and administrator password,
// and analytics sessions, which take video frames and give back tracked
// objects, counters, zones and events.
//
// Messages without their own SaveParams/LoadParams travel in the generic class
// form: own fields first, then the base's OK; enumerations and Booleans as
// their identifier text, records as nested record bytes. The session, list and
// event messages write themselves (see each class). The unit queues
// RegisterAnalyticsNetworkCommands with the command registry.
//
// How the messages travel and what the server checks behind each answer is not
// decided here; in particular Auth is carried as it is, never computed or
// checked by this library.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/describe.hpp>

#include "lib/analytics/UAnalyticsEngine.h"
#include "lib/analytics/UAnalyticsEvents.h"
#include "lib/analytics/UAnalyticsObjects.h"
#include "lib/analytics/UAnalyticsTypes.h"
#include "lib/analytics/UAnalyticsZones.h"
#include "lib/base/UCommCommand.h"
#include "lib/media/server/UServerInfo.h"

namespace sentrova::analytics {

using sentrova::base::TCommCommand;
using sentrova::base::TCommCommandOK;

enum class TAnalyticsServerAuthenticationLevel : std::uint8_t { aalNone, aalAdmin, aalControl };
BOOST_DESCRIBE_ENUM(TAnalyticsServerAuthenticationLevel, aalNone, aalAdmin, aalControl)

enum class TAnalyticsCreateSessionResponseCode : std::uint8_t {
  crcOK,
  crcErrorCreatingConfigData,
  crcErrorLoadingConfigData,
  crcErrorSessionAlreadyExists,
  crcErrorInitializingSession,
};
BOOST_DESCRIBE_ENUM(TAnalyticsCreateSessionResponseCode, crcOK, crcErrorCreatingConfigData,
                    crcErrorLoadingConfigData, crcErrorSessionAlreadyExists, crcErrorInitializingSession)

enum class TAnalyticsSessionInputDataResponseCode : std::uint8_t { sidOK, sidErrorSessionNotFound, sidErrorSessionError };
BOOST_DESCRIBE_ENUM(TAnalyticsSessionInputDataResponseCode, sidOK, sidErrorSessionNotFound, sidErrorSessionError)

enum class TAnalyticsSessionError : std::uint8_t {
  seOK,
  seNotInitialized,
  seAlreadyInitialized,
  seErrorDecoding,
  seLibraryError,
  seError,
};
BOOST_DESCRIBE_ENUM(TAnalyticsSessionError, seOK, seNotInitialized, seAlreadyInitialized, seErrorDecoding,
                    seLibraryError, seError)

// Declares a message without fields.
#define SENTROVA_ANALYTICS_EMPTY_COMMAND(Name, Base) \
  class Name : public Base {                         \
   public:                                           \
    using Base::Base;                                \
    SENTROVA_CLASS(Name, (Base), ())                 \
  };

// The server's demand for a login: its one-time value and its version.
class TCommCommandAnalyticsLoginRequired : public TCommCommand {
 public:
  TCommCommandAnalyticsLoginRequired() = default;
  TCommCommandAnalyticsLoginRequired(std::string nOnce, std::string version)
      : NOnce(std::move(nOnce)), Version(std::move(version)) {}
  std::string NOnce;
  std::string Version;
  SENTROVA_CLASS(TCommCommandAnalyticsLoginRequired, (TCommCommand), (NOnce, Version))
};

// The client's answer: administrator or control rights wanted, the user, its own
// one-time value, the proof of the password bound to both values, its version.
class TCommCommandAnalyticsLogin : public TCommCommand {
 public:
  TCommCommandAnalyticsLogin() = default;
  TCommCommandAnalyticsLogin(bool admin, std::string username, std::string cNOnce, std::string auth,
                             std::string version)
      : Admin(admin), Username(std::move(username)), CNOnce(std::move(cNOnce)), Auth(std::move(auth)),
        Version(std::move(version)) {}
  bool Admin = false;
  std::string Username;
  std::string CNOnce;
  std::string Auth;
  std::string Version;
  SENTROVA_CLASS(TCommCommandAnalyticsLogin, (TCommCommand), (Admin, Username, CNOnce, Auth, Version))
};

// "Level", then "OK"; aalNone when the login was refused.
class TCommCommandAnalyticsLoginResponse : public TCommCommandOK {
 public:
  TCommCommandAnalyticsLoginResponse() = default;
  TCommCommandAnalyticsLoginResponse(bool ok, TAnalyticsServerAuthenticationLevel level)
      : TCommCommandOK(ok), Level(level) {}
  TAnalyticsServerAuthenticationLevel Level = TAnalyticsServerAuthenticationLevel::aalNone;
  SENTROVA_CLASS(TCommCommandAnalyticsLoginResponse, (TCommCommandOK), (Level))
};

SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandAnalyticsPing, TCommCommand)
SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandAnalyticsPong, TCommCommand)
SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandAnalyticsGetServerHealth, TCommCommand)

class TCommCommandAnalyticsServerHealth : public TCommCommand {
 public:
  TCommCommandAnalyticsServerHealth() = default;
  TCommCommandAnalyticsServerHealth(const TAnalyticsServerHealth& serverHealth,
                                    const sentrova::media::TServerInfo& serverInfo)
      : ServerHealth(serverHealth), ServerInfo(serverInfo) {}
  TAnalyticsServerHealth ServerHealth;
  sentrova::media::TServerInfo ServerInfo;
  SENTROVA_CLASS(TCommCommandAnalyticsServerHealth, (TCommCommand), (ServerHealth, ServerInfo))
};

SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandAnalyticsGetServerConfig, TCommCommand)

// The configuration and the network names the server knows, as one text.
class TCommCommandAnalyticsServerConfig : public TCommCommand {
 public:
  TCommCommandAnalyticsServerConfig() = default;
  TCommCommandAnalyticsServerConfig(const TAnalyticsServerConfig& serverConfig, std::string networkNames)
      : ServerConfig(serverConfig), NetworkNames(std::move(networkNames)) {}
  TAnalyticsServerConfig ServerConfig;
  std::string NetworkNames;
  SENTROVA_CLASS(TCommCommandAnalyticsServerConfig, (TCommCommand), (ServerConfig, NetworkNames))
};

class TCommCommandAnalyticsSetServerConfig : public TCommCommand {
 public:
  TCommCommandAnalyticsSetServerConfig() = default;
  explicit TCommCommandAnalyticsSetServerConfig(const TAnalyticsServerConfig& serverConfig)
      : ServerConfig(serverConfig) {}
  TAnalyticsServerConfig ServerConfig;
  SENTROVA_CLASS(TCommCommandAnalyticsSetServerConfig, (TCommCommand), (ServerConfig))
};

SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandAnalyticsSetServerConfigResponse, TCommCommandOK)
SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandAnalyticsResetAdminPassword, TCommCommand)
SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandAnalyticsResetAdminPasswordResponse, TCommCommandOK)

// String "Name", Integer "EngineType" (the engine's number), Bytes "Data" (the
// engine object's bytes). Loading needs "Name" and "EngineType"; the engine
// object is made anew for that number (no class: false).
class TCommCommandAnalyticsCreateSession : public TCommCommand {
 public:
  TCommCommandAnalyticsCreateSession() = default;
  // Data is a copy of data; raises "Invalid engine type" when data's engine
  // type has no class.
  TCommCommandAnalyticsCreateSession(std::string name, const TAnalyticsEngineConfigurationData& data);
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  std::string Name;
  std::unique_ptr<TAnalyticsEngineConfigurationData> Data;
  SENTROVA_CLASS(TCommCommandAnalyticsCreateSession, (TCommCommand), ())
};

class TCommCommandAnalyticsCreateSessionResponse : public TCommCommand {
 public:
  TCommCommandAnalyticsCreateSessionResponse() = default;
  TCommCommandAnalyticsCreateSessionResponse(std::string name, TAnalyticsCreateSessionResponseCode responseCode,
                                             TAnalyticsSessionError sessionErrorCode)
      : Name(std::move(name)), ResponseCode(responseCode), SessionErrorCode(sessionErrorCode) {}
  std::string Name;
  TAnalyticsCreateSessionResponseCode ResponseCode = TAnalyticsCreateSessionResponseCode::crcOK;
  TAnalyticsSessionError SessionErrorCode = TAnalyticsSessionError::seOK;
  SENTROVA_CLASS(TCommCommandAnalyticsCreateSessionResponse, (TCommCommand), (Name, ResponseCode, SessionErrorCode))
};

// A message naming one session.
class TCommCommandAnalyticsSessionNamed : public TCommCommand {
 public:
  TCommCommandAnalyticsSessionNamed() = default;
  explicit TCommCommandAnalyticsSessionNamed(std::string name) : Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandAnalyticsSessionNamed, (TCommCommand), (Name))
};

SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandAnalyticsDeleteSession, TCommCommandAnalyticsSessionNamed)

class TCommCommandAnalyticsDeleteSessionResponse : public TCommCommandOK {
 public:
  TCommCommandAnalyticsDeleteSessionResponse() = default;
  TCommCommandAnalyticsDeleteSessionResponse(std::string name, bool ok) : TCommCommandOK(ok), Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandAnalyticsDeleteSessionResponse, (TCommCommandOK), (Name))
};

SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandAnalyticsClearSessions, TCommCommand)
SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandAnalyticsClearSessionsResponse, TCommCommandOK)
SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandAnalyticsSessionReady, TCommCommandAnalyticsSessionNamed)
SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandAnalyticsSessionStartTimeout, TCommCommandAnalyticsSessionNamed)

// One video frame for a session; Timestamp is a date-time (a Double).
class TCommCommandAnalyticsSessionInputData : public TCommCommand {
 public:
  TCommCommandAnalyticsSessionInputData() = default;
  TCommCommandAnalyticsSessionInputData(std::string name, TDateTime timestamp, std::int32_t frameType,
                                        TBytes frameData)
      : Name(std::move(name)), Timestamp(timestamp), FrameType(frameType), FrameData(std::move(frameData)) {}
  std::string Name;
  TDateTime Timestamp = 0;
  std::int32_t FrameType = 0;
  TBytes FrameData;
  SENTROVA_CLASS(TCommCommandAnalyticsSessionInputData, (TCommCommand), (Name, Timestamp, FrameType, FrameData))
};
SENTROVA_DATETIME_FIELDS(TCommCommandAnalyticsSessionInputData, Timestamp)

class TCommCommandAnalyticsSessionInputDataResponse : public TCommCommand {
 public:
  TCommCommandAnalyticsSessionInputDataResponse() = default;
  TCommCommandAnalyticsSessionInputDataResponse(std::string name, TAnalyticsSessionInputDataResponseCode responseCode,
                                                TAnalyticsSessionError sessionErrorCode)
      : Name(std::move(name)), ResponseCode(responseCode), SessionErrorCode(sessionErrorCode) {}
  std::string Name;
  TAnalyticsSessionInputDataResponseCode ResponseCode = TAnalyticsSessionInputDataResponseCode::sidOK;
  TAnalyticsSessionError SessionErrorCode = TAnalyticsSessionError::seOK;
  SENTROVA_CLASS(TCommCommandAnalyticsSessionInputDataResponse, (TCommCommand),
                 (Name, ResponseCode, SessionErrorCode))
};

// Sets counter ID of the session to Value (an Integer parameter).
class TCommCommandAnalyticsSessionSetCounter : public TCommCommand {
 public:
  TCommCommandAnalyticsSessionSetCounter() = default;
  TCommCommandAnalyticsSessionSetCounter(std::string name, std::int32_t id, std::uint32_t value)
      : Name(std::move(name)), ID(id), Value(value) {}
  std::string Name;
  std::int32_t ID = 0;
  std::uint32_t Value = 0;
  SENTROVA_CLASS(TCommCommandAnalyticsSessionSetCounter, (TCommCommand), (Name, ID, Value))
};

// String "Name" and Bytes "List": the list's bytes, zlib-compressed. Loading
// unpacks at most 256 MiB; a missing, uncompressed or damaged list gives false.
template <class TList>
class TCommCommandAnalyticsListOf : public TCommCommand {
 public:
  TCommCommandAnalyticsListOf() = default;
  // List is a copy of list.
  TCommCommandAnalyticsListOf(std::string name, const TList& list) : Name(std::move(name)) { List.Assign(list); }
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  std::string Name;
  TList List;
};

extern template class TCommCommandAnalyticsListOf<TAnalyticsObjectsList>;
extern template class TCommCommandAnalyticsListOf<TAnalyticsCounterList>;
extern template class TCommCommandAnalyticsListOf<TAnalyticsZoneList>;

class TCommCommandAnalyticsObjectsList : public TCommCommandAnalyticsListOf<TAnalyticsObjectsList> {
 public:
  using TCommCommandAnalyticsListOf::TCommCommandAnalyticsListOf;
  SENTROVA_CLASS(TCommCommandAnalyticsObjectsList, (TCommCommandAnalyticsListOf<TAnalyticsObjectsList>), ())
};
class TCommCommandAnalyticsCounterList : public TCommCommandAnalyticsListOf<TAnalyticsCounterList> {
 public:
  using TCommCommandAnalyticsListOf::TCommCommandAnalyticsListOf;
  SENTROVA_CLASS(TCommCommandAnalyticsCounterList, (TCommCommandAnalyticsListOf<TAnalyticsCounterList>), ())
};
class TCommCommandAnalyticsZoneList : public TCommCommandAnalyticsListOf<TAnalyticsZoneList> {
 public:
  using TCommCommandAnalyticsListOf::TCommCommandAnalyticsListOf;
  SENTROVA_CLASS(TCommCommandAnalyticsZoneList, (TCommCommandAnalyticsListOf<TAnalyticsZoneList>), ())
};

// String "Name", Integer "EventType" (the event's number), Bytes "Data" (the
// event's bytes). Loading needs "Name" and "EventType"; the event is made anew
// for that number (no class: false).
class TCommCommandAnalyticsEvent : public TCommCommand {
 public:
  TCommCommandAnalyticsEvent() = default;
  // Data is a copy of data with its image; raises "Invalid event type" when
  // data's type has no class.
  TCommCommandAnalyticsEvent(std::string name, const TAnalyticsEvent& data);
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  std::string Name;
  std::unique_ptr<TAnalyticsEvent> Data;
  SENTROVA_CLASS(TCommCommandAnalyticsEvent, (TCommCommand), ())
};

#undef SENTROVA_ANALYTICS_EMPTY_COMMAND

// Registers the 28 message classes above under their class names.
void RegisterAnalyticsNetworkCommands();

}  // namespace sentrova::analytics
