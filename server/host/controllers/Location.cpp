#include "server/host/controllers/Location.h"


#include "server/core/Utils.h"
#include "server/model/Location.h"

namespace dossiva::server::host {

using namespace core;
using model::TLocations;

void TLocationController::Declare(TControllerDeclaration<TLocationController>& d) {
  d.QualifiedName("Dossiva.Server.Controller.Location.TLocationController")
      .Path("/locations")
      .Feature(kFeatureLocations)
      .SettingFeature();
  d.Action("Get", THttpVerb::Get, "/{id}", &TLocationController::Get).AllowsListReadingAfterUserAuthenticated();
  d.Action("GetList", THttpVerb::Get, "", &TLocationController::GetList).AllowsListReadingAfterUserAuthenticated();
  d.Action("Insert", THttpVerb::Post, "", &TLocationController::Insert);
  d.Action("Update", THttpVerb::Put, "/{id}", &TLocationController::Update);
  d.Action("Remove", THttpVerb::Delete, "/{id}", &TLocationController::Remove);
  d.Action("Removes", THttpVerb::Delete, "", &TLocationController::Removes);
}

void TLocationController::Get() {
  const auto item = TLocations().ReturnItem(TStringUtils::ToGUID(PathParam("id")), true, GetIncludingDeletedParam());
  RenderJson(TJsonUtils::ObjectToJsonText(*item));
}

void TLocationController::GetList() {
  const auto list = TLocations().ReturnList(GetIncludingDeletedParam());
  RenderJson(ListToJson(list));
}

void TLocationController::Insert() {
  auto item = JsonTextAsObject<model::TLocation>(Request().Body);
  TLocations().Insert(*item);
  RenderJson(TJsonUtils::ObjectToJsonText(*item), 201);
}

void TLocationController::Update() {
  auto body = JsonTextAsObject<model::TLocationCustom>(Request().Body);
  const auto item = TLocations().Update(TStringUtils::ToGUID(PathParam("id")), *body);
  RenderJson(TJsonUtils::ObjectToJsonText(*item));
}

void TLocationController::Remove() {
  TLocations().Delete(TStringUtils::ToGUID(PathParam("id")));
  RenderStatus(204, "Record removed with success");
}

void TLocationController::Removes() {
  const auto ids = JsonTextAsObject<TIdArray>(Request().Body);
  TLocations().DeleteList(ids->id_array);
  RenderStatus(204, "Record removed with success");
}

void RegisterLocationControllers() { RegisterController<TLocationController>(); }

}  // namespace dossiva::server::host
