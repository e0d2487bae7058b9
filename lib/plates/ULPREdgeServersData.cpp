/*
 * Keeps a process-wide catalogue of edge-server models, each with its versions; registered
 * start-up and shut-down procedures create and free it. ThreadedLoad fills the catalogue on a
 * background thread while readiness_ is held, and LocateModel answers only once CheckReady passes.
 */
#include "lib/plates/ULPREdgeServersData.h"

#include <exception>

#include "lib/base/UFuncoes.h"
#include "lib/base/UProcRegistry.h"

namespace sentrova::plates {

using sentrova::base::TextCompare;
using sentrova::base::TextEquals;

namespace {

std::unique_ptr<TLPREdgeServerModelsManager> gModels;

const bool kProcsQueued = (sentrova::base::RegisterInitializationProc(&CreateLPREdgeServerModelsManager),
                           sentrova::base::RegisterFinalizationProc(&FreeLPREdgeServerModelsManager), true);

}  // namespace

// The pointer returned stays owned by Versions.
TLPREdgeServerVersionInfo* TLPREdgeServerModel::AddVersionData(const std::string& version) {
  auto info = std::make_unique<TLPREdgeServerVersionInfo>(version);
  TLPREdgeServerVersionInfo* result = info.get();
  Versions.Add(std::move(info));
  return result;
}

// Example: versions "1.0" and "2.0", asked for "3.0", give "2.0", the last one added; no versions
// gives nullptr.
TLPREdgeServerVersionInfo* TLPREdgeServerModel::LocateVersionOrLatest(std::string_view version) const {
  for (int i = 0; i < Versions.Count(); ++i)
    if (TextEquals(Versions[i]->Name, version)) return Versions[i].get();
  return Versions.Count() > 0 ? Versions[Versions.Count() - 1].get() : nullptr;
}

int TLPREdgeServerModelList::Locate(std::string_view model) const {
  return TSimpleObjectOwnerList::Locate(
      model, [](const TItem& item, std::string_view name) { return TextCompare(item->Name, name); }, 0);
}

int TLPREdgeServerModelList::Compare(const TItem& left, const TItem& right) const {
  return TextCompare(left->Name, right->Name);
}

TLPREdgeServerModelsManager::~TLPREdgeServerModelsManager() {
  // The loader thread is joined before readiness_ is destroyed, so it never uses a destroyed
  // object.
  JoinLoader();
  readiness_.Destroy();
}

TLPREdgeServerModel* TLPREdgeServerModelsManager::AddModelData() {
  auto model = std::make_unique<TLPREdgeServerModel>();
  TLPREdgeServerModel* result = model.get();
  Models.Add(std::move(model));
  return result;
}

TLPREdgeServerModel* TLPREdgeServerModelsManager::LocateModel(std::string_view model) const {
  if (!CheckReady()) return nullptr;
  const int i = Models.Locate(model);
  return i < 0 ? nullptr : Models[i].get();
}

void TLPREdgeServerModelsManager::JoinLoader() {
  if (loader_.joinable()) loader_.join();
}

void TLPREdgeServerModelsManager::ThreadedLoad(std::function<void()> method) {
  // An earlier loader is joined first, since assigning to a joinable std::thread calls
  // std::terminate.
  JoinLoader();
  loader_ = std::thread([this, method = std::move(method)] {
    sentrova::base::TReadinessLoader loading(readiness_);
    // Exceptions must not leave the thread function, because that would call std::terminate.
    try {
      if (method) method();
    } catch (const std::exception&) {
      // the catalogue stays as the loader left it; waiters are freed below
    }
  });
}

TLPREdgeServerModelsManager* LPREdgeServerModels() { return gModels.get(); }

void CreateLPREdgeServerModelsManager() { gModels = std::make_unique<TLPREdgeServerModelsManager>(); }

void FreeLPREdgeServerModelsManager() {
  // Moving out makes LPREdgeServerModels return null while the manager is being destroyed and its
  // loader joined.
  std::unique_ptr<TLPREdgeServerModelsManager> freed = std::move(gModels);
}

}  // namespace sentrova::plates
