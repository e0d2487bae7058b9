#pragma once
// One recognized licence plate as an engine or server reports it: the moment,
// the plate text, the engine's metadata (corners, colours, type, one tip per
// character with its confidence, country, speed, vehicle box and attributes,
// the text an LPR bridge attached) and the engine properties; and owning lists
// of readings.
//
// The records with short keys write themselves through the record walker
// (ULPRParamRecord.h) in the order of their descriptions below; nested records
// travel as Bytes of their own sets.
//
// The reading's picture travels as its JPEG bytes ("JPEGData"), kept here as
// they are.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "lib/base/UFuncoes.h"
#include "lib/base/USerialization.h"
#include "lib/base/USimpleObjectList.h"
#include "lib/plates/ULPRParamRecord.h"
#include "platform/bitmap/Bitmap.h"

namespace sentrova::plates {

using sentrova::base::TDateTime;
using sentrova::base::TRect;
// The same device-independent bitmap as the media library's TFastDIB.
using TFastDIB = dossiva::platform::bitmap::TBitmap;

// Four corners in frame pixels: 1 top-left, 2 top-right, 3 bottom-right,
// 4 bottom-left. Integer "X1", "Y1", ... "X4", "Y4".
struct TLPRCoordinates : TLPRParamRecord<TLPRCoordinates> {
  std::int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0, X4 = 0, Y4 = 0;

  static TLPRCoordinates FromRect(const TRect& rect) {
    return {{}, rect.Left, rect.Top, rect.Right, rect.Top, rect.Right, rect.Bottom, rect.Left, rect.Bottom};
  }
  void SetDefaults() { *this = {}; }
  // Left = min(X1, X4), Top = min(Y1, Y2), Right = max(X2, X3), Bottom = max(Y3, Y4).
  TRect GetRect() const;
  // That rectangle; true when it is at least 1 x 1.
  bool GetRect(TRect& rect) const;
  operator TRect() const { return GetRect(); }  // NOLINT: converts like the rectangle it describes
  // SetDefaults; false when data is no parameter set; else each key over the
  // current value, and true.
  bool Deserialize(const TBytes& data) { return DeserializeLoadedSet(data); }
  friend bool operator==(const TLPRCoordinates& a, const TLPRCoordinates& b) {
    return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2 && a.X3 == b.X3 && a.Y3 == b.Y3 &&
           a.X4 == b.X4 && a.Y4 == b.Y4;
  }
};
BOOST_DESCRIBE_STRUCT(TLPRCoordinates, (), (X1, Y1, X2, Y2, X3, Y3, X4, Y4))

// One recognized character. "CRD" Bytes, "BCK", "CLR", "COD", "CNF" Integers.
// Confidence is a percentage. Its result is that of the corners ("CRD" present
// but no parameter set: false).
struct TLPRPlateChar : TLPRParamRecord<TLPRPlateChar> {
  static constexpr bool kParamSections = true;
  TLPRCoordinates Coordinates;
  std::int32_t BackgroundColor = 0;
  std::int32_t Color = 0;
  std::int32_t Code = 0;
  std::int32_t Confidence = 0;
  void SetDefaults() { *this = {}; }
};
BOOST_DESCRIBE_STRUCT(TLPRPlateChar, (), (Coordinates, BackgroundColor, Color, Code, Confidence))
inline constexpr TParamFieldName kPlateCharKeys[] = {
    {"Coordinates", "CRD"}, {"BackgroundColor", "BCK"}, {"Color", "CLR"}, {"Code", "COD"}, {"Confidence", "CNF"}};
inline std::span<const TParamFieldName> ParamNamesOf(const TLPRPlateChar*) { return kPlateCharKeys; }

// The generic record form: "AnalyzePlateColors" as "True" or "False".
struct TLPREngineProperties {
  bool AnalyzePlateColors = false;
  void SetDefaults() { AnalyzePlateColors = false; }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
  friend bool operator==(const TLPREngineProperties&, const TLPREngineProperties&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPREngineProperties, (), (AnalyzePlateColors))

// A value with the engine's confidence in it. Written in place under the
// owner's key: the value under the key, the confidence (Single) under the key
// followed by "C".
template <class T>
struct TLPRValueWithConfidence {
  T Value{};
  float Confidence = 0;
  static TLPRValueWithConfidence Create(T value, float confidence) { return {std::move(value), confidence}; }
  friend bool operator==(const TLPRValueWithConfidence&, const TLPRValueWithConfidence&) = default;
  BOOST_DESCRIBE_CLASS(TLPRValueWithConfidence, (), (Value, Confidence), (), ())
};
inline constexpr TParamFieldName kValueWithConfidenceKeys[] = {{"Value", ""}, {"Confidence", "C"}};
template <class T>
std::span<const TParamFieldName> ParamNamesOf(const TLPRValueWithConfidence<T>*) {
  return kValueWithConfidenceKeys;
}

enum class TLPRReliability : std::uint8_t { ccNone, ccLow, ccMedium, ccHigh };
BOOST_DESCRIBE_ENUM(TLPRReliability, ccNone, ccLow, ccMedium, ccHigh)

// The engine's metadata of one reading. Keys in writing order: "LicensePlate",
// "CRD", "BCK", "CLR", "TYP", "CHR" (the tips block: Integer "CO" and Bytes
// "CHR1", "CHR2", ...), "COU", "SPD", "LBD", "VCD", "VYR", "VTY", "MAN",
// "MANC", "VMD", "VMDC", "VCO", "VCOC".
struct TLPRLicensePlateMetadata : TLPRParamRecord<TLPRLicensePlateMetadata> {
  static constexpr bool kParamSections = true;
  std::string LicensePlate;
  TLPRCoordinates Coordinates;
  std::int32_t BackgroundColor = 0;  // -1: unknown
  std::int32_t Color = 0;            // -1: unknown
  std::int32_t PlateType = 0;
  std::vector<TLPRPlateChar> Tips;
  std::string Country;
  std::int32_t Speed = 0;
  TLPRCoordinates VehicleCoordinates;
  std::string VehicleType;
  TLPRValueWithConfidence<std::string> Make;
  TLPRValueWithConfidence<std::int32_t> VehicleColor;
  TLPRValueWithConfidence<std::string> Model;
  std::string VehicleYear;
  std::string LPRBridgeDataJSON;

  // "-" for the plate, -1 for the colours and the vehicle colour, the rest
  // zero or empty.
  void SetDefaults();
  static TLPRLicensePlateMetadata Empty() {
    TLPRLicensePlateMetadata m;
    m.SetDefaults();
    return m;
  }
  bool IsEmpty() const { return LicensePlate.empty() || LicensePlate == "-"; }
  // SetDefaults, the plate text over the empty text (not "-"), every other
  // value over its default, then "CRD", "VCD" and the tips in that order (the
  // name table's) up to the first that fails. A tips block whose count is
  // above its own byte length gives false and no tips; a missing tip is an
  // all-zero tip.
  bool Deserialize(const TBytes& data);

  // The smallest tip confidence; -1 without tips.
  std::int32_t PlateConfidence() const;
  // ccNone without tips, ccLow below 70, ccMedium up to 90, ccHigh above.
  TLPRReliability ReliabilityValue() const;
  // One digit per tip: "3" below 70, "2" below 90, "1" from 90 up.
  std::string Reliability() const;
  std::int32_t GetTipsConfidenceSum() const;
  // One line "key: value" + CR LF per item of the bridge's native data; empty
  // for an empty or null document. Raises EConvertError for a text that is not
  // a JSON object.
  std::string LPRBridgeDataValues() const;
};
// The name table's order is the reading order of the nested parts; the writing
// order is that of the fields.
BOOST_DESCRIBE_STRUCT(TLPRLicensePlateMetadata, (),
                      (LicensePlate, Coordinates, BackgroundColor, Color, PlateType, Tips, Country, Speed,
                       LPRBridgeDataJSON, VehicleCoordinates, VehicleYear, VehicleType, Make, Model, VehicleColor))
inline constexpr TParamFieldName kMetadataKeys[] = {
    {"Coordinates", "CRD"},
    {"BackgroundColor", "BCK"},
    {"Color", "CLR"},
    {"PlateType", "TYP"},
    {"VehicleCoordinates", "VCD"},
    {"Tips", "CHR", TParamLayout::plIndexedBlock},
    {"Country", "COU"},
    {"Speed", "SPD"},
    {"LPRBridgeDataJSON", "LBD"},
    {"VehicleYear", "VYR"},
    {"VehicleType", "VTY"},
    {"Make", "MAN", TParamLayout::plPrefixed},
    {"Model", "VMD", TParamLayout::plPrefixed},
    {"VehicleColor", "VCO", TParamLayout::plPrefixed}};
inline std::span<const TParamFieldName> ParamNamesOf(const TLPRLicensePlateMetadata*) { return kMetadataKeys; }

// One reading. Its parameter set, in order: DateTime "DateTime", Bytes
// "JPEGData", String "LicensePlate", Bytes "Metadata", Bytes
// "EngineProperties". A new reading is all zero (its metadata without
// SetDefaults) and has no picture.
class TLPRLicensePlateData : public sentrova::base::TSerializableObject {
 public:
  TDateTime DateTime = 0;
  std::string LicensePlate;
  TLPRLicensePlateMetadata Metadata;
  TLPREngineProperties EngineProperties;

  // The picture the plate was read in; empty when the reading has none.
  TFastDIB Frame;

  TLPRLicensePlateData() = default;
  // A copy of data (Assign).
  TLPRLicensePlateData(const TLPRLicensePlateData& data) : TSerializableObject() { Assign(data); }
  TLPRLicensePlateData& operator=(const TLPRLicensePlateData&) = delete;
  // The moment and the metadata; LicensePlate from the metadata's.
  TLPRLicensePlateData(TDateTime timestamp, const TLPRLicensePlateMetadata& metadata);
  // The same with a copy of bitmap (size, pixel size and picture) as the frame.
  TLPRLicensePlateData(TDateTime timestamp, const TFastDIB& bitmap, const TLPRLicensePlateMetadata& metadata);

  virtual void Assign(const TLPRLicensePlateData& source);
  // The five keys in order; false when writing fails.
  bool SaveParams(sentrova::base::TCommParams& params) override;
  // Every key is required (false at the first missing or mistyped one, the
  // fields before it keeping their new values); the metadata and the engine
  // properties are read from their bytes whatever those hold. The JPEG becomes
  // the frame (24-bit): empty bytes an empty frame; bytes that do not decode
  // within the JPEG image's size limit give false and an empty frame.
  bool LoadParams(sentrova::base::TCommParams& params) override;

  // The frame encoded afresh as JPEG at quality 70; empty when there is no
  // frame or it cannot be encoded (a frame that is not 24-bit).
  TBytes JPEGData() const;

  // The plate rectangle of the metadata's corners; true when it is at least 1 x 1.
  bool GetLicensePlateCropRect(TRect& rect) const { return Metadata.Coordinates.GetRect(rect); }
  // buffer becomes the part of the frame inside the plate rectangle (clipped
  // to the frame); false, buffer untouched, when the rectangle is not valid or
  // nothing of it lies in the frame.
  bool GetLicensePlateCropBitmap(TFastDIB& buffer) const;
  // The metadata's reliability text; always true.
  bool GetLicensePlateReliability(std::string& reliability) const {
    reliability = Metadata.Reliability();
    return true;
  }
};

// An owning list of readings. Its set: Integer "CO", then Bytes "REC0",
// "REC1", ... each a set of String "ClassName" ("TLPRLicensePlateData") and
// Bytes "Data" (the reading's Serialize).
class TLPRLicensePlateDataList : public sentrova::base::TSimpleObjectOwnerList<TLPRLicensePlateData> {
 public:
  // The item that LoadParams fills: always a new reading, whatever the name.
  virtual std::unique_ptr<TLPRLicensePlateData> CreateItem(std::string_view className);
  virtual bool SaveParams(TCommParams& params) const;
  // Clears, then reads "CO" items in order (the count never beyond the
  // parameters present); the first item that does not load ends the read with
  // false, keeping the items before it.
  virtual bool LoadParams(const TCommParams& params);
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};

}  // namespace sentrova::plates
