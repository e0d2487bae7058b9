/*
 * Gives the two audit query-filter records their byte form through the generic record serializer,
 * and gives the search-data message a hand-written parameter form. It also queues
 * RegisterAuditCommands with AddCommandRegistrationProc when this unit is loaded, so the ten
 * message classes can be registered later.
 */
#include "lib/events/UAudit.h"

#include "lib/base/USerialization.h"
#include "lib/events/UEventsHelpers.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {
// The comma expression makes the queueing happen during static initialization. The bool itself is
// read nowhere in this unit.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterAuditCommands), true);
}  // namespace

TBytes TAuditQueryFilter::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TAuditQueryFilter::Deserialize(const TBytes& data) { return TRecordSerialization::Deserialize(*this, data); }

TBytes TAuditQueryAvailableFilter::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TAuditQueryAvailableFilter::Deserialize(const TBytes& data) {
  return TRecordSerialization::Deserialize(*this, data);
}

TCommCommandAuditSearchData::TCommCommandAuditSearchData(std::string serverID, const TAuditList& recordList)
    : ServerID(std::move(serverID)) {
  RecordList.Assign(recordList);
}

bool TCommCommandAuditSearchData::SaveParams(TCommParams& params) {
  try {
    params.CreateStringParam("ServerID", ServerID);
    // Any exception from either write becomes false, so saving never throws to the caller.
    WritePackedList(params, "List", RecordList);
    return true;
  } catch (...) {
    return false;
  }
}

bool TCommCommandAuditSearchData::LoadParams(TCommParams& params) {
  try {
    ServerID = params.ReadStringParam("ServerID", true, "");
    // The list read is capped by kMaxAuditListSize, and its result becomes the load's result. When
    // the list fails, ServerID has already been overwritten.
    return ReadPackedList(params, "List", RecordList, sentrova::base::kMaxAuditListSize);
  } catch (...) {
    return false;
  }
}

// A message class is registered by this procedure only if it is listed here.
void RegisterAuditCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandAuditInsert>());
  RegisterCommandClass(CommandClassOf<TCommCommandAuditStartSearch>());
  RegisterCommandClass(CommandClassOf<TCommCommandAuditQueryStartSearch>());
  RegisterCommandClass(CommandClassOf<TCommCommandAuditQueryGetAvailableFilters>());
  RegisterCommandClass(CommandClassOf<TCommCommandAuditQueryAvailableFilters>());
  RegisterCommandClass(CommandClassOf<TCommCommandAuditSearchComplete>());
  RegisterCommandClass(CommandClassOf<TCommCommandAuditSearchData>());
  RegisterCommandClass(CommandClassOf<TCommCommandAuditSearchStop>());
  RegisterCommandClass(CommandClassOf<TCommCommandAuditSearchFetchNext>());
  RegisterCommandClass(CommandClassOf<TCommCommandAuditSearchError>());
}

}  // namespace sentrova::events
