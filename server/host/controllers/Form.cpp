/*
 * Serves forms through the shared reference-data controller, configured by the TFormList traits.
 * It adds routes for each form's custom fields, which go to TCustomFields with the form id taken
 * from the path.
 */
#include "server/host/controllers/Form.h"

#include "server/host/controllers/ReferenceData.h"
#include "server/model/CustomField.h"
#include "server/model/Form.h"

namespace dossiva::server::host::controllers {
namespace {

using model::TCustomFields;

// Traits read by TReferenceDataController: names, path, feature, list and item types, and how to
// read one item or the whole list.
struct TFormList {
  static constexpr std::string_view QualifiedName = "Dossiva.Server.Controler.Form.TFormController";
  static constexpr std::string_view Path = "/forms";
  static constexpr std::string_view Feature = kFeatureForms;
  static constexpr std::string_view RemoveListAction = "Removes";
  using TList = model::TForms;
  using TItem = model::TForm;
  using TCustom = model::TFormCustom;
  static auto ReturnItem(TList& list, const base::TGUID& id, const TController&) { return list.ReturnItem(id); }
  static auto ReturnList(TList& list, const TController&) { return list.ReturnList(); }
};

// The forms with the routes of their custom fields.
class TFormController : public TReferenceDataController<TFormController, TFormList> {
 public:
  static void Declare(TControllerDeclaration<TFormController>& d) {
    using C = TFormController;
    // The shared reference-data routes are declared first, then the custom-field ones under the
    // same "/forms" path.
    TReferenceDataController::Declare(d);
    d.Action("AddCustomFields", THttpVerb::Post, "/{id}/custom_fields", &C::AddCustomFields);
    d.Action("GetCustomFieldsList", THttpVerb::Get, "/{id}/custom_fields", &C::GetCustomFieldsList)
        .AllowsListReadingAfterUserAuthenticated();
    d.Action("UpdateCustomField", THttpVerb::Put, "/{id}/custom_fields/{custom_field_id}", &C::UpdateCustomField);
    d.Action("RemoveCustomFieldsList", THttpVerb::Delete, "/{id}/custom_fields", &C::RemoveCustomFieldsList);
    d.Action("UpdateCustomFieldsOrder", THttpVerb::Patch, "/{id}/custom_fields/order", &C::UpdateCustomFieldsOrder);
  }

  void AddCustomFields() {
    const auto formId = PathId();
    auto package = core::JsonTextAsObject<model::TCustomFieldsPackage>(Request().Body);
    RenderJson(ListToJson(TCustomFields().InsertList(formId, *package)));
  }

  void GetCustomFieldsList() { RenderJson(TCustomFields().ReturnList(PathId()).dump()); }

  void UpdateCustomField() {
    const auto formId = PathId();
    const auto fieldId = PathId("custom_field_id");
    TCustomFields fields;
    // The body is read as the stored field's kind, whatever kind it names.
    auto body = TCustomFields::GetCustomFieldClass(fields.GetCustomType(fieldId));
    if (!body) throw core::EError("Not implemented");
    core::JsonTextToObject(Request().Body, *body);
    RenderJson(fields.Update(formId, fieldId, *body).dump());
  }

  void RemoveCustomFieldsList() {
    // The ids to remove come from the body's id_array. A body that does not parse fails before
    // anything is deleted.
    const auto ids = core::JsonTextAsObject<core::TIdArray>(Request().Body);
    TCustomFields().DeleteList(PathId(), ids->id_array);
    RenderStatus(204);
  }

  void UpdateCustomFieldsOrder() {
    // Same body shape as removal. UpdateOrder receives the id_array as given.
    const auto ids = core::JsonTextAsObject<core::TIdArray>(Request().Body);
    TCustomFields().UpdateOrder(PathId(), ids->id_array);
    RenderStatus(204);
  }
};

}  // namespace

void RegisterFormControllers() { RegisterController<TFormController>(); }

}  // namespace dossiva::server::host::controllers
