#include "server/model/Priority.h"

#include <algorithm>

#include "server/core/DB.h"
#include "server/core/Utils.h"

namespace dossiva::server::model {

using namespace core;
using base::TGUID;

std::string TPriorities::UniqueCountSQL(const std::string& column) const {
  return "select count(id) from priorities where lower(" + column + "::varchar) = :param and deleted = false";
}

void TPriorities::PrepareInsert(TPriority& item) {
  item.value = TModel::AggregationEqualSQL("select max(value) from priorities", {}, {}) + 1;
  TModelList<TPriority>::PrepareInsert(item);
}

TOwnedList<TPriority> TPriorities::ReturnList(bool includingDeleted) { return ReturnListSkippingDeleted(includingDeleted); }

std::unique_ptr<TPriority> TPriorities::ReturnItem(const TGUID& key, bool raiseException, bool includingDeleted) {
  return ReturnItemSkippingDeleted(key, raiseException, includingDeleted);
}

void TPriorities::Delete(const TGUID& key) {
  DeleteWithLogicalExclusion(key);
  Reorder();
}

void TPriorities::DeleteList(const std::vector<std::string>& listId) {
  DeleteListWithLogicalExclusion(listId);
  Reorder();
}

void TPriorities::UpdateOrder(const std::vector<std::string>& listId) {
  TDB::ExecTransaction([&](TQuery& query) {
    query.ExecSQL("update priorities set value = null");
    for (std::size_t i = 0; i < listId.size(); ++i) {
      const auto key = TStringUtils::ToGUID(listId[i]);
      query.Close();
      query.SQL().SetText("update priorities set value = :value where id = :id");
      query.ParamByName("value").SetInteger(static_cast<std::int32_t>(i));
      query.ParamByName("id").SetGuid(key);
      query.ExecSQL();
    }
  });
}

void TPriorities::Reorder() {
  auto list = ReturnList(false);
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    // Rows without a value go last.
    if (a->value.has_value() != b->value.has_value()) return a->value.has_value();
    return a->value.value_or(0) < b->value.value_or(0);
  });
  std::vector<std::string> ids;
  for (const auto& p : list) ids.push_back(p->GetKey().ToString());
  UpdateOrder(ids);
}

}  // namespace dossiva::server::model
