#pragma once
// Tracked objects of the analytics engines: the byte forms of points, point
// arrays and rectangles that objects, zones and counters share; the typed facts
// an engine attaches to an object (speed, area, class name, person features,
// ...); the object itself and the owning lists of both.
//
// Every reader here reports failure by its result and never raises.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/USerialization.h"
#include "lib/base/USimpleDataList.h"

namespace sentrova::analytics {

using sentrova::base::TBytes;
using sentrova::base::TCommParams;
using sentrova::base::TPoint;
using sentrova::base::TRect;
using sentrova::base::TSerializableObject;
using TPointArray = std::vector<TPoint>;

// ---------------------------------------------------------------------------
// Geometry byte forms (32-bit signed little-endian integers throughout)

// 8 bytes a point, X then Y; no count.
TBytes PointArrayToBytes(const TPointArray& points);
// False when the length is not a multiple of 8 (points untouched).
bool BytesToPointArray(const TBytes& data, TPointArray& points);
// Exactly 16 bytes: Left, Top, Right, Bottom.
TBytes RectToBytes(const TRect& rect);
// False (rect untouched) unless data holds exactly 16 bytes.
bool BytesToRect(const TBytes& data, TRect& rect);
// The older point list: a parameter set with Integer "CO" and one point record
// ("X", "Y") under "PT1", "PT2", ... A set without a readable "CO" leaves points
// as they are and gives true; a count beyond what the set can hold, or the
// first point that does not read, gives false.
bool ParamsToPointArray(const TBytes& data, TPointArray& points);
// The rectangle's record form (lib/base): "Left", "Top", "Right", "Bottom" and
// the corner point records "TopLeft" and "BottomRight".
TBytes RectToRecordBytes(const TRect& rect);
// Reads the sides in order, stopping with false at the first missing one (the
// rest of rect unchanged); the corner records, when they read, then set the
// corners they describe.
bool RecordBytesToRect(const TBytes& data, TRect& rect);
bool IsRectEmpty(const TRect& rect);

// ---------------------------------------------------------------------------
// Object properties

enum class TAnalyticsObjectPropertyType : std::uint8_t {
  aptSpeed = 0,
  aptArea = 1,
  aptHeight = 2,
  aptClassification = 3,
  aptAge = 4,
  aptPersonFeatures = 5,
  aptColorSignature = 6,
  aptVehicle = 7,
  aptLicensePlate = 8,
  aptImageRef = 9,
  aptUnknown = 255,
};

// Integer on the wire; values outside the two are carried as they are.
enum class TAnalyticsObjectPropertyUnitSystem : std::int32_t { asMetric = 0, asImperial = 1 };

enum class TAnalyticsObjectPropertyPersonFeatureType : std::uint8_t {
  apfGenderMale, apfGenderFemale, apfNeutral, apfHappy, apfSadness, apfAnger, apfSmile, apfLaugh,
  apfSurprise, apfFear, apfDisgust, apfConfused, apfScream, apfHairStyleLong, apfHairStyleShort,
  apfHairStylePonyTail, apfHairStyleUpDo, apfHairStyleHidden, apfHasBeard, apfHeadCover, apfHeadCoverHat,
  apfHeadCoverCap, apfHeadCoverHelmet, apfClothesUpperPatternPureColor, apfClothesUpperPatternStripe,
  apfClothesUpperPatternPattern, apfClothesUpperPatternGap, apfClothesUpperPatternGrid, apfClothesLongSleeve,
  apfClothesShortSleeve, apfClothesLongPants, apfClothesShortPants, apfClothesSkirt, apfMask, apfGlasses,
  apfGlassesSun, apfGlassesBlackFrame, apfUmbrella, apfBag, apfBagHandBag, apfBagShoulderBag, apfBagKnapsack,
  apfBagDrawBarBox, apfOccluded,
};
inline constexpr int kPersonFeatureTypeCount = 44;
using TAnalyticsObjectPropertyPersonFeatureTypes =
    sentrova::base::TSet<TAnalyticsObjectPropertyPersonFeatureType, 6>;

// The key text ("GENDER_MALE", ...); empty for a value outside the table.
std::string PersonFeatureTypeToKey(TAnalyticsObjectPropertyPersonFeatureType feature);
// True and the feature whose key equals key without regard to letter case.
bool KeyToPersonFeatureType(TAnalyticsObjectPropertyPersonFeatureType& feature, std::string_view key);
// The keys of the members in value order, joined by ",".
std::string PersonFeaturesToText(const TAnalyticsObjectPropertyPersonFeatureTypes& features);
// The set of the recognised trimmed items of a comma list; others are skipped.
TAnalyticsObjectPropertyPersonFeatureTypes TextToPersonFeatures(std::string_view text);
// "km/h" for asMetric, "mph" for asImperial, empty otherwise.
std::string SpeedUnitText(TAnalyticsObjectPropertyUnitSystem unitSystem);

// One fact about an object. Value is its display text, written under "Value"
// after the keys of the kind.
class TAnalyticsObjectProperty : public TSerializableObject {
 public:
  TAnalyticsObjectProperty() = default;
  explicit TAnalyticsObjectProperty(std::string value) : Value(std::move(value)) {}

  // The kind; aptUnknown for the base class.
  virtual TAnalyticsObjectPropertyType PropertyType() const { return TAnalyticsObjectPropertyType::aptUnknown; }
  // A blank instance of the same class (all fields zero or empty).
  virtual std::unique_ptr<TAnalyticsObjectProperty> CreateBlank() const {
    return std::make_unique<TAnalyticsObjectProperty>();
  }
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;

  std::string Value;
};

// The kind classes. Each one's constructor with values fills Value as its
// display text; the parameterless one makes a blank property.
template <class Self, TAnalyticsObjectPropertyType Kind>
class TAnalyticsObjectPropertyOf : public TAnalyticsObjectProperty {
 public:
  using TAnalyticsObjectProperty::TAnalyticsObjectProperty;
  static constexpr TAnalyticsObjectPropertyType StaticPropertyType = Kind;
  TAnalyticsObjectPropertyType PropertyType() const override { return Kind; }
  std::unique_ptr<TAnalyticsObjectProperty> CreateBlank() const override { return std::make_unique<Self>(); }
};

class TAnalyticsObjectPropertySpeed
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertySpeed, TAnalyticsObjectPropertyType::aptSpeed> {
 public:
  TAnalyticsObjectPropertySpeed() = default;
  // Value: "-" for -1, else "<speed> <unit>".
  TAnalyticsObjectPropertySpeed(std::int32_t speed, TAnalyticsObjectPropertyUnitSystem unitSystem);
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  std::int32_t Speed = 0;
  TAnalyticsObjectPropertyUnitSystem UnitSystem = TAnalyticsObjectPropertyUnitSystem::asMetric;
};

class TAnalyticsObjectPropertyArea
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyArea, TAnalyticsObjectPropertyType::aptArea> {
 public:
  TAnalyticsObjectPropertyArea() = default;
  // Value: "%.1f m²" or "%.1f ft²" under the running locale.
  TAnalyticsObjectPropertyArea(float area, TAnalyticsObjectPropertyUnitSystem unitSystem);
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  float Area = 0;
  TAnalyticsObjectPropertyUnitSystem UnitSystem = TAnalyticsObjectPropertyUnitSystem::asMetric;
};

class TAnalyticsObjectPropertyHeight
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyHeight, TAnalyticsObjectPropertyType::aptHeight> {
 public:
  TAnalyticsObjectPropertyHeight() = default;
  // Value: "%.1f m" or "%.1f ft".
  TAnalyticsObjectPropertyHeight(float height, TAnalyticsObjectPropertyUnitSystem unitSystem);
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  float Height = 0;
  TAnalyticsObjectPropertyUnitSystem UnitSystem = TAnalyticsObjectPropertyUnitSystem::asMetric;
};

class TAnalyticsObjectPropertyClassification
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyClassification,
                                        TAnalyticsObjectPropertyType::aptClassification> {
 public:
  TAnalyticsObjectPropertyClassification() = default;
  explicit TAnalyticsObjectPropertyClassification(std::string objClassName);
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  std::string ObjClassName;
};

class TAnalyticsObjectPropertyAge
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyAge, TAnalyticsObjectPropertyType::aptAge> {
 public:
  TAnalyticsObjectPropertyAge() = default;
  explicit TAnalyticsObjectPropertyAge(std::int32_t age);
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  std::int32_t Age = 0;
};

class TAnalyticsObjectPropertyPersonFeatures
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyPersonFeatures,
                                        TAnalyticsObjectPropertyType::aptPersonFeatures> {
 public:
  TAnalyticsObjectPropertyPersonFeatures() = default;
  explicit TAnalyticsObjectPropertyPersonFeatures(const TAnalyticsObjectPropertyPersonFeatureTypes& features);
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  TAnalyticsObjectPropertyPersonFeatureTypes Features;
};

class TAnalyticsObjectPropertyColorSignature
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyColorSignature,
                                        TAnalyticsObjectPropertyType::aptColorSignature> {
 public:
  TAnalyticsObjectPropertyColorSignature() = default;
  TAnalyticsObjectPropertyColorSignature(std::uint32_t color, float proportion, std::string colorDesc);
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  float Proportion = 0;
  std::uint32_t Color = 0;
  std::string Description;
};

class TAnalyticsObjectPropertyVehicle
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyVehicle, TAnalyticsObjectPropertyType::aptVehicle> {
 public:
  TAnalyticsObjectPropertyVehicle() = default;
  TAnalyticsObjectPropertyVehicle(std::string vehicleType, std::string vehicleBrand, std::string vehicleModel);
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  std::string VehicleType, VehicleBrand, VehicleModel;
};

class TAnalyticsObjectPropertyLicensePlate
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyLicensePlate,
                                        TAnalyticsObjectPropertyType::aptLicensePlate> {
 public:
  TAnalyticsObjectPropertyLicensePlate() = default;
  TAnalyticsObjectPropertyLicensePlate(std::string plateNumber, std::string country);
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  std::string PlateNumber, Country;
};

class TAnalyticsObjectPropertyImageRef
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyImageRef, TAnalyticsObjectPropertyType::aptImageRef> {
 public:
  TAnalyticsObjectPropertyImageRef() = default;
  explicit TAnalyticsObjectPropertyImageRef(std::string imageRef);
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  std::string ImageRef;
};

class TAnalyticsObjectPropertyFactory {
 public:
  // A blank instance of class P.
  template <class P>
  static std::unique_ptr<TAnalyticsObjectProperty> CreateProperty() {
    return std::make_unique<P>();
  }
  // A blank instance of the class of the kind; nullptr for any number without a
  // class (aptUnknown included).
  static std::unique_ptr<TAnalyticsObjectProperty> CreateProperty(TAnalyticsObjectPropertyType propertyType);
};

using TAnalyticsObjectPropertyPtr = std::unique_ptr<TAnalyticsObjectProperty>;

// Owning list of properties in insertion order. An item travels as a parameter
// set of Integer "PropertyType" and Bytes "Data" (the property's own bytes); a
// kind without class fails the item and so the list's load.
class TAnalyticsObjectPropertyList : public sentrova::base::TSerializableSimpleDataList<TAnalyticsObjectPropertyPtr> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;

  // Clear, then a copy of every property of list (same class, copied through
  // its bytes).
  void Assign(const TAnalyticsObjectPropertyList& list);
  int IndexOf(const TAnalyticsObjectProperty* property) const;
  void Remove(const TAnalyticsObjectProperty* property);
  // The first property of exactly class P (a subclass does not match).
  template <class P>
  P* GetProperty() const {
    for (const auto& p : *this)
      if (const TAnalyticsObjectProperty* q = p.get(); q && typeid(*q) == typeid(P)) return static_cast<P*>(p.get());
    return nullptr;
  }
  TAnalyticsObjectProperty* GetProperty(TAnalyticsObjectPropertyType propertyType) const;
  std::vector<TAnalyticsObjectProperty*> GetProperties(TAnalyticsObjectPropertyType propertyType) const;
  // Value of the first property of the kind; empty when none.
  std::string GetValue(TAnalyticsObjectPropertyType propertyType) const;

  TBytes SerializeItem(const TAnalyticsObjectPropertyPtr& item) override;
  bool DeserializeItem(TAnalyticsObjectPropertyPtr& item, const TBytes& data) override;
};

// ---------------------------------------------------------------------------
// Tracked objects

class TAnalyticsObject : public TSerializableObject {
 public:
  TAnalyticsObject() = default;
  // A deep copy (Assign).
  TAnalyticsObject(const TAnalyticsObject& source);
  TAnalyticsObject& operator=(const TAnalyticsObject& source);

  // Copies every field; Properties become new instances.
  void Assign(const TAnalyticsObject& source);
  void AddTrailPoint(const TPoint& point) { Trail.push_back(point); }

  // "ID", "Rect" (16 bytes), "CustomColor", "Alarmed", "Trail_v2", "Properties".
  bool SaveParams(TCommParams& params) override;
  // Reads the current and the older forms ("ID" as Integer, "Position",
  // "Trail", the calibrated and classification keys).
  bool LoadParams(TCommParams& params) override;

  std::string ID;
  TRect Rect;
  std::int32_t CustomColor = -1;  // -1: none
  bool Alarmed = false;
  TPointArray Trail;
  TAnalyticsObjectPropertyList Properties;
};

// An owning list of records that travel as a parameter set holding their bytes
// under "Data", with the size of the reference frame their coordinates refer
// to. The list's parameter set carries "Width" and "Height" (both required when
// reading) before the "CO" / "REC" items.
template <class T>
class TAnalyticsFrameList : public sentrova::base::TSerializableSimpleDataList<std::unique_ptr<T>> {
  using TBase = sentrova::base::TSerializableSimpleDataList<std::unique_ptr<T>>;

 public:
  using TBase::TBase;

  // Clear, a copy of every item of list, then its Width and Height.
  void Assign(const TAnalyticsFrameList& list) {
    if (&list == this) return;
    this->Clear();
    for (const auto& item : list) this->Add(std::make_unique<T>(*item));
    Width = list.Width;
    Height = list.Height;
  }

  TBytes SerializeItem(const std::unique_ptr<T>& item) override {
    TCommParams params;
    params.CreateBytesParam("Data", item->Serialize());
    return params.Serialize();
  }
  // The item's own result is not used: a blob that loads partly still adds it.
  bool DeserializeItem(std::unique_ptr<T>& item, const TBytes& data) override {
    TCommParams params;
    if (!params.Deserialize(data)) return false;
    item = std::make_unique<T>();
    item->Deserialize(params.ReadBytesParam("Data", true));
    return true;
  }
  bool SaveParams(TCommParams& params) override {
    params.CreateIntegerParam("Width", Width);
    params.CreateIntegerParam("Height", Height);
    return TBase::SaveParams(params);
  }
  bool LoadParams(TCommParams& params) override {
    try {
      Width = params.ReadIntegerParam("Width");
      Height = params.ReadIntegerParam("Height");
    } catch (...) {
      return false;
    }
    return TBase::LoadParams(params);
  }

  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

class TAnalyticsObjectsList : public TAnalyticsFrameList<TAnalyticsObject> {
 public:
  using TAnalyticsFrameList::TAnalyticsFrameList;
  // Unsorted: the first object whose ID equals id without regard to letter
  // case; sorted: a binary search under the same comparison. -1 when absent.
  int IndexOf(std::string_view id) const;
  TAnalyticsObject* Locate(std::string_view id) const;

 protected:
  int Compare(const std::unique_ptr<TAnalyticsObject>& left,
              const std::unique_ptr<TAnalyticsObject>& right) const override;
};

}  // namespace sentrova::analytics
