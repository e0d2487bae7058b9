/*
 * Builds the web layer's database hooks on top of the server's thread-connection helpers.
 */
#include "server/host/DatabaseHooks.h"

#include "server/core/DB.h"

namespace dossiva::server::host {

TRequestConnectionHook ThreadConnectionPerRequest() {
  // The guard is type-erased into a shared_ptr<void>, so the request's connection lasts as long as
  // the context holds that pointer.
  return [] { return std::static_pointer_cast<void>(std::make_shared<core::TThreadConnectionGuard>()); };
}

TUploadOwnerCheck OwnerRecordExists() {
  return [](const TFileTransferConfig& rule, std::string_view ownerId) {
    const auto id = base::TGUID::TryParseAny(ownerId);
    // An owner id that does not parse gives false before any query runs.
    return id && core::TDB::SelectRecordExists(rule.ResourceName, *id);
  };
}

std::function<void()> WithThreadConnection(std::function<void()> job) {
  return [job = std::move(job)] { core::RunWithThreadConnection(job); };
}

}  // namespace dossiva::server::host
