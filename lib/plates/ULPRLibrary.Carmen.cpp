/*
 * Reads the Carmen engine's settings from a parameter set and reports every failure, thrown ones
 * included, as false.
 */
#include "lib/plates/ULPRLibrary.Carmen.h"

#include <exception>

namespace sentrova::plates {

bool TLPRConfigurationCarmenSpecific::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    if (!params.Deserialize(data)) return false;
    EnableMMR = params.ReadBooleanParam("EnableMMR", true, false);
    const std::int32_t mode = params.ReadIntegerParam("CategoryMode");
    // Only ordinals 0 to 2 name a mode, so 3 or -1 gives false and CategoryMode keeps its value.
    if (mode < 0 || mode > static_cast<std::int32_t>(TLPRCarmenCategoryMode::cmPlateAndVehicle)) return false;
    CategoryMode = static_cast<TLPRCarmenCategoryMode>(mode);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace sentrova::plates
