/*
 * Holds the Neural Labs engine's configuration: one top-level record,
 * TLPRConfigurationNeuralLabsSpecific, made of enumerations, flags and four nested records that
 * each derive from TLPRParamRecord through TLPRNeuralLabsNestedRecord. The engine data class hands
 * that record to TLPREngineConfigurationData through the kRecord member pointer and the kRecordKey
 * name. The top-level SetDefaults first clears everything and then asks each nested record for its
 * own defaults, so the nested values follow their SetDefaults and not their member initialisers.
 */
#pragma once
// The Neural Labs engine's settings: the shared records and "NeuralLabsData".
// Its enumerations travel as Integer ordinals; its nested records as Bytes of
// their own sets. A nested record that is missing or damaged keeps its
// defaults without failing the whole.
#include <cstdint>

#include "lib/plates/ULPRLibrary.h"

namespace sentrova::plates {

// The ordinal is what travels, so the order of enumerators is part of the stored form: skDisabled
// is 0 and skAdvanced is 2, and inserting or reordering values would change what existing settings
// mean.
enum class TLPRConfigurationNeuralLabsShadowKiller : std::uint8_t { skDisabled, skStandard, skAdvanced };
BOOST_DESCRIBE_ENUM(TLPRConfigurationNeuralLabsShadowKiller, skDisabled, skStandard, skAdvanced)
enum class TLPRConfigurationNeuralLabsPreprocessing : std::uint8_t {
  // Same rule as above: ppNone is 0 and ppLowPass is 7, and the order must stay fixed for stored
  // ordinals to keep their meaning.
  ppNone, ppQualization, ppMaxRange, ppX2, ppMedian, ppHorLowPass, ppVerLowPass, ppLowPass
};
BOOST_DESCRIBE_ENUM(TLPRConfigurationNeuralLabsPreprocessing, ppNone, ppQualization, ppMaxRange, ppX2, ppMedian,
                    ppHorLowPass, ppVerLowPass, ppLowPass)
enum class TLPRConfigurationNeuralLabsVehicleDetection : std::uint8_t {
  // vdNotDetect is 0, and it is the value a freshly defaulted Specific record ends up with.
  vdNotDetect, vdDetectOnlyPlatesInVehicles, vdDetectPlatesInVehiclesAndWholeImage
};
BOOST_DESCRIBE_ENUM(TLPRConfigurationNeuralLabsVehicleDetection, vdNotDetect, vdDetectOnlyPlatesInVehicles,
                    vdDetectPlatesInVehiclesAndWholeImage)
enum class TLPRConfigurationNeuralLabsCategoryMode : std::uint8_t { cmPlate, cmVehicle, cmPlateAndVehicle };
BOOST_DESCRIBE_ENUM(TLPRConfigurationNeuralLabsCategoryMode, cmPlate, cmVehicle, cmPlateAndVehicle)

// The nested records: SetDefaults, false when their bytes are no parameter
// set, otherwise every key over the defaults and true.
template <class D>
struct TLPRNeuralLabsNestedRecord : TLPRParamRecord<D> {
  // Forwards to the base record's DeserializeLoadedSet, which this wrapper reaches through this->
  // because the base depends on the template argument.
  bool Deserialize(const TBytes& data) { return this->DeserializeLoadedSet(data); }
};

struct TLPRConfigurationNeuralLabsPlateTypes : TLPRNeuralLabsNestedRecord<TLPRConfigurationNeuralLabsPlateTypes> {
  bool OneLine = false;
  bool TwoLines = false;
  bool ThreeLines = false;
  // The empty braces value-initialise the base part; the three flags then become true, unlike the
  // false member initialisers, so a default-constructed object and one after SetDefaults differ.
  void SetDefaults() { *this = {{}, true, true, true}; }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationNeuralLabsPlateTypes, (), (OneLine, TwoLines, ThreeLines))

struct TLPRConfigurationNeuralLabsCharHeightRange
    : TLPRNeuralLabsNestedRecord<TLPRConfigurationNeuralLabsCharHeightRange> {
  bool Enabled = false;
  std::int32_t Min = 0;
  std::int32_t Max = 0;
  // Defaults to disabled with a range of 15 to 80.
  void SetDefaults() { *this = {{}, false, 15, 80}; }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationNeuralLabsCharHeightRange, (), (Enabled, Min, Max))

struct TLPRConfigurationNeuralLabsMinGlobalConfidence
    : TLPRNeuralLabsNestedRecord<TLPRConfigurationNeuralLabsMinGlobalConfidence> {
  bool Enabled = false;
  std::int32_t Value = 0;
  // Defaults to disabled with a threshold of 70.
  void SetDefaults() { *this = {{}, false, 70}; }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationNeuralLabsMinGlobalConfidence, (), (Enabled, Value))

struct TLPRConfigurationNeuralLabsPlateAngleRange
    : TLPRNeuralLabsNestedRecord<TLPRConfigurationNeuralLabsPlateAngleRange> {
  bool Enabled = false;
  std::int32_t Min = 0;
  std::int32_t Max = 0;
  // Defaults to disabled with the full span from -90 to 90.
  void SetDefaults() { *this = {{}, false, -90, 90}; }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationNeuralLabsPlateAngleRange, (), (Enabled, Min, Max))

// Every key named after its field, in field order; false only when data is no
// parameter set.
struct TLPRConfigurationNeuralLabsSpecific : TLPRNeuralLabsNestedRecord<TLPRConfigurationNeuralLabsSpecific> {
  TLPRConfigurationNeuralLabsShadowKiller ShadowKiller{};
  bool EnableSlantCorrection = false;
  TLPRConfigurationNeuralLabsPreprocessing PreProcessing{};
  TLPRConfigurationNeuralLabsVehicleDetection VehicleDetection{};
  bool EnableMMR = false;
  bool EnableClass = false;
  bool EnableColor = false;
  bool EnableMake = false;
  TLPRConfigurationNeuralLabsCategoryMode CategoryMode{};
  std::uint8_t VehicleViewType = 0;
  TLPRConfigurationNeuralLabsPlateTypes PlateTypes;
  TLPRConfigurationNeuralLabsCharHeightRange CharHeightRange;
  TLPRConfigurationNeuralLabsMinGlobalConfidence MinGlobalConfidence;
  TLPRConfigurationNeuralLabsPlateAngleRange PlateAngleRange;
  void SetDefaults() {
    *this = {};
    // The only enumeration given a non-zero default (ordinal 2); ShadowKiller, PreProcessing and
    // VehicleDetection keep ordinal 0.
    CategoryMode = TLPRConfigurationNeuralLabsCategoryMode::cmPlateAndVehicle;
    PlateTypes.SetDefaults();
    CharHeightRange.SetDefaults();
    MinGlobalConfidence.SetDefaults();
    PlateAngleRange.SetDefaults();
  }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationNeuralLabsSpecific, (),
                      (ShadowKiller, EnableSlantCorrection, PreProcessing, VehicleDetection, EnableMMR, EnableClass,
                       EnableColor, EnableMake, CategoryMode, VehicleViewType, PlateTypes, CharHeightRange,
                       MinGlobalConfidence, PlateAngleRange))

class TLPRConfigurationEngineDataNeuralLabs
    : public TLPREngineConfigurationData<TLPRConfigurationEngineDataNeuralLabs, TLPRConfigurationNeuralLabsSpecific> {
 public:
  TLPRConfigurationNeuralLabsSpecific NeuralLabsData;
  // The member pointer and the key below pair NeuralLabsData with the name of its parameter for
  // the base template, which receives this class as its first argument.
  static constexpr auto kRecord = &TLPRConfigurationEngineDataNeuralLabs::NeuralLabsData;
  static constexpr const char* kRecordKey = "NeuralLabsData";
};

}  // namespace sentrova::plates
