/*
 * Encodes and decodes the geometry, person-feature and object-property data of tracked analytics
 * objects. Points and rectangles travel in two forms: a raw little-endian form that SaveParams
 * writes, and a parameter or record form that LoadParams still accepts. Every property kind writes
 * its own keys and then the base "Value". The property list stores each item as a nested parameter
 * set of the kind number plus the bytes, and rebuilds items through
 * TAnalyticsObjectPropertyFactory. TAnalyticsObject combines all of these, and
 * TAnalyticsObjectsList finds objects by ID.
 */
#include "lib/analytics/UAnalyticsObjects.h"

#include <array>
#include <cstring>

#include <boost/describe.hpp>

#include "lib/base/UStringArrays.h"

namespace sentrova::analytics {

using namespace sentrova::base;

namespace {

// Writes the low byte first. For example, 0x01020304 becomes bytes 04 03 02 01, and -1 becomes FF
// FF FF FF.
void PutLE32(std::uint8_t* out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reassembles the bytes in the same low-first order. Casting back through uint32 restores negative
// values, so FF FF FF FF gives -1.
std::int32_t GetLE32(const std::uint8_t* in) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return static_cast<std::int32_t>(v);
}

// Key n names feature ordinal n, both in single lookups and in the comma-separated Features text.
// The order must follow the enumeration.
constexpr std::array<std::string_view, kPersonFeatureTypeCount> kPersonFeatureKeys = {
    "GENDER_MALE", "GENDER_FEMALE", "NEUTRAL", "HAPPY", "SADNESS", "ANGER", "SMILE", "LAUGH", "SURPRISED",
    "FEAR", "DISGUSTED", "CONFUSED", "SCREAMING", "HAIRSTYLE_LONG", "HAIRSTYLE_SHORT", "HAIRSTYLE_PONYTAIL",
    "HAIRSTYLE_UPDO", "HAIRSTYLE_HIDDEN", "HAS_BEARD", "HEADCOVER", "HEADCOVER_HAT", "HEADCOVER_CAP",
    "HEADCOVER_HELMET", "CLOTHES_UPPERPATTERN_PURECOLOR", "CLOTHES_UPPERPATTERN_STRIPE",
    "CLOTHES_UPPERPATTERN_PATTERN", "CLOTHES_UPPERPATTERN_GAP", "CLOTHES_UPPERPATTERN_GRID",
    "CLOTHES_LONGSLEEVE", "CLOTHES_SHORTSLEEVE", "CLOTHES_LONGPANTS", "CLOTHES_SHORTPANTS", "CLOTHES_SKIRT",
    "MASK", "GLASSES", "SUNGLASSES", "GLASSES_BLACKFRAME", "UMBRELLA", "BAG", "BAG_HANDBAG", "BAG_SHOULDERBAG",
    "BAG_KNAPSACK", "BAG_DRAWBAR", "OCCLUDED"};

// "%.1f <unit>" for the two unit systems; empty for any other unit value.
std::string MeasureText(float value, TAnalyticsObjectPropertyUnitSystem unitSystem, std::string_view metric,
                        std::string_view imperial) {
  // Example: value 1.5 with asMetric gives "1.5 m" for a height.
  switch (unitSystem) {
    case TAnalyticsObjectPropertyUnitSystem::asMetric: return FormatFixed(value, 1) + " " + std::string(metric);
    case TAnalyticsObjectPropertyUnitSystem::asImperial: return FormatFixed(value, 1) + " " + std::string(imperial);
  }
  // Reached for unit numbers outside the two cases, which ReadUnitSystem can produce because it
  // does not check the number.
  return {};
}

TAnalyticsObjectPropertyUnitSystem ReadUnitSystem(const TCommParams& params) {
  // The read is required, so a missing "UnitSystem" raises inside LoadKind. The number is cast
  // without a range check.
  return static_cast<TAnalyticsObjectPropertyUnitSystem>(params.ReadIntegerParam("UnitSystem"));
}

// Runs the reads of a kind's own keys (a required one raises), then the base's
// "Value"; false when an own key did not read.
template <class Fn>
bool LoadKind(TAnalyticsObjectProperty& property, TCommParams& params, Fn&& readOwn) {
  // Fields read before a failing read keep their new values, and later fields keep their old ones.
  bool ok = true;
  try {
    readOwn();
  } catch (...) {
    ok = false;
  }
  // The base LoadParams still runs after a failed own read, so "Value" always loads. The qualified
  // call avoids virtual dispatch back into the derived LoadParams, which would recurse.
  property.TAnalyticsObjectProperty::LoadParams(params);
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// Geometry

TBytes PointArrayToBytes(const TPointArray& points) {
  // Each point takes 8 bytes, X then Y. For example, three points give 24 bytes, and no points
  // give empty bytes.
  TBytes out(points.size() * 8);
  for (std::size_t i = 0; i < points.size(); ++i) {
    PutLE32(&out[i * 8], points[i].X);
    PutLE32(&out[i * 8 + 4], points[i].Y);
  }
  return out;
}

bool BytesToPointArray(const TBytes& data, TPointArray& points) {
  // When the length is not a multiple of 8, points is left untouched. Empty data gives an empty
  // array and true.
  if (data.size() % 8 != 0) return false;
  points.resize(data.size() / 8);
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = {GetLE32(&data[i * 8]), GetLE32(&data[i * 8 + 4])};
  return true;
}

TBytes RectToBytes(const TRect& rect) {
  // Left, Top, Right and Bottom are written at offsets 0, 4, 8 and 12.
  TBytes out(16);
  PutLE32(&out[0], rect.Left);
  PutLE32(&out[4], rect.Top);
  PutLE32(&out[8], rect.Right);
  PutLE32(&out[12], rect.Bottom);
  return out;
}

bool BytesToRect(const TBytes& data, TRect& rect) {
  // Any length other than 16 is refused, and rect is left untouched.
  if (data.size() != 16) return false;
  rect = {GetLE32(&data[0]), GetLE32(&data[4]), GetLE32(&data[8]), GetLE32(&data[12])};
  return true;
}

bool ParamsToPointArray(const TBytes& data, TPointArray& points) {
  TCommParams params;
  // Reads the older trail form: a count "CO" followed by one record parameter per point.
  params.Deserialize(data);
  // When there is no Integer "CO", the result is true and points keeps its previous contents.
  if (params.ParamType("CO") != TCommParamType::ptInteger) return true;
  const std::int32_t count = params.ReadIntegerParam("CO");
  // Each point is one more parameter of the set besides "CO": a count beyond
  // that cannot be met, and is never allocated.
  if (count < 0 || count > params.GetCount() - 1) return false;
  points.resize(static_cast<std::size_t>(count));
  // Keys are 1-based, so point 0 is read from "PT1" and point count-1 from "PT<count>".
  for (std::int32_t i = 0; i < count; ++i)
    if (!TRecordSerialization::Deserialize(points[static_cast<std::size_t>(i)],
                                           params.ReadBytesParam("PT" + std::to_string(i + 1), true)))
      return false;
  return true;
}

// This is the record form that TAnalyticsObject::LoadParams reads from "Position".
TBytes RectToRecordBytes(const TRect& rect) { return TRecordSerialization::Serialize(rect); }

bool RecordBytesToRect(const TBytes& data, TRect& rect) { return TRecordSerialization::Deserialize(rect, data); }

bool IsRectEmpty(const TRect& rect) {
  // The differences are widened to 64 bits so that a range such as Left = -2^31, Right = 2^31-1
  // gives a positive width instead of an overflow. A width or height of zero counts as empty.
  return static_cast<std::int64_t>(rect.Right) - rect.Left <= 0 ||
         static_cast<std::int64_t>(rect.Bottom) - rect.Top <= 0;
}

// ---------------------------------------------------------------------------
// Person features and units

std::string PersonFeatureTypeToKey(TAnalyticsObjectPropertyPersonFeatureType feature) {
  const auto n = static_cast<std::size_t>(feature);
  // Ordinals past the key table give an empty key.
  return n < kPersonFeatureKeys.size() ? std::string(kPersonFeatureKeys[n]) : std::string();
}

bool KeyToPersonFeatureType(TAnalyticsObjectPropertyPersonFeatureType& feature, std::string_view key) {
  // The first matching key wins. On false, feature is left unchanged.
  for (std::size_t n = 0; n < kPersonFeatureKeys.size(); ++n) {
    if (TextEquals(kPersonFeatureKeys[n], key)) {
      feature = static_cast<TAnalyticsObjectPropertyPersonFeatureType>(n);
      return true;
    }
  }
  return false;
}

std::string PersonFeaturesToText(const TAnalyticsObjectPropertyPersonFeatureTypes& features) {
  // Keys are emitted in ordinal order, separated by commas with no spaces. For example, a set
  // holding HAPPY and MASK gives "HAPPY,MASK", and an empty set gives "".
  std::string text;
  for (std::size_t n = 0; n < kPersonFeatureKeys.size(); ++n) {
    if (!features.Contains(static_cast<TAnalyticsObjectPropertyPersonFeatureType>(n))) continue;
    if (!text.empty()) text += ',';
    text += kPersonFeatureKeys[n];
  }
  return text;
}

TAnalyticsObjectPropertyPersonFeatureTypes TextToPersonFeatures(std::string_view text) {
  TAnalyticsObjectPropertyPersonFeatureTypes features;
  // Items that match no key are skipped silently. A repeated key just includes the same feature
  // again.
  for (const std::string& item : SplitDelimited(text, ',')) {
    TAnalyticsObjectPropertyPersonFeatureType feature;
    if (KeyToPersonFeatureType(feature, item)) features.Include(feature);
  }
  return features;
}

std::string SpeedUnitText(TAnalyticsObjectPropertyUnitSystem unitSystem) {
  switch (unitSystem) {
    case TAnalyticsObjectPropertyUnitSystem::asMetric: return "km/h";
    case TAnalyticsObjectPropertyUnitSystem::asImperial: return "mph";
  }
  return {};
}

// ---------------------------------------------------------------------------
// Properties

bool TAnalyticsObjectProperty::SaveParams(TCommParams& params) {
  // Every kind calls this last, so "Value" follows that kind's own keys.
  params.CreateStringParam("Value", Value);
  return true;
}

bool TAnalyticsObjectProperty::LoadParams(TCommParams& params) {
  // A missing "Value" loads as an empty string.
  Value = params.ReadStringParam("Value", true, "");
  return true;
}

TAnalyticsObjectPropertySpeed::TAnalyticsObjectPropertySpeed(std::int32_t speed,
                                                             TAnalyticsObjectPropertyUnitSystem unitSystem)
    : Speed(speed), UnitSystem(unitSystem) {
  // A speed of -1 is shown as "-". Otherwise 50 with asMetric gives "50 km/h", and a unit number
  // outside the two cases leaves a trailing space.
  Value = speed == -1 ? "-" : std::to_string(speed) + " " + SpeedUnitText(unitSystem);
}

bool TAnalyticsObjectPropertySpeed::SaveParams(TCommParams& params) {
  params.CreateIntegerParam("Speed", Speed);
  params.CreateIntegerParam("UnitSystem", static_cast<std::int32_t>(UnitSystem));
  return TAnalyticsObjectProperty::SaveParams(params);
}

bool TAnalyticsObjectPropertySpeed::LoadParams(TCommParams& params) {
  return LoadKind(*this, params, [&] {
    Speed = params.ReadIntegerParam("Speed");
    UnitSystem = ReadUnitSystem(params);
  });
}

TAnalyticsObjectPropertyArea::TAnalyticsObjectPropertyArea(float area, TAnalyticsObjectPropertyUnitSystem unitSystem)
    : Area(area), UnitSystem(unitSystem) {
  // Value is set only here. Loading reads it back from "Value" and does not rebuild it from Area.
  Value = MeasureText(area, unitSystem, "m\u00B2", "ft\u00B2");
}

bool TAnalyticsObjectPropertyArea::SaveParams(TCommParams& params) {
  params.CreateSingleParam("Area", Area);
  params.CreateIntegerParam("UnitSystem", static_cast<std::int32_t>(UnitSystem));
  return TAnalyticsObjectProperty::SaveParams(params);
}

bool TAnalyticsObjectPropertyArea::LoadParams(TCommParams& params) {
  return LoadKind(*this, params, [&] {
    Area = params.ReadSingleParam("Area");
    UnitSystem = ReadUnitSystem(params);
  });
}

TAnalyticsObjectPropertyHeight::TAnalyticsObjectPropertyHeight(float height,
                                                               TAnalyticsObjectPropertyUnitSystem unitSystem)
    : Height(height), UnitSystem(unitSystem) {
  Value = MeasureText(height, unitSystem, "m", "ft");
}

bool TAnalyticsObjectPropertyHeight::SaveParams(TCommParams& params) {
  params.CreateSingleParam("Height", Height);
  params.CreateIntegerParam("UnitSystem", static_cast<std::int32_t>(UnitSystem));
  return TAnalyticsObjectProperty::SaveParams(params);
}

bool TAnalyticsObjectPropertyHeight::LoadParams(TCommParams& params) {
  return LoadKind(*this, params, [&] {
    Height = params.ReadSingleParam("Height");
    UnitSystem = ReadUnitSystem(params);
  });
}

TAnalyticsObjectPropertyClassification::TAnalyticsObjectPropertyClassification(std::string objClassName)
    : ObjClassName(std::move(objClassName)) {
  // The displayed value is the class name itself.
  Value = ObjClassName;
}

bool TAnalyticsObjectPropertyClassification::SaveParams(TCommParams& params) {
  params.CreateStringParam("ObjClassName", ObjClassName);
  return TAnalyticsObjectProperty::SaveParams(params);
}

bool TAnalyticsObjectPropertyClassification::LoadParams(TCommParams& params) {
  return LoadKind(*this, params, [&] { ObjClassName = params.ReadStringParam("ObjClassName", true, ""); });
}

TAnalyticsObjectPropertyAge::TAnalyticsObjectPropertyAge(std::int32_t age) : Age(age) { Value = std::to_string(age); }

bool TAnalyticsObjectPropertyAge::SaveParams(TCommParams& params) {
  params.CreateIntegerParam("Age", Age);
  return TAnalyticsObjectProperty::SaveParams(params);
}

bool TAnalyticsObjectPropertyAge::LoadParams(TCommParams& params) {
  return LoadKind(*this, params, [&] { Age = params.ReadIntegerParam("Age"); });
}

TAnalyticsObjectPropertyPersonFeatures::TAnalyticsObjectPropertyPersonFeatures(
    const TAnalyticsObjectPropertyPersonFeatureTypes& features)
    : Features(features) {
  // Value uses the same comma text that SaveParams writes under "Features".
  Value = PersonFeaturesToText(features);
}

bool TAnalyticsObjectPropertyPersonFeatures::SaveParams(TCommParams& params) {
  // Features travel as key text rather than set bits, so loading depends on the key names, not on
  // the ordinals.
  params.CreateStringParam("Features", PersonFeaturesToText(Features));
  return TAnalyticsObjectProperty::SaveParams(params);
}

bool TAnalyticsObjectPropertyPersonFeatures::LoadParams(TCommParams& params) {
  return LoadKind(*this, params,
                  [&] { Features = TextToPersonFeatures(params.ReadStringParam("Features", true, "")); });
}

TAnalyticsObjectPropertyColorSignature::TAnalyticsObjectPropertyColorSignature(std::uint32_t color, float proportion,
                                                                               std::string colorDesc)
    : Proportion(proportion), Color(color), Description(std::move(colorDesc)) {}

bool TAnalyticsObjectPropertyColorSignature::SaveParams(TCommParams& params) {
  // The colour travels as a Cardinal, so the full unsigned 32-bit value is kept.
  params.CreateCardinalParam("Color", Color);
  params.CreateSingleParam("Proportion", Proportion);
  params.CreateStringParam("Description", Description);
  return TAnalyticsObjectProperty::SaveParams(params);
}

bool TAnalyticsObjectPropertyColorSignature::LoadParams(TCommParams& params) {
  return LoadKind(*this, params, [&] {
    Color = params.ReadCardinalParam("Color");
    Proportion = params.ReadSingleParam("Proportion");
    Description = params.ReadStringParam("Description", true, "");
  });
}

TAnalyticsObjectPropertyVehicle::TAnalyticsObjectPropertyVehicle(std::string vehicleType, std::string vehicleBrand,
                                                                 std::string vehicleModel)
    : VehicleType(std::move(vehicleType)), VehicleBrand(std::move(vehicleBrand)),
      VehicleModel(std::move(vehicleModel)) {}

bool TAnalyticsObjectPropertyVehicle::SaveParams(TCommParams& params) {
  params.CreateStringParam("VehicleType", VehicleType);
  params.CreateStringParam("VehicleBrand", VehicleBrand);
  params.CreateStringParam("VehicleModel", VehicleModel);
  return TAnalyticsObjectProperty::SaveParams(params);
}

bool TAnalyticsObjectPropertyVehicle::LoadParams(TCommParams& params) {
  return LoadKind(*this, params, [&] {
    VehicleType = params.ReadStringParam("VehicleType", true, "");
    VehicleBrand = params.ReadStringParam("VehicleBrand", true, "");
    VehicleModel = params.ReadStringParam("VehicleModel", true, "");
  });
}

TAnalyticsObjectPropertyLicensePlate::TAnalyticsObjectPropertyLicensePlate(std::string plateNumber,
                                                                           std::string country)
    : PlateNumber(std::move(plateNumber)), Country(std::move(country)) {}

bool TAnalyticsObjectPropertyLicensePlate::SaveParams(TCommParams& params) {
  params.CreateStringParam("PlateNumber", PlateNumber);
  params.CreateStringParam("Country", Country);
  return TAnalyticsObjectProperty::SaveParams(params);
}

bool TAnalyticsObjectPropertyLicensePlate::LoadParams(TCommParams& params) {
  return LoadKind(*this, params, [&] {
    PlateNumber = params.ReadStringParam("PlateNumber", true, "");
    Country = params.ReadStringParam("Country", true, "");
  });
}

TAnalyticsObjectPropertyImageRef::TAnalyticsObjectPropertyImageRef(std::string imageRef)
    : ImageRef(std::move(imageRef)) {}

bool TAnalyticsObjectPropertyImageRef::SaveParams(TCommParams& params) {
  params.CreateStringParam("ImageRef", ImageRef);
  return TAnalyticsObjectProperty::SaveParams(params);
}

bool TAnalyticsObjectPropertyImageRef::LoadParams(TCommParams& params) {
  return LoadKind(*this, params, [&] { ImageRef = params.ReadStringParam("ImageRef", true, ""); });
}

std::unique_ptr<TAnalyticsObjectProperty> TAnalyticsObjectPropertyFactory::CreateProperty(
    TAnalyticsObjectPropertyType propertyType) {
  using T = TAnalyticsObjectPropertyType;
  // aptUnknown and any number outside the listed kinds give nullptr, which DeserializeItem treats
  // as failure.
  switch (propertyType) {
    case T::aptSpeed: return CreateProperty<TAnalyticsObjectPropertySpeed>();
    case T::aptArea: return CreateProperty<TAnalyticsObjectPropertyArea>();
    case T::aptHeight: return CreateProperty<TAnalyticsObjectPropertyHeight>();
    case T::aptClassification: return CreateProperty<TAnalyticsObjectPropertyClassification>();
    case T::aptAge: return CreateProperty<TAnalyticsObjectPropertyAge>();
    case T::aptPersonFeatures: return CreateProperty<TAnalyticsObjectPropertyPersonFeatures>();
    case T::aptColorSignature: return CreateProperty<TAnalyticsObjectPropertyColorSignature>();
    case T::aptVehicle: return CreateProperty<TAnalyticsObjectPropertyVehicle>();
    case T::aptLicensePlate: return CreateProperty<TAnalyticsObjectPropertyLicensePlate>();
    case T::aptImageRef: return CreateProperty<TAnalyticsObjectPropertyImageRef>();
    case T::aptUnknown: break;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Property list

void TAnalyticsObjectPropertyList::Assign(const TAnalyticsObjectPropertyList& list) {
  // The self-check is needed because Clear would destroy the items being copied.
  if (&list == this) return;
  Clear();
  for (const auto& source : list) {
    // Each item is copied deep through a serialize round trip into a blank of the source's own
    // kind, so the list ends up holding new objects of the same concrete classes.
    auto copy = source->CreateBlank();
    copy->Deserialize(source->Serialize());
    Add(std::move(copy));
  }
}

int TAnalyticsObjectPropertyList::IndexOf(const TAnalyticsObjectProperty* property) const {
  // Matching is by pointer identity, not by content.
  for (int i = 0; i < Count(); ++i)
    if ((*this)[i].get() == property) return i;
  return -1;
}

void TAnalyticsObjectPropertyList::Remove(const TAnalyticsObjectProperty* property) {
  const int index = IndexOf(property);
  // A pointer not in the list leaves the list unchanged.
  if (index >= 0) Delete(index);
}

TAnalyticsObjectProperty* TAnalyticsObjectPropertyList::GetProperty(TAnalyticsObjectPropertyType propertyType) const {
  // Returns the first property of the kind. The pointer stays owned by the list.
  for (const auto& p : *this)
    if (p->PropertyType() == propertyType) return p.get();
  return nullptr;
}

std::vector<TAnalyticsObjectProperty*> TAnalyticsObjectPropertyList::GetProperties(
    TAnalyticsObjectPropertyType propertyType) const {
  std::vector<TAnalyticsObjectProperty*> result;
  // All matches are returned in list order, and an empty vector means there are none.
  for (const auto& p : *this)
    if (p->PropertyType() == propertyType) result.push_back(p.get());
  return result;
}

std::string TAnalyticsObjectPropertyList::GetValue(TAnalyticsObjectPropertyType propertyType) const {
  const TAnalyticsObjectProperty* p = GetProperty(propertyType);
  return p ? p->Value : std::string();
}

TBytes TAnalyticsObjectPropertyList::SerializeItem(const TAnalyticsObjectPropertyPtr& item) {
  // Each item is a nested parameter set holding the kind number under "PropertyType" and the
  // property's bytes under "Data".
  TCommParams params;
  params.CreateIntegerParam("PropertyType", static_cast<std::int32_t>(item->PropertyType()));
  params.CreateBytesParam("Data", item->Serialize());
  return params.Serialize();
}

bool TAnalyticsObjectPropertyList::DeserializeItem(TAnalyticsObjectPropertyPtr& item, const TBytes& data) {
  TCommParams params;
  // Bytes that do not parse as a parameter set are refused.
  if (!params.Deserialize(data)) return false;
  const std::int32_t kind = params.ReadIntegerParam("PropertyType");
  // Numbers outside 0..255 are refused before the cast to the property type.
  if (kind < 0 || kind > 255) return false;
  auto property = TAnalyticsObjectPropertyFactory::CreateProperty(static_cast<TAnalyticsObjectPropertyType>(kind));
  if (!property) return false;
  property->Deserialize(params.ReadBytesParam("Data", true));
  // item is replaced only once a property of a known kind has been made.
  item = std::move(property);
  return true;
}

// ---------------------------------------------------------------------------
// Objects

TAnalyticsObject::TAnalyticsObject(const TAnalyticsObject& source) : TSerializableObject() { Assign(source); }

// Assign's self-check makes self-assignment a no-op.
TAnalyticsObject& TAnalyticsObject::operator=(const TAnalyticsObject& source) {
  Assign(source);
  return *this;
}

void TAnalyticsObject::Assign(const TAnalyticsObject& source) {
  if (&source == this) return;
  ID = source.ID;
  Rect = source.Rect;
  CustomColor = source.CustomColor;
  Alarmed = source.Alarmed;
  Trail = source.Trail;
  // The properties are deep-copied through the list's Assign, not shared with source.
  Properties.Assign(source.Properties);
}

bool TAnalyticsObject::SaveParams(TCommParams& params) {
  params.CreateStringParam("ID", ID);
  // Only the raw forms are written: "Rect" as 16 bytes and "Trail_v2" as 8 bytes per point.
  // LoadParams still accepts the older "Position" and "Trail" forms.
  params.CreateBytesParam("Rect", RectToBytes(Rect));
  params.CreateIntegerParam("CustomColor", CustomColor);
  params.CreateBooleanParam("Alarmed", Alarmed);
  params.CreateBytesParam("Trail_v2", PointArrayToBytes(Trail));
  params.CreateBytesParam("Properties", Properties.Serialize());
  return true;
}

bool TAnalyticsObject::LoadParams(TCommParams& params) {
  bool result = false;
  try {
    // An Integer ID from the older form becomes its decimal text.
    if (params.ParamType("ID") == TCommParamType::ptInteger) ID = std::to_string(params.ReadIntegerParam("ID"));
    else ID = params.ReadStringParam("ID", true, "");
    Alarmed = params.ReadBooleanParam("Alarmed", true, false);
    CustomColor = params.ReadIntegerParam("CustomColor", true, -1);
    // The record form under "Position" takes precedence when present. Otherwise the raw "Rect"
    // bytes must be exactly 16 long.
    if (params.ParamExists("Position")) result = RecordBytesToRect(params.ReadBytesParam("Position", true), Rect);
    else result = BytesToRect(params.ReadBytesParam("Rect", true), Rect);
    // The trail is read only after the rectangle has loaded. The params form "Trail" takes
    // precedence over "Trail_v2".
    if (result) {
      if (params.ParamExists("Trail")) result = ParamsToPointArray(params.ReadBytesParam("Trail", true), Trail);
      else result = BytesToPointArray(params.ReadBytesParam("Trail_v2", true), Trail);
    }
    // "Properties" is optional. When absent, the result stays as the trail gave it.
    if (result && params.ParamExists("Properties")) result = Properties.Deserialize(params.ReadBytesParam("Properties"));
  } catch (...) {
    // An exception returns whatever result held at that point and skips the older keys below.
    return result;
  }
  // Older forms kept their facts in keys of their own.
  try {
    // Only the displayed Value is filled from these older keys. Numeric fields such as Speed keep
    // their defaults.
    auto addMeasure = [&](const char* key, TAnalyticsObjectPropertyPtr property) {
      if (!params.ParamExists(key)) return;
      property->Value = params.ReadStringParam(key);
      Properties.Add(std::move(property));
    };
    addMeasure("CalibratedSpeed", std::make_unique<TAnalyticsObjectPropertySpeed>());
    addMeasure("CalibratedArea", std::make_unique<TAnalyticsObjectPropertyArea>());
    addMeasure("CalibratedHeight", std::make_unique<TAnalyticsObjectPropertyHeight>());
    // Both keys must exist. The class property is built from the name alone.
    if (params.ParamExists("ClassificationStatus") && params.ParamExists("ClassificationName"))
      Properties.Add(std::make_unique<TAnalyticsObjectPropertyClassification>(
          params.ReadStringParam("ClassificationName")));
  } catch (...) {
  }
  // A failure among the older keys changes neither the properties already added nor result.
  return result;
}

int TAnalyticsObjectsList::IndexOf(std::string_view id) const {
  // When the list is sorted, Locate searches with TextCompare, the same comparison that Compare
  // sorts by, so the search and the sort order agree.
  if (Sorted())
    return TSimpleDataList<std::unique_ptr<TAnalyticsObject>>::Locate(
        id, [](const std::unique_ptr<TAnalyticsObject>& item, std::string_view v) { return TextCompare(item->ID, v); },
        0);
  // When the list is unsorted, the search is linear with TextEquals, and the first match wins.
  for (int i = 0; i < Count(); ++i)
    if (TextEquals((*this)[i]->ID, id)) return i;
  return -1;
}

TAnalyticsObject* TAnalyticsObjectsList::Locate(std::string_view id) const {
  const int index = IndexOf(id);
  // Returns nullptr when no object has that ID. The pointer stays owned by the list.
  return index >= 0 ? (*this)[index].get() : nullptr;
}

int TAnalyticsObjectsList::Compare(const std::unique_ptr<TAnalyticsObject>& left,
                                   const std::unique_ptr<TAnalyticsObject>& right) const {
  // Orders objects by ID with TextCompare, which is the order that the sorted branch of IndexOf
  // relies on.
  return TextCompare(left->ID, right->ID);
}

}  // namespace sentrova::analytics
