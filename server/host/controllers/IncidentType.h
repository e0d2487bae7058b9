#pragma once
// Routes of the incident types under "/incident_types".
#include "server/host/Controller.h"

namespace dossiva::server::host {

inline constexpr const char* kFeatureIncidentTypes = "{19CEE3CA-6B92-4361-ABD9-1F44FB8FE231}";

class TIncidentTypeController : public TController {
 public:
  static void Declare(TControllerDeclaration<TIncidentTypeController>& d);
  void Get();
  void GetList();
  void Insert();
  void Update();
  void Remove();
  void RemoveList();

 private:
  // The query flag "agroup_childs" ("true" in any letter case).
  bool GetAgroupChildsParam() const { return GetQueryParamBoolean("agroup_childs"); }
};

// Registers the incident types' controller and their permissions' controller.
void RegisterIncidentTypeControllers();

}  // namespace dossiva::server::host
