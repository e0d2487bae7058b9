/*
 * The one explicit instantiation of the own engine's configuration object, declared extern in its
 * header.
 */
#include "lib/analytics/UTAnalyticsEngineSentrova.h"

namespace sentrova::analytics {

template class TAnalyticsEngineConfigurationDataOf<TAnalyticsConfigurationDataSentrova,
                                                   TAnalyticsEngineType::atSentrova>;

}  // namespace sentrova::analytics
