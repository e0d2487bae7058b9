/*
 * Builds the default render option set, which contains every option.
 */
#include "lib/analytics/UAnalyticsMetaRenderTypes.h"

namespace sentrova::analytics {

TAnalyticsMetaRenderOptionTypes AllAnalyticsMetaRenderOptions() {
  TAnalyticsMetaRenderOptionTypes all;
  // The bound is mroObjectFaceBio, the last enumerator, so any option added after it must move
  // this bound.
  for (int n = 0; n <= static_cast<int>(TAnalyticsMetaRenderOptionType::mroObjectFaceBio); ++n)
    all.Include(static_cast<TAnalyticsMetaRenderOptionType>(n));
  return all;
}

}  // namespace sentrova::analytics
