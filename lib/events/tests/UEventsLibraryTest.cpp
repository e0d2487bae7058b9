/*
 * Tests the identity and event data types of the events library: object and event identity units,
 * their text and binary forms, chains of units, event data records and arrays, category and color
 * codes, metadata lists and time zone helpers. Most tests build values through the library's
 * factories, write them in one form, read them back and compare. They also feed malformed text or
 * blobs to pin down what a failed read leaves behind. The time zone tests set TZ through a scoped
 * guard, so their results depend only on the zone string each one sets.
 */
#include "lib/events/UEventsLibrary.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "lib/base/UCommParams.h"
#include "lib/events/UNTPLibrary.h"
#include "lib/events/tests/ParamBytes.h"
#include "testing/ZoneScope.h"

namespace sentrova::events {
namespace {

using namespace test;
using sentrova::base::TCommParams;
using enum TSystemObjectType;
using enum TEventCategoryType;

// Shared fixed QUID, so expected texts and blobs built from it are the same on every run.
const TQUID kQuid = TQUID::CreateNew("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");

TEST(LibEventsIdentity, GoldenObjectIdentityText) {
  const TEventIDObject object = TEventIDObject::Create(TQUID{}, "Cam1", soCamera);
  // The text form is a run of length-prefixed entries with no separator: "NO:Cam1" has 7
  // characters, giving "7-NO:Cam1", and "OT:1" gives "4-OT:1". The ID entry is 3 key characters
  // plus 36 of QUID text, 39.
  EXPECT_EQ(object.MakeID(), "39-ID:00000000-0000-0000-0000-0000000000007-NO:Cam14-OT:1");
  TEventIDObject back;
  ASSERT_TRUE(back.ReadID(object.MakeID()));
  EXPECT_EQ(back, object);
  // The simple ID is the type's text followed by the name, with no QUID part.
  EXPECT_EQ(object.GetSimpleID(), SystemObjectTypeToStr(soCamera) + "Cam1");
}

TEST(LibEventsIdentity, ObjectIdentityReads) {
  struct Case {
    const char* text;
    bool ok;
    TSystemObjectType type;
  };
  // ok is ReadID's result and type is the ObjectType left after the read. "TP:11" is five
  // characters and legacy number 11 lies outside the LegacyObjectTypes table, so that read fails
  // with soUnknown. "4-OT:1" fails for the missing name but still leaves soCamera.
  const Case cases[] = {
      {"7-NO:Cam14-OT:1", true, soCamera},
      {"7-NO:Cam14-TP:24-OT:1", true, soSentrovaServer},  // older "TP" wins
      {"7-NO:Cam14-TP:x", false, soUnknown},
      {"7-NO:Cam15-TP:11", false, soUnknown},
      {"7-NO:Cam14-OT:x", false, soUnknown},
      {"4-OT:1", false, soCamera},  // no name
      {"", false, soUnknown},
  };
  for (const auto& c : cases) {
    // Every case starts from kQuid, "old" and soUser. The empty QUID afterwards, even for failing
    // or empty text, shows that ReadID resets the object before parsing.
    TEventIDObject object = TEventIDObject::Create(kQuid, "old", soUser);
    EXPECT_EQ(object.ReadID(c.text), c.ok) << c.text;
    EXPECT_EQ(object.ObjectType, c.type) << c.text;
    EXPECT_TRUE(object.ObjectQUID.IsEmpty());
  }
  TEventIDObject malformed;
  // An ID entry whose QUID text does not parse leaves ObjectQUID empty.
  malformed.ReadID("9-ID:0a1b2zz7-NO:Cam14-OT:1");
  EXPECT_TRUE(malformed.ObjectQUID.IsEmpty());
}

TEST(LibEventsIdentity, LegacyObjectTypes) {
  const TSystemObjectType expected[] = {soCamera,      soIODevice,          soSentrovaServer,  soScheduledEvent,
                                        soGlobalEvent, soAnalyticsConfiguration, soLPREvent, soFailoverMonitor,
                                        soLPRConfiguration, soLPRZone,  soLPRZoneGroup};
  // Legacy numbers 0 to 10 map by position onto expected; -1 and 11, just outside that range, give
  // soUnknown.
  for (int n = 0; n <= 10; ++n) EXPECT_EQ(OldObjectTypeToSystemObjectType(n), expected[n]) << n;
  EXPECT_EQ(OldObjectTypeToSystemObjectType(-1), soUnknown);
  EXPECT_EQ(OldObjectTypeToSystemObjectType(11), soUnknown);
}

// With no QUID on either side, the name (compared ignoring case) and the type decide equality.
// Equal QUIDs make units equal whatever their names, and a QUID on one side only makes them
// unequal. Event units follow the same rules, with the event type in place of the object type.
TEST(LibEventsIdentity, Equality) {
  const auto a = TEventIDObject::Create(kQuid, "Cam", soCamera);
  const auto noQuid = TEventIDObject::Create(TQUID{}, "Cam", soCamera);
  EXPECT_NE(a, noQuid);
  EXPECT_EQ(noQuid, TEventIDObject::Create(TQUID{}, "CAM", soCamera));
  EXPECT_NE(noQuid, TEventIDObject::Create(TQUID{}, "CAM", soIODevice));
  EXPECT_EQ(a, TEventIDObject::Create(kQuid, "other", soCamera));
  EXPECT_NE(TEventIDEvent::Create(kQuid, "E", 1), TEventIDEvent::Create(TQUID{}, "E", 1));
  EXPECT_EQ(TEventIDEvent::Create(TQUID{}, "e", 1), TEventIDEvent::Create(TQUID{}, "E", 1));
  EXPECT_NE(TEventIDEvent::Create(TQUID{}, "E", 1), TEventIDEvent::Create(TQUID{}, "E", 2));
}

TEST(LibEventsIdentity, ObjectBinaryForm) {
  const auto object = TEventIDObject::Create(kQuid, "Cam1", soCamera);
  // Header(n) announces n entries and each Entry carries a key, a value kind and the data, so this
  // blob fixes the key order QUID, Name, ObjType and their kinds.
  const TBytes expected = Cat({Header(3), Entry("QUID", kBytes, kQuid.ToBytes()),
                               Entry("Name", kString, TextData("Cam1")), Entry("ObjType", kInteger, IntData(1))});
  EXPECT_EQ(object.Serialize(), expected);
  TEventIDObject back;
  ASSERT_TRUE(back.Deserialize(expected));
  EXPECT_EQ(back, object);

  // Older blobs carry the legacy numbering under "Type".
  const TBytes older = Cat({Header(2), Entry("Name", kString, TextData("X")), Entry("Type", kInteger, IntData(1))});
  ASSERT_TRUE(back.Deserialize(older));
  // Legacy number 1 under "Type" maps to soIODevice, whereas 1 under "ObjType" means soCamera.
  EXPECT_EQ(back.ObjectType, soIODevice);
  // The older blob has no QUID entry, yet the QUID from the previous read of back is gone, so
  // Deserialize clears it first.
  EXPECT_TRUE(back.ObjectQUID.IsEmpty());
  // ObjType must be stored as an integer; a string value fails the read.
  EXPECT_FALSE(back.Deserialize(Cat({Header(1), Entry("ObjType", kString, TextData("1"))})));
}

TEST(LibEventsIdentity, ChainTakesFirstObjectAndLastEvent) {
  TEventID chain;
  TEventIDHelper::SetObject(chain, TEventIDObject::Create(TQUID{}, "Cam1", soCamera));
  TEventIDHelper::AddEvent(chain, TEventIDEvent::Create(TQUID{}, "First", 1));
  TEventIDHelper::AddEvent(chain, TEventIDEvent::Create(TQUID{}, "Second", 2));
  // A unit pushed directly with IDType 0 and an object's ID text acts as a second object unit
  // after the events.
  chain.push_back(TEventIDUnit{0, TEventIDObject::Create(TQUID{}, "Other", soCamera).MakeID()});

  TEventID back;
  // Save and Load keep all four units, and SameEvent compares the reloaded chain with the source.
  ASSERT_TRUE(TEventIDHelper::Load(back, TEventIDHelper::Save(chain)));
  ASSERT_EQ(back.size(), 4u);
  EXPECT_TRUE(TEventIDHelper::SameEvent(back, chain));
  TEventIDObject object;
  TEventIDEvent event;
  // ReadObjectDetails takes the first object unit and ReadEventDetails the last event unit, so
  // "Cam1" and "Second" win over "Other" and "First".
  ASSERT_TRUE(TEventIDHelper::ReadObjectDetails(back, object));
  ASSERT_TRUE(TEventIDHelper::ReadEventDetails(back, event));
  EXPECT_EQ(object.ObjectName, "Cam1");
  EXPECT_EQ(event.EventName, "Second");
  EXPECT_EQ(event.EventType, 2);

  // A failing unit stops the read; the later ones stay zero-filled.
  const std::string text = "4-CO:3" + std::string("10-ID1:4-TP:0") + "6-ID2:xx";
  ASSERT_FALSE(TEventIDHelper::Load(back, text));
  EXPECT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].IDType, 0);
  EXPECT_EQ(back[1].IDType, -1);
  EXPECT_EQ(back[2].IDType, 0);
  // A huge count never sizes the chain beyond the items present.
  ASSERT_FALSE(TEventIDHelper::Load(back, "13-CO:1000000000"));
  EXPECT_LE(back.size(), 1u);
  // An empty text is a valid empty chain, and loading it also drops the units left from the failed
  // load.
  ASSERT_TRUE(TEventIDHelper::Load(back, ""));
  EXPECT_TRUE(back.empty());
}

TEST(LibEventsData, EqualByIdentityOnly) {
  // MakeEvent builds the ID from an object part (QUID, name, type) and an event part (QUID, name,
  // type), with the metadata last.
  const auto a = TEventData::MakeEvent(TQUID{}, "Cam1", soCamera, TQUID{}, "Motion", 3, {});
  TEventData b = a;
  b.EventName = "Other";
  b.Metadata.Add("K", "V");
  // Equality looks only at the ID: a changed EventName and added metadata still compare equal.
  EXPECT_EQ(a, b);
  EXPECT_EQ(TEventData{}, TEventData{});
  EXPECT_NE(a, TEventData::MakeEvent(TQUID{}, "Cam2", soCamera, TQUID{}, "Motion", 3, {}));

  TEventIDObject object;
  TEventIDEvent event;
  // Both units are read back out of the record's ID text.
  ASSERT_TRUE(a.ReadIDObject(object));
  ASSERT_TRUE(a.ReadIDEvent(event));
  EXPECT_EQ(object.ObjectName, "Cam1");
  EXPECT_EQ(event.EventType, 3);

  TEventID chain;
  TEventIDHelper::Load(chain, a.ID);
  // Create rebuilds a record from a chain, taking EventName from its event unit and reproducing
  // the same ID. An empty chain gives EventType -1.
  const TEventData fromChain = TEventData::Create(chain);
  EXPECT_EQ(fromChain.EventName, "Motion");
  EXPECT_EQ(fromChain.ID, a.ID);
  EXPECT_EQ(TEventData::Create(TEventID{}).EventType, -1);
}

TEST(LibEventsData, TextForm) {
  const auto a = TEventData::MakeEvent(kQuid, "Cam1", soCamera, kQuid, "Motion", 3, {});
  TEventData back;
  ASSERT_TRUE(back.Load(a.Save()));
  EXPECT_EQ(back.EventQUID, kQuid);
  EXPECT_EQ(back.EventName, "Motion");
  EXPECT_EQ(back.ID, a.ID);
  TEventData noId;
  // "EV:Motion" is nine characters and "TP:7" four. The text has no ID entry, so Load fails, but
  // it still fills in the name and type it read.
  EXPECT_FALSE(noId.Load("9-EV:Motion4-TP:7"));
  EXPECT_EQ(noId.EventName, "Motion");
  EXPECT_EQ(noId.EventType, 7);
}

TEST(LibEventsData, BinaryFormAndArray) {
  TEventMetadata metadata;
  metadata.Add("PLATE", "ABC1234");
  const auto a = TEventData::MakeEvent(kQuid, "Cam1", soCamera, kQuid, "Motion", 3, metadata);
  TEventData back;
  // Unlike equality, the binary form carries the metadata, the type and the event QUID.
  ASSERT_TRUE(back.Deserialize(a.Serialize()));
  EXPECT_EQ(back.Metadata, metadata);
  EXPECT_EQ(back.EventType, 3);
  EXPECT_EQ(back.EventQUID, kQuid);

  TEventData noType;
  // A blob without a type entry fails to deserialize.
  EXPECT_FALSE(noType.Deserialize(Cat({Header(1), Entry("NAM", kString, TextData("x"))})));

  const TEventDataArray events = {a, TEventData::MakeEvent(TQUID{}, "Cam2", soCamera, TQUID{}, "In", 1, {})};
  TEventDataArray readBack;
  // Arrays go through their own serializer and come back in order.
  ASSERT_TRUE(DeserializeEventDataArray(readBack, SerializeEventDataArray(events)));
  ASSERT_EQ(readBack.size(), 2u);
  EXPECT_EQ(readBack[1], events[1]);

  // "CO" 3 without "REC1": item 0 filled, false.
  const TBytes gap = Cat({Header(2), Entry("CO", kInteger, IntData(3)), Entry("REC0", kBytes, a.Serialize())});
  // The read stops at the missing "REC1" and returns false, but the item read before the gap stays
  // in the array.
  EXPECT_FALSE(DeserializeEventDataArray(readBack, gap));
  ASSERT_FALSE(readBack.empty());
  EXPECT_EQ(readBack[0], a);
  // An empty set is an empty array.
  EXPECT_TRUE(DeserializeEventDataArray(readBack, {}));
  EXPECT_TRUE(readBack.empty());
}

TEST(LibEventsCategories, CodesAndSets) {
  const TEventCategoryTypes set{ecAlarmInput, ecLPR};
  // Each code is written followed by a comma, so the text ends with one too.
  EXPECT_EQ(EventCategoryTypesToStr(set), "ALARM_INPUT,LPR,");
  // Parsing trims spaces around each item, matches codes ignoring case and drops unknown codes
  // such as "foo".
  EXPECT_EQ(StrToEventCategoryTypes(" alarm_input , foo, lpr "), set);
  // ecUnknown has an empty code, so only its comma remains.
  EXPECT_EQ(EventCategoryTypesToStr(TEventCategoryTypes{ecUnknown}), ",");
  EXPECT_EQ(StrToEventCategoryType("server_event"), ecSentrovaServer);
  EXPECT_EQ(EventCategoryTypeToStr(ecTimerEvent), "TIMER");

  TEventColor color = TEventColor::ecRed;
  // Color names match ignoring case. An unknown name returns false and leaves color as it was.
  EXPECT_TRUE(StrToEventColor(color, "sky_blue"));
  EXPECT_EQ(color, TEventColor::ecSkyBlue);
  EXPECT_FALSE(StrToEventColor(color, "Violet"));
  EXPECT_EQ(color, TEventColor::ecSkyBlue);
  EXPECT_EQ(EventColorToStr(TEventColor::ecMoneyGreen), "MONEY_GREEN");

  const TEventTypeArray types = {5, -1, 7};
  // IndexOfEventType returns the position of the first match or -1; -1 can itself be a stored
  // type, as ContainsEventType shows.
  EXPECT_EQ(IndexOfEventType(types, 7), 2);
  EXPECT_EQ(IndexOfEventType(types, 8), -1);
  EXPECT_TRUE(ContainsEventType(types, -1));
}

TEST(LibEventsMetadata, AddOrUpdate) {
  TEventMetadata m;
  m.Add("A", "1");
  m.Add("B", "1");
  m.Add("A", "3");
  // Add always appends, even for a name already present. AddOrUpdate rewrote both "A" entries to 2
  // here, and in n it appends because "A" is absent.
  m.AddOrUpdate("A", "2");
  EXPECT_EQ(m.Serialize(), "3-A:23-B:13-A:2");
  TEventMetadata n;
  n.Add("B", "1");
  n.AddOrUpdate("A", "2");
  EXPECT_EQ(n.Serialize(), "3-B:13-A:2");

  std::string name, value;
  // GetParam counts entries from zero in order; index 2 is past the two entries of n.
  ASSERT_TRUE(n.GetParam(1, name, value));
  EXPECT_EQ(name, "A");
  EXPECT_EQ(value, "2");
  EXPECT_FALSE(n.GetParam(2, name, value));
  // The out-parameter form returns false for an absent name; the one-argument form returns the
  // value text.
  EXPECT_FALSE(n.GetValue("C", value));
  EXPECT_EQ(n.GetValue("B"), "1");

  TEventMetadata back;
  // Deserialize reads the counted text back, duplicate names included.
  back.Deserialize(m.Serialize());
  EXPECT_EQ(back, m);
  // Coordinates are stored as LATITUDE and LONGITUDE entries written with six decimals.
  back.AddCoordinates({-23.5f, 46.25f});
  EXPECT_EQ(back.GetValue("LATITUDE"), "-23.500000");
  EXPECT_EQ(back.GetValue("LONGITUDE"), "46.250000");
}

// Sets TZ for the test's life and restores it.
using ZoneGuard = dossiva::testing::TZoneScope;

// GetTimeZoneOffset is in days, so multiplying by 1440 gives minutes, and the bias is its
// negation. POSIX TZ strings give the offset west of UTC, so "IST-5:30" is 330 minutes east. The
// last zone's daylight rule runs from day 1 at 0:00 to day 365 at 25:00, which covers the whole
// year, so its -2 hour daylight offset always applies.
TEST(LibEventsTimeZone, Offsets) {
  struct Case {
    const char* zone;
    int offsetMinutes;
  };
  const Case cases[] = {{"UTC0", 0}, {"IST-5:30", 330}, {"<-02>2", -120}, {"<-03>3<-02>,J1/0,J365/25", -120}};
  for (const auto& c : cases) {
    ZoneGuard zone(c.zone);
    EXPECT_NEAR(GetTimeZoneOffset() * 1440, c.offsetMinutes, 1e-6) << c.zone;
    EXPECT_NEAR(GetTimeZoneBias() * 1440, -c.offsetMinutes, 1e-6) << c.zone;
  }
}

TEST(LibEventsMetadata, TimestampUsesTheSeasonOfTheStamp) {
  // In this zone local time is one hour ahead of UTC in January and two hours ahead in July.
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  TEventMetadata m;
  m.AddTimestamp(sentrova::base::EncodeDateTime(2024, 1, 15, 12, 0, 0, 250));
  m.AddTimestamp(sentrova::base::EncodeDateTime(2024, 7, 15, 12, 0, 0, 0));
  // Each stamp writes two entries, local and UTC, with milliseconds. The UTC shift comes from the
  // stamp's own date, 11:00 in January and 10:00 in July. "TIMESTAMP:2024-01-15 12:00:00.250" is
  // 33 characters.
  EXPECT_EQ(m.Serialize(), "33-TIMESTAMP:2024-01-15 12:00:00.250" "37-TIMESTAMP_UTC:2024-01-15 11:00:00.250"
                           "33-TIMESTAMP:2024-07-15 12:00:00.000" "37-TIMESTAMP_UTC:2024-07-15 10:00:00.000");
  m.Clear();
  // A stamp of -1 still adds both entries, so two calls give four.
  m.AddTimestamp(-1);
  m.AddTimestamp(-1);
  EXPECT_EQ(m.Count(), 4);
}

}  // namespace
}  // namespace sentrova::events
