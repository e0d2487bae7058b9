/*
 * Implements the client object status record, its keyed list and the two command messages, and
 * queues their registration when the unit loads. A record's key is its ID, the type ordinal
 * followed by the name, and the list uses that key both to order its records and to look them up.
 */
#include "lib/media/drivers/UClientObjectStatusLibrary.h"

#include <utility>

#include "lib/media/UPackedLists.h"

namespace sentrova::media {

using namespace sentrova::base;

namespace {

// Evaluated during static initialisation, so the registration procedure is queued before main
// runs; the bool only carries the call.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterClientObjectStatusCommands), true);

}  // namespace

TClientObjectStatus TClientObjectStatus::Create(TSystemObjectType objectType, std::string objectName,
                                                std::int32_t objectStatus) {
  TClientObjectStatus status;
  // SetData returns a copy of the filled record, and that copy is what Create returns.
  return status.SetData(objectType, std::move(objectName), objectStatus);
}

TClientObjectStatus TClientObjectStatus::SetData(TSystemObjectType objectType, std::string objectName,
                                                 std::int32_t objectStatus) {
  ObjectType = objectType;
  ObjectName = std::move(objectName);
  ObjectStatus = objectStatus;
  return *this;
}

std::string ClientObjectStatusID(TSystemObjectType objectType, std::string_view objectName) {
  std::string id = std::to_string(static_cast<int>(objectType));
  id += '_';
  id += objectName;
  return id;
}

std::string TClientObjectStatus::ID() const { return ClientObjectStatusID(ObjectType, ObjectName); }

int TClientObjectStatusList::Compare(const TClientObjectStatus& left, const TClientObjectStatus& right) const {
  // Ignores case, like IndexOf, so a sorted list can be searched with the same key.
  return TextCompare(left.ID(), right.ID());
}

int TClientObjectStatusList::IndexOf(TSystemObjectType objectType, std::string_view objectName) const {
  const std::string key = ClientObjectStatusID(objectType, objectName);
  if (Sorted())
    return Locate(key, [](const TClientObjectStatus& item, const std::string& k) { return TextCompare(item.ID(), k); },
                  0);
  return FindIndex(key, [](const TClientObjectStatus& item, const std::string& k) { return TextEquals(item.ID(), k); });
}

bool TCommCommandClientObjectStatusData::SaveParams(TCommParams& params) {
  try {
    sentrova::events::WritePackedList(params, "List", List);
    return true;
  } catch (...) {
    return false;
  }
}

bool TCommCommandClientObjectStatusData::LoadParams(TCommParams& params) {
  try {
    // kMaxClientObjectStatusListSize is passed to the strict reader as the size limit, and any
    // exception becomes false.
    return ReadPackedListStrict(params, "List", List, sentrova::base::kMaxClientObjectStatusListSize);
  } catch (...) {
    return false;
  }
}

void RegisterClientObjectStatusCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandSetClientObjectStatusMonitor>());
  RegisterCommandClass(CommandClassOf<TCommCommandClientObjectStatusData>());
}

}  // namespace sentrova::media
