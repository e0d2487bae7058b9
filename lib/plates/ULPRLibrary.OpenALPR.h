#pragma once
// The OpenALPR engine's settings: the shared records and "OpenALPRData" (its
// record in the generic record form).
#include "lib/base/USerialization.h"
#include "lib/plates/ULPRLibrary.h"

namespace sentrova::plates {

struct TLPRConfigurationOpenALPRSpecific {
  bool ClassifyVehicle = false;
  void SetDefaults() { ClassifyVehicle = false; }
  // "ClassifyVehicle" as "True" or "False".
  TBytes Serialize() const { return sentrova::base::TRecordSerialization::Serialize(*this); }
  bool Deserialize(const TBytes& data) { return sentrova::base::TRecordSerialization::Deserialize(*this, data); }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationOpenALPRSpecific, (), (ClassifyVehicle))

class TLPRConfigurationEngineDataOpenALPR
    : public TLPREngineConfigurationData<TLPRConfigurationEngineDataOpenALPR, TLPRConfigurationOpenALPRSpecific> {
 public:
  TLPRConfigurationOpenALPRSpecific OpenALPRData;
  static constexpr auto kRecord = &TLPRConfigurationEngineDataOpenALPR::OpenALPRData;
  static constexpr const char* kRecordKey = "OpenALPRData";
};

}  // namespace sentrova::plates
