/*
 * Models own their versions in the order added, the model list is searched case-insensitively by
 * binary search once sorted, and the manager runs the caller's loader on its own thread under a
 * readiness guard. The process-wide manager is made and freed by the two procedures registered at
 * the end.
 */
#include "lib/analytics/UAnalyticsEdgeServersData.h"

#include "lib/base/UFuncoes.h"
#include "lib/base/UProcRegistry.h"

namespace sentrova::analytics {

using sentrova::base::TextCompare;
using sentrova::base::TextEquals;

TAnalyticsEdgeServerVersionInfo* TAnalyticsEdgeServerModel::AddVersionData(std::string_view version) {
  auto info = std::make_unique<TAnalyticsEdgeServerVersionInfo>(std::string(version));
  // The raw pointer is taken before ownership moves into the list; it stays valid while the model
  // keeps the entry.
  TAnalyticsEdgeServerVersionInfo* result = info.get();
  Versions.Add(std::move(info));
  return result;
}

TAnalyticsEdgeServerVersionInfo* TAnalyticsEdgeServerModel::AddVersionData(
    std::string_view version, const TAnalyticsEdgeServerVersionInfo& copyOf) {
  TAnalyticsEdgeServerVersionInfo* result = AddVersionData(version);
  result->CopyFrom(copyOf);
  return result;
}

TAnalyticsEdgeServerVersionInfo* TAnalyticsEdgeServerModel::LocateVersionOrLatest(std::string_view version) const {
  if (Versions.Count() == 0) return nullptr;
  // A linear search where the first match wins; a miss falls back to the last version added, so
  // with "1.0" and "2.0" a lookup of "3.0" gives "2.0".
  const int index = Versions.FindIndex(version, [](const auto& item, std::string_view name) {
    return TextEquals(item->Name, name);
  });
  return Versions[index >= 0 ? index : Versions.Count() - 1].get();
}

int TAnalyticsEdgeServerModelList::Compare(const TItem& left, const TItem& right) const {
  return TextCompare(left->Name, right->Name);
}

int TAnalyticsEdgeServerModelList::Locate(std::string_view model) const {
  return TSimpleObjectOwnerList::Locate(
      model, [](const TItem& item, std::string_view name) { return TextCompare(item->Name, name); }, 0);
}

TAnalyticsEdgeServerModelsManager::~TAnalyticsEdgeServerModelsManager() {
  // The loader is joined before the readiness is destroyed and the models cleared, since it may
  // still be adding models.
  if (loader_.joinable()) loader_.join();
  readiness_.Destroy();
  Models.Clear();
}

TAnalyticsEdgeServerModel* TAnalyticsEdgeServerModelsManager::AddModelData() {
  auto model = std::make_unique<TAnalyticsEdgeServerModel>();
  TAnalyticsEdgeServerModel* result = model.get();
  Models.Add(std::move(model));
  return result;
}

TAnalyticsEdgeServerModel* TAnalyticsEdgeServerModelsManager::LocateModel(std::string_view model) const {
  // Blocks until any load ends; a failed load answers nullptr without searching.
  if (!CheckReady()) return nullptr;
  const int index = Models.Locate(model);
  return index >= 0 ? Models[index].get() : nullptr;
}

void TAnalyticsEdgeServerModelsManager::ThreadedLoad(std::function<void()> method) {
  // Joining first keeps at most one loader running and avoids assigning to a joinable std::thread,
  // which would call std::terminate.
  if (loader_.joinable()) loader_.join();
  loader_ = std::thread([this, method = std::move(method)] {
    // The guard lives around method, including after a caught exception, so lookups waiting in
    // CheckReady are released however the load ends.
    sentrova::base::TReadinessLoader loading(readiness_);
    try {
      method();
    } catch (...) {
      // The load failed: leaving the scope without SetReady fails the
      // catalogue, so no lookup waits for it. The library has no log of its
      // own to report it to.
    }
  });
}

std::unique_ptr<TAnalyticsEdgeServerModelsManager> AnalyticsEdgeServerModels;

void CreateAnalyticsEdgeServerModelsManager() {
  AnalyticsEdgeServerModels = std::make_unique<TAnalyticsEdgeServerModelsManager>();
}

void FreeAnalyticsEdgeServerModelsManager() { AnalyticsEdgeServerModels.reset(); }

namespace {
// Hands the create and free functions to the unit's start-up and shut-down procedures.
const sentrova::base::TUnitProcs unitProcs(&CreateAnalyticsEdgeServerModelsManager,
                                           &FreeAnalyticsEdgeServerModelsManager);
}

}  // namespace sentrova::analytics
