#pragma once
// Audit records and messages: who did what to which object, when, with which
// details, how severe and in which category; the list that carries search
// results, the search criteria, and the messages that insert an entry and run a
// search. The event kinds (TAuditEvent, AuditEventCaption) are lib/base's.
#include <cstdint>
#include <string>

#include <boost/describe/enum.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/base/UCommParams.h"
#include "lib/base/ULongEnums.h"
#include "lib/base/USimpleDataList.h"

namespace sentrova::events {

using sentrova::base::TAuditEvent;
using sentrova::base::TBytes;
using sentrova::base::TCommCommand;
using sentrova::base::TCommParams;
using sentrova::base::TDateTime;

// The kind of object an entry is about (one byte; identifiers as spelled, since
// the serialized forms carry them).
SENTROVA_LONG_ENUM(TAuditObjectType, std::uint8_t,
    (aoNone)(aoServerConfiguration)(aoDirectory)(aoAlertContact)(aoAlertGroup)(aoUser)(aoCamera)
    (aoLogServerConfiguration)(aoWebServerCofiguration)(aoIPFilter)(aoScreenStyle)(aoEventLogConfiguration)
    (aoView)(aoDiskLimit)(aoAdvancedSearch)(aoMediaPlayback)(aoAchiving)(aoIODevice)(aoUserGroup)(aoIP)
    (aoNetworkUnit)(aoMap)(aoPlaybackView)(aoMediaProfile)(aoAlarmOutputAction)(aoScheduledEvent)(aoLPRList)
    (aoGlobalEvent)(aoAnalyticsConfiguration)(aoLPRConfiguration)(aoServer)(aoPublicView)(aoCameraPrivacyMode)
    (aoAudioOutputDeviceGroup)(aoRTSPInterface)(aoRTSPInterfaceConfiguration)(aoCameraPTZ)(aoLPREvent)
    (aoLPRPlate)(aoMediaPlaybackExportation)(aoBookmark)(aoFailoverServerMonitor)(aoLPRPlateCategoryGroup)
    (aoWebPage)(aoEdgeRecordingSettings)(aoAnalyticsConfigurationsOptions)(aoLPRConfigurationsOptions)
    (aoReportAuthenticationSettings)(aoUsersOptions)(aoSystemObjectGroup)(aoOperationalMap)(aoAudioClip)
    (aoRecordingLock)(aoLPRZone)(aoLPRZoneGroup)(aoRecordings)(aoOperationalMapCustomObject))

// Severity of an entry.
enum class TAuditEventType : std::uint8_t { etNone, etInfo, etWarning, etError };
BOOST_DESCRIBE_ENUM(TAuditEventType, etNone, etInfo, etWarning, etError)

enum class TAuditCategory : std::uint8_t { acNone, acUserAction, acServerConnection };
BOOST_DESCRIBE_ENUM(TAuditCategory, acNone, acUserAction, acServerConnection)

struct TAuditData {
  TDateTime DateTime = 0;
  std::string User;  // the operator's user name
  std::string IP;    // the address of the operator's station
  TAuditEvent Event = TAuditEvent::aeNone;
  TAuditObjectType ObjectType = TAuditObjectType::aoNone;
  std::string ObjectName;
  std::string Complement;  // details; for a configuration change its audit change text
  TAuditEventType EventType = TAuditEventType::etNone;
  TAuditCategory Category = TAuditCategory::acNone;
};
BOOST_DESCRIBE_STRUCT(TAuditData, (),
                      (DateTime, User, IP, Event, ObjectType, ObjectName, Complement, EventType, Category))
SENTROVA_DATETIME_FIELDS(TAuditData, DateTime)

class TAuditList : public sentrova::base::TSerializableSimpleDataList<TAuditData> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

struct TAuditSearchData {
  TDateTime InitialDateTime = 0;
  TDateTime FinalDateTime = 0;
  TAuditCategory Category = TAuditCategory::acNone;
  std::string Keyword;
  bool Exact = false;  // the keyword matches exactly
};
BOOST_DESCRIBE_STRUCT(TAuditSearchData, (), (InitialDateTime, FinalDateTime, Category, Keyword, Exact))
SENTROVA_DATETIME_FIELDS(TAuditSearchData, InitialDateTime, FinalDateTime)

// Query criteria in a form that client and server agree on; carried unread.
struct TAuditQueryFilter {
  TBytes DateTime;
  TBytes EventType;
  TBytes Category;
  TBytes Event;
  TBytes ObjectType;
  TBytes Keyword;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TAuditQueryFilter, (), (DateTime, EventType, Category, Event, ObjectType, Keyword))

// The event and object-type criteria a server can offer; carried unread.
struct TAuditQueryAvailableFilter {
  TBytes Event;
  TBytes ObjectType;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TAuditQueryAvailableFilter, (), (Event, ObjectType))

// One audit entry to record; time, user and address are the receiver's.
class TCommCommandAuditInsert : public TCommCommand {
 public:
  TCommCommandAuditInsert() = default;
  TCommCommandAuditInsert(TAuditEvent event, TAuditObjectType objectType, std::string objectName, std::string details,
                          TAuditEventType category)
      : Event(event),
        ObjectType(objectType),
        ObjectName(std::move(objectName)),
        Details(std::move(details)),
        Category(category) {}
  TAuditEvent Event = TAuditEvent::aeNone;
  TAuditObjectType ObjectType = TAuditObjectType::aoNone;
  std::string ObjectName;
  std::string Details;
  TAuditEventType Category = TAuditEventType::etNone;  // the severity, whatever the name says
  SENTROVA_CLASS(TCommCommandAuditInsert, (TCommCommand), (Event, ObjectType, ObjectName, Details, Category))
};

class TCommCommandAuditStartSearch : public TCommCommand {
 public:
  TCommCommandAuditStartSearch() = default;
  explicit TCommCommandAuditStartSearch(const TAuditSearchData& searchData) : SearchData(searchData) {}
  TAuditSearchData SearchData;
  SENTROVA_CLASS(TCommCommandAuditStartSearch, (TCommCommand), (SearchData))
};

class TCommCommandAuditQueryStartSearch : public TCommCommand {
 public:
  TCommCommandAuditQueryStartSearch() = default;
  explicit TCommCommandAuditQueryStartSearch(const TAuditQueryFilter& filter) : Filter(filter) {}
  TAuditQueryFilter Filter;
  SENTROVA_CLASS(TCommCommandAuditQueryStartSearch, (TCommCommand), (Filter))
};

class TCommCommandAuditQueryGetAvailableFilters : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandAuditQueryGetAvailableFilters, (TCommCommand), ())
};

class TCommCommandAuditQueryAvailableFilters : public TCommCommand {
 public:
  TCommCommandAuditQueryAvailableFilters() = default;
  explicit TCommCommandAuditQueryAvailableFilters(const TAuditQueryAvailableFilter& data) : Data(data) {}
  TAuditQueryAvailableFilter Data;
  SENTROVA_CLASS(TCommCommandAuditQueryAvailableFilters, (TCommCommand), (Data))
};

// One portion of search results from one server: "ServerID", then Bytes "List"
// (the compressed list).
class TCommCommandAuditSearchData : public TCommCommand {
 public:
  TCommCommandAuditSearchData() = default;
  // A copy of recordList's entries; the caller keeps its list.
  TCommCommandAuditSearchData(std::string serverID, const TAuditList& recordList);

  std::string ServerID;
  TAuditList RecordList;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandAuditSearchData, (TCommCommand), (ServerID, RecordList))
};

class TCommCommandAuditSearchFetchNext : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandAuditSearchFetchNext, (TCommCommand), ())
};

class TCommCommandAuditSearchStop : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandAuditSearchStop, (TCommCommand), ())
};

class TCommCommandAuditSearchComplete : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandAuditSearchComplete, (TCommCommand), ())
};

class TCommCommandAuditSearchError : public TCommCommand {
 public:
  TCommCommandAuditSearchError() = default;
  explicit TCommCommandAuditSearchError(std::string serverID) : ServerID(std::move(serverID)) {}
  std::string ServerID;
  SENTROVA_CLASS(TCommCommandAuditSearchError, (TCommCommand), (ServerID))
};

// Registers the ten messages (handed to AddCommandRegistrationProc when this
// unit loads).
void RegisterAuditCommands();

}  // namespace sentrova::events
