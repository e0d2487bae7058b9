#pragma once
// The incident routes under "/api/incidents": read, list (search, count, charts),
// create and revise from a multipart form, close, delete, parent, number lookup,
// history tree and history. Rights on incident types are the model's and the
// database's; the routes need only a logged-in user.
#include <map>
#include <string>
#include <string_view>

#include "base/Guid.h"
#include "server/host/Controller.h"

namespace dossiva::server::host {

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

// Registers the incident and attachment controllers.
void RegisterIncidentControllers();

namespace incident_routes {
// The logged-in user's id (401 when the request carries none).
base::TGUID LoggedUserId(const TController& controller);
// The id of a path parameter (404 / 1023 when it is no GUID).
base::TGUID PathId(const TController& controller, std::string_view name = "id");
// The parts of a "multipart/form-data" body by name (400 / 1003 when it is not one).
std::map<std::string, std::string> ParseMultipartFormData(std::string_view contentType, std::string_view body);
}  // namespace incident_routes

}  // namespace dossiva::server::host
