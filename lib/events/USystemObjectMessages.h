#pragma once
// The messages by which a client asks a server for system objects and object
// groups, stores or deletes them, and follows changes to them.
//
// The sender fields ClientID, Username and PeerAddr travel as the sender wrote
// them: a receiver takes the identity of its peer from its own session, never
// from these fields.
#include <cstdint>
#include <string>

#include <boost/describe/enum.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/base/URegistrationResult.h"
#include "lib/events/USystemObjectLists.h"
#include "lib/events/USystemObjects.h"

namespace sentrova::events {

using sentrova::base::TCommCommand;
using sentrova::base::TCommCommandRegistrationResult;
using sentrova::base::TCommParams;

// Objects asked for their configuration or for a user.
enum class TSystemObjectQueryType : std::uint8_t { sqRegistration, sqUser };
BOOST_DESCRIBE_ENUM(TSystemObjectQueryType, sqRegistration, sqUser)

// What the answer carries per object beside its identity.
enum class TSystemObjectRegistrationGetSystemObjectsDataType : std::uint8_t { odNoData, odData, odExtendedColumns };
BOOST_DESCRIBE_ENUM(TSystemObjectRegistrationGetSystemObjectsDataType, odNoData, odData, odExtendedColumns)

enum class TSystemObjectUpdateType : std::uint8_t { souNone, souAdded, souModified, souDeleted };
BOOST_DESCRIBE_ENUM(TSystemObjectUpdateType, souNone, souAdded, souModified, souDeleted)

// Integer "DTA", "CO", Bytes "RID", Integer "QRT", then Integer "REC<i>" per type.
class TCommCommandGetSystemObjects : public TCommCommand {
 public:
  TCommCommandGetSystemObjects() = default;
  TCommCommandGetSystemObjects(const TQUID& requestID, TSystemObjectTypeArray objects,
                               TSystemObjectQueryType queryType,
                               TSystemObjectRegistrationGetSystemObjectsDataType dataType);
  // The set's members in ascending order.
  TCommCommandGetSystemObjects(const TQUID& requestID, const TSystemObjectTypes& objects,
                               TSystemObjectQueryType queryType,
                               TSystemObjectRegistrationGetSystemObjectsDataType dataType);
  TCommCommandGetSystemObjects(const TQUID& requestID, TSystemObjectType object, TSystemObjectQueryType queryType,
                               TSystemObjectRegistrationGetSystemObjectsDataType dataType);

  TQUID RequestID;
  TSystemObjectTypeArray Objects;
  TSystemObjectQueryType QueryType = TSystemObjectQueryType::sqRegistration;
  TSystemObjectRegistrationGetSystemObjectsDataType DataType =
      TSystemObjectRegistrationGetSystemObjectsDataType::odNoData;

  bool SaveParams(TCommParams& params) override;
  // A "RID" of any length but 16 gives the zero id.
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandGetSystemObjects, (TCommCommand), (RequestID, Objects, QueryType, DataType))
};

// Bytes "RequestID", Bytes "Objects" (compressed list), Integer "ClientID",
// "Username", "PeerAddr".
class TCommCommandSystemObjects : public TCommCommand {
 public:
  TCommCommandSystemObjects() = default;
  explicit TCommCommandSystemObjects(const TQUID& requestID) : RequestID(requestID) {}
  TCommCommandSystemObjects(const TQUID& requestID, const TSystemObjectData& singleObject);

  TQUID RequestID;
  TSystemObjectDataList Objects;
  std::int32_t ClientID = 0;
  std::string Username;
  std::string PeerAddr;

  // The one type of all objects; soUnknown for none or for two types.
  TSystemObjectType SystemObjectType() const;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSystemObjects, (TCommCommand), (RequestID, Objects, ClientID, Username, PeerAddr))
};

class TCommCommandSetSystemObjects : public TCommCommandSystemObjects {
 public:
  using TCommCommandSystemObjects::TCommCommandSystemObjects;
  SENTROVA_CLASS(TCommCommandSetSystemObjects, (TCommCommandSystemObjects), ())
};

class TCommCommandDelSystemObjects : public TCommCommandSystemObjects {
 public:
  using TCommCommandSystemObjects::TCommCommandSystemObjects;
  SENTROVA_CLASS(TCommCommandDelSystemObjects, (TCommCommandSystemObjects), ())
};

// Bytes "RequestID", Integer "QueryType", Integer "ObjectType", Bytes "Objects"
// (identity list, not compressed).
class TCommCommandGetSystemObject : public TCommCommand {
 public:
  TCommCommandGetSystemObject() = default;
  TCommCommandGetSystemObject(const TQUID& requestID, TSystemObjectQueryType queryType,
                              TSystemObjectType objectType)
      : RequestID(requestID), QueryType(queryType), ObjectType(objectType) {}
  TCommCommandGetSystemObject(const TQUID& requestID, TSystemObjectQueryType queryType, TSystemObjectType objectType,
                              const TQUID& objectQUID, std::string objectName);

  TQUID RequestID;
  TSystemObjectQueryType QueryType = TSystemObjectQueryType::sqRegistration;
  TSystemObjectType ObjectType = TSystemObjectType::soUnknown;
  TSystemObjectIDList Objects;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandGetSystemObject, (TCommCommand), (RequestID, QueryType, ObjectType, Objects))
};

// Bytes "RequestID", Bytes "Objects" (compressed list), Integer "RegistrationError".
class TCommCommandSystemObject : public TCommCommandRegistrationResult {
 public:
  TCommCommandSystemObject() = default;
  explicit TCommCommandSystemObject(const TQUID& requestID) : RequestID(requestID) {}
  TCommCommandSystemObject(const TQUID& requestID, const TSystemObjectData& data);

  TQUID RequestID;
  TSystemObjectDataList Objects;

  // The first object; a cleared record when there is none.
  TSystemObjectData FirstObj() const;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSystemObject, (TCommCommandRegistrationResult), (RequestID, Objects))
};

// Bytes "RequestID", "ObjectName", Integer "ClientID", Integer "RegistrationError".
class TCommCommandSystemObjectRegistrationResult : public TCommCommandRegistrationResult {
 public:
  TCommCommandSystemObjectRegistrationResult() = default;
  TCommCommandSystemObjectRegistrationResult(const TQUID& requestID, std::string objectName)
      : RequestID(requestID), ObjectName(std::move(objectName)) {}

  TQUID RequestID;
  std::string ObjectName;
  std::int32_t ClientID = 0;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSystemObjectRegistrationResult, (TCommCommandRegistrationResult),
                 (RequestID, ObjectName, ClientID))
};

class TCommCommandGetSystemObjectGroups : public TCommCommand {
 public:
  TCommCommandGetSystemObjectGroups() = default;
  explicit TCommCommandGetSystemObjectGroups(TSystemObjectType groupType) : GroupType(groupType) {}
  TSystemObjectType GroupType = TSystemObjectType::soUnknown;
  SENTROVA_CLASS(TCommCommandGetSystemObjectGroups, (TCommCommand), (GroupType))
};

// Integer "GroupType", Bytes "Groups" (compressed list).
class TCommCommandSystemObjectGroups : public TCommCommand {
 public:
  TCommCommandSystemObjectGroups() = default;
  explicit TCommCommandSystemObjectGroups(TSystemObjectType groupType) : GroupType(groupType) {}

  TSystemObjectType GroupType = TSystemObjectType::soUnknown;
  TSystemObjectGroupDataList Groups;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSystemObjectGroups, (TCommCommand), (GroupType, Groups))
};

class TCommCommandSetSystemObjectGroups : public TCommCommandSystemObjectGroups {
 public:
  using TCommCommandSystemObjectGroups::TCommCommandSystemObjectGroups;
  SENTROVA_CLASS(TCommCommandSetSystemObjectGroups, (TCommCommandSystemObjectGroups), ())
};

class TCommCommandGetSystemObjectGroup : public TCommCommand {
 public:
  TCommCommandGetSystemObjectGroup() = default;
  TCommCommandGetSystemObjectGroup(TSystemObjectType groupType, const TQUID& groupID)
      : GroupType(groupType), GroupID(groupID) {}
  TSystemObjectType GroupType = TSystemObjectType::soUnknown;
  TQUID GroupID;
  SENTROVA_CLASS(TCommCommandGetSystemObjectGroup, (TCommCommand), (GroupType, GroupID))
};

// Bytes "Data" (the group's Serialize), Integer "RegistrationError".
class TCommCommandSystemObjectGroup : public TCommCommandRegistrationResult {
 public:
  TCommCommandSystemObjectGroup() = default;
  explicit TCommCommandSystemObjectGroup(const TSystemObjectGroupData& data) : Data(data) {}

  TSystemObjectGroupData Data;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSystemObjectGroup, (TCommCommandRegistrationResult), (Data))
};

// QUIDs: the groups to delete as text, in a form sender and receiver agree on.
class TCommCommandDelSystemObjectGroup : public TCommCommand {
 public:
  TCommCommandDelSystemObjectGroup() = default;
  TCommCommandDelSystemObjectGroup(TSystemObjectType groupType, std::string quids)
      : GroupType(groupType), QUIDs(std::move(quids)) {}
  TSystemObjectType GroupType = TSystemObjectType::soUnknown;
  std::string QUIDs;
  SENTROVA_CLASS(TCommCommandDelSystemObjectGroup, (TCommCommand), (GroupType, QUIDs))
};

// Integer "GroupType", Integer "RegistrationError".
class TCommCommandSystemObjectGroupOK : public TCommCommandRegistrationResult {
 public:
  TCommCommandSystemObjectGroupOK() = default;
  explicit TCommCommandSystemObjectGroupOK(TSystemObjectType groupType) : GroupType(groupType) {}

  TSystemObjectType GroupType = TSystemObjectType::soUnknown;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSystemObjectGroupOK, (TCommCommandRegistrationResult), (GroupType))
};

// Integer "CO", then Integer "REC<i>" per type.
class TCommCommandSetSystemObjectUpdateMonitor : public TCommCommand {
 public:
  TCommCommandSetSystemObjectUpdateMonitor() = default;
  explicit TCommCommandSetSystemObjectUpdateMonitor(TSystemObjectTypeArray items) : Items(std::move(items)) {}

  TSystemObjectTypeArray Items;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSetSystemObjectUpdateMonitor, (TCommCommand), (Items))
};

// The object travels in its generic record form (fields by name), not in the
// form of TSystemObjectData::Serialize.
class TCommCommandSystemObjectUpdateNotification : public TCommCommand {
 public:
  TCommCommandSystemObjectUpdateNotification() = default;
  TCommCommandSystemObjectUpdateNotification(const TSystemObjectData& systemObject, TSystemObjectUpdateType updateType,
                                             TBytes customData)
      : SystemObject(systemObject), UpdateType(updateType), CustomData(std::move(customData)) {}
  TSystemObjectData SystemObject;
  TSystemObjectUpdateType UpdateType = TSystemObjectUpdateType::souNone;
  TBytes CustomData;
  SENTROVA_CLASS(TCommCommandSystemObjectUpdateNotification, (TCommCommand), (SystemObject, UpdateType, CustomData))
};

// Registers the sixteen messages (handed to AddCommandRegistrationProc when
// this unit loads).
void RegisterSystemObjectCommands();

}  // namespace sentrova::events
