#include "server/host/controllers/Incident.h"

#include "server/core/Errors.h"
#include "server/core/Utils.h"
#include "server/host/controllers/IncidentAttachment.h"
#include "server/model/Incident.h"
#include "server/model/IncidentSearch.h"

namespace dossiva::server::host {

using base::TGUID;
using core::TStringUtils;
using model::TIncidents;

namespace incident_routes {

base::TGUID LoggedUserId(const TController& controller) {
  const auto& user = controller.LoggedUser();
  if (!user) throw core::EError(401, 1003, "Authorization Required");
  return TStringUtils::ToGUID(user->UserId);
}

base::TGUID PathId(const TController& controller, std::string_view name) {
  return TStringUtils::ToGUID(controller.PathParam(name));
}

namespace {

[[noreturn]] void InvalidMultipart() {
  throw core::EErrorInvalidRequest::With(std::string("Invalid multipart request"));
}

// The value of a "name=value" or name="value" parameter of a header value.
std::string HeaderParameter(std::string_view header, std::string_view name) {
  std::size_t at = 0;
  while (at < header.size()) {
    const auto semicolon = header.find(';', at);
    std::string_view piece = header.substr(at, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - at);
    const auto equals = piece.find('=');
    if (equals != std::string_view::npos &&
        TStringUtils::SameTextAs(TStringUtils::Trim(piece.substr(0, equals)), name)) {
      std::string value = TStringUtils::Trim(piece.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return value;
    }
    if (semicolon == std::string_view::npos) break;
    at = semicolon + 1;
  }
  return {};
}

}  // namespace

std::map<std::string, std::string> ParseMultipartFormData(std::string_view contentType, std::string_view body) {
  if (!TStringUtils::StartsWithIgnoreCase(TStringUtils::Trim(contentType), "multipart/form-data")) InvalidMultipart();
  const std::string boundary = HeaderParameter(contentType, "boundary");
  if (boundary.empty()) InvalidMultipart();
  const std::string delimiter = "--" + boundary;
  std::map<std::string, std::string> parts;
  std::size_t pos = body.find(delimiter);
  if (pos == std::string_view::npos) InvalidMultipart();
  while (true) {
    pos += delimiter.size();
    if (body.substr(pos, 2) == "--") break;
    if (body.substr(pos, 2) != "\r\n") InvalidMultipart();
    pos += 2;
    const auto headersEnd = body.find("\r\n\r\n", pos);
    if (headersEnd == std::string_view::npos) InvalidMultipart();
    const std::string_view headers = body.substr(pos, headersEnd - pos);
    const auto contentStart = headersEnd + 4;
    const auto next = body.find("\r\n" + delimiter, contentStart);
    if (next == std::string_view::npos) InvalidMultipart();
    std::string name;
    std::size_t lineStart = 0;
    while (lineStart <= headers.size()) {
      const auto lineEnd = headers.find("\r\n", lineStart);
      const std::string_view line =
          headers.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
      const auto colon = line.find(':');
      if (colon != std::string_view::npos &&
          TStringUtils::SameTextAs(TStringUtils::Trim(line.substr(0, colon)), "Content-Disposition"))
        name = HeaderParameter(line.substr(colon + 1), "name");
      if (lineEnd == std::string_view::npos) break;
      lineStart = lineEnd + 2;
    }
    if (!name.empty() && !parts.count(name)) parts[name] = std::string(body.substr(contentStart, next - contentStart));
    pos = next + 2;
  }
  return parts;
}

}  // namespace incident_routes

using namespace incident_routes;

namespace {

constexpr std::string_view kMsgRemoved = "Record removed with success";

std::string Part(const std::map<std::string, std::string>& parts, const std::string& name) {
  const auto it = parts.find(name);
  return it == parts.end() ? std::string() : it->second;
}

// The incident of a multipart request, for a new incident (parent empty) or a revision.
std::unique_ptr<model::TIncident> IncidentFromForm(TController& controller, const TGUID& parent) {
  const auto parts = ParseMultipartFormData(controller.Request().Headers.Value("Content-Type"), controller.Request().Body);
  const auto json = parts.find("part_json_incident");
  if (json == parts.end()) throw core::EErrorInvalidRequest::With(std::string("Invalid multipart request"));
  // Only the values a client may write are taken from the JSON part.
  const auto body = core::JsonTextAsObject<model::TIncidentCustom>(json->second);
  return TIncidents().AssignIncidentMultipartFormData(*body, Part(parts, "part_text_descriptions"),
                                                      Part(parts, "part_text_notes"),
                                                      Part(parts, "part_json_custom_fields"), LoggedUserId(controller),
                                                      parent);
}

std::optional<std::vector<TGUID>> ListOf(const TGuidOrList& value) { return value.List; }

}  // namespace

void TIncidentController::Declare(TControllerDeclaration<TIncidentController>& d) {
  using C = TIncidentController;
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
  RenderJson(model::IncidentToJsonText(*TIncidents().ReturnItem(PathId(*this), LoggedUserId(*this))));
}

void TIncidentController::GetParent() {
  RenderJson(model::IncidentToJsonText(*TIncidents().ReturnParentItem(PathId(*this), LoggedUserId(*this))));
}

void TIncidentController::GetGuid() {
  std::int32_t number = 0;
  try {
    number = TStringUtils::ToInteger(PathParam("number"));
  } catch (const std::exception&) {
    throw core::EExceptionNotFound();
  }
  RenderJson(core::TJsonUtils::ObjectToJsonText(*TIncidents().ReturnGuid(number, LoggedUserId(*this))));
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
  filters.TypeIdList = ListOf(type);
  const auto location = GetQueryParamGuidOrList("location_id");
  filters.LocationId = location.Guid;
  filters.LocationIdList = ListOf(location);
  const auto priority = GetQueryParamGuidOrList("priority_id");
  filters.PriorityId = priority.Guid;
  filters.PriorityIdList = ListOf(priority);
  const auto user = GetQueryParamGuidOrList("user_id");
  filters.UserId = user.Guid;
  filters.UserIdList = ListOf(user);
  filters.Notes = GetQueryParamString("notes");
  filters.Descriptions = GetQueryParamString("descriptions");
  filters.CustomFields = GetQueryParamString("custom_fields");
  filters.Chart = GetQueryParamInt32("chart");
  filters.ResponseAsCountRecords = GetQueryParamBoolean("response_as_count_records");
  filters.PageNumber = GetQueryParamInt64("page_number");
  filters.PageSize = GetQueryParamInt64("page_size");
  filters.OrderBy = GetQueryParamString("order_by");
  filters.OrderDescending = GetQueryParamBoolean("order_descending");

  const auto userId = LoggedUserId(*this);
  TIncidents incidents;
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
  auto item = IncidentFromForm(*this, {});
  TIncidents incidents;
  incidents.Insert(*item);
  RenderJson(model::IncidentToJsonText(*incidents.ReturnItem(item->GetKey(), LoggedUserId(*this))), 201);
}

void TIncidentController::Update() {
  const auto id = PathId(*this);
  auto item = IncidentFromForm(*this, id);
  RenderJson(model::IncidentToJsonText(*TIncidents().Update(id, *item, LoggedUserId(*this))));
}

void TIncidentController::Close() {
  const auto body = core::JsonTextAsObject<model::TIncidentClosedCustom>(Request().Body);
  const auto closed = TIncidents().Close(PathId(*this), *body, LoggedUserId(*this));
  RenderJson(core::TJsonUtils::ObjectToJsonText(*closed));
}

void TIncidentController::Remove() {
  const auto id = PathId(*this);
  const auto body = core::JsonTextAsObject<model::TIncidentDelete>(Request().Body);
  TIncidents().Delete(id, *body, LoggedUserId(*this), GetQueryParamString("password").value_or(""));
  RenderStatus(204, std::string(kMsgRemoved));
}

void TIncidentController::GetHistoryTree() {
  const auto id = PathId(*this);
  TIncidents().CheckViewRight(id, LoggedUserId(*this));
  RenderJson(ListToJson(model::TIncidentHistoryTreeList().ReturnList(id)));
}

void TIncidentController::GetHistory() {
  const auto id = PathId(*this);
  TIncidents().CheckViewRight(id, LoggedUserId(*this));
  RenderJson(ListToJson(model::TIncidentHistoryList().ReturnList(id)));
}

void RegisterIncidentControllers() {
  RegisterController<TIncidentController>();
  RegisterController<TIncidentAttachmentController>();
}

}  // namespace dossiva::server::host
