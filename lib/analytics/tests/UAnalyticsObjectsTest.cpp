/*
 * Checks the analytics object model and its serialized forms. The raw forms cover point arrays and
 * rectangles, plus the older point list that uses a count key and numbered records. It also checks
 * property value text and person features, an object's exact default bytes and a full round trip,
 * plus loading older object keys. Finally it checks property-list items and the objects list's
 * case-insensitive search and sort. Where a load fails, many expectations check which fields were
 * already changed and which kept the values set beforehand.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "lib/analytics/UAnalyticsObjects.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::analytics {
namespace {

using namespace sentrova::events::test;
using sentrova::base::TCommParams;
using PF = TAnalyticsObjectPropertyPersonFeatureType;
using US = TAnalyticsObjectPropertyUnitSystem;

TBytes PointRecord(std::int32_t x, std::int32_t y) {
  // One point as its own parameter set of two Integer entries.
  return Cat({Header(2), Entry("X", kInteger, IntData(x)), Entry("Y", kInteger, IntData(y))});
}

// An older point list: "CO" and "PT1" ... with point records.
TBytes OldPointList(std::int32_t count, std::initializer_list<TPoint> points) {
  TCommParams p;
  p.CreateIntegerParam("CO", count);
  int i = 1;
  for (const TPoint& pt : points) p.CreateBytesParam("PT" + std::to_string(i++), PointRecord(pt.X, pt.Y));
  return p.Serialize();
}

TEST(LibAnalyticsGeometry, RawForms) {
  // Two points take 16 bytes, with X written before Y for each point.
  const TBytes golden = {0x01, 0, 0, 0, 0x02, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0, 0, 0};
  EXPECT_EQ(PointArrayToBytes({{1, 2}, {-1, 3}}), golden);
  TPointArray points{{9, 9}};
  ASSERT_TRUE(BytesToPointArray(golden, points));
  EXPECT_EQ(points, (TPointArray{{1, 2}, {-1, 3}}));
  // 12 bytes is not a whole number of points, so the read fails and the earlier two points stay.
  EXPECT_FALSE(BytesToPointArray(TBytes(12), points));
  EXPECT_EQ(points.size(), 2u);
  // Empty input succeeds and leaves an empty array, not the old points.
  ASSERT_TRUE(BytesToPointArray({}, points));
  EXPECT_TRUE(points.empty());

  const TRect rect{1, -2, 3, 4};
  const TBytes rectBytes = RectToBytes(rect);
  EXPECT_EQ(rectBytes, Cat({IntData(1), IntData(-2), IntData(3), IntData(4)}));
  // Anything other than 16 bytes is refused, one short or one long, and the rectangle keeps its
  // old value.
  for (std::size_t size : {15u, 17u}) {
    TRect r{7, 7, 7, 7};
    EXPECT_FALSE(BytesToRect(TBytes(size), r)) << size;
    EXPECT_EQ(r, (TRect{7, 7, 7, 7}));
  }
}

TEST(LibAnalyticsGeometry, OlderPointList) {
  TPointArray points{{5, 5}};
  ASSERT_TRUE(ParamsToPointArray(OldPointList(2, {{1, 2}, {3, 4}}), points));
  EXPECT_EQ(points, (TPointArray{{1, 2}, {3, 4}}));
  // No "CO": the points stay as they were and the read succeeds.
  EXPECT_TRUE(ParamsToPointArray(Cat({Header(1), Entry("PT1", kBytes, PointRecord(9, 9))}), points));
  EXPECT_EQ(points.size(), 2u);
  // A missing point fails; a count the set cannot hold fails without sizing anything.
  EXPECT_FALSE(ParamsToPointArray(OldPointList(3, {{1, 2}, {3, 4}}), points));
  // A count far beyond what the set can hold, or a negative one, fails at once.
  EXPECT_FALSE(ParamsToPointArray(OldPointList(0x7FFFFFFF, {{1, 2}}), points));
  EXPECT_FALSE(ParamsToPointArray(OldPointList(-1, {}), points));
}

TEST(LibAnalyticsObjects, PropertyValuesAndFeatures) {
  // A negative speed is shown as "-" whatever the unit.
  EXPECT_EQ(TAnalyticsObjectPropertySpeed(-1, US::asMetric).Value, "-");
  EXPECT_EQ(TAnalyticsObjectPropertySpeed(12, US::asImperial).Value, "12 mph");
  EXPECT_EQ(TAnalyticsObjectPropertySpeed(30, US::asMetric).Value, "30 km/h");
  // An unknown unit keeps the number but leaves an empty unit after the space.
  EXPECT_EQ(TAnalyticsObjectPropertySpeed(30, static_cast<US>(7)).Value, "30 ");
  // The number is shown with one decimal: 1.75 gives "1.8", with no conversion of the value.
  EXPECT_EQ(TAnalyticsObjectPropertyHeight(1.75f, US::asImperial).Value, "1.8 ft");
  // For an area, an unknown unit gives an empty text, unlike speed.
  EXPECT_EQ(TAnalyticsObjectPropertyArea(1, static_cast<US>(2)).Value, "");
  EXPECT_EQ(TAnalyticsObjectPropertyAge(41).Value, "41");
  // The decimal separator comes from the global format settings. The saved settings are put back
  // afterwards so other tests see the usual ones.
  const auto saved = sentrova::base::GetFormatSettings();
  auto comma = saved;
  comma.DecimalSeparator = ",";
  sentrova::base::SetFormatSettings(comma);
  EXPECT_EQ(TAnalyticsObjectPropertyArea(2.5f, US::asMetric).Value, "2,5 m\u00B2");
  sentrova::base::SetFormatSettings(saved);

  const TAnalyticsObjectPropertyPersonFeatures features({PF::apfGlasses, PF::apfGenderFemale});
  // GENDER_FEMALE is listed before GLASSES even though GLASSES was given first.
  EXPECT_EQ(features.Value, "GENDER_FEMALE,GLASSES");
  TAnalyticsObjectPropertyPersonFeatures back;
  TCommParams p;
  // The parse ignores the surrounding spaces and the letter case, and skips the unknown "foo".
  p.CreateStringParam("Features", " glasses , foo ,GENDER_FEMALE");
  back.LoadParams(p);
  EXPECT_EQ(back.Features, features.Features);
  EXPECT_EQ(PersonFeatureTypeToKey(PF::apfOccluded), "OCCLUDED");
  // A value outside the known features has no key and gives an empty text.
  EXPECT_EQ(PersonFeatureTypeToKey(static_cast<PF>(44)), "");
  EXPECT_EQ(PersonFeaturesToText({}), "");
}

TEST(LibAnalyticsObjects, NewObjectGolden) {
  const TBytes emptyProperties = {0x01, 0x01, 0, 0, 0, 0x02, 0x43, 0x4F, 0x01, 0x04, 0, 0, 0, 0, 0, 0, 0};
  // A new object writes all six entries even when they are empty. CustomColor is written as all
  // bits set.
  const TBytes golden = Cat({Header(6), Entry("ID", kString, {}), Entry("Rect", kBytes, TBytes(16)),
                             Entry("CustomColor", kInteger, {0xFF, 0xFF, 0xFF, 0xFF}),
                             Entry("Alarmed", kBoolean, BoolData(false)), Entry("Trail_v2", kBytes, {}),
                             Entry("Properties", kBytes, emptyProperties)});
  // The fixed size catches any change in the defaults before the byte comparison.
  ASSERT_EQ(golden.size(), 121u);
  TAnalyticsObject object;
  EXPECT_EQ(object.Serialize(), golden);
}

TEST(LibAnalyticsObjects, RoundTripKeepsEveryProperty) {
  TAnalyticsObject object;
  object.ID = "obj-1";
  object.Rect = {1, 2, 30, 40};
  object.CustomColor = 0x00FF00;
  object.Alarmed = true;
  object.AddTrailPoint({1, 1});
  object.AddTrailPoint({2, 3});
  object.Properties.Add(std::make_unique<TAnalyticsObjectPropertySpeed>(12, US::asImperial));
  object.Properties.Add(std::make_unique<TAnalyticsObjectPropertyArea>(2.5f, US::asMetric));
  object.Properties.Add(std::make_unique<TAnalyticsObjectPropertyHeight>(1.5f, US::asMetric));
  object.Properties.Add(std::make_unique<TAnalyticsObjectPropertyClassification>("Person"));
  object.Properties.Add(std::make_unique<TAnalyticsObjectPropertyAge>(30));
  object.Properties.Add(
      std::make_unique<TAnalyticsObjectPropertyPersonFeatures>(TAnalyticsObjectPropertyPersonFeatureTypes{PF::apfMask}));
  object.Properties.Add(std::make_unique<TAnalyticsObjectPropertyColorSignature>(0xABCDEFu, 0.25f, "blue"));
  object.Properties.Add(std::make_unique<TAnalyticsObjectPropertyVehicle>("car", "Brand", "Model"));
  object.Properties.Add(std::make_unique<TAnalyticsObjectPropertyLicensePlate>("ABC1234", "BR"));
  object.Properties.Add(std::make_unique<TAnalyticsObjectPropertyImageRef>("img://1"));

  TAnalyticsObject back;
  ASSERT_TRUE(back.Deserialize(object.Serialize()));
  // Serializing the loaded object again must give the same bytes, so no property is lost or
  // reordered.
  EXPECT_EQ(back.Serialize(), object.Serialize());
  EXPECT_EQ(back.ID, "obj-1");
  EXPECT_EQ(back.Trail, object.Trail);
  ASSERT_EQ(back.Properties.Count(), 10);
  for (int i = 0; i < 10; ++i) {
    // The properties were added in type order, so entry i must have type ordinal i and the same
    // concrete class as the original.
    EXPECT_EQ(back.Properties[i]->PropertyType(), static_cast<TAnalyticsObjectPropertyType>(i));
    EXPECT_EQ(typeid(*back.Properties[i]), typeid(*object.Properties[i]));
  }
  auto* signature = back.Properties.GetProperty<TAnalyticsObjectPropertyColorSignature>();
  ASSERT_NE(signature, nullptr);
  EXPECT_EQ(signature->Color, 0xABCDEFu);
  EXPECT_EQ(signature->Description, "blue");
  // GetValue returns the stored display text, here the imperial speed.
  EXPECT_EQ(back.Properties.GetValue(TAnalyticsObjectPropertyType::aptSpeed), "12 mph");

  // A copy holds new instances of the properties.
  TAnalyticsObject copy(object);
  EXPECT_EQ(copy.Serialize(), object.Serialize());
  // The copy holds its own property objects, not pointers shared with the original.
  EXPECT_NE(copy.Properties[0].get(), object.Properties[0].get());

  // Asking for the base property class finds nothing, even though every entry derives from it.
  EXPECT_EQ(object.Properties.GetProperty<TAnalyticsObjectProperty>(), nullptr);
  // Removing the age entry, index 4, leaves no age value and keeps the single speed entry.
  object.Properties.Remove(object.Properties[4].get());
  EXPECT_EQ(object.Properties.GetValue(TAnalyticsObjectPropertyType::aptAge), "");
  EXPECT_EQ(object.Properties.GetProperties(TAnalyticsObjectPropertyType::aptSpeed).size(), 1u);
}

TEST(LibAnalyticsObjects, OlderForms) {
  TCommParams trailParams;
  trailParams.CreateIntegerParam("X", 1);  // a trail set without "CO"
  const TRect position{10, 20, 30, 40};
  struct Case {
    const char* name;
    TBytes bytes;
    bool ok;
    std::string id;
    TRect rect;
    std::size_t trail;
    int properties;
  };
  // Older keys that carry speed and classification as separate entries, appended to a set after
  // its header.
  const TBytes withSpeed = Cat({Entry("CalibratedSpeed", kString, TextData("9 km/h")),
                                Entry("ClassificationStatus", kInteger, IntData(1)),
                                Entry("ClassificationName", kString, TextData("Car"))});
  // Expected outcomes per case. An integer ID is read as its decimal text. A Position entry wins
  // over an all-zero Rect. A trail set without a count leaves the trail alone. A 15-byte rectangle
  // fails before anything else is touched. A 12-byte Trail_v2 fails after the rectangle was
  // already replaced.
  const Case cases[] = {
      {"integer id", Cat({Header(2), Entry("ID", kInteger, IntData(42)), Entry("Rect", kBytes, TBytes(16))}), true,
       "42", {}, 0, 1},
      {"position and trail",
       Cat({Header(4), Entry("Position", kBytes, RectToRecordBytes(position)), Entry("Rect", kBytes, TBytes(16)),
            Entry("Trail", kBytes, OldPointList(1, {{5, 6}})), Entry("Trail_v2", kBytes, TBytes(8))}),
       true, "", position, 1, 1},
      {"trail without count",
       Cat({Header(2), Entry("Rect", kBytes, TBytes(16)), Entry("Trail", kBytes, trailParams.Serialize())}), true, "",
       {}, 3, 1},
      {"short rect",
       Cat({Header(5), Entry("Rect", kBytes, TBytes(15)), Entry("Trail_v2", kBytes, TBytes(8)), withSpeed}), false,
       "", {7, 7, 7, 7}, 3, 3},
      {"trail of 12 bytes", Cat({Header(2), Entry("Rect", kBytes, TBytes(16)), Entry("Trail_v2", kBytes, TBytes(12))}),
       false, "", {}, 3, 1},
  };
  for (const Case& c : cases) {
    TAnalyticsObject object;
    // Each object starts with a rectangle of sevens, three trail points and one property. Each
    // row's expected values show which of these the load replaced.
    object.Rect = {7, 7, 7, 7};
    object.Trail = {{0, 0}, {1, 1}, {2, 2}};
    object.Properties.Add(std::make_unique<TAnalyticsObjectPropertyAge>(3));
    EXPECT_EQ(object.Deserialize(c.bytes), c.ok) << c.name;
    EXPECT_EQ(object.ID, c.id) << c.name;
    EXPECT_EQ(object.Rect, c.rect) << c.name;
    EXPECT_EQ(object.Trail.size(), c.trail) << c.name;
    EXPECT_EQ(object.Properties.Count(), c.properties) << c.name;
  }
  // The short rectangle: Properties were not reloaded, yet the older keys were
  // added after them.
  TAnalyticsObject object;
  object.Properties.Add(std::make_unique<TAnalyticsObjectPropertyAge>(3));
  // The load fails on the rectangle, yet the speed and classification from the older keys are
  // still added after the existing age entry.
  EXPECT_FALSE(object.Deserialize(cases[3].bytes));
  ASSERT_EQ(object.Properties.Count(), 3);
  EXPECT_EQ(object.Properties[1]->PropertyType(), TAnalyticsObjectPropertyType::aptSpeed);
  // The older speed is kept as given text, not rebuilt from a number and unit.
  EXPECT_EQ(object.Properties[1]->Value, "9 km/h");
  EXPECT_EQ(object.Properties.GetValue(TAnalyticsObjectPropertyType::aptClassification), "Car");
  {
  }
}

TEST(LibAnalyticsObjects, PropertyListItems) {
  // Builds one list item: its property type as an Integer and its data as Bytes.
  auto item = [](std::int32_t kind, const TBytes& data) {
    return Cat({Header(2), Entry("PropertyType", kInteger, IntData(kind)), Entry("Data", kBytes, data)});
  };
  TAnalyticsObjectPropertyList list;
  // Kind 4 whose data lacks "Age" still adds the item; kind 12 fails the list.
  TCommParams ok;
  ok.CreateIntegerParam("CO", 1);
  // A list of one age item whose data is empty.
  ok.CreateBytesParam("REC0", item(4, {}));
  ASSERT_TRUE(list.LoadParams(ok));
  ASSERT_EQ(list.Count(), 1);
  TCommParams bad;
  bad.CreateIntegerParam("CO", 2);
  bad.CreateBytesParam("REC0", item(0, {}));
  // Type 12 is not known, so the load fails at the second item.
  bad.CreateBytesParam("REC1", item(12, {}));
  EXPECT_FALSE(list.LoadParams(bad));
  // After the failed load the list still counts one entry, as the earlier successful load left it.
  EXPECT_EQ(list.Count(), 1);
}

TEST(LibAnalyticsObjects, ObjectsList) {
  TAnalyticsObjectsList list;
  list.Width = 640;
  list.Height = 480;
  for (const char* id : {"b", "A", "c"}) {
    auto object = std::make_unique<TAnalyticsObject>();
    object->ID = id;
    list.Add(std::move(object));
  }
  // Searching by ID ignores case, so "a" finds "A" at index 1.
  EXPECT_EQ(list.IndexOf("a"), 1);
  EXPECT_EQ(list.Locate("C"), list[2].get());
  EXPECT_EQ(list.Locate("d"), nullptr);

  TAnalyticsObjectsList back;
  ASSERT_TRUE(back.Deserialize(list.Serialize()));
  EXPECT_EQ(back.Width, 640);
  EXPECT_EQ(back.Height, 480);
  ASSERT_EQ(back.Count(), 3);
  // The load keeps the order in which the items were added.
  EXPECT_EQ(back[0]->ID, "b");
  // Sorting also ignores case, which puts "A" first and "b" at index 1.
  back.SetSorted(true);
  EXPECT_EQ(back[0]->ID, "A");
  EXPECT_EQ(back.IndexOf("B"), 1);
  EXPECT_EQ(back.IndexOf("z"), -1);

  TAnalyticsObjectsList copy;
  // Assign copies the dimensions and every object, so both lists serialize alike.
  copy.Assign(list);
  EXPECT_EQ(copy.Serialize(), list.Serialize());

  TCommParams noHeight;
  noHeight.CreateIntegerParam("Width", 1);
  // A set with Width but no Height is refused.
  EXPECT_FALSE(back.LoadParams(noHeight));
}

}  // namespace
}  // namespace sentrova::analytics
