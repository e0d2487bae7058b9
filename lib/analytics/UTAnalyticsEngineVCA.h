#pragma once
// The engine configuration objects of the VCA and VCA Core engines, and the
// process-wide list of VCA engine ids in use.
#include <cstdint>
#include <mutex>

#include "lib/analytics/UAnalyticsEngine.h"
#include "lib/analytics/UAnalyticsVCAConfig.h"
#include "lib/analytics/UAnalyticsVCACoreConfig.h"
#include "lib/base/USimpleDataList.h"

namespace sentrova::analytics {

using TAnalyticsEngineConfigurationDataVCA =
    TAnalyticsEngineConfigurationDataOf<TAnalyticsConfigurationDataVCA, TAnalyticsEngineType::atVCA>;
using TAnalyticsEngineConfigurationDataVCACore =
    TAnalyticsEngineConfigurationDataOf<TAnalyticsConfigurationDataVCACore, TAnalyticsEngineType::atVCACore>;
extern template class TAnalyticsEngineConfigurationDataOf<TAnalyticsConfigurationDataVCA,
                                                          TAnalyticsEngineType::atVCA>;
extern template class TAnalyticsEngineConfigurationDataOf<TAnalyticsConfigurationDataVCACore,
                                                          TAnalyticsEngineType::atVCACore>;

// Engine ids in use. Every operation takes the list's re-entrant lock; Lock and
// Unlock bracket several operations that must see one consistent list.
class TAnalyticsEngineVCAIDList : public sentrova::base::TSimpleDataList<std::int32_t> {
 public:
  // -1 when the id is already there; otherwise appends it and returns its index.
  int Add(std::int32_t data) override;
  // The index of the id, or -1.
  int Locate(std::int32_t id) const;
  // Deletes the id when it is there.
  void Remove(std::int32_t id);
  // Reserves and returns the smallest id from 0 up that is not in use; it stays
  // reserved until Remove.
  std::int32_t GetFreeID();

  void Lock() const { lock_.lock(); }
  void Unlock() const { lock_.unlock(); }

 private:
  mutable std::recursive_mutex lock_;
};

// The global list: present between the library's start-up and shut-down
// procedures of this unit, nullptr otherwise.
TAnalyticsEngineVCAIDList* AnalyticsEngineVCAIDList();
void CreateAnalyticsEngineVCAIDList();
void FreeAnalyticsEngineVCAIDList();

}  // namespace sentrova::analytics
