/*
 * Tests TSystemObjectData's binary form (a TCommParams with an integer type and 16-byte
 * identifiers) and its short text id form, read by LoadObjectID. It also covers caption and
 * sort-key helpers, the per-type name, caption and QUID tables, and TSystemObjectID equality and
 * serialization. Expected bytes are built with the shared Header/Entry helpers, and records are
 * pre-filled with other values so each check shows a field being overwritten or kept.
 */
#include "lib/events/USystemObjects.h"

#include <gtest/gtest.h>

#include "lib/events/tests/ParamBytes.h"

namespace sentrova::events {
namespace {

using namespace test;
using sentrova::base::TCommParams;
using enum TSystemObjectType;

const TQUID kQuid = TQUID::CreateNew("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");
// kQuidText is the text form of kQuid, and kZeroText the form an empty QUID takes in sort keys.
const std::string kQuidText = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
const std::string kZeroText = "00000000-0000-0000-0000-000000000000";

TEST(LibEventsSystemObjects, GoldenBinaryForm) {
  const TSystemObjectData camera = TSystemObjectData::Create(soCamera, TQUID{}, "Cam1", "", TQUID{}, {});
  const TBytes zeros(16, 0);
  // Six entries in a fixed order. Empty identifiers are 16 zero bytes, and empty text or data are
  // zero-length entries, for 149 bytes in all.
  const TBytes expected = Cat({Header(6), Entry("ObjectType", kInteger, IntData(1)), Entry("ObjectQUID", kBytes, zeros),
                               Entry("ObjectName", kString, TextData("Cam1")),
                               Entry("ObjectDescription", kString, {}), Entry("ObjectGroup", kBytes, zeros),
                               Entry("ObjectData", kBytes, {})});
  ASSERT_EQ(expected.size(), 149u);
  EXPECT_EQ(camera.Serialize(), expected);

  // Each field starts different from the expected result, so every check below proves the field
  // was overwritten.
  TSystemObjectData back = TSystemObjectData::Create(soUser, kQuid, "x", "y", kQuid, {1});
  ASSERT_TRUE(back.Deserialize(expected));
  EXPECT_EQ(back.ObjectType, soCamera);
  EXPECT_TRUE(back.ObjectQUID.IsEmpty());
  EXPECT_EQ(back.ObjectName, "Cam1");
  EXPECT_EQ(back.ObjectDescription, "");
  EXPECT_TRUE(back.ObjectGroup.IsEmpty());
  EXPECT_TRUE(back.ObjectData.empty());
}

TEST(LibEventsSystemObjects, BinaryRoundTripAndFailures) {
  const TSystemObjectData full =
      TSystemObjectData::Create(soObjectGroup, kQuid, "Lobby", "Main hall", TQUID::CreateNew(), {0, 9, 255});
  TSystemObjectData back;
  ASSERT_TRUE(back.Deserialize(full.Serialize()));
  EXPECT_EQ(back.Serialize(), full.Serialize());
  EXPECT_EQ(back.ObjectGroup, full.ObjectGroup);

  // Empty input and three bytes that do not form a parameter set both fail.
  EXPECT_FALSE(back.Deserialize({}));
  EXPECT_FALSE(back.Deserialize({1, 2, 3}));

  // Identifiers are optional (anything but 16 bytes reads as zero); a required
  // parameter missing ends the read, the fields before it keep their values.
  TCommParams p;
  p.CreateIntegerParam("ObjectType", 6);
  p.CreateBytesParam("ObjectQUID", {1, 2, 3});
  p.CreateStringParam("ObjectName", "bob");
  // Starts from a full copy so the check on the description shows it kept its earlier value after
  // the failed read. ObjectType 6 reads as soUser.
  TSystemObjectData partial = full;
  EXPECT_FALSE(partial.Deserialize(p.Serialize()));
  EXPECT_EQ(partial.ObjectType, soUser);
  EXPECT_TRUE(partial.ObjectQUID.IsEmpty());
  EXPECT_EQ(partial.ObjectName, "bob");
  EXPECT_EQ(partial.ObjectDescription, "Main hall");

  TCommParams wrongKind;
  wrongKind.CreateStringParam("ObjectType", "1");
  // The type must be an integer entry: the same value as a string fails, and 256 fails as out of
  // range.
  EXPECT_FALSE(back.Deserialize(wrongKind.Serialize()));
  TCommParams outOfRange;
  outOfRange.CreateIntegerParam("ObjectType", 256);
  EXPECT_FALSE(back.Deserialize(outOfRange.Serialize()));
}

TEST(LibEventsSystemObjects, ShortTextForm) {
  // With an empty QUID the short form is "type;name" and the description is dropped. With a QUID
  // it switches to the tagged OT:/ID:/NM: form.
  EXPECT_EQ(TSystemObjectData::Create(soCamera, TQUID{}, "Cam 1", "d", TQUID{}, {}).SaveObjectID(), "1;Cam 1");
  EXPECT_EQ(TSystemObjectData::Create(soObjectGroup, kQuid, "Lobby", "", TQUID{}, {}).SaveObjectID(),
            "OT:22;ID:" + kQuidText + ";NM:Lobby");

  struct TCase {
    // Text is the input, Default the type used when the text names none, and Type/Name/Quid the
    // record expected afterwards.
    std::string Text;
    TSystemObjectType Default;
    bool Result;
    TSystemObjectType Type;
    std::string Name;
    TQUID Quid;
  };
  // Parts are trimmed and a trailing empty part is allowed. A lone name takes the default type.
  // Tags are case-sensitive and may come in any order, and an unreadable ID only leaves the QUID
  // empty. A non-numeric or out-of-range type, empty text or four parts fail.
  const TCase cases[] = {
      {"1;Cam 1", soUser, true, soCamera, "Cam 1", {}},
      {"Cam 1", soIODevice, true, soIODevice, "Cam 1", {}},
      {"  6 ; bob ;", soCamera, true, soUser, "bob", {}},
      {"X;Cam 1", soCamera, false, soUnknown, "", {}},
      {"300;Cam 1", soCamera, false, soUnknown, "", {}},
      {"a;b;c", soCamera, true, soUnknown, "", {}},
      {"ot:3;ID:" + kQuidText + ";NM:a", soCamera, true, soUnknown, "", {}},
      {"NM:Lobby;OT:22;ID:" + kQuidText, soCamera, true, soObjectGroup, "Lobby", kQuid},
      {"OT:22;ID:not-a-quid;NM:Lobby", soCamera, true, soObjectGroup, "Lobby", {}},
      {"OT:x;ID:" + kQuidText + ";NM:Lobby", soCamera, false, soUnknown, "", {}},
      {"", soCamera, false, soUnknown, "", {}},
      {"1;2;3;4", soCamera, false, soUnknown, "", {}},
  };
  for (const auto& c : cases) {
    TSystemObjectData d = TSystemObjectData::Create(soMap, kQuid, "old", "desc", kQuid, {1});
    EXPECT_EQ(d.LoadObjectID(c.Text, c.Default), c.Result) << c.Text;
    EXPECT_EQ(d.ObjectType, c.Type) << c.Text;
    EXPECT_EQ(d.ObjectName, c.Name) << c.Text;
    EXPECT_EQ(d.ObjectQUID, c.Quid) << c.Text;
    // Description, group and data come out empty in every case, whatever the result, and the other
    // fields are reset on failure too.
    EXPECT_TRUE(d.ObjectDescription.empty() && d.ObjectGroup.IsEmpty() && d.ObjectData.empty()) << c.Text;
  }
}

TEST(LibEventsSystemObjects, CaptionsAndSortKeys) {
  const std::string camera = SystemObjectTypeCaption(soCamera);
  EXPECT_EQ(camera, "C\xC3\xA2mera");
  auto gate = TSystemObjectData::Create(soCamera, TQUID{}, "Gate", "North", TQUID{}, {});
  // The description is added in parentheses. With true, the type caption is prefixed in brackets.
  EXPECT_EQ(gate.ObjectNameCaption(false), "Gate (North)");
  EXPECT_EQ(gate.ObjectNameCaption(true), "[" + camera + "] Gate (North)");
  gate.ObjectName = "$(CAMERA)";
  // The name "$(CAMERA)" gives way to the description when there is one. Without a description it
  // stands as written, and an empty name gives an empty caption even with the prefix.
  EXPECT_EQ(gate.ObjectNameCaption(true), "[" + camera + "] North");
  gate.ObjectDescription.clear();
  EXPECT_EQ(gate.ObjectNameCaption(false), "$(CAMERA)");
  gate.ObjectName.clear();
  gate.ObjectDescription = "North";
  EXPECT_EQ(gate.ObjectNameCaption(true), "");

  // The sort key is the type identifier followed by the QUID text. The name is appended only when
  // the QUID is empty, and soUnknown contributes no prefix.
  EXPECT_EQ(TSystemObjectData::GetSortingIdent(soCamera, TQUID{}, "Gate"), "CAMERA" + kZeroText + "Gate");
  EXPECT_EQ(TSystemObjectData::GetSortingIdent(soCamera, kQuid, "Gate"), "CAMERA" + kQuidText);
  EXPECT_EQ(TSystemObjectData::GetSortingIdent(soUnknown, kQuid, "Gate"), kQuidText);
  EXPECT_EQ(TSystemObjectData::Create(soUser, TQUID{}, "bob", "", TQUID{}, {}).ObjectQUIDOrName(), "bob");
  EXPECT_EQ(TSystemObjectData::Create(soUser, kQuid, "bob", "", TQUID{}, {}).ObjectQUIDOrName(), kQuidText);
}

TEST(LibEventsSystemObjects, TypeTable) {
  EXPECT_EQ(SystemObjectTypeToStr(soUnknown), "");
  EXPECT_EQ(SystemObjectTypeToStr(soIODevice), "IO_DEVICE");
  EXPECT_EQ(SystemObjectTypeToStr(soSentrovaServer), "SERVER");
  EXPECT_EQ(SystemObjectTypeToStr(soBookmarkTitle), "BOOKMARK_TITLE");
  // Values past the table give an empty identifier or caption instead of failing.
  EXPECT_EQ(SystemObjectTypeToStr(static_cast<TSystemObjectType>(29)), "");
  EXPECT_EQ(SystemObjectTypeCaption(soUnknown), "");
  EXPECT_EQ(SystemObjectTypeCaption(static_cast<TSystemObjectType>(200)), "");
  EXPECT_EQ(SystemObjectTypeCaption(soIODevice), "Dispositivo de I/O");               // IDS_108018
  EXPECT_EQ(SystemObjectTypeCaption(soObjectGroup), "Grupo de Objetos");              // IDS_108028
  EXPECT_EQ(SystemObjectTypeCaption(soBookmarkTitle), "T\xC3\xADtulo de Bookmark");  // IDS_108029

  TSystemObjectTypes usesQUID;
  // Tries every type value from 0 to 28 and collects those that SystemObjectTypeUsesQUID accepts,
  // so the set below must match exactly.
  for (int i = 0; i <= 28; ++i)
    if (SystemObjectTypeUsesQUID(static_cast<TSystemObjectType>(i))) usesQUID.Include(static_cast<TSystemObjectType>(i));
  EXPECT_TRUE(usesQUID == (TSystemObjectTypes{soGlobalEvent, soScheduledEvent, soWebPage, soObjectGroup,
                                              soOperationalMap, soLPRZone, soLPRZoneGroup, soOperationalMapCustomObj}));
}

TEST(LibEventsSystemObjects, IdentityRecord) {
  struct TCase {
    TSystemObjectID A, B;
    bool Equal;
  };
  const TQUID other = TQUID::CreateNew();
  // Two non-empty QUIDs decide equality alone, whatever the names. If either QUID is empty, the
  // names decide, ignoring case. Two empty QUIDs with different names are unequal.
  const TCase cases[] = {
      {{kQuid, "same"}, {other, "same"}, false},
      {{kQuid, "a"}, {kQuid, "b"}, true},
      {{TQUID{}, "a"}, {kQuid, "A"}, true},
      {{kQuid, "a"}, {TQUID{}, "A"}, true},
      {{TQUID{}, "a"}, {TQUID{}, "b"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.A == c.B, c.Equal) << c.A.ObjectName << "/" << c.B.ObjectName;
    EXPECT_EQ(c.A != c.B, !c.Equal);
  }

  const TSystemObjectID id = TSystemObjectID::Create(kQuid, "Gate");
  // Unlike TSystemObjectData, the identity record stores its QUID as text.
  const TBytes expected = Cat({Header(2), Entry("ObjectQUID", kString, TextData(kQuidText)),
                               Entry("ObjectName", kString, TextData("Gate"))});
  EXPECT_EQ(id.Serialize(), expected);
  TSystemObjectID back;
  ASSERT_TRUE(back.Deserialize(expected));
  EXPECT_EQ(back.ObjectQUID, kQuid);
  EXPECT_EQ(back.ObjectName, "Gate");
  // Clear empties both the QUID and the name.
  back.Clear();
  EXPECT_TRUE(back.ObjectQUID.IsEmpty() && back.ObjectName.empty());
}

}  // namespace
}  // namespace sentrova::events
