/*
 * Keeps incident types as a tree linked by owner_id and guards that tree when a type's owner
 * changes, when a type is deleted and when the types are read back. CheckItem rejects a new owner
 * that would close a cycle through two or more other types. DoUpdate resolves the direct two-type
 * swap after the inherited update, and ExecLogicalDelete lifts a deleted type's children to the
 * top level. BuildTree turns the flat list into nested "childs", placing even types whose owners
 * are missing or cyclic. The permission list answers which groups, and so which users, hold rights
 * on each type.
 */
#include "server/model/IncidentType.h"

#include <algorithm>
#include <map>
#include <set>

#include "server/core/DB.h"
#include "server/core/Utils.h"
#include "server/model/User.h"

namespace dossiva::server::model {

using namespace core;
using base::TGUID;

namespace {

// The owner of a type as stored (none when the type or its owner is missing).
std::optional<TGUID> StoredOwner(const TGUID& key) {
  // No deleted filter, so owners are followed through deleted rows too.
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText("select owner_id from incident_types where id = :id");
  query.ParamByName("id").SetGuid(key);
  query.Open();
  if (query.Eof() || query.Fields(0).IsNull()) return std::nullopt;
  return TGUID(query.Fields(0).AsGuid());
}

// Depth-first over the whole tree, children included; the first match wins.
TIncidentTypeDetails* FindNode(TOwnedList<TIncidentTypeDetails>& level, const TGUID& key) {
  for (auto& node : level) {
    if (node->GetKey() == key) return node.get();
    if (auto* found = FindNode(node->childs, key)) return found;
  }
  return nullptr;
}

}  // namespace

// The column name goes into the text as given; only the compared value is bound.
std::string TIncidentTypes::UniqueCountSQL(const std::string& column) const {
  return "select count(id) from incident_types where lower(" + column + "::varchar) = :param and deleted = false";
}

void TIncidentTypes::CheckItem(TObject& item, TErrorResponsePtr& errorResponse) {
  auto* type = dynamic_cast<TIncidentTypeCustom*>(&item);
  if (!type || !type->owner_id || type->owner_id->IsEmpty()) return;
  const TGUID self = type->GetKey();
  if (*type->owner_id == self) {
    TErrorResponse::AddErrorToList(errorResponse, "owner_id");
    return;
  }
  // Walk up from the new owner. Reaching this type right above the owner is the
  // swap that DoUpdate resolves; reaching it further up would close a longer cycle.
  std::set<TGUID> seen{*type->owner_id};
  auto current = StoredOwner(*type->owner_id);
  // Depth counts links from this type: the new owner is depth 1. If B's owner is A, A is found at
  // depth 2, the swap, and passes. With B under C and C under A, A is found at depth 3 and is
  // rejected.
  for (int depth = 2; current; ++depth) {
    if (*current == self) {
      if (depth >= 3) TErrorResponse::AddErrorToList(errorResponse, "owner_id");
      return;
    }
    // Without this set, an existing cycle above the new owner would loop forever.
    if (!seen.insert(*current).second) return;  // a cycle that does not include this type
    current = StoredOwner(*current);
  }
}

bool TIncidentTypes::DoUpdate(TModel& currentItem, TModel& customItem, TErrorResponsePtr& errorResponse) {
  // The owner is touched only after the inherited update succeeds.
  if (!TModelList<TIncidentTypeDetails>::DoUpdate(currentItem, customItem, errorResponse)) return false;
  auto* custom = dynamic_cast<TIncidentTypeCustom*>(&customItem);
  if (!custom || !custom->owner_id || custom->owner_id->IsEmpty()) return true;
  auto owner = ReturnItem(*custom->owner_id, false, false);
  // Only the direct swap is undone here; CheckItem has already rejected longer chains.
  if (owner->owner_id && *owner->owner_id == currentItem.GetKey()) {
    TQuery query(platform::db::RequireThreadConnection());
    query.SQL().SetText("update incident_types set owner_id = null where id = :id");
    query.ParamByName("id").SetGuid(owner->GetKey());
    query.ExecSQL();
  }
  return true;
}

void TIncidentTypes::ExecLogicalDelete(const TGUID& key, TQuery& query) {
  TModelList<TIncidentTypeDetails>::ExecLogicalDelete(key, query);
  // The query is reused with new text, so its earlier statement is closed first.
  query.Close();
  query.SQL().SetText("update incident_types set owner_id = null where owner_id = :owner_id");
  query.ParamByName("owner_id").SetGuid(key);
  query.ExecSQL();
}

TOwnedList<TIncidentTypeDetails> TIncidentTypes::ReturnList(bool includingDeleted, bool agroupChilds) {
  auto list = ReturnListSkippingDeleted(includingDeleted);
  if (!agroupChilds) return list;
  return BuildTree(std::move(list));
}

TOwnedList<TIncidentTypeDetails> TIncidentTypes::BuildTree(TOwnedList<TIncidentTypeDetails> source) {
  TOwnedList<TIncidentTypeDetails> result;
  while (!source.empty()) {
    bool placed = false;
    // From the last element to the first: an element goes to the top level when it has
    // no owner, under its owner once that is placed, or waits for the next pass.
    for (std::size_t i = source.size(); i-- > 0;) {
      auto& element = source[i];
      TIncidentTypeDetails* owner = nullptr;
      const bool top = !element->owner_id || element->owner_id->IsEmpty();
      if (!top) {
        // The owner may already sit deep in the tree, so the whole result is searched.
        owner = FindNode(result, *element->owner_id);
        if (!owner) continue;
      }
      auto node = std::move(element);
      source.erase(source.begin() + static_cast<std::ptrdiff_t>(i));
      (top ? result : owner->childs).push_back(std::move(node));
      placed = true;
    }
    // Another pass runs while anything was placed; each pass places at least one element or ends
    // the loop.
    if (placed || source.empty()) continue;

    // Nothing could be placed: what is left waits on owners that are not in the list or
    // on one another. Those whose owner is missing go to the top level; when there are
    // none, the members of one cycle of owners do. Their children follow in the next pass.
    std::map<TGUID, std::size_t> index;
    for (std::size_t i = 0; i < source.size(); ++i) index[source[i]->GetKey()] = i;
    std::set<std::size_t> promote;
    for (std::size_t i = 0; i < source.size(); ++i)
      if (!index.count(*source[i]->owner_id)) promote.insert(i);
    // Every owner is in the list, so following owners must repeat; index.at cannot fail. Remaining
    // elements X (owner Y), Y (owner X) and Z (owner Y): the path runs 2, 1, 0 and returns to 1,
    // so X and Y go to the top and Z lands under Y next pass.
    if (promote.empty()) {
      std::vector<std::size_t> path;
      std::set<std::size_t> onPath;
      std::size_t at = source.size() - 1;
      while (onPath.insert(at).second) {
        path.push_back(at);
        at = index.at(*source[at]->owner_id);
      }
      const auto start = std::find(path.begin(), path.end(), at);
      promote.insert(start, path.end());
    }
    // Erasing from the highest index down keeps the lower indices valid.
    for (auto it = promote.rbegin(); it != promote.rend(); ++it) {
      result.push_back(std::move(source[*it]));
      source.erase(source.begin() + static_cast<std::ptrdiff_t>(*it));
    }
  }
  return result;
}

std::unique_ptr<TIncidentTypeDetails> TIncidentTypes::ReturnItem(const TGUID& key, bool includingDeleted,
                                                                 bool agroupChilds) {
  if (agroupChilds) {
    auto tree = ReturnList(includingDeleted, true);
    auto item = ExtractItemByKey(tree, key, true);
    // An empty result from the tree becomes the 404 that the flat read also gives.
    if (!item) throw EExceptionNotFound();
    return item;
  }
  return ReturnItemSkippingDeleted(key, true, includingDeleted);
}

std::unique_ptr<TIncidentTypeDetails> TIncidentTypes::Update(const TGUID& key, TModel& customItem) {
  // The type is read first, so a missing or deleted type fails before any change.
  auto item = ReturnItem(key, false, false);
  Update(*item, customItem, [this](TModel& current, TModel& custom, TErrorResponsePtr& errorResponse) {
    return DoUpdate(current, custom, errorResponse);
  });
  return item;
}

// ---- group permissions ----------------------------------------------------------------

void TIncidentTypePermissionsList::CheckPermission(const TGUID& userId, const TGUID& incidentTypeId) {
  if (TUsers::IsAdminUser(userId)) return;
  const auto rows = ReturnListByUser(userId);
  // Any action counts: a view-only permission passes as well as edit or delete.
  const bool allowed = std::any_of(rows.begin(), rows.end(),
                                   [&](const auto& row) { return row->incident_type_id == incidentTypeId; });
  if (!allowed) throw EError(406, core::TAppErrorCode::NoRightToViewIncident, std::string(kMsgNoRightsToViewIncident));
}

TOwnedList<TIncidentTypePermissions> TIncidentTypePermissionsList::ReturnListByUser(const TGUID& userId) {
  // A user in two groups holding the same permission yields two rows.
  const std::string sql =
      "  select p.*\r\n"
      "  from incident_types_permissions p\r\n"
      "  inner join user_groups_users g on g.group_id = p.user_group_id\r\n"
      "  inner join incident_types t on t.id = p.incident_type_id\r\n"
      "  where t.deleted = false\r\n"
      "  and g.user_id = :id";
  return ReturnList(sql, [&](TParams& params) { params.ParamByName("id").SetGuid(userId); });
}

TOwnedList<TIncidentTypePermissions> TIncidentTypePermissionsList::ReturnList(const TGUID& incidentTypeId) {
  const std::string sql =
      "SELECT p.*, ug.name as user_group_name FROM incident_types_permissions p JOIN user_groups ug ON "
      "p.user_group_id = ug.id WHERE p.incident_type_id = :IndicentTypeId ";
  return ReturnList(sql, [&](TParams& params) { params.ParamByName("IndicentTypeId").SetGuid(incidentTypeId); });
}

void TIncidentTypePermissionsList::DeleteAll(const TGUID& incidentTypeId) {
  // The type is matched through an RQL filter holding the short string form of its id.
  DeleteByRql("and ( eq(incident_type_id, \"" + TGuidUtils::ToStringShorter(incidentTypeId) + "\") )");
}

}  // namespace dossiva::server::model
