/*
 * Writes and reads the base engine configuration as two integer params, and makes the
 * configuration class for an engine type number.
 */
#include "lib/analytics/UAnalyticsEngine.h"

#include "lib/analytics/UTAnalyticsEngineSentrova.h"
#include "lib/analytics/UTAnalyticsEngineVCA.h"

namespace sentrova::analytics {

bool TAnalyticsEngineConfigurationData::SaveParams(TCommParams& params) {
  try {
    // Any exception from writing makes SaveParams return false; a key written before it stays in
    // params.
    params.CreateIntegerParam("WID", Width);
    params.CreateIntegerParam("HEI", Height);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TAnalyticsEngineConfigurationData::LoadParams(TCommParams& params) {
  try {
    // Width is assigned before Height is read, so a missing "HEI" leaves the new Width beside the
    // old Height.
    Width = params.ReadIntegerParam("WID");
    Height = params.ReadIntegerParam("HEI");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TAnalyticsEngineConfigurationData::Assign(const TAnalyticsEngineConfigurationData& source) {
  Width = source.Width;
  Height = source.Height;
}

std::unique_ptr<TAnalyticsEngineConfigurationData> TAnalyticsEngineConfigurationData::Clone() const {
  auto copy = std::make_unique<TAnalyticsEngineConfigurationData>();
  copy->Assign(*this);
  return copy;
}

std::unique_ptr<TAnalyticsEngineConfigurationData> CreateAnalyticsEngineConfigurationData(int engineType) {
  // The cases compare with the enum's int values; any number outside the three listed types gives
  // nullptr.
  switch (engineType) {
    case static_cast<int>(TAnalyticsEngineType::atSentrova):
      return std::make_unique<TAnalyticsEngineConfigurationDataSentrova>();
    case static_cast<int>(TAnalyticsEngineType::atVCA):
      return std::make_unique<TAnalyticsEngineConfigurationDataVCA>();
    case static_cast<int>(TAnalyticsEngineType::atVCACore):
      return std::make_unique<TAnalyticsEngineConfigurationDataVCACore>();
    default:
      return nullptr;
  }
}

}  // namespace sentrova::analytics
