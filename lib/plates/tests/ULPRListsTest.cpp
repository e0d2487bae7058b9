/*
 * Pins down the byte layout and the reading rules of the plate-recognition records: plate lists
 * and collections of them, registered plates, plate categories and their groups, file-import
 * records and plate events. Golden tests build the expected bytes with the shared Header, Entry
 * and Cat helpers, compare them with Serialize, and then read them back with Deserialize. Other
 * tests check which missing keys make reading fail and which reset a field to its default. They
 * also cover the text AnalyseDiff appends, the display columns each record offers, and conversion
 * to and from system objects. The helpers at the top build nested string-array blocks and check
 * column sequences for several tests.
 */
#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "lib/base/UFuncoes.h"
#include "lib/events/UEventActionRecords.h"
#include "lib/events/tests/ParamBytes.h"
#include "lib/plates/ULPRLibrary.Lists.h"

namespace sentrova::plates {
namespace {

using namespace sentrova::events::test;
using sentrova::base::BoolToLocalizedText;
using sentrova::base::TStringArray;
using sentrova::events::TRegistrationExtendedColumnType;
using sentrova::events::TSystemObjectType;

// Builds the serialized string-array block that records store under their plate, mask and list
// keys, so golden bytes can embed it as one kBytes entry.
TBytes Strings(std::initializer_list<const char*> items) {
  TSerializableStringArray array;
  for (const char* item : items) array.Add(item);
  return array.Serialize();
}

// Lets a hand-built parameter set be fed to Deserialize as bytes, for example one with keys left
// out or of the wrong kind.
TBytes ParamsOf(const TCommParams& params) { return params.Serialize(); }

// One expected display column, holding the same fields ExpectColumns compares on each real column.
struct TExpectedColumn {
  TRegistrationExtendedColumnType Type;
  std::string Value;
  bool AutoShow, CanBeHidden;
  int Width;
};

// The columns from index first on are the expected ones, in order.
void ExpectColumns(const TRegistrationExtendedColumns& columns, int first,
                   std::initializer_list<TExpectedColumn> expected) {
  // ASSERT rather than EXPECT, so a wrong count stops the test before the loop indexes past the
  // end of the columns.
  ASSERT_EQ(columns.Count(), first + static_cast<int>(expected.size()));
  int i = first;
  for (const auto& e : expected) {
    const auto& column = columns[i];
    // Streaming the index into the message names the column that failed.
    EXPECT_EQ(column.ColumnType, e.Type) << i;
    EXPECT_EQ(column.Value.Str, e.Value) << i;
    EXPECT_EQ(column.AutoShow, e.AutoShow) << i;
    EXPECT_EQ(column.CanBeHidden, e.CanBeHidden) << i;
    EXPECT_EQ(column.Width, e.Width) << i;
    ++i;
  }
}

// ---------------------------------------------------------------------------
// Plate lists

TLPRListData SampleList() {
  // One plate and one mask, so serializing with plates adds exactly two nested array entries;
  // Description and Color keep their defaults.
  TLPRListData list;
  list.Name = "A";
  list.LicensePlates.Add("ABC1234");
  list.Masks.Add("XYZ*");
  return list;
}

TEST(LibPlatesLists, GoldenListWithAndWithoutPlates) {
  const TLPRListData list = SampleList();
  // The head entries appear in both forms: the name, an empty description written with no data,
  // and the colour as an integer. Color is never set in SampleList, so 65280 is its default value.
  const TBytes head = Cat({Entry("NA", kString, TextData("A")), Entry("DE", kString, {}),
                           Entry("CR", kInteger, IntData(65280))});
  // Without plates the header counts only these three entries; with plates it counts five, with
  // the two arrays following the head.
  const TBytes withoutPlates = Cat({Header(3), head});
  // The fixed length of 34 bytes checks the helpers' encoding itself, not only that the serializer
  // and the helpers agree.
  ASSERT_EQ(withoutPlates.size(), 34u);
  EXPECT_EQ(list.Serialize(false), withoutPlates);
  EXPECT_EQ(list.Serialize(true), Cat({Header(5), head, Entry("LP", kBytes, Strings({"ABC1234"})),
                                       Entry("MA", kBytes, Strings({"XYZ*"}))}));

  // Reading into a list that already holds a plate and a mask shows that Deserialize empties both
  // arrays when their keys are absent, rather than keeping the old contents.
  TLPRListData back = SampleList();
  ASSERT_TRUE(back.Deserialize(withoutPlates));
  EXPECT_EQ(back.Name, "A");
  EXPECT_EQ(back.Color, 65280);
  EXPECT_TRUE(back.LicensePlates.IsEmpty());
  EXPECT_TRUE(back.Masks.IsEmpty());
  ASSERT_TRUE(back.Deserialize(list.Serialize(true)));
  EXPECT_EQ(back.LicensePlates.Items(), list.LicensePlates.Items());
  EXPECT_EQ(back.Masks.Items(), list.Masks.Items());
}

TEST(LibPlatesLists, ListColourIsRequiredNameIsNot) {
  TCommParams noColour;
  noColour.CreateStringParam("NA", "A");
  TLPRListData list;
  // The colour key CR is required, so a block holding only the name fails to read.
  EXPECT_FALSE(list.Deserialize(ParamsOf(noColour)));

  TCommParams noName;
  noName.CreateIntegerParam("CR", 255);
  // Name is set beforehand to show that a block without NA still succeeds and resets Name instead
  // of keeping the old value.
  list.Name = "old";
  ASSERT_TRUE(list.Deserialize(ParamsOf(noName)));
  EXPECT_EQ(list.Name, "");
  EXPECT_EQ(list.Color, 255);
}

TEST(LibPlatesLists, ListOfLists) {
  TLPRListDataList lists;
  // An empty collection gives an empty string, with no separator.
  EXPECT_EQ(lists.GetNames(), "");
  lists.Add(SampleList());
  TLPRListData b;
  b.Name = "B";
  lists.Add(b);
  // Names are joined in insertion order with a comma and a space.
  EXPECT_EQ(lists.GetNames(), "A, B");
  // Locate ignores case and returns the index of the match, or -1 when nothing matches.
  EXPECT_EQ(lists.Locate("b"), 1);
  EXPECT_EQ(lists.Locate("C"), -1);

  const TLPRListDataList copy(lists);
  EXPECT_EQ(copy.GetNames(), "A, B");
  EXPECT_FALSE(copy.All);

  // All decides whether the items carry their plates.
  TLPRListDataList back;
  ASSERT_TRUE(back.Deserialize(lists.Serialize(false)));
  // Serialize records its argument in All on the collection being serialized, so All reads false
  // after this call and true after the next one.
  EXPECT_FALSE(lists.All);
  EXPECT_TRUE(back[0].LicensePlates.IsEmpty());
  ASSERT_TRUE(back.Deserialize(lists.Serialize(true)));
  EXPECT_TRUE(lists.All);
  EXPECT_EQ(back[0].LicensePlates.Items(), TStringArray{"ABC1234"});

  // Remove also matches the name without regard to case.
  back.Remove("a");
  EXPECT_EQ(back.GetNames(), "B");
}

TEST(LibPlatesLists, ListDiffNamesThePlateArraysWithoutValues) {
  const TLPRListData oldList = SampleList();
  TLPRListData newList = SampleList();
  // AnalyseDiff appends to the string it is given; with equal lists it returns false and leaves
  // the earlier text as it was.
  std::string diff = "before\r\n";
  EXPECT_FALSE(oldList.AnalyseDiff(newList, diff));
  EXPECT_EQ(diff, "before\r\n");

  newList.Description = "Staff";
  newList.LicensePlates.Add("DEF5678");
  newList.Masks.Clear();
  diff.clear();
  EXPECT_TRUE(oldList.AnalyseDiff(newList, diff));
  // Scalar fields appear as "name: old -> new". The old description is empty, so nothing precedes
  // the arrow. The plate and mask arrays are only named, without their values, one CRLF-terminated
  // line each.
  EXPECT_EQ(diff, "Description:  -> Staff\r\nLicensePlates\r\nMasks\r\n");

  newList = SampleList();
  newList.Masks.Add("Q*");
  diff.clear();
  EXPECT_TRUE(oldList.AnalyseDiff(newList, diff));
  // Adding a mask while the plates stay equal names only Masks.
  EXPECT_EQ(diff, "Masks\r\n");
}

// ---------------------------------------------------------------------------
// Registered plates

TEST(LibPlatesLists, NewPlateExpiresTodayAtTheLastSecond) {
  // The day is read before and after SetDefaults, so the check still holds if the test runs across
  // midnight.
  const double dayBefore = std::floor(sentrova::base::NowDateTime());
  TLPRPlateData plate;
  plate.LicensePlate = "X";
  // SetDefaults clears the plate text and turns expiration off. It also puts the end date on the
  // last whole second of today, with a start no later than that end.
  plate.SetDefaults();
  const double dayAfter = std::floor(sentrova::base::NowDateTime());
  EXPECT_EQ(plate.LicensePlate, "");
  EXPECT_FALSE(plate.ActivateExpiration);
  // floor keeps only the day part of the date-time value.
  const double endDay = std::floor(plate.ExpirationEndDate);
  EXPECT_TRUE(endDay == dayBefore || endDay == dayAfter);
  const auto parts = sentrova::base::DecodeDateTime(plate.ExpirationEndDate);
  EXPECT_EQ((std::array{parts.Hour, parts.Minute, parts.Second, parts.MSec}), (std::array{23, 59, 59, 0}));
  EXPECT_LE(plate.ExpirationStartDate, plate.ExpirationEndDate);
}

// Expiration is on, with a start and an end on consecutive days, so both dates differ from the
// defaults.
TLPRPlateData SamplePlate() {
  TLPRPlateData plate;
  plate.LicensePlate = "ABC1234";
  plate.Owner = "Ana";
  plate.Remarks = "Visitor";
  plate.ActivateExpiration = true;
  plate.ExpirationStartDate = sentrova::base::EncodeDateTime(2024, 1, 2, 8, 0, 0, 0);
  plate.ExpirationEndDate = sentrova::base::EncodeDateTime(2024, 1, 3, 18, 30, 0, 0);
  return plate;
}

TEST(LibPlatesLists, GoldenPlate) {
  const TLPRPlateData plate = SamplePlate();
  // Six entries in field order. ActivateExpiration is written as the text True under the string
  // kind, while both dates keep their double value.
  const TBytes expected =
      Cat({Header(6), Entry("LicensePlate", kString, TextData("ABC1234")), Entry("Owner", kString, TextData("Ana")),
           Entry("Remarks", kString, TextData("Visitor")), Entry("ActivateExpiration", kString, TextData("True")),
           Entry("ExpirationStartDate", kDouble, DoubleData(plate.ExpirationStartDate)),
           Entry("ExpirationEndDate", kDouble, DoubleData(plate.ExpirationEndDate))});
  EXPECT_EQ(plate.Serialize(), expected);
  TLPRPlateData back;
  ASSERT_TRUE(back.Deserialize(expected));
  // Serializing what was read gives the same bytes, so every field survives the round trip.
  EXPECT_EQ(back.Serialize(), expected);
}

TEST(LibPlatesLists, PlateColumns) {
  using enum TRegistrationExtendedColumnType;
  TLPRPlateData plate = SamplePlate();
  TRegistrationExtendedColumns columns;
  // A column is already present, so GetExtendedColumnItems must append after index 0 rather than
  // replace the set.
  columns.Add(rcQUID, "kept", false, false, 1);
  plate.GetExtendedColumnItems(columns);
  const std::string period = sentrova::base::DateTimeToStr(plate.ExpirationStartDate) + " - " +
                             sentrova::base::DateTimeToStr(plate.ExpirationEndDate);
  // Name and owner show by default and cannot be hidden; remarks and the expiration period are
  // optional. The period text joins both dates with " - ".
  ExpectColumns(columns, 1,
                {{rcName, "ABC1234", true, false, 150},
                 {rcOwner, "Ana", true, false, 300},
                 {rcRemarks, "Visitor", false, true, 150},
                 {rcExpiration, period, false, true, 150}});
  // Besides its text, the expiration column carries the end date as a float value.
  EXPECT_EQ(columns[4].Value.ValueType, sentrova::events::TRegistrationExtendedColumnValueType::evFloat);
  EXPECT_EQ(columns[4].Value.Float, plate.ExpirationEndDate);

  plate.ActivateExpiration = false;
  TRegistrationExtendedColumns fresh;
  // ExtendedColumns builds a fresh serialized set of four columns. With expiration off, the
  // expiration column holds the localized negative text and a zero float instead of the period.
  ASSERT_TRUE(fresh.Deserialize(plate.ExtendedColumns()));
  ASSERT_EQ(fresh.Count(), 4);
  EXPECT_EQ(fresh[3].Value.Str, "Não");
  EXPECT_EQ(fresh[3].Value.Float, 0);
}

TEST(LibPlatesLists, PlateDiffShowsDatesAsText) {
  const TLPRPlateData oldPlate = SamplePlate();
  TLPRPlateData newPlate = SamplePlate();
  // Only the end date changes, so the diff has a single line with both dates formatted by
  // DateTimeToStr rather than as raw doubles.
  newPlate.ExpirationEndDate = sentrova::base::EncodeDateTime(2024, 2, 1, 0, 0, 0, 0);
  std::string diff;
  EXPECT_TRUE(oldPlate.AnalyseDiff(newPlate, diff));
  EXPECT_EQ(diff, "ExpirationEndDate: " + sentrova::base::DateTimeToStr(oldPlate.ExpirationEndDate) + " -> " +
                      sentrova::base::DateTimeToStr(newPlate.ExpirationEndDate) + "\r\n");
}

// ---------------------------------------------------------------------------
// System objects

TEST(LibPlatesLists, SystemObjects) {
  TLPRPlateCategoryGroupData group;
  group.Name = "Fleet";
  group.Description = "Company cars";
  TLPREventData event;
  event.Name = "Gate";
  event.Description = "Blocked plates";
  // Each case pairs a system object with the type, name, description and data it must carry.
  struct TCase {
    TSystemObjectData Object;
    TSystemObjectType Type;
    std::string Name, Description;
    TBytes Data;
  };
  const TCase cases[] = {
      {SampleList().ToSystemObject(true), TSystemObjectType::soLPRList, "A", "", SampleList().Serialize(true)},
      {SamplePlate().ToSystemObject(true), TSystemObjectType::soLPRPlate, "ABC1234", "Ana", SamplePlate().Serialize()},
      {group.ToSystemObject(true), TSystemObjectType::soLPRPlateCategoryGroup, "Fleet", "Company cars",
       group.Serialize()},
      {event.ToSystemObject(true), TSystemObjectType::soLPREvent, "Gate", "Blocked plates", event.Serialize()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Object.ObjectType, c.Type);
    // ToSystemObject leaves the identifier and the group empty for all four record types.
    EXPECT_TRUE(c.Object.ObjectQUID.IsEmpty());
    EXPECT_TRUE(c.Object.ObjectGroup.IsEmpty());
    EXPECT_EQ(c.Object.ObjectName, c.Name);
    EXPECT_EQ(c.Object.ObjectDescription, c.Description);
    EXPECT_EQ(c.Object.ObjectData, c.Data);
  }

  TLPRListData list;
  // An object made with true carries the plates, so reading it back restores them.
  ASSERT_TRUE(list.FromSystemObject(cases[0].Object));
  EXPECT_EQ(list.LicensePlates.Items(), TStringArray{"ABC1234"});
  TLPRPlateData plate;
  ASSERT_TRUE(plate.FromSystemObject(cases[1].Object));
  EXPECT_EQ(plate.Owner, "Ana");
  // With false no data is attached, and FromSystemObject then fails for events, lists and groups.
  EXPECT_TRUE(event.ToSystemObject(false).ObjectData.empty());
  EXPECT_FALSE(event.FromSystemObject(event.ToSystemObject(false)));
  EXPECT_FALSE(list.FromSystemObject(SampleList().ToSystemObject(false)));
  EXPECT_FALSE(group.FromSystemObject(group.ToSystemObject(false)));
}

// ---------------------------------------------------------------------------
// Plate categories

TLPRPlateCategoryData SampleCategory() {
  // The advanced values differ from the defaults CategoryReading expects (off, 1 and 1), so a
  // reset to defaults is visible.
  TLPRPlateCategoryData category;
  category.ID = "7";
  category.Value = "Taxi";
  category.Advanced.ActivatePlateCodeExtraction = true;
  category.Advanced.PlateCodeStartPos = 2;
  category.Advanced.PlateCodeCharCount = 3;
  return category;
}

TEST(LibPlatesLists, GoldenCategoryAndGroup) {
  // The nested Advanced record is flattened into keys prefixed with Advanced. Here booleans use
  // the boolean kind, unlike the text form the plate record writes.
  const TBytes category = Cat({Header(5), Entry("ID", kString, TextData("7")), Entry("Value", kString, TextData("Taxi")),
                               Entry("AdvancedActivatePlateCodeExtraction", kBoolean, BoolData(true)),
                               Entry("AdvancedPlateCodeStartPos", kInteger, IntData(2)),
                               Entry("AdvancedPlateCodeCharCount", kInteger, IntData(3))});
  EXPECT_EQ(SampleCategory().Serialize(), category);

  TLPRPlateCategoryGroupData group;
  group.Name = "Fleet";
  group.Categories = {SampleCategory()};
  // A group writes CategoryCount and then one bytes entry per category, named Category plus its
  // index, holding that category's own serialized block.
  const TBytes groupBytes = Cat({Header(4), Entry("Name", kString, TextData("Fleet")), Entry("Description", kString, {}),
                                 Entry("CategoryCount", kInteger, IntData(1)), Entry("Category0", kBytes, category)});
  EXPECT_EQ(group.Serialize(), groupBytes);

  TLPRPlateCategoryGroupData back;
  ASSERT_TRUE(back.Deserialize(groupBytes));
  ASSERT_EQ(back.Categories.size(), 1u);
  EXPECT_EQ(back.Categories[0].Serialize(), category);
}

TEST(LibPlatesLists, CategoryReading) {
  // Without the advanced keys: their defaults.
  TCommParams plain;
  plain.CreateStringParam("ID", "1");
  plain.CreateStringParam("Value", "Bus");
  // Starting from SampleCategory shows that advanced keys left out are reset to their defaults
  // rather than keeping the earlier values.
  TLPRPlateCategoryData category = SampleCategory();
  ASSERT_TRUE(category.Deserialize(ParamsOf(plain)));
  EXPECT_FALSE(category.Advanced.ActivatePlateCodeExtraction);
  EXPECT_EQ(category.Advanced.PlateCodeStartPos, 1);
  EXPECT_EQ(category.Advanced.PlateCodeCharCount, 1);

  // Without "Value": the category fails, its group still loads with it as read.
  TCommParams noValue;
  noValue.CreateStringParam("ID", "9");
  // An ID without a Value fails to read as a category.
  EXPECT_FALSE(category.Deserialize(ParamsOf(noValue)));
  TCommParams group;
  group.CreateStringParam("Name", "G");
  group.CreateStringParam("Description", "");
  group.CreateIntegerParam("CategoryCount", 2);
  group.CreateBytesParam("Category0", ParamsOf(noValue));
  group.CreateBytesParam("Category1", SampleCategory().Serialize());
  TLPRPlateCategoryGroupData data;
  ASSERT_TRUE(data.Deserialize(ParamsOf(group)));
  ASSERT_EQ(data.Categories.size(), 2u);
  // The category that failed is still kept in the group, with the ID it read and an empty Value.
  EXPECT_EQ(data.Categories[0].ID, "9");
  EXPECT_EQ(data.Categories[0].Value, "");
  EXPECT_EQ(data.Categories[1].Value, "Taxi");

  // A group without "Description" fails.
  TCommParams noDescription;
  noDescription.CreateStringParam("Name", "G");
  // A Name without a Description fails the whole group.
  EXPECT_FALSE(data.Deserialize(ParamsOf(noDescription)));
  // Bytes that do not form a parameter block also fail.
  EXPECT_FALSE(data.Deserialize(TBytes{1, 2, 3}));
}

TEST(LibPlatesLists, CategoryCountBeyondTheBlocksSizesNothingLarge) {
  TCommParams group;
  group.CreateStringParam("Name", "G");
  group.CreateStringParam("Description", "");
  // A count far beyond the category entries present must not size anything from it.
  group.CreateIntegerParam("CategoryCount", INT_MAX);
  group.CreateBytesParam("Category0", SampleCategory().Serialize());
  TLPRPlateCategoryGroupData data;
  ASSERT_TRUE(data.Deserialize(ParamsOf(group)));
  // Reading stops at the entries actually found. The test allows at most four items and needs the
  // one real category at index 0.
  ASSERT_LE(data.Categories.size(), 4u);
  EXPECT_EQ(data.Categories[0].Value, "Taxi");

  TCommParams negative;
  negative.CreateStringParam("Name", "G");
  negative.CreateStringParam("Description", "");
  // A negative count gives no categories, and reading still succeeds.
  negative.CreateIntegerParam("CategoryCount", -5);
  ASSERT_TRUE(data.Deserialize(ParamsOf(negative)));
  EXPECT_TRUE(data.Categories.empty());
}

TEST(LibPlatesLists, CategoryGroupDiff) {
  TLPRPlateCategoryGroupData oldGroup;
  oldGroup.Name = "Fleet";
  oldGroup.Categories = {SampleCategory()};
  TLPRPlateCategoryGroupData newGroup = oldGroup;
  std::string diff;
  // Equal groups return false and leave the diff string empty.
  EXPECT_FALSE(oldGroup.AnalyseDiff(newGroup, diff));
  EXPECT_EQ(diff, "");
  // A change deep inside one category is reported only as the word Categories.
  newGroup.Categories[0].Advanced.PlateCodeCharCount = 4;
  EXPECT_TRUE(oldGroup.AnalyseDiff(newGroup, diff));
  EXPECT_EQ(diff, "Categories\r\n");
}

// ---------------------------------------------------------------------------
// Plates imported from a file

TEST(LibPlatesLists, ImportRecordAndList) {
  TLPRPlateImportFromFileData item;
  item.PlateData = SamplePlate();
  item.Lists.Add("A");
  item.Lists.Add("B");
  // Two nested entries: the plate's own serialized block, and the list names as a string array.
  const TBytes expected = Cat({Header(2), Entry("PlateData", kBytes, SamplePlate().Serialize()),
                               Entry("Lists", kBytes, Strings({"A", "B"}))});
  EXPECT_EQ(item.Serialize(), expected);

  TLPRPlateImportFromFileList list;
  list.Add(item);
  TLPRPlateImportFromFileList back;
  ASSERT_TRUE(back.Deserialize(list.Serialize()));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back[0].Serialize(), expected);

  // Clear empties the list names and leaves the plate with empty text and a positive end date.
  item.Clear();
  EXPECT_TRUE(item.Lists.IsEmpty());
  EXPECT_EQ(item.PlateData.LicensePlate, "");
  EXPECT_GT(item.PlateData.ExpirationEndDate, 0);

  // A plate block without its dates does not read.
  TCommParams brokenPlate;
  brokenPlate.CreateBytesParam("PlateData", TBytes{});
  brokenPlate.CreateBytesParam("Lists", Strings({"A"}));
  // The nested plate block fails to read, so the whole import record fails.
  EXPECT_FALSE(item.Deserialize(ParamsOf(brokenPlate)));
}

// ---------------------------------------------------------------------------
// Plate events

TLPREventData SampleEvent() {
  // Every field is moved off its default, including Activate set to false, so the golden bytes and
  // the fallback test both show each field. The action set holds one send-email action.
  TLPREventData event;
  event.Name = "Gate";
  event.Description = "Blocked plates";
  event.LPRConfigurations.Add("Cam1 LPR");
  event.LPRLists.Add("Blocked");
  event.EventLogic = TLPREventLogic::lelTriggerWhenNotFound;
  event.DoNotTriggerRepeatedPlates = true;
  event.DoNotTriggerRepeatedPlatesSeconds = 30;
  event.TriggerOverSpeed = true;
  event.TriggerOverSpeedValue = 80;
  event.PlateExpirationLogic = TLPREventPlateExpirationLogic::exlTriggerOnlyExpiredPlates;
  event.MinimumReliability = TLPRReliability::ccMedium;
  event.LPRBridge.TriggerOnExpression = true;
  event.LPRBridge.Expression = "speed > 80";
  event.Schedule = {1, 2, 3};
  event.EventActions.Receivers.UserGroups = "Ops,Guards";
  sentrova::events::TEventActionRecord action;
  sentrova::events::TEventActionSendEmailData mail;
  mail.EmailGroup = "Ops";
  action.SaveActionData(mail, {});
  event.EventActions.SetActions({action});
  event.Activate = false;
  return event;
}

TEST(LibPlatesLists, GoldenEvent) {
  const TLPREventData event = SampleEvent();
  // Fifteen entries in field order, with enumerations written as integers: lelTriggerWhenNotFound
  // as 1, exlTriggerOnlyExpiredPlates and ccMedium as 2. The bridge, schedule and actions follow
  // Activate as nested bytes.
  const TBytes expected = Cat({Header(15), Entry("Name", kString, TextData("Gate")),
                               Entry("Description", kString, TextData("Blocked plates")),
                               Entry("LPRConfigurations", kBytes, Strings({"Cam1 LPR"})),
                               Entry("LPRLists", kBytes, Strings({"Blocked"})), Entry("EventLogic", kInteger, IntData(1)),
                               Entry("DoNotTriggerRepeatedPlates", kBoolean, BoolData(true)),
                               Entry("DoNotTriggerRepeatedPlatesSeconds", kInteger, IntData(30)),
                               Entry("TriggerOverSpeed", kBoolean, BoolData(true)),
                               Entry("TriggerOverSpeedValue", kInteger, IntData(80)),
                               Entry("PlateExpirationLogic", kInteger, IntData(2)),
                               Entry("MinimumReliability", kInteger, IntData(2)),
                               Entry("Activate", kBoolean, BoolData(false)),
                               Entry("LPRBridge", kBytes, event.LPRBridge.Serialize()),
                               Entry("Schedule", kBytes, TBytes{1, 2, 3}),
                               Entry("EventActions", kBytes, event.EventActions.Serialize())});
  EXPECT_EQ(event.Serialize(), expected);
  // The bridge writes its booleans as True/False text under the string kind, unlike the event's
  // own boolean entries.
  EXPECT_EQ(event.LPRBridge.Serialize(),
            Cat({Header(3), Entry("TriggerOnSuccess", kString, TextData("False")),
                 Entry("TriggerOnExpression", kString, TextData("True")),
                 Entry("Expression", kString, TextData("speed > 80"))}));

  TLPREventData back;
  ASSERT_TRUE(back.Deserialize(expected));
  EXPECT_EQ(back.Serialize(), expected);
  // The actions are also compared with operator==, because the byte check only compares their
  // Serialize output.
  EXPECT_TRUE(back.EventActions == event.EventActions);
}

TEST(LibPlatesLists, EventReadingFallsBackToDefaults) {
  TCommParams params;
  params.CreateStringParam("Name", "E");
  params.CreateIntegerParam("EventLogic", 7);            // no such value
  params.CreateIntegerParam("MinimumReliability", 300);  // beyond the enumeration's storage
  params.CreateStringParam("TriggerOverSpeedValue", "9");  // another kind
  params.CreateBytesParam("LPRBridge", TBytes{9, 9});
  TLPREventData event = SampleEvent();
  // Reading still succeeds. An unknown ordinal, an out-of-range value, a key of the wrong kind and
  // an unreadable bridge block each fall back to a default instead of failing.
  ASSERT_TRUE(event.Deserialize(ParamsOf(params)));
  EXPECT_EQ(event.Name, "E");
  EXPECT_EQ(event.Description, "");
  EXPECT_EQ(event.EventLogic, TLPREventLogic::lelTriggerWhenFound);
  EXPECT_EQ(event.MinimumReliability, TLPRReliability::ccNone);
  EXPECT_EQ(event.TriggerOverSpeedValue, 1);
  // Keys that are absent reset their fields rather than keeping SampleEvent's values: the seconds
  // become 1, Activate becomes true, and the lists, schedule and actions become empty.
  EXPECT_EQ(event.DoNotTriggerRepeatedPlatesSeconds, 1);
  EXPECT_TRUE(event.Activate);
  EXPECT_TRUE(event.LPRLists.IsEmpty());
  EXPECT_TRUE(event.Schedule.empty());
  EXPECT_TRUE(event.EventActions.Actions.empty());

  // Bytes that do not form a parameter block fail.
  EXPECT_FALSE(event.Deserialize(TBytes{1, 2, 3}));
}

TEST(LibPlatesLists, EventDiff) {
  const TLPREventData oldEvent = SampleEvent();
  TLPREventData newEvent = SampleEvent();
  std::string diff;
  EXPECT_FALSE(oldEvent.AnalyseDiff(newEvent, diff));
  EXPECT_EQ(diff, "");

  newEvent.LPRLists.Add("Stolen");
  EXPECT_TRUE(oldEvent.AnalyseDiff(newEvent, diff));
  // The LPRLists field is reported under the name Lists.
  EXPECT_EQ(diff, "Lists\r\n");

  // Receivers show only the items that changed.
  newEvent = SampleEvent();
  newEvent.EventActions.Receivers.UserGroups = "Ops,Managers";
  newEvent.LPRConfigurations.Clear();
  diff.clear();
  EXPECT_TRUE(oldEvent.AnalyseDiff(newEvent, diff));
  std::string oldGroups = "Ops,Guards", newGroups = "Ops,Managers";
  // DiffSubstrings trims both comma-separated strings in place to the differing items, so the
  // expected text is built the same way the event builds it.
  sentrova::base::TDiffAnalyserUtils::DiffSubstrings(oldGroups, newGroups, ',');
  EXPECT_EQ(diff, "EventActions.Receivers.UserGroups: " + oldGroups + " -> " + newGroups +
                      "\r\nLPRConfigurations\r\n");
  // The item both sides share, Ops, is trimmed away, so it appears nowhere in the diff.
  EXPECT_EQ(diff.find("Ops"), std::string::npos);
}

TEST(LibPlatesLists, EventColumns) {
  using enum TRegistrationExtendedColumnType;
  const TLPREventData event = SampleEvent();
  TRegistrationExtendedColumns columns;
  ASSERT_TRUE(columns.Deserialize(event.ExtendedColumns()));
  // The actions column shows GetSelectedActionDescriptions; the non-empty check keeps the
  // comparison from passing on two empty strings.
  const std::string actions = event.EventActions.GetSelectedActionDescriptions();
  ASSERT_FALSE(actions.empty());
  // Name and description always show and cannot be hidden. Actions and activation are optional,
  // and activation is shown as localized boolean text.
  ExpectColumns(columns, 0,
                {{rcName, "Gate", true, false, 150},
                 {rcDescription, "Blocked plates", true, false, 300},
                 {rcEventActions, actions, false, true, 150},
                 {rcActivated, BoolToLocalizedText(false), false, true, 150}});
}

}  // namespace
}  // namespace sentrova::plates
