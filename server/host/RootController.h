#pragma once
// The status root: GET on the "/api" prefix itself, open to anyone.
#include "server/host/Controller.h"

namespace dossiva::server::host {

inline constexpr std::string_view kApiOnlineText = "Dossiva Server API is online!";

class TRootController : public TController {
 public:
  static void Declare(TControllerDeclaration<TRootController>& d);
  void Index();
};

}  // namespace dossiva::server::host
