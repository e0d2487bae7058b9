/*
 * Tests the user rights and client feature records and the text and dictionary forms of per-object
 * rights. Rights are matched to record fields by identifier name, not by position. The rights list
 * serializes to nested length-prefixed text, optionally compressed and Base64-encoded, and
 * SaveToDictionary turns it into lookups by object id or name.
 */
#include "lib/events/UUserRights.h"

#include <gtest/gtest.h>

#include "lib/base/UStringArrays.h"

#include "lib/events/tests/OversizedBlock.h"

namespace sentrova::events {
namespace {

using namespace sentrova::base;
using enum TUserRightType;

// Builds a rights list from brace-initialized entries.
TSystemObjectsRightsList RightsOf(std::initializer_list<TSystemObjectRightsData> entries) {
  return TSystemObjectsRightsList{std::vector<TSystemObjectRightsData>(entries)};
}

// 47 fields against 48 identifiers leaves tduNone as the only right without a field.
TEST(LibEventsUserRights, CheckRightFindsEachFieldByName) {
  const auto& fields = RecordDescriptionOf<TDireitosUsuario>().Fields;
  ASSERT_EQ(fields.size(), 47u);
  const auto& rights = EnumIdentifiers<TDireitoUsuario>();
  ASSERT_EQ(rights.size(), 48u);
  // Each right alone switched on answers through its own field and no other.
  for (const auto& [identifier, right] : rights) {
    TDireitosUsuario record;
    record.ClearAll();
    // tduNone is never granted, even with every right selected.
    if (right == TDireitoUsuario::tduNone) {
      record.SelectAll();
      EXPECT_FALSE(record.CheckRight(right));
      continue;
    }
    TCommParams params;
    // substr(3) drops the three-letter identifier prefix, leaving the field name used as the
    // parameter key; only that field is loaded as True.
    params.CreateStringParam(identifier.substr(3), "True");
    TDireitosUsuario loaded;
    loaded.ClearAll();
    ASSERT_TRUE(TRecordSerialization::LoadParams(loaded, params));
    for (const auto& [otherIdentifier, other] : rights)
      EXPECT_EQ(loaded.CheckRight(other), other == right) << identifier << " / " << otherIdentifier;
  }
  TDireitosUsuario all;
  all.SelectAll();
  // Ordinal 48 lies past the last identifier and is refused.
  EXPECT_FALSE(all.CheckRight(static_cast<TDireitoUsuario>(48)));
  // LPRSettings lies after ScheduledEventsStatus in the record, ordinal 25 in the enumeration.
  EXPECT_EQ(fields[34].Name, "LPRSettings");
  EXPECT_EQ(static_cast<int>(TDireitoUsuario::tduLPRSettings), 25);
}

// Lists the rights a default record grants, by field name, then checks SumRights and
// SubtractRights against them.
TEST(LibEventsUserRights, DefaultsAndSetOperations) {
  const TDireitosUsuario defaults;
  std::vector<std::string> granted;
  for (const auto& [identifier, right] : EnumIdentifiers<TDireitoUsuario>())
    if (defaults.CheckRight(right)) granted.emplace_back(identifier.substr(3));
  EXPECT_EQ(granted, (std::vector<std::string>{"VideoExportacao", "VideoMotionSearch", "AudioOutputGroupsRegister",
                                               "ScreenViewsUser", "LockPTZ", "AlertasEventosManuais",
                                               "AlarmsActivateOutput", "VirtualMatrixUsage", "VirtualMatrixJoin",
                                               "GlobalEventsTrigger", "RecordingLockRegistration",
                                               "RecordingLockView"}));

  TDireitosUsuario server;
  server.ClearAll();
  server.ServidorConfig = true;
  TDireitosUsuario sum = defaults;
  // SumRights adds the rights set in its argument; subtracting the same record gives the defaults
  // back because ServidorConfig is off by default.
  sum.SumRights(server);
  TDireitosUsuario expected = defaults;
  expected.ServidorConfig = true;
  EXPECT_EQ(sum, expected);
  sum.SubtractRights(server);
  EXPECT_EQ(sum, defaults);

  TDireitosUsuario back;
  back.ClearAll();
  // Deserializing into a cleared record restores each right, including those the target had off.
  ASSERT_TRUE(back.Deserialize(expected.Serialize()));
  EXPECT_EQ(back, expected);
}

// By default GravacaoLocal is on and BloquearEstacao off, and an ordinal outside the enumeration
// is refused.
TEST(LibEventsUserRights, ClientFeatures) {
  TRecursosUsuario features;
  EXPECT_TRUE(features.CheckFeature(TRecursoUsuario::truGravacaoLocal));
  EXPECT_FALSE(features.CheckFeature(TRecursoUsuario::truBloquearEstacao));
  features.BloquearEstacao = true;
  EXPECT_TRUE(features.CheckFeature(TRecursoUsuario::truBloquearEstacao));
  EXPECT_FALSE(features.CheckFeature(static_cast<TRecursoUsuario>(10)));
  features.Inactivity.InactivityTime = 5;
  features.Language.ForceLanguage = true;
  // Clear turns the flags off but resets inactivity to 10 and the language to EN-US rather than to
  // zero or empty.
  features.Clear();
  EXPECT_FALSE(features.GravacaoLocal);
  EXPECT_FALSE(features.BloquearEstacao);
  EXPECT_EQ(features.Inactivity.InactivityTime, 10);
  EXPECT_FALSE(features.Language.ForceLanguage);
  EXPECT_EQ(features.Language.LanguageID, "EN-US");

  // Validate clamps inactivity time to 1..86400: 0 becomes 1, 100000 becomes 86400, 300 stays.
  for (const auto& [given, kept] : {std::pair{0, 1}, {100000, 86400}, {300, 300}}) {
    features.Inactivity.InactivityTime = given;
    EXPECT_TRUE(features.Validate());
    EXPECT_EQ(features.Inactivity.InactivityTime, kept) << given;
  }
}

// Each item is a decimal length, a hyphen and key:value, the length counting key:value. "CO:1" has
// 4 characters, and the REC1 item holds 26 characters of nested items: RT:11 for urCameraPTZ, an
// empty OD and ON:Cam1.
TEST(LibEventsUserRights, GoldenTextForm) {
  const auto list = RightsOf({{urCameraPTZ, "", "Cam1"}});
  EXPECT_EQ(static_cast<int>(urCameraPTZ), 11);
  EXPECT_EQ(SystemObjectsRightsToText(list, false), "4-CO:126-REC1:5-RT:113-OD:7-ON:Cam1");
  // An empty list is just a zero count.
  EXPECT_EQ(SystemObjectsRightsToText({}, false), "4-CO:0");

  TSystemObjectsRightsList back = RightsOf({{urMaps, "x", "y"}});
  // Reading replaces what back held before.
  EXPECT_TRUE(SystemObjectsRightsFromText("4-CO:0", back, false));
  EXPECT_TRUE(back.Rights.empty());
  // Keys without regard to letter case.
  ASSERT_TRUE(SystemObjectsRightsFromText("4-co:126-rec1:5-rt:113-OD:7-ON:Cam1", back, false));
  EXPECT_EQ(back, list);
}

TEST(LibEventsUserRights, TextReadingFailures) {
  TSystemObjectsRightsList list;
  // "CO" 3 with only the first and third entries: three entries, the second and third empty.
  const std::string gapped = "4-CO:326-REC1:5-RT:113-OD:7-ON:Cam126-REC3:5-RT:113-OD:7-ON:Cam3";
  // REC3 is present in the text, yet its entry comes back default and the call reports failure.
  EXPECT_FALSE(SystemObjectsRightsFromText(gapped, list, false));
  ASSERT_EQ(list.Rights.size(), 3u);
  EXPECT_EQ(list.Rights[0].ObjNames, "Cam1");
  EXPECT_EQ(list.Rights[1], TSystemObjectRightsData{});
  EXPECT_EQ(list.Rights[2], TSystemObjectRightsData{});

  // A huge count is never allocated: the list holds no more entries than the text has items.
  EXPECT_FALSE(SystemObjectsRightsFromText("13-CO:2147483647", list, false));
  // At most one entry is kept, however large the count.
  EXPECT_LE(list.Rights.size(), 1u);

  // An "RT" that is not a number, or too large for the type, fails its entry.
  for (const char* right : {"RT:x", "RT:999", "RT:"}) {
    // The nested text is built with JoinParamString so only the RT value varies.
    const std::string text = JoinParamString({"CO:1", "REC1:" + JoinParamString({right, "OD:", "ON:a"})});
    EXPECT_FALSE(SystemObjectsRightsFromText(text, list, false)) << text;
    ASSERT_EQ(list.Rights.size(), 1u);
    // The failing entry is left default rather than partly filled.
    EXPECT_EQ(list.Rights[0], TSystemObjectRightsData{});
  }

  // Compressed: a text that does not unpack is an empty list; one that unpacks too far fails.
  list = RightsOf({{urMaps, "", "a"}});
  EXPECT_TRUE(SystemObjectsRightsFromText("not*base64/zlib", list, true));
  EXPECT_TRUE(list.Rights.empty());
  EXPECT_FALSE(SystemObjectsRightsFromText(Base64EncodeBytes(test::OversizedZlibBlock()), list, true));
  EXPECT_TRUE(list.Rights.empty());
}

// Round trip of the compressed form with multi-byte names and two ids in one entry.
TEST(LibEventsUserRights, CompressedRoundTrip) {
  const auto list =
      RightsOf({{urCameraLiveView, "0b13c700-0000-0000-0000-f17735000001,0b13c700-0000-0000-0000-f17735000000",
                 "Entrada,Sa\xc3\xad" "da"},
                {urMaps, "", "Mapa \xe2\x82\xac"}});
  const std::string packed = SystemObjectsRightsToText(list, true);
  // Unpacking the packed text must give exactly the uncompressed text.
  EXPECT_EQ(DecompressStrFromBase64(packed), SystemObjectsRightsToText(list, false));
  TSystemObjectsRightsList back;
  ASSERT_TRUE(SystemObjectsRightsFromText(packed, back, true));
  EXPECT_EQ(back, list);
  EXPECT_EQ(list.GetSystemObjectNames(urCameraLiveView), "Entrada,Sa\xc3\xad" "da");
  // A right with no entry gives empty names.
  EXPECT_EQ(list.GetSystemObjectNames(urCameraPTZ), "");
}

// An entry contributes only when its id and name counts match; a lookup with an id asks by id, one
// with an empty id asks by name.
TEST(LibEventsUserRights, Dictionary) {
  const std::string id1 = "0b13c700-0000-0000-0000-f17735000001";
  // Names are split on commas, and the space before Cam2 does not stop the later match on "cam2".
  const auto list = RightsOf({{urCameraLiveView, id1 + ",not-a-quid", "CAM1, Cam2"},
                              {urCameraPTZ, id1 + "," + id1, "OnlyOne"},  // two ids, one name: nothing
                              {urMaps, "", "Map1"}});                     // empty ids split into none: nothing
  TSystemObjectsRightsDictionary dictionary;
  list.SaveToDictionary(dictionary);
  // quid is the first id of the live-view entry, while other appears in no entry.
  const TQUID quid = TQUID::CreateNew(id1);
  const TQUID other = TQUID::CreateNew("0b13c700-0000-0000-0000-f17735000009");

  // A known id answers true whatever name comes with it.
  EXPECT_TRUE(dictionary.HasRightsToObject(urCameraLiveView, quid, "whatever"));
  EXPECT_TRUE(dictionary.HasRightsToObject(urCameraLiveView, TQUID{}, "cam1"));  // by name, letter case ignored
  EXPECT_FALSE(dictionary.HasRightsToObject(urCameraLiveView, other, "CAM1"));   // an id asks by id only
  EXPECT_TRUE(dictionary.HasRightsToObject(urCameraLiveView, TQUID{}, "cam2"));  // a bad id text: by name
  // A right type with no entry is refused.
  EXPECT_FALSE(dictionary.HasRightsToObject(urCameraPlayback, quid, ""));
  EXPECT_FALSE(dictionary.HasRightsToObject(urCameraPTZ, quid, "OnlyOne"));
  EXPECT_FALSE(dictionary.HasRightsToObject(urCameraPTZ, TQUID{}, "OnlyOne"));
  EXPECT_FALSE(dictionary.HasRightsToObject(urMaps, TQUID{}, "Map1"));
}

}  // namespace
}  // namespace sentrova::events
