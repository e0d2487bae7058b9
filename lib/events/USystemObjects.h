#pragma once
// System objects: every configurable thing of an installation that the library
// can name (a camera, an I/O device, a user, a map, an event, a server ...), its
// type with text code and caption, the record that carries one object of any
// type with its binary and short text forms, and the identity record.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/enum.hpp>

#include "lib/base/UQUID.h"
#include "lib/base/USerialization.h"

namespace sentrova::events {

using sentrova::base::TBytes;
using sentrova::base::TQUID;

enum class TSystemObjectType : std::uint8_t {
  soUnknown,
  soCamera,
  soAudioOutputDeviceGroup,
  soIODevice,
  soAlertContact,
  soAlertGroup,
  soUser,
  soUserGroup,
  soScreenStyle,
  soMap,
  soGlobalEvent,
  soScheduledEvent,
  soAnalyticsConfiguration,
  soLPRConfiguration,
  soLPRList,
  soUserScreenView,
  soPublicScreenView,
  soLPREvent,
  soLPRPlate,
  soWebPage,
  soFailoverMonitor,
  soLPRPlateCategoryGroup,
  soObjectGroup,
  soOperationalMap,
  soSentrovaServer,
  soLPRZone,
  soLPRZoneGroup,
  soOperationalMapCustomObj,
  soBookmarkTitle,
};
BOOST_DESCRIBE_ENUM(TSystemObjectType, soUnknown, soCamera, soAudioOutputDeviceGroup, soIODevice, soAlertContact,
                    soAlertGroup, soUser, soUserGroup, soScreenStyle, soMap, soGlobalEvent, soScheduledEvent,
                    soAnalyticsConfiguration, soLPRConfiguration, soLPRList, soUserScreenView, soPublicScreenView,
                    soLPREvent, soLPRPlate, soWebPage, soFailoverMonitor, soLPRPlateCategoryGroup, soObjectGroup,
                    soOperationalMap, soSentrovaServer, soLPRZone, soLPRZoneGroup, soOperationalMapCustomObj,
                    soBookmarkTitle)

// Bit n = ordinal n, four bytes (ordinals 0..31).
using TSystemObjectTypes = sentrova::base::TSet<TSystemObjectType, 4>;
using TSystemObjectTypeArray = std::vector<TSystemObjectType>;

// The text code ("CAMERA", "IO_DEVICE", ...); empty for soUnknown and for an
// ordinal outside the enumeration.
std::string SystemObjectTypeToStr(TSystemObjectType value);
// The translated caption; empty for soUnknown and for an ordinal outside.
std::string SystemObjectTypeCaption(TSystemObjectType value);
// Objects of these types are identified by their QUID, all others by name.
bool SystemObjectTypeUsesQUID(TSystemObjectType value);
// The type of an ordinal read from outside; false for a number outside the
// one-byte range of the type.
bool SystemObjectTypeFromOrdinal(std::int64_t ordinal, TSystemObjectType& value);

struct TSystemObjectData {
  TSystemObjectType ObjectType = TSystemObjectType::soUnknown;
  TQUID ObjectQUID;          // zero when the object is identified by name only
  std::string ObjectName;
  std::string ObjectDescription;  // may hold the display text of a name that is a text variable
  TQUID ObjectGroup;         // the soObjectGroup object it belongs to; zero for none
  TBytes ObjectData;         // the object's own configuration record, serialized

  static TSystemObjectData Create(TSystemObjectType type, const TQUID& quid, std::string name,
                                  std::string description, const TQUID& group, TBytes data);
  void Clear() { *this = TSystemObjectData{}; }

  // A parameter set of Integer "ObjectType", Bytes "ObjectQUID" (16 bytes),
  // "ObjectName", "ObjectDescription", Bytes "ObjectGroup", Bytes "ObjectData".
  TBytes Serialize() const;
  // False for bytes that are not a parameter set and for a required parameter
  // that is missing or of another kind; the fields read before keep their new
  // values. A missing or malformed QUID reads as zero.
  bool Deserialize(const TBytes& data);

  // "1;Entrance" without a QUID, "OT:22;ID:<quid>;NM:Lobby" with one.
  std::string SaveObjectID() const;
  // Reads the short text form (see SaveObjectID); a bare name takes
  // defaultObjectStringType. The record is cleared first.
  bool LoadObjectID(std::string_view data, TSystemObjectType defaultObjectStringType);

  // The name, with the description in brackets (or the description alone when
  // the name is a text variable); with includeType prefixed by "[<caption>] ".
  std::string ObjectNameCaption(bool includeType) const;
  std::string ObjectQUIDOrName() const;

  // The sort key of sorted object lists: the type code, then the QUID text, and
  // for objects without QUID the zero QUID text followed by the name.
  static std::string GetSortingIdent(TSystemObjectType objectType, const TQUID& objectQUID,
                                     std::string_view objectName);
  std::string GetSortingIdent() const { return GetSortingIdent(ObjectType, ObjectQUID, ObjectName); }
};
BOOST_DESCRIBE_STRUCT(TSystemObjectData, (),
                      (ObjectType, ObjectQUID, ObjectName, ObjectDescription, ObjectGroup, ObjectData))

// One object's identity without its type and data.
struct TSystemObjectID {
  TQUID ObjectQUID;
  std::string ObjectName;

  static TSystemObjectID Create(const TQUID& quid, std::string name) { return {quid, std::move(name)}; }
  void Clear() { *this = TSystemObjectID{}; }
  // "ObjectQUID" as its 36-character text, then "ObjectName".
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);

  // With a zero QUID on either side: the names, without regard to case;
  // otherwise the QUIDs alone.
  friend bool operator==(const TSystemObjectID& a, const TSystemObjectID& b);
};
BOOST_DESCRIBE_STRUCT(TSystemObjectID, (), (ObjectQUID, ObjectName))

// Two fixed identifiers for the library's users, zero until the unit's start-up
// procedure (run by the library's start-up runner) has set them.
extern TQUID SystemObjectFixedQUID1;
extern TQUID SystemObjectFixedQUID0;
// The start-up procedure: sets SystemObjectFixedQUID1, then SystemObjectFixedQUID0.
void InitializeSystemObjectFixedQUIDs();

}  // namespace sentrova::events
