#include "server/host/controllers/Form.h"


#include "server/core/Utils.h"
#include "server/model/CustomField.h"
#include "server/model/Form.h"

namespace dossiva::server::host {

using namespace core;
using model::TCustomFields;
using model::TForms;

void TFormController::Declare(TControllerDeclaration<TFormController>& d) {
  d.QualifiedName("Dossiva.Server.Controler.Form.TFormController").Path("/forms").Feature(kFeatureForms).SettingFeature();
  d.Action("Get", THttpVerb::Get, "/{id}", &TFormController::Get).AllowsListReadingAfterUserAuthenticated();
  d.Action("GetList", THttpVerb::Get, "", &TFormController::GetList).AllowsListReadingAfterUserAuthenticated();
  d.Action("Insert", THttpVerb::Post, "", &TFormController::Insert);
  d.Action("Update", THttpVerb::Put, "/{id}", &TFormController::Update);
  d.Action("Remove", THttpVerb::Delete, "/{id}", &TFormController::Remove);
  d.Action("Removes", THttpVerb::Delete, "", &TFormController::Removes);
  d.Action("AddCustomFields", THttpVerb::Post, "/{id}/custom_fields", &TFormController::AddCustomFields);
  d.Action("GetCustomFieldsList", THttpVerb::Get, "/{id}/custom_fields", &TFormController::GetCustomFieldsList)
      .AllowsListReadingAfterUserAuthenticated();
  d.Action("UpdateCustomField", THttpVerb::Put, "/{id}/custom_fields/{custom_field_id}",
           &TFormController::UpdateCustomField);
  d.Action("RemoveCustomFieldsList", THttpVerb::Delete, "/{id}/custom_fields", &TFormController::RemoveCustomFieldsList);
  d.Action("UpdateCustomFieldsOrder", THttpVerb::Patch, "/{id}/custom_fields/order",
           &TFormController::UpdateCustomFieldsOrder);
}

void TFormController::Get() {
  RenderJson(TJsonUtils::ObjectToJsonText(*TForms().ReturnItem(TStringUtils::ToGUID(PathParam("id")))));
}

void TFormController::GetList() {
  const auto list = TForms().ReturnList();
  RenderJson(ListToJson(list));
}

void TFormController::Insert() {
  auto item = JsonTextAsObject<model::TForm>(Request().Body);
  TForms().Insert(*item);
  RenderJson(TJsonUtils::ObjectToJsonText(*item), 201);
}

void TFormController::Update() {
  auto body = JsonTextAsObject<model::TFormCustom>(Request().Body);
  const auto item = TForms().Update(TStringUtils::ToGUID(PathParam("id")), *body);
  RenderJson(TJsonUtils::ObjectToJsonText(*item));
}

void TFormController::Remove() {
  TForms().Delete(TStringUtils::ToGUID(PathParam("id")));
  RenderStatus(204, "Record removed with success");
}

void TFormController::Removes() {
  const auto ids = JsonTextAsObject<TIdArray>(Request().Body);
  TForms().DeleteList(ids->id_array);
  RenderStatus(204, "Record removed with success");
}

void TFormController::AddCustomFields() {
  const auto formId = TStringUtils::ToGUID(PathParam("id"));
  auto package = JsonTextAsObject<model::TCustomFieldsPackage>(Request().Body);
  const auto added = TCustomFields().InsertList(formId, *package);
  RenderJson(ListToJson(added));
}

void TFormController::GetCustomFieldsList() {
  RenderJson(TCustomFields().ReturnList(TStringUtils::ToGUID(PathParam("id"))).dump());
}

void TFormController::UpdateCustomField() {
  const auto formId = TStringUtils::ToGUID(PathParam("id"));
  const auto fieldId = TStringUtils::ToGUID(PathParam("custom_field_id"));
  TCustomFields fields;
  // The body is read as the stored field's kind, whatever kind it names.
  auto body = TCustomFields::GetCustomFieldClass(fields.GetCustomType(fieldId));
  if (!body) throw EError("Not implemented");
  JsonTextToObject(Request().Body, *body);
  RenderJson(fields.Update(formId, fieldId, *body).dump());
}

void TFormController::RemoveCustomFieldsList() {
  const auto ids = JsonTextAsObject<TIdArray>(Request().Body);
  TCustomFields().DeleteList(TStringUtils::ToGUID(PathParam("id")), ids->id_array);
  RenderStatus(204, "Record removed with success");
}

void TFormController::UpdateCustomFieldsOrder() {
  const auto ids = JsonTextAsObject<TIdArray>(Request().Body);
  TCustomFields().UpdateOrder(TStringUtils::ToGUID(PathParam("id")), ids->id_array);
  RenderStatus(204, "Record updated with success");
}

void RegisterFormControllers() { RegisterController<TFormController>(); }

}  // namespace dossiva::server::host
