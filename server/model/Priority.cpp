#include "server/model/Priority.h"

#include "server/core/DB.h"
#include "server/core/Utils.h"

namespace dossiva::server::model {

using namespace core;
using base::TGUID;

namespace {

// Every writer of the order takes this lock first in its transaction: a new priority's
// number (the highest plus one), a reorder, and the renumbering after a deletion. None
// of them then numbers the rows over a number another has just given, and since none
// holds a priority's row before it, they never wait for each other in a circle.
constexpr std::string_view kOrderLock = "priorities.value";

void LockOrder(TConnection& connection) { TModelListBase::LockForTransaction(connection, kOrderLock); }

}  // namespace

std::string TPriorities::UniqueCountSQL(const std::string& column) const {
  return "select count(id) from priorities where lower(" + column + "::varchar) = :param and deleted = false";
}

void TPriorities::PrepareInsert(TPriority& item) {
  LockOrder(platform::db::RequireThreadConnection());
  item.value = TModel::AggregationEqualSQL("select max(value) from priorities", {}, {}) + 1;
  TModelList<TPriority>::PrepareInsert(item);
}

TOwnedList<TPriority> TPriorities::ReturnList(bool includingDeleted) { return ReturnListSkippingDeleted(includingDeleted); }

std::unique_ptr<TPriority> TPriorities::ReturnItem(const TGUID& key, bool raiseException, bool includingDeleted) {
  return ReturnItemSkippingDeleted(key, raiseException, includingDeleted);
}

namespace {

// Every value cleared, then each listed id (a GUID text with or without braces)
// numbered by its position from 0, on the query's transaction.
void WriteOrder(TQuery& query, const std::vector<std::string>& listId) {
  query.ExecSQL("update priorities set value = null");
  for (std::size_t i = 0; i < listId.size(); ++i) {
    const auto key = TStringUtils::ToGUID(listId[i]);
    query.Close();
    query.SQL().SetText("update priorities set value = :value where id = :id");
    query.ParamByName("value").SetInteger(static_cast<std::int32_t>(i));
    query.ParamByName("id").SetGuid(key);
    query.ExecSQL();
  }
}

// The priorities not deleted, numbered again 0, 1, 2 ... in their present order
// (rows without a value last), on the query's transaction.
void Renumber(TQuery& query) {
  std::vector<std::string> ids;
  query.Close();
  query.Open("select id from priorities where deleted = false order by value nulls last");
  for (; !query.Eof(); query.Next()) ids.push_back(query.Fields(0).AsGuid().ToString());
  query.Close();
  WriteOrder(query, ids);
}

}  // namespace

// The deletion and the renumbering share one transaction: a failed renumbering leaves
// the priority as it was.
void TPriorities::Delete(const TGUID& key) {
  CheckExists(key, true, {});
  TDB::ExecTransaction([&](TQuery& query) {
    LockOrder(query.Connection());
    ExecLogicalDelete(key, query);
    Renumber(query);
  });
}

void TPriorities::DeleteList(const std::vector<std::string>& listId) {
  if (listId.empty()) throw EErrorInvalidRequest();
  TDB::ExecTransaction([&](TQuery& query) {
    LockOrder(query.Connection());
    for (const auto& id : listId) {
      query.Close();
      ExecLogicalDelete(TStringUtils::ToGUID(id), query);
    }
    Renumber(query);
  });
}

void TPriorities::UpdateOrder(const std::vector<std::string>& listId) {
  TDB::ExecTransaction([&](TQuery& query) {
    LockOrder(query.Connection());
    WriteOrder(query, listId);
  });
}

void TPriorities::Reorder() {
  TDB::ExecTransaction([&](TQuery& query) {
    LockOrder(query.Connection());
    Renumber(query);
  });
}

}  // namespace dossiva::server::model
