#pragma once
// A user's personal settings for the web client (colour theme and interface language):
// at most one row of "user_settings" per user, addressed by the user's id.
#include <memory>

#include <boost/describe/enum.hpp>

#include "server/core/Model.h"
#include "server/core/ModelList.h"
#include "server/core/Rtti.h"
#include "server/core/Utils.h"

namespace dossiva::server::model {

enum class TTheme { light = 0, dark = 1 };
BOOST_DESCRIBE_ENUM(TTheme, light, dark)

// The request body.
class TUserSettingCustom : public core::TModel {
 public:
  TTheme theme = TTheme::light;
  core::TSystemLanguage language = core::TSystemLanguage::en_us;
  DOSSIVA_CLASS_INLINE(TUserSettingCustom, (core::TModel), (theme, language))
};
inline core::TClassDecl TUserSettingCustom::ClassDecl() {
  return {"user_settings",
          {core::Field("theme").Required().Range(0, 1), core::Field("language").Required().Range(0, 2)}};
}

// The stored row.
class TUserSetting : public TUserSettingCustom {
 public:
  core::TModelId id;
  base::TGUID UserId;  // JSON "userid"
  DOSSIVA_CLASS_INLINE(TUserSetting, (TUserSettingCustom), (id, UserId))
};
inline core::TClassDecl TUserSetting::ClassDecl() {
  return {{},
          {core::Field("id").ShortGuid().Required(),
           core::Field("UserId").Column("user_id").ShortGuid().Required().Unique().ForeignKey("users")}};
}

// Works on the calling thread's default connection.
class TUserSettings : public core::TModelList<TUserSetting> {
 public:
  using core::TModelList<TUserSetting>::ReturnItem;
  using core::TModelList<TUserSetting>::Update;
  using core::TModelList<TUserSetting>::Insert;

  // A new row for the user (a new id): 1008 when the user has one already, 1012 when
  // the user does not exist, 1009/1002 for a missing or out-of-range value.
  TUserSetting& Insert(const base::TGUID& userId, TUserSetting& item);
  // The user's row; EExceptionNotFound when the user has none.
  std::unique_ptr<TUserSetting> ReturnItem(const base::TGUID& userId) override;
  // Changes theme and language of the user's row (its id and user never change);
  // EExceptionNotFound when the user has none.
  std::unique_ptr<TUserSetting> Update(const base::TGUID& userId, core::TModel& customItem) override;

  void CheckItem(core::TObject& item, core::TErrorResponsePtr& errorResponse) override;
};

}  // namespace dossiva::server::model
