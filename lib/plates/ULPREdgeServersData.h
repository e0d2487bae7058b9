#pragma once
// The catalogue of edge plate-recognition server models, each with the
// versions the library knows for it, so that a configuration that has its
// plates read by an edge server can be matched with a model and a version. A
// loading procedure fills it on the manager's own thread; lookups wait until
// the loader marks it ready, and answer nothing at once when the loader ended
// without doing so. One process-wide manager is made and freed by start-up and
// shut-down procedures.
//
// A loading procedure adds each model with its name and versions, then sorts
// the models and marks the catalogue ready. After that the catalogue is only
// read; it has no lock of its own.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "lib/base/UReadiness.h"
#include "lib/base/USimpleObjectList.h"

namespace sentrova::plates {

class TLPREdgeServerVersionInfo {
 public:
  explicit TLPREdgeServerVersionInfo(std::string name) : Name(std::move(name)) {}
  std::string Name;
};

class TLPREdgeServerModel {
 public:
  std::string Name;
  sentrova::base::TSimpleObjectOwnerList<TLPREdgeServerVersionInfo> Versions;

  // A new version of that name appended to Versions (owned there).
  TLPREdgeServerVersionInfo* AddVersionData(const std::string& version);
  // The first version named version (case-insensitive); else the last one;
  // nullptr when there are none.
  TLPREdgeServerVersionInfo* LocateVersionOrLatest(std::string_view version) const;
};

// Models ordered by name with the locale's case-insensitive comparison.
class TLPREdgeServerModelList : public sentrova::base::TSimpleObjectOwnerList<TLPREdgeServerModel> {
 public:
  // The index of the model named model (case-insensitive); -1 when none. A
  // binary search: right only on a sorted list.
  int Locate(std::string_view model) const;

 protected:
  int Compare(const TItem& left, const TItem& right) const override;
};

class TLPREdgeServerModelsManager {
 public:
  TLPREdgeServerModelsManager() = default;
  // Waits for the loading thread; lookups still waiting answer nothing.
  ~TLPREdgeServerModelsManager();
  TLPREdgeServerModelsManager(const TLPREdgeServerModelsManager&) = delete;
  TLPREdgeServerModelsManager& operator=(const TLPREdgeServerModelsManager&) = delete;

  TLPREdgeServerModelList Models;

  // A new model appended to Models (owned there).
  TLPREdgeServerModel* AddModelData();
  void SortModels() { Models.Sort(); }
  // Lookups proceed from now on.
  void SetReady() { readiness_.SetReady(); }
  bool Ready() const { return readiness_.State() == sentrova::base::TReadinessState::rsReady; }
  // Returns once the catalogue is ready (true) or its loader ended without
  // making it so (false).
  bool CheckReady() const { return readiness_.WaitReady(); }
  // CheckReady, then the model named model; nullptr when there is none or the
  // catalogue never became ready.
  TLPREdgeServerModel* LocateModel(std::string_view model) const;
  // Waits for a previous loading thread, then runs method on a new one that
  // the manager owns. A method that ends (or raises) without SetReady leaves
  // the catalogue failed while it is not yet ready.
  void ThreadedLoad(std::function<void()> method);

 private:
  void JoinLoader();

  sentrova::base::TReadiness readiness_;
  std::thread loader_;
};

// The process-wide manager; nullptr until the start-up procedure has run.
TLPREdgeServerModelsManager* LPREdgeServerModels();
// Start-up: makes the manager. Shut-down: frees it.
void CreateLPREdgeServerModelsManager();
void FreeLPREdgeServerModelsManager();

}  // namespace sentrova::plates
