#pragma once
// The settings every plate-recognition engine configuration shares (sensor,
// image, options, plate attributes) and the engine-settings class family: the
// base class with those four records and one subclass per outside engine
// (ULPRLibrary.Carmen.h, ULPRLibrary.NeuralLabs.h, ULPRLibrary.OpenALPR.h),
// built by engine type through TLPRConfigurationEngineData::Create.
//
// Each record is zero when constructed and gets its documented values from
// SetDefaults. Its parameter form is the table of short keys beside it, in
// table order (the stored and transmitted format). Deserialize sets the
// defaults first, reads every plain value over them, then the nested records
// in order up to the first that fails (false); unreadable bytes leave the
// defaults.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <boost/describe.hpp>

#include "lib/events/UEventsLibrary.h"
#include "lib/events/URecordDiff.h"
#include "lib/media/codecs/UImageUtils.h"
#include "lib/plates/ULPRParamRecord.h"
#include "lib/plates/ULPRTypes.h"

namespace sentrova::plates {

using sentrova::events::TEventDataArray;
using sentrova::media::TImageCrop;

enum class TLPRSensorType : std::uint8_t { lptrVirtual, lptrPhysical, lptrExternal };
BOOST_DESCRIBE_ENUM(TLPRSensorType, lptrVirtual, lptrPhysical, lptrExternal)

// The translated "IDS_109007" .. "IDS_109009"; empty for any other value.
std::string LPRSensorTypeToText(TLPRSensorType sensorType);

// "SNT" Integer (ordinal), "EVT" Bytes (the event library's array form). Its
// result is the events array's.
struct TLPRConfigurationEngineDataSensor : TLPRParamRecord<TLPRConfigurationEngineDataSensor> {
  static constexpr bool kParamSections = true;
  TLPRSensorType SensorType{};
  TEventDataArray Events;
  void SetDefaults() {
    SensorType = TLPRSensorType::lptrVirtual;
    Events.clear();
  }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationEngineDataSensor, (), (SensorType, Events))
inline constexpr TParamFieldName kSensorKeys[] = {{"SensorType", "SNT"}, {"Events", "EVT"}};
inline std::span<const TParamFieldName> ParamNamesOf(const TLPRConfigurationEngineDataSensor*) { return kSensorKeys; }

// "ACT" Boolean, "WID" Integer, "HEI" Integer.
struct TLPRConfigurationEngineDataImageResize : TLPRParamRecord<TLPRConfigurationEngineDataImageResize> {
  bool Activate = false;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  void SetDefaults() { *this = {{}, false, 320, 240}; }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationEngineDataImageResize, (), (Activate, Width, Height))
inline constexpr TParamFieldName kResizeKeys[] = {{"Activate", "ACT"}, {"Width", "WID"}, {"Height", "HEI"}};
inline std::span<const TParamFieldName> ParamNamesOf(const TLPRConfigurationEngineDataImageResize*) {
  return kResizeKeys;
}

// The crop and the region of interest: "ACT" Boolean, "CRP" Bytes (the crop
// record). Its result is the crop record's.
struct TLPRConfigurationEngineDataImageCropROI : TLPRParamRecord<TLPRConfigurationEngineDataImageCropROI> {
  static constexpr bool kParamSections = true;
  bool Activate = false;
  TImageCrop Data;
  void SetDefaults() { *this = {}; }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationEngineDataImageCropROI, (), (Activate, Data))
inline constexpr TParamFieldName kCropROIKeys[] = {{"Activate", "ACT"}, {"Data", "CRP"}};
inline std::span<const TParamFieldName> ParamNamesOf(const TLPRConfigurationEngineDataImageCropROI*) {
  return kCropROIKeys;
}

// "RSZ", "CRP", "ROI": Bytes of each nested record.
struct TLPRConfigurationEngineDataImage : TLPRParamRecord<TLPRConfigurationEngineDataImage> {
  static constexpr bool kParamSections = true;
  TLPRConfigurationEngineDataImageResize Resize;
  TLPRConfigurationEngineDataImageCropROI Crop;
  TLPRConfigurationEngineDataImageCropROI ROI;
  void SetDefaults() {
    Resize.SetDefaults();
    Crop.SetDefaults();
    ROI.SetDefaults();
  }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationEngineDataImage, (), (Resize, Crop, ROI))
inline constexpr TParamFieldName kImageKeys[] = {{"Resize", "RSZ"}, {"Crop", "CRP"}, {"ROI", "ROI"}};
inline std::span<const TParamFieldName> ParamNamesOf(const TLPRConfigurationEngineDataImage*) { return kImageKeys; }

// "RTT", "RTS" Integers.
struct TLPRConfigurationEngineDataRetriggerPlate : TLPRParamRecord<TLPRConfigurationEngineDataRetriggerPlate> {
  std::int32_t RetriggerHoldoff = 0;
  std::int32_t RetriggerHoldoffSimilarity = 0;
  void SetDefaults() { *this = {{}, 60, 15}; }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationEngineDataRetriggerPlate, (), (RetriggerHoldoff, RetriggerHoldoffSimilarity))
inline constexpr TParamFieldName kRetriggerKeys[] = {{"RetriggerHoldoff", "RTT"},
                                                     {"RetriggerHoldoffSimilarity", "RTS"}};
inline std::span<const TParamFieldName> ParamNamesOf(const TLPRConfigurationEngineDataRetriggerPlate*) {
  return kRetriggerKeys;
}

// "PSR", "GTC", "GTM", "PMH", "PMV", "MDS" Integers.
struct TLPRConfigurationEngineDataAdvanced : TLPRParamRecord<TLPRConfigurationEngineDataAdvanced> {
  std::int32_t PlateSimilarityRatio = 0;
  std::int32_t PlateGroupTimeClose = 0;
  std::int32_t PlateGroupTimeMax = 0;
  std::int32_t PlatePositionMarginH = 0;
  std::int32_t PlatePositionMarginV = 0;
  std::int32_t MotionSensitivity = 0;
  void SetDefaults() { *this = {{}, 50, 1000, 1500, 5, 5, 80}; }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationEngineDataAdvanced, (),
                      (PlateSimilarityRatio, PlateGroupTimeClose, PlateGroupTimeMax, PlatePositionMarginH,
                       PlatePositionMarginV, MotionSensitivity))
inline constexpr TParamFieldName kAdvancedKeys[] = {
    {"PlateSimilarityRatio", "PSR"}, {"PlateGroupTimeClose", "GTC"}, {"PlateGroupTimeMax", "GTM"},
    {"PlatePositionMarginH", "PMH"}, {"PlatePositionMarginV", "PMV"}, {"MotionSensitivity", "MDS"}};
inline std::span<const TParamFieldName> ParamNamesOf(const TLPRConfigurationEngineDataAdvanced*) {
  return kAdvancedKeys;
}

// "TULP" Boolean, "RLP" and "ADV" Bytes.
struct TLPRConfigurationEngineDataOptions : TLPRParamRecord<TLPRConfigurationEngineDataOptions> {
  static constexpr bool kParamSections = true;
  bool TriggerUnrecognizedLicensePlates = false;
  TLPRConfigurationEngineDataRetriggerPlate RetriggerPlates;
  TLPRConfigurationEngineDataAdvanced Advanced;
  void SetDefaults() {
    TriggerUnrecognizedLicensePlates = false;
    RetriggerPlates.SetDefaults();
    Advanced.SetDefaults();
  }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationEngineDataOptions, (), (TriggerUnrecognizedLicensePlates, RetriggerPlates, Advanced))
inline constexpr TParamFieldName kOptionsKeys[] = {
    {"TriggerUnrecognizedLicensePlates", "TULP"}, {"RetriggerPlates", "RLP"}, {"Advanced", "ADV"}};
inline std::span<const TParamFieldName> ParamNamesOf(const TLPRConfigurationEngineDataOptions*) {
  return kOptionsKeys;
}

// "UCM" Boolean, "CMK" String, "CMD" Boolean, "UCC" Boolean, "CCM", "CCX" Integers.
struct TLPRConfigurationEngineDataPlateAttributes : TLPRParamRecord<TLPRConfigurationEngineDataPlateAttributes> {
  bool UseCharMask = false;
  std::string CharMask;
  bool CharMaskDiscard = false;
  bool UseCharCount = false;
  std::int32_t CharCountMin = 0;
  std::int32_t CharCountMax = 0;
  void SetDefaults() { *this = {}; }
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationEngineDataPlateAttributes, (),
                      (UseCharMask, CharMask, CharMaskDiscard, UseCharCount, CharCountMin, CharCountMax))
inline constexpr TParamFieldName kPlateAttributesKeys[] = {{"UseCharMask", "UCM"},     {"CharMask", "CMK"},
                                                           {"CharMaskDiscard", "CMD"}, {"UseCharCount", "UCC"},
                                                           {"CharCountMin", "CCM"},    {"CharCountMax", "CCX"}};
inline std::span<const TParamFieldName> ParamNamesOf(const TLPRConfigurationEngineDataPlateAttributes*) {
  return kPlateAttributesKeys;
}

// The settings of one engine. The base class writes "SNS", "IMG", "OPT",
// "PAT" (Bytes of the four records); each subclass adds its engine record
// under its own key. Assign and AnalyzeDiff take an object of the same class
// and raise std::invalid_argument ("Invalid configuration data class")
// otherwise.
class TLPRConfigurationEngineData {
 public:
  static constexpr bool kParamSections = true;

  TLPRConfigurationEngineDataSensor Sensor;
  TLPRConfigurationEngineDataImage Image;
  TLPRConfigurationEngineDataOptions Options;
  TLPRConfigurationEngineDataPlateAttributes PlateAttributes;

  TLPRConfigurationEngineData() = default;
  virtual ~TLPRConfigurationEngineData() = default;
  TLPRConfigurationEngineData(const TLPRConfigurationEngineData&) = delete;
  TLPRConfigurationEngineData& operator=(const TLPRConfigurationEngineData&) = delete;

  // Carmen, Neural Labs and OpenALPR give their subclass, every other value the
  // base class; the new object is all zero (no SetDefaults).
  static std::unique_ptr<TLPRConfigurationEngineData> Create(TLPREngineType engineType);

  virtual void WriteParams(TCommParams& params) const;
  // Each of the four records from its Bytes (fallback: its serialized current
  // value); the first that fails gives false and leaves the later ones.
  virtual bool ReadParams(const TCommParams& params);
  virtual void SetDefaults();
  virtual void Assign(const TLPRConfigurationEngineData& value);
  // Appends the audit lines of the four records against newData's, then the
  // subclass's engine record.
  virtual void AnalyzeDiff(const TLPRConfigurationEngineData& newData, std::string& diff) const;

  // A new set, WriteParams, its binary form (empty when writing fails).
  TBytes Serialize() const;
  // SetDefaults, a set from data (failure ignored), ReadParams; false when
  // something raises.
  bool Deserialize(const TBytes& data);

  BOOST_DESCRIBE_CLASS(TLPRConfigurationEngineData, (), (Sensor, Image, Options, PlateAttributes), (), ())

 protected:
  // Raises std::invalid_argument unless other is of this object's class.
  void RequireSameClass(const TLPRConfigurationEngineData& other) const;
};
inline constexpr TParamFieldName kEngineDataKeys[] = {
    {"Sensor", "SNS"}, {"Image", "IMG"}, {"Options", "OPT"}, {"PlateAttributes", "PAT"}};
inline std::span<const TParamFieldName> ParamNamesOf(const TLPRConfigurationEngineData*) { return kEngineDataKeys; }

// What the engine subclasses share: the subclass D holds its engine record R
// in the member D::kRecord and writes it as Bytes under D::kRecordKey, after
// the shared records. Reading: SetDefaults, the shared records (false when
// they fail), then the engine record when its Bytes are not empty.
template <class D, class R>
class TLPREngineConfigurationData : public TLPRConfigurationEngineData {
 public:
  void WriteParams(TCommParams& params) const override {
    TLPRConfigurationEngineData::WriteParams(params);
    params.CreateBytesParam(D::kRecordKey, Record(*this).Serialize());
  }
  bool ReadParams(const TCommParams& params) override {
    SetDefaults();
    const TBytes engine = params.ReadBytesParam(D::kRecordKey, true);
    if (!TLPRConfigurationEngineData::ReadParams(params)) return false;
    return engine.empty() || Record(*this).Deserialize(engine);
  }
  void SetDefaults() override {
    TLPRConfigurationEngineData::SetDefaults();
    Record(*this).SetDefaults();
  }
  void Assign(const TLPRConfigurationEngineData& value) override {
    TLPRConfigurationEngineData::Assign(value);
    Record(*this) = Record(value);
  }
  void AnalyzeDiff(const TLPRConfigurationEngineData& newData, std::string& diff) const override {
    TLPRConfigurationEngineData::AnalyzeDiff(newData, diff);
    diff += sentrova::events::TRecordDiffAnalyser<R>::AnalyseDiff(Record(*this), Record(newData), nullptr);
  }

 private:
  // The engine record of an object already checked to be a D.
  static R& Record(TLPRConfigurationEngineData& data) { return static_cast<D&>(data).*D::kRecord; }
  static const R& Record(const TLPRConfigurationEngineData& data) { return static_cast<const D&>(data).*D::kRecord; }
};

// What a driver's readings can carry besides the plate text ("Reability" is
// the identifier peers know).
enum class TLPRFeature : std::uint8_t {
  rtVehicleManufacturer,
  rtVehicleModel,
  rtVehicleType,
  rtVehicleColor,
  rtVehicleYear,
  rtPlateColor,
  rtCountry,
  rtState,
  rtReability,
  rtPlateCode,
  rtSpeed,
  rtPlateCoordinates,
  rtVehicleCoordinates,
};
BOOST_DESCRIBE_ENUM(TLPRFeature, rtVehicleManufacturer, rtVehicleModel, rtVehicleType, rtVehicleColor, rtVehicleYear,
                    rtPlateColor, rtCountry, rtState, rtReability, rtPlateCode, rtSpeed, rtPlateCoordinates,
                    rtVehicleCoordinates)
using TLPRFeatures = sentrova::base::TSet<TLPRFeature, 2>;

}  // namespace sentrova::plates
