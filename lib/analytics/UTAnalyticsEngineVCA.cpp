/*
 * Instantiates the VCA and VCA Core engine configuration objects and holds the process-wide id
 * list. The unit's registered start-up procedure creates the list and its shut-down procedure
 * frees it. The list's operations call one another under one recursive lock.
 */
#include "lib/analytics/UTAnalyticsEngineVCA.h"

#include <memory>

#include "lib/base/UProcRegistry.h"

namespace sentrova::analytics {

template class TAnalyticsEngineConfigurationDataOf<TAnalyticsConfigurationDataVCA, TAnalyticsEngineType::atVCA>;
template class TAnalyticsEngineConfigurationDataOf<TAnalyticsConfigurationDataVCACore,
                                                   TAnalyticsEngineType::atVCACore>;

namespace {

std::unique_ptr<TAnalyticsEngineVCAIDList> globalIDList;

const sentrova::base::TUnitProcs unitProcs(&CreateAnalyticsEngineVCAIDList, &FreeAnalyticsEngineVCAIDList);

}  // namespace

int TAnalyticsEngineVCAIDList::Add(std::int32_t data) {
  std::lock_guard guard(lock_);
  if (Locate(data) >= 0) return -1;
  return TSimpleDataList::Add(data);
}

int TAnalyticsEngineVCAIDList::Locate(std::int32_t id) const {
  std::lock_guard guard(lock_);
  for (int i = 0; i < Count(); ++i)
    if ((*this)[i] == id) return i;
  return -1;
}

void TAnalyticsEngineVCAIDList::Remove(std::int32_t id) {
  std::lock_guard guard(lock_);
  const int index = Locate(id);
  if (index >= 0) Delete(index);
}

// Linear search from 0: with ids 0, 1 and 3 in use it returns 2. Locate and Add take the lock
// again while it is held, which the recursive mutex allows, so no other thread can take the id
// between the search and the reservation.
std::int32_t TAnalyticsEngineVCAIDList::GetFreeID() {
  std::lock_guard guard(lock_);
  std::int32_t id = 0;
  while (Locate(id) >= 0) ++id;
  Add(id);
  return id;
}

TAnalyticsEngineVCAIDList* AnalyticsEngineVCAIDList() { return globalIDList.get(); }

void CreateAnalyticsEngineVCAIDList() { globalIDList = std::make_unique<TAnalyticsEngineVCAIDList>(); }

void FreeAnalyticsEngineVCAIDList() {
  auto list = std::move(globalIDList);
  list.reset();
}

}  // namespace sentrova::analytics
