/*
 * Implements the alarm-action list's lookup and copy, and the base configuration's operations:
 * Load and Save raise EAbstractError, and the list operations do nothing, so a concrete
 * configuration has to override them.
 */
#include "lib/analytics/UTAnalyticsDriverConfiguration.h"

#include "lib/base/UFuncoes.h"

namespace sentrova::analytics {

int TAnalyticsDriverConfigurationEventAlarmActionDataList::Locate(std::string_view zoneName,
                                                                  std::string_view ruleName,
                                                                  TAnalyticsEventType eventType) const {
  // A criterion whose bit is clear is never compared. With LocateOptions 0, any entry matches, so
  // a non-empty list answers 0. With the default options the rule name is ignored.
  for (int i = 0; i < Count(); ++i) {
    const auto& entry = (*this)[i];
    if ((LocateOptions & kAlarmActionLocateZoneName) && !sentrova::base::TextEquals(zoneName, entry.ZoneName))
      continue;
    if ((LocateOptions & kAlarmActionLocateRuleName) && !sentrova::base::TextEquals(ruleName, entry.RuleName))
      continue;
    if ((LocateOptions & kAlarmActionLocateEventType) && eventType != entry.EventType) continue;
    return i;
  }
  return -1;
}

void TAnalyticsDriverConfigurationEventAlarmActionDataList::Assign(const TBase* list) {
  TBase::Assign(list);
  // The options are copied only when list is of this class; from any other TBase, this list keeps
  // its own options.
  if (const auto* own = dynamic_cast<const TAnalyticsDriverConfigurationEventAlarmActionDataList*>(list))
    LocateOptions = own->LocateOptions;
}

void TAnalyticsDriverConfiguration::Load(const TBytes&) { throw EAbstractError(); }

TBytes TAnalyticsDriverConfiguration::Save() { throw EAbstractError(); }

bool TAnalyticsDriverConfiguration::GetEventAlarmActionList(TAnalyticsDriverConfigurationEventAlarmActionDataList&) {
  return false;
}

void TAnalyticsDriverConfiguration::SetEventAlarmActionList(const TAnalyticsDriverConfigurationEventAlarmActionDataList&) {}

}  // namespace sentrova::analytics
