#pragma once
// Routes of the locations under "/locations".
namespace dossiva::server::host::controllers {

inline constexpr const char* kFeatureLocations = "{08982249-2CC9-450F-8E6A-A96FF14D8E79}";

void RegisterLocationControllers();

}  // namespace dossiva::server::host::controllers
