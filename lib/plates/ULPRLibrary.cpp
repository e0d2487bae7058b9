/*
 * Implements the sensor-type text and the base engine-settings class. The class covers creation by
 * engine type, parameter reading and writing of the four shared records, defaults, copying and
 * audit diffing. Serialize and Deserialize call the virtual WriteParams, ReadParams and
 * SetDefaults, so a subclass's engine record is included without further code. Assign and
 * AnalyzeDiff check the dynamic class first.
 */
#include "lib/plates/ULPRLibrary.h"

#include <exception>
#include <stdexcept>
#include <typeinfo>

#include "lib/base/UTraducao.h"
#include "lib/plates/ULPRLibrary.Carmen.h"
#include "lib/plates/ULPRLibrary.NeuralLabs.h"
#include "lib/plates/ULPRLibrary.OpenALPR.h"

namespace sentrova::plates {

std::string LPRSensorTypeToText(TLPRSensorType sensorType) {
  switch (sensorType) {
    case TLPRSensorType::lptrVirtual: return sentrova::base::TranslateText("IDS_109007");
    case TLPRSensorType::lptrPhysical: return sentrova::base::TranslateText("IDS_109008");
    case TLPRSensorType::lptrExternal: return sentrova::base::TranslateText("IDS_109009");
  }
  // Reached only for a value outside the enum, for example a cast byte.
  return {};
}

std::unique_ptr<TLPRConfigurationEngineData> TLPRConfigurationEngineData::Create(TLPREngineType engineType) {
  switch (engineType) {
    case TLPREngineType::lprCarmen: return std::make_unique<TLPRConfigurationEngineDataCarmen>();
    case TLPREngineType::lprNeuralLabs: return std::make_unique<TLPRConfigurationEngineDataNeuralLabs>();
    case TLPREngineType::lprOpenALPR: return std::make_unique<TLPRConfigurationEngineDataOpenALPR>();
    // Any other engine type gets the base class, which has no engine record.
    default: return std::make_unique<TLPRConfigurationEngineData>();
  }
}

void TLPRConfigurationEngineData::WriteParams(TCommParams& params) const {
  sentrova::base::WriteParamRecord<TLPRConfigurationEngineData>(*this, params);
}

bool TLPRConfigurationEngineData::ReadParams(const TCommParams& params) {
  return sentrova::base::ReadParamRecord<TLPRConfigurationEngineData>(*this, params);
}

void TLPRConfigurationEngineData::SetDefaults() {
  Sensor.SetDefaults();
  Image.SetDefaults();
  Options.SetDefaults();
  PlateAttributes.SetDefaults();
}

void TLPRConfigurationEngineData::RequireSameClass(const TLPRConfigurationEngineData& other) const {
  // typeid on a polymorphic reference compares dynamic types, so a subclass object against a base
  // object raises even though one contains the other.
  if (typeid(other) != typeid(*this)) throw std::invalid_argument("Invalid configuration data class");
}

void TLPRConfigurationEngineData::Assign(const TLPRConfigurationEngineData& value) {
  // The check comes before any copying, so a mismatch leaves this object unchanged.
  RequireSameClass(value);
  Sensor = value.Sensor;
  Image = value.Image;
  Options = value.Options;
  PlateAttributes = value.PlateAttributes;
}

void TLPRConfigurationEngineData::AnalyzeDiff(const TLPRConfigurationEngineData& newData, std::string& diff) const {
  RequireSameClass(newData);
  using sentrova::events::TRecordDiffAnalyser;
  // The records are appended in a fixed order (sensor, image, options, plate attributes);
  // subclasses append their engine record after these.
  diff += TRecordDiffAnalyser<TLPRConfigurationEngineDataSensor>::AnalyseDiff(Sensor, newData.Sensor, nullptr);
  diff += TRecordDiffAnalyser<TLPRConfigurationEngineDataImage>::AnalyseDiff(Image, newData.Image, nullptr);
  diff += TRecordDiffAnalyser<TLPRConfigurationEngineDataOptions>::AnalyseDiff(Options, newData.Options, nullptr);
  diff += TRecordDiffAnalyser<TLPRConfigurationEngineDataPlateAttributes>::AnalyseDiff(
      PlateAttributes, newData.PlateAttributes, nullptr);
}

TBytes TLPRConfigurationEngineData::Serialize() const {
  try {
    TCommParams params;
    WriteParams(params);
    return params.Serialize();
  } catch (const std::exception&) {
    return {};
  }
}

bool TLPRConfigurationEngineData::Deserialize(const TBytes& data) {
  try {
    // Defaults first, so values absent from data keep their documented defaults rather than zero.
    SetDefaults();
    TCommParams params;
    params.Deserialize(data);
    return ReadParams(params);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace sentrova::plates
