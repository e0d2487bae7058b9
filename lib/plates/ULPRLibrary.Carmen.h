#pragma once
// The Carmen engine's settings: the shared records and "CarmenData".
#include <cstdint>

#include "lib/plates/ULPRLibrary.h"

namespace sentrova::plates {

enum class TLPRCarmenCategoryMode : std::uint8_t { cmPlate, cmVehicle, cmPlateAndVehicle };
BOOST_DESCRIBE_ENUM(TLPRCarmenCategoryMode, cmPlate, cmVehicle, cmPlateAndVehicle)

// "EnableMMR" Boolean, "CategoryMode" Integer (ordinal).
struct TLPRConfigurationCarmenSpecific : TLPRParamRecord<TLPRConfigurationCarmenSpecific> {
  bool EnableMMR = false;
  TLPRCarmenCategoryMode CategoryMode{};
  void SetDefaults() { *this = {{}, false, TLPRCarmenCategoryMode::cmPlateAndVehicle}; }
  // False when data is no parameter set or "CategoryMode" is missing or no
  // Integer ordinal of the mode (EnableMMR, False when missing, is read first).
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationCarmenSpecific, (), (EnableMMR, CategoryMode))

class TLPRConfigurationEngineDataCarmen
    : public TLPREngineConfigurationData<TLPRConfigurationEngineDataCarmen, TLPRConfigurationCarmenSpecific> {
 public:
  TLPRConfigurationCarmenSpecific CarmenData;
  static constexpr auto kRecord = &TLPRConfigurationEngineDataCarmen::CarmenData;
  static constexpr const char* kRecordKey = "CarmenData";
};

}  // namespace sentrova::plates
