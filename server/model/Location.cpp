#include "server/model/Location.h"

namespace dossiva::server::model {

using namespace core;

std::string TLocations::UniqueCountSQL(const std::string& column) const {
  return "select count(id) from locations where lower(" + column + "::varchar) = :param and deleted = false";
}

TOwnedList<TLocation> TLocations::ReturnList(bool includingDeleted) {
  if (includingDeleted) return ReturnList();
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText("select * from locations where (deleted = false)");
  query.Open();
  return ReadAll(query, {});
}

std::unique_ptr<TLocation> TLocations::ReturnItem(const TGUID& key, bool raiseException, bool includingDeleted) {
  if (includingDeleted) return ReturnItem(key, raiseException);
  try {
    return ReturnItem("(id = :id) and (deleted = false)", {TDBValue(key)}, {TFieldType::Guid});
  } catch (const EExceptionNotFound&) {
    if (raiseException) throw;
    return nullptr;
  }
}

}  // namespace dossiva::server::model
