#pragma once
// A status code per system object (camera, I/O device, user ...) reported to a
// client: the record, a list searchable by object, and the two messages. A
// client asks for reports with TCommCommandSetClientObjectStatusMonitor; the
// reports travel as TCommCommandClientObjectStatusData.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/describe/class.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/USystemObjects.h"

namespace sentrova::media {

using sentrova::events::TSystemObjectType;

struct TClientObjectStatus {
  TSystemObjectType ObjectType = TSystemObjectType::soUnknown;
  std::string ObjectName;
  std::int32_t ObjectStatus = 0;  // its meaning belongs to the object kind

  static TClientObjectStatus Create(TSystemObjectType objectType, std::string objectName, std::int32_t objectStatus);
  // Fills this record and returns a copy of it.
  TClientObjectStatus SetData(TSystemObjectType objectType, std::string objectName, std::int32_t objectStatus);
  // The object key: the decimal ordinal of ObjectType, "_" and ObjectName
  // (camera "Gate": "1_Gate").
  std::string ID() const;
};
BOOST_DESCRIBE_STRUCT(TClientObjectStatus, (), (ObjectType, ObjectName, ObjectStatus))

// The key IDs are built the same way from a type and a name.
std::string ClientObjectStatusID(TSystemObjectType objectType, std::string_view objectName);

// Ordered by ID, compared without regard to case.
class TClientObjectStatusList : public sentrova::base::TSerializableSimpleDataList<TClientObjectStatus> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;

  // The record whose ID equals the key of the arguments, ignoring case: binary
  // search on a sorted list, otherwise from the start; -1 when none.
  int IndexOf(TSystemObjectType objectType, std::string_view objectName) const;

 protected:
  int Compare(const TClientObjectStatus& left, const TClientObjectStatus& right) const override;
};

// No parameters.
class TCommCommandSetClientObjectStatusMonitor : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandSetClientObjectStatusMonitor, (sentrova::base::TCommCommand), ())
};

// Bytes "List": the list's binary form, zlib-compressed.
class TCommCommandClientObjectStatusData : public sentrova::base::TCommCommand {
 public:
  TClientObjectStatusList List;

  bool SaveParams(sentrova::base::TCommParams& params) override;
  // False when "List" is missing, does not inflate or does not load.
  bool LoadParams(sentrova::base::TCommParams& params) override;

  SENTROVA_CLASS(TCommCommandClientObjectStatusData, (sentrova::base::TCommCommand), (List))
};

// Registers both messages; handed to the command-registration list when the
// unit loads.
void RegisterClientObjectStatusCommands();

}  // namespace sentrova::media
