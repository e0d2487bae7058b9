/*
 * Narrows the generic location list to live rows: the uniqueness count compares the lowercased
 * column text with the parameter and skips deleted rows, and list and item reads hide deleted rows
 * unless includingDeleted is set.
 */
#include "server/model/Location.h"

namespace dossiva::server::model {

using namespace core;
using base::TGUID;

std::string TLocations::UniqueCountSQL(const std::string& column) const {
  return "select count(id) from locations where lower(" + column + "::varchar) = :param and deleted = false";
}

TOwnedList<TLocation> TLocations::ReturnList(bool includingDeleted) { return ReturnListSkippingDeleted(includingDeleted); }

std::unique_ptr<TLocation> TLocations::ReturnItem(const TGUID& key, bool raiseException, bool includingDeleted) {
  return ReturnItemSkippingDeleted(key, raiseException, includingDeleted);
}

}  // namespace dossiva::server::model
