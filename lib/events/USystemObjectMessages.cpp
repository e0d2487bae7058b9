/*
 * Turns the system-object and object-group messages into named command parameters and back, and
 * registers all sixteen message classes. Each SaveParams writes its fields under fixed names, and
 * each LoadParams reads them back inside a try block, so any exception it raises becomes false.
 * Type arrays travel as a count "CO" plus one "REC<i>" per entry. Object and group lists travel as
 * packed lists, read with a cap of kMaxSystemObjectListSize. Messages that derive from
 * TCommCommandRegistrationResult add "RegistrationError" through the base class's save and load
 * helpers.
 */
#include "lib/events/USystemObjectMessages.h"

#include "lib/events/UEventsHelpers.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {

// The comma expression queues RegisterSystemObjectCommands while this unit's statics are
// initialised. The constant exists only to force that call; nothing outside this anonymous
// namespace can read it.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterSystemObjectCommands), true);

// Integer "REC<i>" per type.
void SaveTypeEntries(TCommParams& params, const TSystemObjectTypeArray& types) {
  // Keys count up from zero, so the types {A, B} become "REC0"=A and "REC1"=B. The caller writes
  // "CO" itself, before or after this call.
  for (std::size_t i = 0; i < types.size(); ++i)
    params.CreateIntegerParam("REC" + std::to_string(i), static_cast<std::int32_t>(types[i]));
}

// "CO" (missing: 0), then each "REC<i>" (required). The array grows with the
// entries actually read, whatever "CO" announces.
void LoadTypeArray(const TCommParams& params, TSystemObjectTypeArray& types) {
  // A "CO" that is zero or negative runs the loop no times and leaves an empty array.
  const std::int32_t count = params.ReadIntegerParam("CO", true, 0);
  // Clearing first keeps a reused command from holding entries of an earlier load. If a "REC<i>"
  // read throws, the array keeps only the entries read before it.
  types.clear();
  for (std::int32_t i = 0; i < count; ++i)
    types.push_back(ReadOrdinalParam<TSystemObjectType>(params, "REC" + std::to_string(i)));
}

// The required Bytes "RequestID"; false unless it holds exactly 16 bytes.
bool LoadRequestID(const TCommParams& params, TQUID& requestID) {
  return requestID.FromBytes(params.ReadBytesParam("RequestID"));
}

}  // namespace

// ---------------------------------------------------------------------------
// TCommCommandGetSystemObjects

TCommCommandGetSystemObjects::TCommCommandGetSystemObjects(const TQUID& requestID, TSystemObjectTypeArray objects,
                                                           TSystemObjectQueryType queryType,
                                                           TSystemObjectRegistrationGetSystemObjectsDataType dataType)
    : RequestID(requestID), Objects(std::move(objects)), QueryType(queryType), DataType(dataType) {}

TCommCommandGetSystemObjects::TCommCommandGetSystemObjects(const TQUID& requestID, const TSystemObjectTypes& objects,
                                                           TSystemObjectQueryType queryType,
                                                           TSystemObjectRegistrationGetSystemObjectsDataType dataType)
    : RequestID(requestID), QueryType(queryType), DataType(dataType) {
  // Probing ordinals 0 through 31 in turn puts the set's members in ascending order: a set holding
  // ordinals 5 and 2 gives Objects {2, 5}.
  for (int ordinal = 0; ordinal < 32; ++ordinal) {
    const auto type = static_cast<TSystemObjectType>(ordinal);
    if (objects.Contains(type)) Objects.push_back(type);
  }
}

TCommCommandGetSystemObjects::TCommCommandGetSystemObjects(const TQUID& requestID, TSystemObjectType object,
                                                           TSystemObjectQueryType queryType,
                                                           TSystemObjectRegistrationGetSystemObjectsDataType dataType)
    : RequestID(requestID), Objects{object}, QueryType(queryType), DataType(dataType) {}

// "CO" comes from Objects.size(), so it always matches the number of "REC<i>" entries written
// afterwards.
bool TCommCommandGetSystemObjects::SaveParams(TCommParams& params) {
  try {
    params.CreateIntegerParam("DTA", static_cast<std::int32_t>(DataType));
    params.CreateIntegerParam("CO", static_cast<std::int32_t>(Objects.size()));
    params.CreateBytesParam("RID", RequestID.ToBytes());
    params.CreateIntegerParam("QRT", static_cast<std::int32_t>(QueryType));
    SaveTypeEntries(params, Objects);
    return true;
  } catch (...) {
    return false;
  }
}

bool TCommCommandGetSystemObjects::LoadParams(TCommParams& params) {
  try {
    DataType = ReadOrdinalParam<TSystemObjectRegistrationGetSystemObjectsDataType>(params, "DTA");
    QueryType = ReadOrdinalParam<TSystemObjectQueryType>(params, "QRT");
    // The result of FromBytes is not checked, so a wrong-length "RID" does not fail this load.
    RequestID.FromBytes(params.ReadBytesParam("RID", true));
    LoadTypeArray(params, Objects);
    return true;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// TCommCommandSystemObjects

TCommCommandSystemObjects::TCommCommandSystemObjects(const TQUID& requestID, const TSystemObjectData& singleObject)
    : RequestID(requestID) {
  // Adding through TSystemObjectDataList::Add also indexes the object under its QUID when it is an
  // object group.
  Objects.Add(singleObject);
}

// The first object whose type is not soUnknown sets the type, and a later object of any other type
// returns soUnknown at once. For example, {A, A} gives A, {A, B} gives soUnknown, and {soUnknown,
// A} gives A, because an soUnknown object leaves the type unset.
TSystemObjectType TCommCommandSystemObjects::SystemObjectType() const {
  TSystemObjectType type = TSystemObjectType::soUnknown;
  for (const auto& object : Objects) {
    if (type == TSystemObjectType::soUnknown) type = object.ObjectType;
    else if (object.ObjectType != type) return TSystemObjectType::soUnknown;
  }
  return type;
}

// This method has no try block, so an exception from a write reaches the caller instead of
// becoming false.
bool TCommCommandSystemObjects::SaveParams(TCommParams& params) {
  params.CreateBytesParam("RequestID", RequestID.ToBytes());
  WritePackedList(params, "Objects", Objects);
  params.CreateIntegerParam("ClientID", ClientID);
  params.CreateStringParam("Username", Username);
  params.CreateStringParam("PeerAddr", PeerAddr);
  return true;
}

bool TCommCommandSystemObjects::LoadParams(TCommParams& params) {
  try {
    // A missing ClientID, Username or PeerAddr falls back to 0 or an empty string.
    ClientID = params.ReadIntegerParam("ClientID", true, 0);
    Username = params.ReadStringParam("Username", true, "");
    PeerAddr = params.ReadStringParam("PeerAddr", true, "");
    // A RequestID that is not exactly 16 bytes fails the whole load, unlike "RID" in
    // TCommCommandGetSystemObjects.
    if (!LoadRequestID(params, RequestID)) return false;
    // The packed-list read is capped at kMaxSystemObjectListSize, and its result is the result of
    // the load.
    return ReadPackedList(params, "Objects", Objects, sentrova::base::kMaxSystemObjectListSize);
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// TCommCommandGetSystemObject

TCommCommandGetSystemObject::TCommCommandGetSystemObject(const TQUID& requestID, TSystemObjectQueryType queryType,
                                                         TSystemObjectType objectType, const TQUID& objectQUID,
                                                         std::string objectName)
    : RequestID(requestID), QueryType(queryType), ObjectType(objectType) {
  // This constructor sends exactly one identity. The three-argument constructor leaves Objects
  // empty.
  Objects.Add(TSystemObjectID::Create(objectQUID, std::move(objectName)));
}

bool TCommCommandGetSystemObject::SaveParams(TCommParams& params) {
  params.CreateBytesParam("RequestID", RequestID.ToBytes());
  params.CreateIntegerParam("QueryType", static_cast<std::int32_t>(QueryType));
  params.CreateIntegerParam("ObjectType", static_cast<std::int32_t>(ObjectType));
  // The identity list goes through its own Serialize, not through WritePackedList like the object
  // lists.
  params.CreateBytesParam("Objects", Objects.Serialize());
  return true;
}

bool TCommCommandGetSystemObject::LoadParams(TCommParams& params) {
  try {
    QueryType = ReadOrdinalParam<TSystemObjectQueryType>(params, "QueryType");
    ObjectType = ReadOrdinalParam<TSystemObjectType>(params, "ObjectType");
    if (!LoadRequestID(params, RequestID)) return false;
    // The load succeeds only if Deserialize accepts the bytes.
    return Objects.Deserialize(params.ReadBytesParam("Objects", true));
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// TCommCommandSystemObject

TCommCommandSystemObject::TCommCommandSystemObject(const TQUID& requestID, const TSystemObjectData& data)
    : RequestID(requestID) {
  Objects.Add(data);
}

TSystemObjectData TCommCommandSystemObject::FirstObj() const {
  // Returns a copy of the first object, or a default-constructed record when the list is empty.
  return Objects.Count() > 0 ? Objects[0] : TSystemObjectData{};
}

bool TCommCommandSystemObject::SaveParams(TCommParams& params) {
  params.CreateBytesParam("RequestID", RequestID.ToBytes());
  WritePackedList(params, "Objects", Objects);
  // The base class writes "RegistrationError", and its result becomes this method's result.
  return SaveRegistrationResult(params);
}

bool TCommCommandSystemObject::LoadParams(TCommParams& params) {
  try {
    // The registration result is checked first; if it fails, the request id and the objects are
    // never read.
    if (!LoadRegistrationResult(params) || !LoadRequestID(params, RequestID)) return false;
    return ReadPackedList(params, "Objects", Objects, sentrova::base::kMaxSystemObjectListSize);
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// TCommCommandSystemObjectRegistrationResult

bool TCommCommandSystemObjectRegistrationResult::SaveParams(TCommParams& params) {
  params.CreateBytesParam("RequestID", RequestID.ToBytes());
  params.CreateStringParam("ObjectName", ObjectName);
  params.CreateIntegerParam("ClientID", ClientID);
  return SaveRegistrationResult(params);
}

bool TCommCommandSystemObjectRegistrationResult::LoadParams(TCommParams& params) {
  try {
    ObjectName = params.ReadStringParam("ObjectName");
    ClientID = params.ReadIntegerParam("ClientID", true, 0);
    if (!LoadRegistrationResult(params)) return false;
    // The request id is checked last. A wrong-length id fails the load after ObjectName, ClientID
    // and the registration result have already been set.
    return LoadRequestID(params, RequestID);
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Groups

bool TCommCommandSystemObjectGroups::SaveParams(TCommParams& params) {
  params.CreateIntegerParam("GroupType", static_cast<std::int32_t>(GroupType));
  // Groups go as a packed list of their record serialisation.
  WritePackedList(params, "Groups", Groups);
  return true;
}

bool TCommCommandSystemObjectGroups::LoadParams(TCommParams& params) {
  try {
    GroupType = ReadOrdinalParam<TSystemObjectType>(params, "GroupType");
    // The group list read has the same cap as the object lists.
    return ReadPackedList(params, "Groups", Groups, sentrova::base::kMaxSystemObjectListSize);
  } catch (...) {
    return false;
  }
}

bool TCommCommandSystemObjectGroup::SaveParams(TCommParams& params) {
  // "Data" holds the group's record bytes, with fields "QUID", "Name" and "Parent".
  params.CreateBytesParam("Data", Data.Serialize());
  return SaveRegistrationResult(params);
}

bool TCommCommandSystemObjectGroup::LoadParams(TCommParams& params) {
  try {
    if (!LoadRegistrationResult(params)) return false;
    // The registration result must load before Data is deserialised.
    return Data.Deserialize(params.ReadBytesParam("Data", true));
  } catch (...) {
    return false;
  }
}

bool TCommCommandSystemObjectGroupOK::SaveParams(TCommParams& params) {
  params.CreateIntegerParam("GroupType", static_cast<std::int32_t>(GroupType));
  // Only the group type and the registration result travel in this message.
  return SaveRegistrationResult(params);
}

bool TCommCommandSystemObjectGroupOK::LoadParams(TCommParams& params) {
  try {
    GroupType = ReadOrdinalParam<TSystemObjectType>(params, "GroupType");
    return LoadRegistrationResult(params);
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// TCommCommandSetSystemObjectUpdateMonitor

bool TCommCommandSetSystemObjectUpdateMonitor::SaveParams(TCommParams& params) {
  try {
    // "CO" is taken from Items.size(), so it agrees with the entries SaveTypeEntries writes next.
    params.CreateIntegerParam("CO", static_cast<std::int32_t>(Items.size()));
    SaveTypeEntries(params, Items);
    return true;
  } catch (...) {
    return false;
  }
}

bool TCommCommandSetSystemObjectUpdateMonitor::LoadParams(TCommParams& params) {
  try {
    // The array is cleared before it is read, so a failed load can leave Items holding only some
    // of the sent types.
    LoadTypeArray(params, Items);
    return true;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------

void RegisterSystemObjectCommands() {
  // Each call registers the class of one message. The messages with no SaveParams of their own in
  // this unit are registered here too.
  RegisterCommandClass(CommandClassOf<TCommCommandGetSystemObjects>());
  RegisterCommandClass(CommandClassOf<TCommCommandSystemObjects>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetSystemObject>());
  RegisterCommandClass(CommandClassOf<TCommCommandSystemObject>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetSystemObjects>());
  RegisterCommandClass(CommandClassOf<TCommCommandDelSystemObjects>());
  RegisterCommandClass(CommandClassOf<TCommCommandSystemObjectRegistrationResult>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetSystemObjectGroups>());
  RegisterCommandClass(CommandClassOf<TCommCommandSystemObjectGroups>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetSystemObjectGroup>());
  RegisterCommandClass(CommandClassOf<TCommCommandSystemObjectGroup>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetSystemObjectGroups>());
  RegisterCommandClass(CommandClassOf<TCommCommandDelSystemObjectGroup>());
  RegisterCommandClass(CommandClassOf<TCommCommandSystemObjectGroupOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetSystemObjectUpdateMonitor>());
  RegisterCommandClass(CommandClassOf<TCommCommandSystemObjectUpdateNotification>());
}

}  // namespace sentrova::events
