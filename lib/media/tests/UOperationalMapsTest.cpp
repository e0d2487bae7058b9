/*
 * Tests operational map records and the messages that carry them. It checks golden byte forms and
 * round trips through parameter sets. It checks how Deserialize handles missing or bad ids and
 * missing area fields, including which fields it has already applied when it fails. It also covers
 * engine name parsing, validation, diff text, conversion to and from system objects, extended
 * columns, map object forms and the command messages built on them.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/base/UCommParams.h"
#include "lib/events/UExtendedColumns.h"
#include "lib/events/tests/ParamBytes.h"
#include "lib/media/server/UOperationalMaps.h"

namespace sentrova::media {
namespace {

using namespace sentrova::events::test;
using sentrova::base::TCommParams;
using sentrova::events::TEventCategoryType;
using sentrova::events::TSystemObjectType;
using sentrova::events::TSystemObjectUpdateType;

// Fixed ids keep the golden forms repeatable; kGroupID also serves as a map id and an object id in
// later tests.
const TQUID kMapID = TQUID::CreateNew("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");
const TQUID kGroupID = TQUID::CreateNew("11111111-2222-3333-4444-555555555555");

// Every field differs from the defaults shown in the golden form: Activated false, the
// OpenStreetMaps engine, offline on, cameras hidden and the radius limit on. A round trip
// therefore proves each field is carried.
TOperationalMapData SampleMap() {
  TOperationalMapData map;
  map.Activated = false;
  map.QUID = kMapID;
  map.Name = "Campus";
  map.Description = "Main site";
  map.MapEngineType = TMapEngineType::etOpenStreetMaps;
  map.MapEngineOffline = true;
  map.Group = kGroupID;
  map.ShowObjects.Cameras = false;
  // These values are exactly representable in single precision, so comparing them with plain
  // equality after passing through single entries is exact.
  map.Area.Boundary.NW = {-23.5f, -46.75f};
  map.Area.Boundary.SE = {-23.75f, -46.5f};
  map.Area.LimitRadius = true;
  map.Area.Latitude = -23.625f;
  map.Area.Longitude = -46.625f;
  map.Area.Radius = 1500;
  map.Events.Include(TEventCategoryType::ecAlarmInput);
  map.Events.Include(TEventCategoryType::ecLPR);
  map.UserRights = "ana,bruno";
  map.UserGroupRights = "guards";
  return map;
}

// Latitude and longitude are compared together through Coordinates(); ShowObjects.Maps is compared
// even though SampleMap leaves it at its default.
void ExpectSameMap(const TOperationalMapData& a, const TOperationalMapData& b) {
  EXPECT_EQ(a.Activated, b.Activated);
  EXPECT_EQ(a.QUID, b.QUID);
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.Description, b.Description);
  EXPECT_EQ(a.MapEngineType, b.MapEngineType);
  EXPECT_EQ(a.MapEngineOffline, b.MapEngineOffline);
  EXPECT_EQ(a.Group, b.Group);
  EXPECT_EQ(a.ShowObjects.Cameras, b.ShowObjects.Cameras);
  EXPECT_EQ(a.ShowObjects.Maps, b.ShowObjects.Maps);
  EXPECT_EQ(a.Area.Boundary.NW, b.Area.Boundary.NW);
  EXPECT_EQ(a.Area.Boundary.SE, b.Area.Boundary.SE);
  EXPECT_EQ(a.Area.LimitRadius, b.Area.LimitRadius);
  EXPECT_EQ(a.Area.Coordinates(), b.Area.Coordinates());
  EXPECT_EQ(a.Area.Radius, b.Area.Radius);
  EXPECT_EQ(a.Events, b.Events);
  EXPECT_EQ(a.UserRights, b.UserRights);
  EXPECT_EQ(a.UserGroupRights, b.UserGroupRights);
}

TEST(LibMediaOperationalMaps, GoldenDefaultMap) {
  TOperationalMapData map;
  map.Name = "x";
  // The expected form has an empty Name, so SetDefaults clears the "x" set just before.
  map.SetDefaults();
  const std::string zero = "00000000-0000-0000-0000-000000000000";
  // Twenty entries: ids as text, booleans as boolean entries, coordinates as single entries, the
  // radius as an integer and the engine by the display text "Google maps".
  const TBytes expected = Cat(
      {Header(20), Entry("Activated", kBoolean, BoolData(true)), Entry("QUID", kString, TextData(zero)),
       Entry("Name", kString, {}), Entry("Description", kString, {}), Entry("Group", kString, TextData(zero)),
       Entry("Events", kString, {}), Entry("UserRights", kString, {}), Entry("UserGroupRights", kString, {}),
       Entry("MapEngine", kString, TextData("Google maps")), Entry("MapEngineOffline", kBoolean, BoolData(false)),
       Entry("ShowObjectsCameras", kBoolean, BoolData(true)), Entry("ShowObjectsMaps", kBoolean, BoolData(true)),
       Entry("AreaBoundaryNWLatitude", kSingle, SingleData(0)), Entry("AreaBoundaryNWLongitude", kSingle, SingleData(0)),
       Entry("AreaBoundarySELatitude", kSingle, SingleData(0)), Entry("AreaBoundarySELongitude", kSingle, SingleData(0)),
       Entry("AreaLimitRadius", kBoolean, BoolData(false)), Entry("AreaLatitude", kSingle, SingleData(0)),
       Entry("AreaLongitude", kSingle, SingleData(0)), Entry("AreaRadius", kInteger, IntData(0))});
  // Pins the length of the hand-built form so a helper change that alters entry sizes fails here
  // rather than inside the byte comparison.
  ASSERT_EQ(expected.size(), 503u);
  EXPECT_EQ(map.Serialize(), expected);
}

TEST(LibMediaOperationalMaps, RoundTrip) {
  const TOperationalMapData map = SampleMap();
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(map.Serialize()));
  // The engine is written as text. Events are written as category names, each followed by a comma,
  // including the last.
  EXPECT_EQ(params.ReadStringParam("MapEngine"), "OpenStreetMap");
  EXPECT_EQ(params.ReadStringParam("Events"), "ALARM_INPUT,LPR,");
  EXPECT_EQ(params.ReadStringParam("Group"), "11111111-2222-3333-4444-555555555555");

  TOperationalMapData back;
  ASSERT_TRUE(back.Deserialize(map.Serialize()));
  ExpectSameMap(back, map);
}

// The parameter set form with the parameter name (every parameter whose name
// starts with name, with prefix) replaced by entry, or dropped when entry is null.
TBytes Replaced(const TBytes& form, std::string_view name, const TBytes* entry, bool prefix = false) {
  TCommParams in;
  EXPECT_TRUE(in.Deserialize(form));
  TBytes body;
  std::uint32_t count = 0;
  bool replaced = false;
  for (int i = 0; i < in.GetCount(); ++i) {
    const auto* p = in.GetParam(i);
    if (prefix ? p->Name().starts_with(name) : p->Name() == name) {
      // Replacing only once keeps a prefix match over several entries from inserting the
      // replacement more than once.
      if (entry && !replaced) {
        body = Cat({body, *entry});
        ++count;
        replaced = true;
      }
      continue;
    }
    TBytes data(p->GetDataSize());
    p->WriteData(data.data(), data.size());
    body = Cat({body, Entry(p->Name(), static_cast<std::uint8_t>(p->GetParamType()), data)});
    ++count;
  }
  return Cat({Header(count), body});
}

TEST(LibMediaOperationalMaps, BadIdsAndMissingArea) {
  const TOperationalMapData sample = SampleMap();

  // A "QUID" that is missing or not an id: false, the record untouched.
  const TBytes shortID = Entry("QUID", kString, TextData("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5"));
  TOperationalMapData other;
  other.Name = "Other";
  // Both forms, one without QUID and one with the short id, leave the sample intact, so the id is
  // checked before any field is assigned.
  for (const TBytes& bad : {Replaced(other.Serialize(), "QUID", nullptr), Replaced(other.Serialize(), "QUID", &shortID)}) {
    TOperationalMapData map = SampleMap();
    EXPECT_FALSE(map.Deserialize(bad));
    ExpectSameMap(map, sample);
  }

  // No "Area" parameters: false after the name, rights, objects and engine
  // were read; the area and the categories keep what they held.
  TOperationalMapData reduced;
  reduced.QUID = kGroupID;
  reduced.Name = "Reduced";
  reduced.UserRights = "carla";
  reduced.ShowObjects.Maps = false;
  const TBytes badGroup = Entry("Group", kString, TextData("not an id"));
  TOperationalMapData map = SampleMap();
  // Every Area entry is removed and Group holds invalid text. Deserialize returns false, but the
  // id, name, rights, objects and engine from reduced are already applied. The bad group does not
  // fail the read but leaves Group empty. The radius keeps 1500 and the events keep the sample's
  // categories, so neither is read once the area fails.
  EXPECT_FALSE(map.Deserialize(Replaced(Replaced(reduced.Serialize(), "Area", nullptr, true), "Group", &badGroup)));
  EXPECT_EQ(map.QUID, kGroupID);
  EXPECT_EQ(map.Name, "Reduced");
  EXPECT_TRUE(map.Group.IsEmpty());
  EXPECT_EQ(map.UserRights, "carla");
  EXPECT_TRUE(map.ShowObjects.Cameras);
  EXPECT_FALSE(map.ShowObjects.Maps);
  EXPECT_EQ(map.MapEngineType, TMapEngineType::etGoogleMaps);
  EXPECT_EQ(map.Area.Radius, 1500);
  EXPECT_EQ(map.Events, sample.Events);

  // A missing radius alone fails too; the coordinates before it were read.
  map = SampleMap();
  // Only AreaRadius is removed, and the latitude 1.5 still arrives, so the area fields are read
  // one at a time with the radius after the coordinates.
  reduced.Area.Latitude = 1.5f;
  EXPECT_FALSE(map.Deserialize(Replaced(reduced.Serialize(), "AreaRadius", nullptr)));
  EXPECT_EQ(map.Area.Latitude, 1.5f);

  // Two bytes that do not form a parameter set are refused.
  EXPECT_FALSE(map.Deserialize(TBytes{0x05, 0xFF}));
}

TEST(LibMediaOperationalMaps, EngineTexts) {
  TMapEngineType type = TMapEngineType::etOpenStreetMaps;
  // The match ignores letter case; text matching no engine leaves the value unchanged, while empty
  // text selects etNone, whose text is empty.
  TextToMapEngineType("GOOGLE MAPS", type);
  EXPECT_EQ(type, TMapEngineType::etGoogleMaps);
  TextToMapEngineType("openstreetmap", type);
  EXPECT_EQ(type, TMapEngineType::etOpenStreetMaps);
  TextToMapEngineType("Bing", type);
  EXPECT_EQ(type, TMapEngineType::etOpenStreetMaps);
  TextToMapEngineType("", type);
  EXPECT_EQ(type, TMapEngineType::etNone);
  EXPECT_EQ(MapEngineTypeToText(TMapEngineType::etNone), "");

  // In a map: another letter case selects the engine, an unknown text keeps it.
  const TBytes form = SampleMap().Serialize();
  const TBytes google = Entry("MapEngine", kString, TextData("google MAPS"));
  const TBytes bing = Entry("MapEngine", kString, TextData("Bing"));
  TOperationalMapData map;
  // Deserialize returns true for both; the unknown "Bing" keeps the preset OpenStreetMaps value
  // instead of failing.
  ASSERT_TRUE(map.Deserialize(Replaced(form, "MapEngine", &google)));
  EXPECT_EQ(map.MapEngineType, TMapEngineType::etGoogleMaps);
  map.MapEngineType = TMapEngineType::etOpenStreetMaps;
  ASSERT_TRUE(map.Deserialize(Replaced(form, "MapEngine", &bing)));
  EXPECT_EQ(map.MapEngineType, TMapEngineType::etOpenStreetMaps);
}

TEST(LibMediaOperationalMaps, ValidateDiffAndSystemObject) {
  TOperationalMapData map = SampleMap();
  EXPECT_TRUE(TOperationalMapData::Validate(map));
  // A name of only spaces and a tab counts as blank, and a cleared QUID also fails Validate.
  map.Name = " \t ";
  EXPECT_FALSE(TOperationalMapData::Validate(map));
  map.Name = "Campus";
  map.QUID.Clear();
  EXPECT_FALSE(TOperationalMapData::Validate(map));

  // The rights lists are told as the items added and removed.
  TOperationalMapData before = SampleMap();
  before.UserRights = "a,b";
  TOperationalMapData after = SampleMap();
  after.UserRights = "a,c";
  after.Name = "Campus 2";
  std::string diff;
  ASSERT_TRUE(before.AnalyseDiff(after, diff));
  std::string oldText = "a,b", newText = "a,c";
  sentrova::base::TDiffAnalyserUtils::DiffSubstrings(oldText, newText, ',');
  EXPECT_EQ(diff, "Name: Campus -> Campus 2\r\nUserRights: " + oldText + " -> " + newText + "\r\n");
  EXPECT_EQ(diff.find("a,b"), std::string::npos);
  EXPECT_FALSE(before.AnalyseDiff(before, diff));
  EXPECT_TRUE(diff.empty());

  const TOperationalMapData sample = SampleMap();
  // Passing true embeds the map's form in ObjectData, which lets CreateFromSystemObject rebuild
  // the map; with false the data is empty, and FromSystemObject refuses it.
  const auto object = sample.ToSystemObject(true);
  EXPECT_EQ(object.ObjectType, TSystemObjectType::soOperationalMap);
  EXPECT_EQ(object.ObjectQUID, kMapID);
  EXPECT_EQ(object.ObjectName, "Campus");
  EXPECT_EQ(object.ObjectDescription, "Main site");
  EXPECT_EQ(object.ObjectGroup, kGroupID);
  TOperationalMapData back;
  ASSERT_TRUE(TOperationalMapData::CreateFromSystemObject(back, object));
  ExpectSameMap(back, sample);
  EXPECT_TRUE(sample.ToSystemObject(false).ObjectData.empty());
  EXPECT_FALSE(back.FromSystemObject(sample.ToSystemObject(false)));
}

TEST(LibMediaOperationalMaps, ExtendedColumns) {
  sentrova::events::TRegistrationExtendedColumns columns;
  ASSERT_TRUE(columns.Deserialize(SampleMap().ExtendedColumns()));
  using enum sentrova::events::TRegistrationExtendedColumnType;
  struct TExpected {
    sentrova::events::TRegistrationExtendedColumnType Type;
    std::string Value;
    bool AutoShow, CanBeHidden;
    int Width;
  };
  // The columns come in a fixed order with fixed widths. Name and description are shown
  // automatically and cannot be hidden; the rest are hidden by default. Activated appears as
  // localized boolean text.
  const TExpected expected[] = {{rcName, "Campus", true, false, 150},
                                {rcDescription, "Main site", true, false, 300},
                                {rcQUID, kMapID.ToString(), false, true, 200},
                                {rcActivated, sentrova::base::BoolToLocalizedText(false), false, true, 150},
                                {rcGroup, kGroupID.ToString(), false, true, 150}};
  ASSERT_EQ(columns.Count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(columns[i].ColumnType, expected[i].Type) << i;
    EXPECT_EQ(columns[i].Value.Str, expected[i].Value) << i;
    EXPECT_EQ(columns[i].AutoShow, expected[i].AutoShow) << i;
    EXPECT_EQ(columns[i].CanBeHidden, expected[i].CanBeHidden) << i;
    EXPECT_EQ(columns[i].Width, expected[i].Width) << i;
  }
}

TOperationalMapObjectData SampleObject() {
  TOperationalMapObjectData object;
  // The object is a camera with kGroupID as its id and an empty group; the linked object carries
  // only a name.
  object.ObjData = sentrova::events::TSystemObjectData::Create(TSystemObjectType::soCamera, kGroupID, "Gate", "",
                                                               TQUID{}, {});
  object.LinkedObject.ObjectName = "Lobby";
  object.Memo = "North gate";
  object.AlwaysShowMemo = true;
  object.Latitude = -23.5f;
  object.Longitude = -46.25f;
  object.IconFilename = "gate.png";
  return object;
}

TEST(LibMediaOperationalMaps, GoldenObjectForm) {
  const TOperationalMapObjectData object = SampleObject();
  const std::string zero = "00000000-0000-0000-0000-000000000000";
  // Each nested system object is a six-entry form with its type by enum name; an empty ObjectData
  // is still written as a bytes entry.
  const TBytes objData = Cat({Header(6), Entry("ObjectType", kString, TextData("soCamera")),
                              Entry("ObjectQUID", kString, TextData(kGroupID.ToString())),
                              Entry("ObjectName", kString, TextData("Gate")), Entry("ObjectDescription", kString, {}),
                              Entry("ObjectGroup", kString, TextData(zero)), Entry("ObjectData", kBytes, {})});
  // The linked object's unset type is written as "soUnknown", and its ids as the zero id.
  const TBytes linked = Cat({Header(6), Entry("ObjectType", kString, TextData("soUnknown")),
                             Entry("ObjectQUID", kString, TextData(zero)), Entry("ObjectName", kString, TextData("Lobby")),
                             Entry("ObjectDescription", kString, {}), Entry("ObjectGroup", kString, TextData(zero)),
                             Entry("ObjectData", kBytes, {})});
  // AlwaysShowMemo is written as the text "True", unlike the map's boolean entries; latitude and
  // longitude are single entries.
  const TBytes expected =
      Cat({Header(7), Entry("ObjData", kBytes, objData), Entry("LinkedObject", kBytes, linked),
           Entry("Memo", kString, TextData("North gate")), Entry("AlwaysShowMemo", kString, TextData("True")),
           Entry("Latitude", kSingle, SingleData(-23.5f)), Entry("Longitude", kSingle, SingleData(-46.25f)),
           Entry("IconFilename", kString, TextData("gate.png"))});
  EXPECT_EQ(object.Serialize(), expected);

  TOperationalMapObjectData back;
  ASSERT_TRUE(back.Deserialize(expected));
  EXPECT_EQ(back.Serialize(), expected);
  // Clear resets the nested object's name and the coordinates as well as the top-level fields.
  back.Clear();
  EXPECT_TRUE(back.ObjData.ObjectName.empty());
  EXPECT_EQ(back.Latitude, 0.0f);
}

TEST(LibMediaOperationalMaps, MessageForms) {
  // The objects list travels without the map id.
  TCommCommandOperationalMapObjects sent;
  sent.QUID = kMapID;
  sent.List.Add(SampleObject());
  sent.List.Add(TOperationalMapObjectData{});
  // Only the list is sent, so the receiver's QUID stays empty; the default object travels as well,
  // which makes the count 2.
  ASSERT_EQ(sent.GetParams().GetCount(), 1);
  TCommCommandOperationalMapObjects received;
  ASSERT_TRUE(received.LoadParams(sent.GetParams()));
  EXPECT_TRUE(received.QUID.IsEmpty());
  ASSERT_EQ(received.List.Count(), 2);
  EXPECT_EQ(received.List[0].Memo, "North gate");

  // An object update reads "UpdateType" first; it is required and must be
  // one of the four.
  TCommCommandOperationalMapObjectUpdated update(SampleObject(), TSystemObjectUpdateType::souDeleted);
  // souDeleted is written as the integer 3, so 4 is the first value past the range.
  EXPECT_EQ(update.GetParams().Serialize(), Cat({Header(2), Entry("Obj", kBytes, SampleObject().Serialize()),
                                                 Entry("UpdateType", kInteger, IntData(3))}));
  TCommCommandOperationalMapObjectUpdated back;
  ASSERT_TRUE(back.LoadParams(update.GetParams()));
  EXPECT_EQ(back.UpdateType, TSystemObjectUpdateType::souDeleted);
  EXPECT_EQ(back.Obj.IconFilename, "gate.png");
  for (const TBytes& bad : {Replaced(update.GetParams().Serialize(), "UpdateType", nullptr),
                            Cat({Header(2), Entry("Obj", kBytes, SampleObject().Serialize()),
                                 Entry("UpdateType", kInteger, IntData(4))})}) {
    TCommCommandOperationalMapObjectUpdated fresh;
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(bad));
    EXPECT_FALSE(fresh.LoadParams(params));
    // A refused update leaves Obj empty, so nothing from the message is applied.
    EXPECT_TRUE(fresh.Obj.Memo.empty());
  }

  // A subscription carries the map's own form.
  TCommCommandOperationalMapRealTimeMonitorSubscribe subscribe(SampleMap());
  EXPECT_EQ(subscribe.GetParams().Serialize(),
            Cat({Header(1), Entry("MapData", kBytes, SampleMap().Serialize())}));
  TCommCommandOperationalMapRealTimeMonitorSubscribe none;
  TCommParams empty;
  // Without MapData the subscription is refused.
  EXPECT_FALSE(none.LoadParams(empty));

  TCommCommandGetOperationalMapObjects request(kMapID, TOperationalMapDataShowObjects{true, false});
  // The request's ShowObjects form writes its flags as the texts "True" and "False", while the
  // map's own form uses boolean entries.
  const TBytes objects =
      Cat({Header(2), Entry("Cameras", kString, TextData("True")), Entry("Maps", kString, TextData("False"))});
  EXPECT_EQ(request.GetParams().Serialize(),
            Cat({Header(2), Entry("QUID", kString, TextData(kMapID.ToString())), Entry("Objects", kBytes, objects)}));
}

}  // namespace
}  // namespace sentrova::media
