#pragma once
// Priorities: ranked, coloured and ordered; deleted logically. A new priority takes
// the highest order value plus one; the order is renumbered from 0 by UpdateOrder
// and after every deletion. These writers of the order run one after the other, so no
// two live priorities share a value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/core/ModelList.h"
#include "server/core/Rtti.h"

namespace dossiva::server::model {

using core::TClassDecl;
using core::TModelId;

// The body of an update.
class TPriorityCustom : public core::TModel {
 public:
  std::string name;
  std::string color;
  DOSSIVA_CLASS_INLINE(TPriorityCustom, (core::TModel), (name, color))
};
inline TClassDecl TPriorityCustom::ClassDecl() {
  using core::Field;
  return {"priorities",
          {
              Field("name").Required().Length(1, 100).Unique(),
              Field("color").Required().Length(7, 7).HexColor().Unique(),
          }};
}

class TPriority : public TPriorityCustom {
 public:
  TModelId id;
  std::optional<std::int32_t> value;
  bool deleted = false;
  DOSSIVA_CLASS_INLINE(TPriority, (TPriorityCustom), (id, value, deleted))
};
inline TClassDecl TPriority::ClassDecl() {
  using core::Field;
  return {{}, {Field("value").Range(-999, 999).Unique(), Field("deleted").NoJsonIn().NoUpdate()}};
}

class TPriorities : public core::TModelList<TPriority> {
 public:
  using core::TModelList<TPriority>::ReturnItem;
  using core::TModelList<TPriority>::ReturnList;

  // Unique among priorities not deleted.
  std::string UniqueCountSQL(const std::string& column) const override;
  // The order value: the highest value of every row (deleted ones too) plus one.
  void PrepareInsert(TPriority& item) override;

  // Every row, or only those not deleted, in the database's order.
  core::TOwnedList<TPriority> ReturnList(bool includingDeleted);
  // The row by key; without includingDeleted only when not deleted. 404 when missing.
  std::unique_ptr<TPriority> ReturnItem(const base::TGUID& key, bool raiseException, bool includingDeleted);

  // Logical deletion and the renumbering of the remaining priorities, in one
  // transaction: when the renumbering fails nothing is deleted.
  void Delete(const base::TGUID& key) override;
  void DeleteList(const std::vector<std::string>& listId) override;

  // In one transaction: every value cleared, then each listed id (with or without
  // braces) numbered by its position from 0. A text that is no GUID raises 404 / 1023
  // and changes nothing.
  void UpdateOrder(const std::vector<std::string>& listId);
  // The priorities not deleted, numbered again 0, 1, 2 ... in their present order.
  void Reorder();
};

}  // namespace dossiva::server::model
