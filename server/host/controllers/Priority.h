#pragma once
// Routes of the priorities under "/priorities".
#include "server/host/Controller.h"

namespace dossiva::server::host {

inline constexpr const char* kFeaturePriorities = "{2B2D54B9-C6FB-4C50-A301-B47680F63C63}";

class TPriorityController : public TController {
 public:
  static void Declare(TControllerDeclaration<TPriorityController>& d);
  void Get();
  void GetList();
  void Insert();
  void Update();
  void Remove();
  void Removes();
  void UpdateOrder();
};

void RegisterPriorityControllers();

}  // namespace dossiva::server::host
