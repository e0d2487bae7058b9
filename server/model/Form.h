#pragma once
// Forms: named sets of custom fields (server/model/CustomField.h). Deleted
// physically; the database removes their fields and clears the types that used them.
#include <optional>
#include <string>

#include "server/core/ModelList.h"
#include "server/core/Rtti.h"

namespace dossiva::server::model {

// The body of an update.
class TFormCustom : public core::TModel {
 public:
  std::string name;
  std::optional<std::string> description;
  DOSSIVA_CLASS_INLINE(TFormCustom, (core::TModel), (name, description))
};
inline core::TClassDecl TFormCustom::ClassDecl() {
  using core::Field;
  return {"forms", {Field("name").Required().Length(1, 100).Unique(), Field("description").Max(300)}};
}

class TForm : public TFormCustom {
 public:
  core::TModelId id;
  DOSSIVA_CLASS_INLINE(TForm, (TFormCustom), (id))
};
inline core::TClassDecl TForm::ClassDecl() { return {}; }

// Insert, update, read and physical deletion of one form or a list, as the entity list does them.
class TForms : public core::TModelList<TForm> {};

}  // namespace dossiva::server::model
