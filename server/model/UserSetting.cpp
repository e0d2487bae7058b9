#include "server/model/UserSetting.h"

namespace dossiva::server::model {

using core::TErrorResponse;
using base::TGUID;

TUserSetting& TUserSettings::Insert(const TGUID& userId, TUserSetting& item) {
  item.UserId = userId;
  item.SetKey(TGUID::NewGuid());  // always a row of its own, whatever id the body named
  return Insert(item);
}

std::unique_ptr<TUserSetting> TUserSettings::ReturnItem(const TGUID& userId) {
  return ReturnItem("user_id = :user_id", {core::TDBValue(userId)}, {core::TFieldType::Guid});
}

std::unique_ptr<TUserSetting> TUserSettings::Update(const TGUID& userId, core::TModel& customItem) {
  // A full row as the body keeps its owner: the user of the path, not the body's.
  if (auto* row = dynamic_cast<TUserSetting*>(&customItem)) row->UserId = userId;
  return TModelList<TUserSetting>::Update(userId, customItem);
}

void TUserSettings::CheckItem(core::TObject& item, core::TErrorResponsePtr& errorResponse) {
  // Numbers below the first value pass the schema's upper bound; refuse them here.
  if (const auto* setting = dynamic_cast<TUserSettingCustom*>(&item)) {
    if (static_cast<int>(setting->theme) < 0) TErrorResponse::AddErrorToList(errorResponse, "theme");
    if (static_cast<int>(setting->language) < 0) TErrorResponse::AddErrorToList(errorResponse, "language");
  }
}

}  // namespace dossiva::server::model
