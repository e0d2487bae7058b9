/*
 * Declares the location routes by describing the location list to the shared reference-data
 * controller.
 */
#include "server/host/controllers/Location.h"

#include "server/host/controllers/ReferenceData.h"
#include "server/model/Location.h"

namespace dossiva::server::host::controllers {
namespace {

// Look-ups come from TLookupsWithDeleted, so only "including_deleted" is heeded; "Removes" names
// the bulk DELETE on the bare path.
struct TLocationList : TLookupsWithDeleted<model::TLocations> {
  static constexpr std::string_view QualifiedName = "Dossiva.Server.Controller.Location.TLocationController";
  static constexpr std::string_view Path = "/locations";
  static constexpr std::string_view Feature = kFeatureLocations;
  static constexpr std::string_view RemoveListAction = "Removes";
  using TList = model::TLocations;
  using TItem = model::TLocation;
  using TCustom = model::TLocationCustom;
};

class TLocationController : public TReferenceDataController<TLocationController, TLocationList> {};

}  // namespace

void RegisterLocationControllers() { RegisterController<TLocationController>(); }

}  // namespace dossiva::server::host::controllers
