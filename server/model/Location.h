#pragma once
// Locations: where incidents happen. Deleted logically, so that incidents keep
// pointing at them.
#include <optional>
#include <string>

#include "server/core/ModelList.h"
#include "server/core/Rtti.h"

namespace dossiva::server::model {

// The body of an update.
class TLocationCustom : public core::TModel {
 public:
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> address;
  std::optional<double> latitude;
  std::optional<double> longitude;
  DOSSIVA_CLASS_INLINE(TLocationCustom, (core::TModel), (name, description, address, latitude, longitude))
};
inline core::TClassDecl TLocationCustom::ClassDecl() {
  using core::Field;
  return {"locations",
          {
              Field("name").Required().Length(1, 100).Unique(),
              Field("description").Max(300),
              Field("address").Max(300),
              Field("latitude").Range(-90, 90),
              Field("longitude").Range(-180, 180),
          }};
}

class TLocation : public TLocationCustom {
 public:
  core::TModelId id;
  bool deleted = false;
  DOSSIVA_CLASS_INLINE(TLocation, (TLocationCustom), (id, deleted))
};
inline core::TClassDecl TLocation::ClassDecl() {
  using core::Field;
  return {{}, {Field("deleted").NoJsonIn().NoUpdate()}};
}

class TLocations : public core::TModelList<TLocation> {
 public:
  using core::TModelList<TLocation>::ReturnItem;
  using core::TModelList<TLocation>::ReturnList;

  // Unique among locations not deleted.
  std::string UniqueCountSQL(const std::string& column) const override;
  core::TOwnedList<TLocation> ReturnList(bool includingDeleted);
  // The row by key; without includingDeleted only when not deleted. 404 when missing.
  std::unique_ptr<TLocation> ReturnItem(const base::TGUID& key, bool raiseException, bool includingDeleted);
  // Logical deletion.
  void Delete(const base::TGUID& key) override { DeleteWithLogicalExclusion(key); }
  void DeleteList(const std::vector<std::string>& listId) override { DeleteListWithLogicalExclusion(listId); }
};

}  // namespace dossiva::server::model
