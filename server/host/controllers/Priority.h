#pragma once
// Routes of the priorities under "/priorities".
namespace dossiva::server::host::controllers {

inline constexpr const char* kFeaturePriorities = "{2B2D54B9-C6FB-4C50-A301-B47680F63C63}";

void RegisterPriorityControllers();

}  // namespace dossiva::server::host::controllers
