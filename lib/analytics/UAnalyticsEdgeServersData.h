#pragma once
// The catalogue of edge analytics server models (servers that run analytics
// beside or inside a camera), each with the versions the library knows for it,
// so a configuration's server type and version can be matched with a known
// model.
//
// A loading procedure supplied by the caller fills the catalogue on a thread
// the manager owns: AddModelData for each model (then its Name and
// AddVersionData for each version), SortModels, SetReady. Lookups made while it
// loads wait for it; a loader that ends without SetReady (returning or raising)
// leaves the catalogue failed, and lookups then answer nothing at once. Once
// ready, the catalogue is only read.
//
// The process's catalogue (AnalyticsEdgeServerModels) exists from the unit's
// start-up procedure to its shut-down procedure.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "lib/base/UReadiness.h"
#include "lib/base/USimpleObjectList.h"

namespace sentrova::analytics {

class TAnalyticsEdgeServerVersionInfo {
 public:
  explicit TAnalyticsEdgeServerVersionInfo(std::string name) : Name(std::move(name)) {}
  TAnalyticsEdgeServerVersionInfo(std::string name, const TAnalyticsEdgeServerVersionInfo& copyOf)
      : Name(std::move(name)) {
    CopyFrom(copyOf);
  }
  TAnalyticsEdgeServerVersionInfo(const TAnalyticsEdgeServerVersionInfo&) = delete;
  TAnalyticsEdgeServerVersionInfo& operator=(const TAnalyticsEdgeServerVersionInfo&) = delete;

  // Takes version's data; the name stays.
  void CopyFrom(const TAnalyticsEdgeServerVersionInfo& version) { VersionData = version.VersionData; }

  std::string Name;
  // Belongs to the loader; the catalogue only copies it.
  std::uint64_t VersionData = 0;
};

class TAnalyticsEdgeServerModel {
 public:
  TAnalyticsEdgeServerModel() = default;
  TAnalyticsEdgeServerModel(const TAnalyticsEdgeServerModel&) = delete;
  TAnalyticsEdgeServerModel& operator=(const TAnalyticsEdgeServerModel&) = delete;

  // Appends a version of that name (owned by the model) and returns it.
  TAnalyticsEdgeServerVersionInfo* AddVersionData(std::string_view version);
  // The same, the new version taking copyOf's data.
  TAnalyticsEdgeServerVersionInfo* AddVersionData(std::string_view version,
                                                  const TAnalyticsEdgeServerVersionInfo& copyOf);
  // The first version named version (ignoring case), else the last one; nullptr
  // when the model has none.
  TAnalyticsEdgeServerVersionInfo* LocateVersionOrLatest(std::string_view version) const;

  std::string Name;
  sentrova::base::TSimpleObjectOwnerList<TAnalyticsEdgeServerVersionInfo> Versions;
  // Belongs to the loader; 3 for a new model.
  std::uint8_t Kind = 3;
};

// Owns its models; Sort orders them by name, ignoring case.
class TAnalyticsEdgeServerModelList : public sentrova::base::TSimpleObjectOwnerList<TAnalyticsEdgeServerModel> {
 public:
  // The index of the model named model (ignoring case) by binary search, -1
  // when absent; right only on a sorted list.
  int Locate(std::string_view model) const;

 protected:
  int Compare(const TItem& left, const TItem& right) const override;
};

class TAnalyticsEdgeServerModelsManager {
 public:
  TAnalyticsEdgeServerModelsManager() = default;
  // Waits for the loading thread, then frees any waiting lookup (with nothing).
  ~TAnalyticsEdgeServerModelsManager();
  TAnalyticsEdgeServerModelsManager(const TAnalyticsEdgeServerModelsManager&) = delete;
  TAnalyticsEdgeServerModelsManager& operator=(const TAnalyticsEdgeServerModelsManager&) = delete;

  // For the loader.
  TAnalyticsEdgeServerModel* AddModelData();
  void SortModels() { Models.Sort(); }
  void SetReady() { readiness_.SetReady(); }

  // Waits while the catalogue loads; true once ready, false when loading failed.
  bool CheckReady() const { return readiness_.WaitReady(); }
  bool Ready() const { return readiness_.State() == sentrova::base::TReadinessState::rsReady; }
  // After CheckReady: the model named model (ignoring case), else nullptr.
  TAnalyticsEdgeServerModel* LocateModel(std::string_view model) const;

  // Waits for a previous loading thread, then runs method on a new one. An
  // exception from method ends the load like a return without SetReady.
  void ThreadedLoad(std::function<void()> method);

  TAnalyticsEdgeServerModelList Models;

 private:
  sentrova::base::TReadiness readiness_;
  std::thread loader_;
};

// The process's catalogue; nullptr outside the start-up and shut-down procedures.
extern std::unique_ptr<TAnalyticsEdgeServerModelsManager> AnalyticsEdgeServerModels;

void CreateAnalyticsEdgeServerModelsManager();
void FreeAnalyticsEdgeServerModelsManager();

}  // namespace sentrova::analytics
