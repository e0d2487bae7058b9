#pragma once
// Routes of the locations under "/locations".
#include "server/host/Controller.h"

namespace dossiva::server::host {

inline constexpr const char* kFeatureLocations = "{08982249-2CC9-450F-8E6A-A96FF14D8E79}";

class TLocationController : public TController {
 public:
  static void Declare(TControllerDeclaration<TLocationController>& d);
  void Get();
  void GetList();
  void Insert();
  void Update();
  void Remove();
  void Removes();
};

void RegisterLocationControllers();

}  // namespace dossiva::server::host
