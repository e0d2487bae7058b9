/*
 * Declares the incident type routes through the shared reference-data controller and registers
 * them together with the type permissions routes.
 */
#include "server/host/controllers/IncidentType.h"

#include "server/host/controllers/IncidentTypePermissions.h"
#include "server/host/controllers/ReferenceData.h"
#include "server/model/IncidentType.h"

namespace dossiva::server::host::controllers {
namespace {

// The query flag "agroup_childs" ("true" in any letter case).
bool AgroupChildsParam(const TController& c) { return c.GetQueryParamBoolean("agroup_childs"); }

// Unlike locations and priorities, incident type look-ups also pass the "agroup_childs" flag to
// the model, and the bulk delete action is named "RemoveList".
struct TIncidentTypeList {
  static constexpr std::string_view QualifiedName = "Dossiva.Server.Controller.IncidentType.TIncidentTypeController";
  static constexpr std::string_view Path = "/incident_types";
  static constexpr std::string_view Feature = kFeatureIncidentTypes;
  static constexpr std::string_view RemoveListAction = "RemoveList";
  using TList = model::TIncidentTypes;
  using TItem = model::TIncidentTypeDetails;
  using TCustom = model::TIncidentTypeCustom;
  static auto ReturnItem(TList& list, const base::TGUID& id, const TController& c) {
    return list.ReturnItem(id, c.GetIncludingDeletedParam(), AgroupChildsParam(c));
  }
  static auto ReturnList(TList& list, const TController& c) {
    return list.ReturnList(c.GetIncludingDeletedParam(), AgroupChildsParam(c));
  }
};

class TIncidentTypeController : public TReferenceDataController<TIncidentTypeController, TIncidentTypeList> {};

}  // namespace

// Registers the permissions controller too, so callers need only this one function for both.
void RegisterIncidentTypeControllers() {
  RegisterController<TIncidentTypeController>();
  RegisterIncidentTypePermissionsControllers();
}

}  // namespace dossiva::server::host::controllers
