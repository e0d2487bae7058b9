/*
 * Names the own engine's configuration object type: the shared engine template instantiated over
 * the own configuration data and the atSentrova engine type.
 */
#pragma once
// The engine configuration object of the own engine.
#include "lib/analytics/UAnalyticsEngine.h"
#include "lib/analytics/UAnalyticsSentrovaConfig.h"

namespace sentrova::analytics {

using TAnalyticsEngineConfigurationDataSentrova =
    TAnalyticsEngineConfigurationDataOf<TAnalyticsConfigurationDataSentrova, TAnalyticsEngineType::atSentrova>;
extern template class TAnalyticsEngineConfigurationDataOf<TAnalyticsConfigurationDataSentrova,
                                                          TAnalyticsEngineType::atSentrova>;

}  // namespace sentrova::analytics
