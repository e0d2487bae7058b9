#pragma once
// The conversion of a VCA configuration into a VCA Core one: zones are taken
// over as they are, every active rule of a zone becomes an observable (a
// speed rule two), and the VCA counters, which count rule events per zone,
// become counter observables and VCA Core counters counting those observables.
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/analytics/UAnalyticsVCAConfig.h"
#include "lib/base/USimpleDataList.h"

namespace sentrova::analytics {

struct TAnalyticsConfigurationDataVCACore;

class TAnalyticsConfigurationDataVCACoreDataImporter {
 public:
  // Which observable a rule of a zone became.
  struct TRuleLink {
    std::int32_t NewID = -1;
    std::int32_t OldZoneID = 0;
    TAnalyticsVCARuleType OldRuleType = TAnalyticsVCARuleType::vcrNone;
    static TRuleLink Create(std::int32_t newID, std::int32_t oldZoneID, TAnalyticsVCARuleType oldRuleType) {
      return {newID, oldZoneID, oldRuleType};
    }
    friend bool operator==(const TRuleLink&, const TRuleLink&) = default;
  };
  // The links in the order they were made.
  class TRuleLinkList : public sentrova::base::TSimpleDataList<TRuleLink> {
   public:
    // The NewID of the first link of that zone and rule; -1 when none.
    std::int32_t GetNewID(std::int32_t oldZoneID, TAnalyticsVCARuleType oldRuleType) const;
  };

  // Raises std::invalid_argument "VCA Core Data not provided" for nullptr; the
  // target is not owned and must outlive the importer.
  explicit TAnalyticsConfigurationDataVCACoreDataImporter(TAnalyticsConfigurationDataVCACore* vcaCoreData);

  // Replaces the target's content by the conversion of vca (only read). One
  // importer serves one import: the links are not cleared.
  void ImportFromVCA(const TAnalyticsConfigurationDataVCA& vca);

  const TRuleLinkList& RuleLinks() const { return *ruleLinks_; }
  // The observables the sub counters' rules became, in order (duplicates
  // kept; rules that became none dropped).
  std::vector<std::int32_t> GetLinkedObservableIDs(const TAnalyticsVCASubCounters& subCounters) const;
  // Appends each of ids that list does not hold yet.
  static void AddMissingIDs(const std::vector<std::int32_t>& ids, std::vector<std::int32_t>& list);

 private:
  void ImportZones(const TAnalyticsConfigurationDataVCA& vca);
  void ImportZoneRules(const TAnalyticsVCAZone& zone);
  void ImportCounters(const TAnalyticsConfigurationDataVCA& vca);

  TAnalyticsConfigurationDataVCACore* vcaCoreData_;
  std::int32_t nextObservableID_ = 0;
  std::int32_t nextCounterID_ = 0;
  std::unique_ptr<TRuleLinkList> ruleLinks_ = std::make_unique<TRuleLinkList>();
};

}  // namespace sentrova::analytics
