/*
 * Serves the incident camera HTTP routes, each reading ids from the path, calling the camera or
 * incident model and rendering JSON or a status. Reads by camera id load the camera first to learn
 * its incident, then run that incident's view check for the logged-in user. Reads by incident id
 * run the check on the path's incident directly. Writes hand the logged-in user's id to the model,
 * and the two static jobs forward to the export model so workers can call them.
 */
#include "server/host/controllers/IncidentCamera.h"

#include "server/core/Errors.h"
#include "server/core/Utils.h"
#include "server/model/Incident.h"
#include "server/model/IncidentCamera.h"
#include "server/model/IncidentCameraExport.h"

namespace dossiva::server::host::controllers {

using core::TJsonUtils;
using model::TIncidentCameras;

void TIncidentCameraController::Declare(TControllerDeclaration<TIncidentCameraController>& d) {
  using C = TIncidentCameraController;
  // The routes mix camera ids ("/cameras/{id}") and incident ids ("/{incident_id}/cameras"), and
  // each handler reads the matching path parameter.
  d.QualifiedName(std::string(kIncidentCameraControllerName)).Path("/incidents").PrimaryFeature();
  d.Action("Get", THttpVerb::Get, "/cameras/{id}", &C::Get);
  d.Action("GetCamerasUsed", THttpVerb::Get, "/cameras/all/used", &C::GetCamerasUsed);
  d.Action("GetFile", THttpVerb::Get, "/{incident_id}/cameras/files/{filename}", &C::GetFile);
  d.Action("GetImportVideoStatus", THttpVerb::Get, "/cameras/{id}/import_video_status", &C::GetImportVideoStatus);
  d.Action("GetList", THttpVerb::Get, "/{incident_id}/cameras", &C::GetList);
  d.Action("Insert", THttpVerb::Post, "/{incident_id}/cameras", &C::Insert);
  d.Action("Update", THttpVerb::Put, "/cameras/{id}", &C::Update);
  d.Action("Remove", THttpVerb::Delete, "/cameras/{id}", &C::Remove);
  d.Action("StartImportingVideosDownloadBroken", THttpVerb::Put, "/cameras/all/import_videos_download_broken",
           &C::StartImportingVideosDownloadBroken);
}

void TIncidentCameraController::Get() {
  // The camera is loaded before the view check because only the camera tells which incident to
  // check.
  const auto camera = TIncidentCameras().ReturnItem(PathId());
  model::TIncidents().CheckViewRight(camera->incident_id, LoggedUserId());
  RenderJson(TJsonUtils::ObjectToJsonText(*camera));
}

void TIncidentCameraController::GetCamerasUsed() { RenderJson(ListToJson(TIncidentCameras().ReturnCamerasUsed())); }

void TIncidentCameraController::GetFile() {
  const auto incidentId = PathId("incident_id");
  model::TIncidents().CheckViewRight(incidentId, LoggedUserId());
  // The file is looked up by the path's incident and filename, and only after the view check on
  // that incident.
  const auto path = model::TIncidentCameraExports::GetFilePath(incidentId, PathParam("filename"));
  Response().Status = 200;
  Response().SetContentType("video/mp4");
  // Clearing Body and setting BodyFile makes the response carry the file at path; every file is
  // labelled video/mp4 whatever its name.
  Response().Body.clear();
  Response().BodyFile = path;
}

void TIncidentCameraController::GetImportVideoStatus() {
  const auto id = PathId();
  TIncidentCameras cameras;
  // The qualified call reaches the TModelList overload of ReturnItem with false as its second
  // argument; it may return null, and a missing camera then answers 404 before any view check.
  const auto camera = cameras.TModelList<model::TIncidentCamera>::ReturnItem(id, false);
  if (!camera) return RenderStatus(404);
  model::TIncidents().CheckViewRight(camera->incident_id, LoggedUserId());
  const auto status = model::TIncidentCameraExports::ReturnImportVideoStatusStatus(id);
  // A camera with no import status also answers 404, after the view check has passed.
  if (!status) return RenderStatus(404);
  RenderJson(TJsonUtils::ObjectToJsonText(*status));
}

void TIncidentCameraController::GetList() {
  const auto incidentId = PathId("incident_id");
  model::TIncidents().CheckViewRight(incidentId, LoggedUserId());
  RenderJson(ListToJson(TIncidentCameras().ReturnList(incidentId)));
}

void TIncidentCameraController::Insert() {
  const auto incidentId = PathId("incident_id");
  auto body = core::JsonTextAsObject<model::TIncidentCamera>(Request().Body);
  const auto camera = TIncidentCameras().Insert(incidentId, *body, LoggedUserId());
  RenderJson(TJsonUtils::ObjectToJsonText(*camera), 201);
}

void TIncidentCameraController::Update() {
  const auto id = PathId();
  auto body = core::JsonTextAsObject<model::TIncidentCameraCustom>(Request().Body);
  const auto camera = TIncidentCameras().Update(id, *body, LoggedUserId());
  RenderJson(TJsonUtils::ObjectToJsonText(*camera));
}

void TIncidentCameraController::Remove() {
  const auto id = PathId();
  const auto body = core::JsonTextAsObject<model::TIncidentCameraDelete>(Request().Body);
  // Delete gets the parsed body, the "password" query parameter (empty when absent) and the
  // logged-in user; success answers 204.
  TIncidentCameras().Delete(id, *body, GetQueryParamString("password").value_or(""), LoggedUserId());
  RenderStatus(204);
}

void TIncidentCameraController::StartImportingVideosDownloadBroken() {
  // The route runs the same job the worker runs and answers 204 once the job's call returns.
  StartInternalImportingVideosDownloadBroken();
  RenderStatus(204);
}

void TIncidentCameraController::StartInternalImportingVideosDownloadBroken() {
  model::TIncidentCameraExports::StartImportingVideosDownloadBroken();
}

void TIncidentCameraController::DeleteFilesAsync() { model::TIncidentCameraExports::DeleteFilesAsync(); }

void RegisterIncidentCameraControllers() { RegisterController<TIncidentCameraController>(); }

}  // namespace dossiva::server::host::controllers
