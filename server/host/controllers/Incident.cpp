/*
 * Serves the incident routes under "/incidents". It reads path, query and body values and passes
 * them, with the logged-in user's id, to the incident model. Creation and revision arrive as
 * multipart forms: FormParts checks the body, IncidentFromForm picks the named parts and has the
 * model assemble the incident, and Insert or Update stores it. Errors thrown anywhere, including
 * 401 from LoggedUserId and 404 from lookups, are left to the engine to render.
 */
#include "server/host/controllers/Incident.h"

#include <map>
#include <string>

#include "server/core/Errors.h"
#include "server/core/Utils.h"
#include "server/host/Controller.h"
#include "server/host/controllers/IncidentAttachment.h"
#include "server/model/Incident.h"
#include "server/model/IncidentSearch.h"

namespace dossiva::server::host::controllers {
namespace {

using base::TGUID;
using core::TStringUtils;
using model::TIncidents;

[[noreturn]] void InvalidMultipart() {
  throw core::EErrorInvalidRequest::With(std::string("Invalid multipart request"));
}

// The parts of a complete "multipart/form-data" body by name, the first of each name
// (400 / 1003 "Invalid multipart request" for any other body).
std::map<std::string, std::string> FormParts(const TController& controller) {
  // Only form data whose status is Complete is accepted. Any other status ends in the 400 above.
  const auto form = controller.FormData();
  if (form.Status != platform::web::TFormData::TStatus::Complete) InvalidMultipart();
  std::map<std::string, std::string> parts;
  for (const auto& part : form.Parts)
    if (!part.Name.empty()) parts.emplace(part.Name, part.Content);
  return parts;
}

// A missing optional part reads as an empty string.
std::string Part(const std::map<std::string, std::string>& parts, const std::string& name) {
  const auto it = parts.find(name);
  return it == parts.end() ? std::string() : it->second;
}

// The incident of a multipart request, for a new incident (parent empty) or a revision.
std::unique_ptr<model::TIncident> IncidentFromForm(const TController& controller, const TGUID& parent) {
  const auto parts = FormParts(controller);
  const auto json = parts.find("part_json_incident");
  // The JSON part is the only required one. The text and custom-field parts may be absent.
  if (json == parts.end()) InvalidMultipart();
  // Only the values a client may write are taken from the JSON part.
  const auto body = core::JsonTextAsObject<model::TIncidentCustom>(json->second);
  // LoggedUserId is called here, so an anonymous request fails with 401 even after the form has
  // parsed.
  return TIncidents().AssignIncidentMultipartFormData(*body, Part(parts, "part_text_descriptions"),
                                                      Part(parts, "part_text_notes"),
                                                      Part(parts, "part_json_custom_fields"), controller.LoggedUserId(),
                                                      parent);
}

class TIncidentController : public TController {
 public:
  static void Declare(TControllerDeclaration<TIncidentController>& d);
  void Get();
  void GetParent();
  void GetGuid();
  void GetList();
  void Insert();
  void Update();
  void Close();
  void Remove();
  void GetHistoryTree();
  void GetHistory();
};

void TIncidentController::Declare(TControllerDeclaration<TIncidentController>& d) {
  using C = TIncidentController;
  // Example: GET /api/incidents/attachments/history matches both "/{id}/history" here and the
  // attachment controller's "/attachments/{id}". The router prefers the literal "attachments", so
  // that request reaches the attachment controller.
  d.QualifiedName("Dossiva.Server.Controller.Incident.TIncidentController").Path("/incidents").PrimaryFeature();
  d.Action("Get", THttpVerb::Get, "/{id}", &C::Get);
  d.Action("GetParent", THttpVerb::Get, "/{id}/parent", &C::GetParent);
  d.Action("GetGuid", THttpVerb::Get, "/{number}/guid", &C::GetGuid);
  d.Action("GetList", THttpVerb::Get, "", &C::GetList);
  d.Action("Insert", THttpVerb::Post, "", &C::Insert);
  d.Action("Update", THttpVerb::Put, "/{id}", &C::Update);
  d.Action("Close", THttpVerb::Patch, "/{id}/close", &C::Close);
  d.Action("Remove", THttpVerb::Delete, "/{id}", &C::Remove);
  d.Action("GetHistoryTree", THttpVerb::Get, "/{id}/history_tree", &C::GetHistoryTree);
  d.Action("GetHistory", THttpVerb::Get, "/{id}/history", &C::GetHistory);
}

void TIncidentController::Get() {
  RenderJson(model::IncidentToJsonText(*TIncidents().ReturnItem(PathId(), LoggedUserId())));
}

void TIncidentController::GetParent() {
  RenderJson(model::IncidentToJsonText(*TIncidents().ReturnParentItem(PathId(), LoggedUserId())));
}

void TIncidentController::GetGuid() {
  // Any failure to read the number as an integer, such as "abc", is answered 404 like an unknown
  // number, not 400.
  std::int32_t number = 0;
  try {
    number = TStringUtils::ToInteger(PathParam("number"));
  } catch (const std::exception&) {
    throw core::EExceptionNotFound();
  }
  RenderJson(core::TJsonUtils::ObjectToJsonText(*TIncidents().ReturnGuid(number, LoggedUserId())));
}

void TIncidentController::GetList() {
  model::TIncidentFiltersData filters;
  filters.CreatedDate = GetQueryParamDateTime("created_date");
  filters.ClosedDate = GetQueryParamDateTime("closed_date");
  filters.OccurredDate = GetQueryParamDateTime("occurred_date");
  filters.OccurredDateEnd = GetQueryParamDateTime("occurred_date_end");
  filters.ConclusionDate = GetQueryParamDateTime("conclusion_date");
  filters.ConclusionDateEnd = GetQueryParamDateTime("conclusion_date_end");
  const auto type = GetQueryParamGuidOrList("type_id");
  filters.TypeId = type.Guid;
  filters.TypeIdList = type.List;
  const auto location = GetQueryParamGuidOrList("location_id");
  filters.LocationId = location.Guid;
  filters.LocationIdList = location.List;
  const auto priority = GetQueryParamGuidOrList("priority_id");
  filters.PriorityId = priority.Guid;
  filters.PriorityIdList = priority.List;
  const auto user = GetQueryParamGuidOrList("user_id");
  filters.UserId = user.Guid;
  filters.UserIdList = user.List;
  filters.Notes = GetQueryParamString("notes");
  filters.Descriptions = GetQueryParamString("descriptions");
  filters.CustomFields = GetQueryParamString("custom_fields");
  filters.Chart = GetQueryParamInt32("chart");
  filters.ResponseAsCountRecords = GetQueryParamBoolean("response_as_count_records");
  filters.PageNumber = GetQueryParamInt64("page_number");
  filters.PageSize = GetQueryParamInt64("page_size");
  filters.OrderBy = GetQueryParamString("order_by");
  filters.OrderDescending = GetQueryParamBoolean("order_descending");

  const auto userId = LoggedUserId();
  TIncidents incidents;
  // One response kind is chosen in this order: chart 1 by incident type, chart 2 by priority, then
  // the record count, else the list. A chart request ignores response_as_count_records.
  if (filters.Chart == 1) {
    RenderJson(ListToJson(incidents.ReturnChart<model::TResponseIncidentChartByIncidentType>(filters, userId)));
  } else if (filters.Chart == 2) {
    RenderJson(ListToJson(incidents.ReturnChart<model::TResponseIncidentChartByPriority>(filters, userId)));
  } else if (filters.ResponseAsCountRecords) {
    RenderJson(core::TJsonUtils::ObjectToJsonText(core::TResourceCount(incidents.ReturnCount(filters, userId))));
  } else {
    RenderJson(model::IncidentListToJsonText(incidents.ReturnList(filters, userId)));
  }
}

void TIncidentController::Insert() {
  // An empty parent GUID marks a new incident rather than a revision.
  auto item = IncidentFromForm(*this, {});
  TIncidents incidents;
  incidents.Insert(*item);
  // The stored incident is read back by its key with the user's rights, the same read Get uses, so
  // the 201 body matches a later GET.
  RenderJson(model::IncidentToJsonText(*incidents.ReturnItem(item->GetKey(), LoggedUserId())), 201);
}

void TIncidentController::Update() {
  const auto id = PathId();
  // The path id is passed as the parent, so the form becomes a revision of that incident.
  auto item = IncidentFromForm(*this, id);
  RenderJson(model::IncidentToJsonText(*TIncidents().Update(id, *item, LoggedUserId())));
}

void TIncidentController::Close() {
  const auto body = core::JsonTextAsObject<model::TIncidentClosedCustom>(Request().Body);
  const auto closed = TIncidents().Close(PathId(), *body, LoggedUserId());
  RenderJson(core::TJsonUtils::ObjectToJsonText(*closed));
}

void TIncidentController::Remove() {
  const auto id = PathId();
  const auto body = core::JsonTextAsObject<model::TIncidentDelete>(Request().Body);
  // The password is optional in the query. When it is absent, an empty string goes to the model.
  TIncidents().Delete(id, *body, LoggedUserId(), GetQueryParamString("password").value_or(""));
  RenderStatus(204);
}

void TIncidentController::GetHistoryTree() {
  const auto id = PathId();
  // The history lists take only the incident id, so the view right is checked first. A denied user
  // gets that error before any history is read.
  TIncidents().CheckViewRight(id, LoggedUserId());
  RenderJson(ListToJson(model::TIncidentHistoryTreeList().ReturnList(id)));
}

void TIncidentController::GetHistory() {
  const auto id = PathId();
  TIncidents().CheckViewRight(id, LoggedUserId());
  RenderJson(ListToJson(model::TIncidentHistoryList().ReturnList(id)));
}

}  // namespace

// Both controllers share the "/incidents" path, and registering them together puts both in the
// router.
void RegisterIncidentControllers() {
  RegisterController<TIncidentController>();
  RegisterController<TIncidentAttachmentController>();
}

}  // namespace dossiva::server::host::controllers
