/*
 * Tests registration extended columns: adding typed column values, finding columns by type or
 * caption, the column type vocabulary with its captions, and the object description list message
 * that carries serialized columns. The golden test pins the binary layout of one column, a nested
 * value blob inside an item blob. Any change to key names, order or encoding therefore shows up as
 * a size or byte mismatch.
 */
#include "lib/events/UExtendedColumns.h"

#include <gtest/gtest.h>

#include "lib/events/tests/ParamBytes.h"

namespace sentrova::events {
namespace {

using namespace test;
using enum TRegistrationExtendedColumnType;
using sentrova::base::EnumIdentifiers;
using sentrova::base::EnumToIdentifier;
using sentrova::base::TCommParams;

TEST(LibEventsExtendedColumns, GoldenIntegerColumn) {
  TRegistrationExtendedColumns columns;
  // The arguments after the value are auto-show, can-be-hidden and width. The value is stored both
  // as text and as a 64-bit integer, with the float left at 0.
  columns.AddInteger(rcPort, 554, true, true, 150);
  const TBytes value = Cat({Header(4), Entry("ValueType", kString, TextData("evInteger")),
                            Entry("Str", kString, TextData("554")), Entry("Int64", kInt64, Int64Data(554)),
                            Entry("Float", kDouble, DoubleData(0))});
  // The fixed sizes 79 and 171 pin the encoding, so a change in any key, kind or entry count fails
  // before the byte comparison.
  ASSERT_EQ(value.size(), 79u);
  // The flags are stored as the string "True", not as integers.
  const TBytes expected = Cat({Header(5), Entry("ColumnType", kString, TextData("rcPort")),
                               Entry("Value", kBytes, value), Entry("AutoShow", kString, TextData("True")),
                               Entry("CanBeHidden", kString, TextData("True")), Entry("Width", kInteger, IntData(150))});
  ASSERT_EQ(expected.size(), 171u);
  // SerializeItem gives one item's blob; Serialize below wraps the whole list.
  EXPECT_EQ(columns.SerializeItem(columns[0]), expected);

  TRegistrationExtendedColumns back;
  ASSERT_TRUE(back.Deserialize(columns.Serialize()));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back[0].ColumnType, rcPort);
  EXPECT_EQ(back[0].Value.ValueType, TRegistrationExtendedColumnValueType::evInteger);
  EXPECT_EQ(back[0].Value.Str, "554");
  EXPECT_EQ(back[0].Value.Int64, 554);
  EXPECT_EQ(back[0].Width, 150);
}

TEST(LibEventsExtendedColumns, AddingAndFinding) {
  TRegistrationExtendedColumns columns;
  EXPECT_EQ(columns.IndexOf(rcNone), -1);
  // Add stores text only: evString, with Int64 and Float left at 0.
  columns.Add(rcName, "Gate", true, false, 100);
  columns.Add(rcQUID, "q", false, false, 0);
  // AddInteger and AddFloat accept an optional display text. Without one, the text is the number
  // written out, as "2.5" shows.
  columns.AddInteger(rcRecordingDays, "30 days", 30, true, true, 50);
  columns.AddFloat(rcBitrate, 2.5, false, true, 60);
  columns.AddFloat(rcFPS, "about 7", 7.25, false, true, 60);

  EXPECT_EQ(columns[0].Value.ValueType, TRegistrationExtendedColumnValueType::evString);
  EXPECT_EQ(columns[0].Value.Int64, 0);
  EXPECT_EQ(columns[0].Value.Float, 0);
  EXPECT_EQ(columns[2].Value.Str, "30 days");
  EXPECT_EQ(columns[2].Value.Int64, 30);
  EXPECT_EQ(columns[3].Value.Str, "2.5");
  EXPECT_EQ(columns[3].Value.Float, 2.5);
  EXPECT_EQ(columns[3].Value.Int64, 0);
  EXPECT_EQ(columns[4].Value.Str, "about 7");

  EXPECT_EQ(columns.IndexOf(rcQUID), 1);
  // IndexOf with a string matches the caption ignoring case: "quid" finds the caption "QUID" and
  // "NOME" finds "Nome" for rcName.
  EXPECT_EQ(columns.IndexOf("quid"), 1);
  EXPECT_EQ(columns.IndexOf("NOME"), 0);
  EXPECT_EQ(columns.IndexOf("Name"), -1);  // captions are in the current language
  EXPECT_TRUE(columns.HasColumn(rcFPS));
  EXPECT_FALSE(columns.HasColumn(rcPort));
  // An empty text finds no column.
  EXPECT_FALSE(columns.HasColumn(""));
}

TEST(LibEventsExtendedColumns, VocabularyAndCaptions) {
  // 181 identifiers, numbered 0 to 180 with rcRecordingFailover last. The pinned values guard the
  // numbering against reordering.
  ASSERT_EQ(EnumIdentifiers<TRegistrationExtendedColumnType>().size(), 181u);
  EXPECT_EQ(static_cast<int>(rcContactName), 61);
  EXPECT_EQ(static_cast<int>(rcErrorFrames), 122);
  EXPECT_EQ(static_cast<int>(rcRecordingFailover), 180);
  // These identifiers are checked exactly as they are spelled in the enum.
  EXPECT_EQ(EnumToIdentifier(rcRecordingMediaPofile), "rcRecordingMediaPofile");
  EXPECT_EQ(EnumToIdentifier(rcWrittingToDisk), "rcWrittingToDisk");

  // rcNone has an empty caption.
  EXPECT_EQ(RegistrationExtendedColumnCaption(rcNone), "");
  EXPECT_EQ(RegistrationExtendedColumnCaption(rcQUID), "QUID");
  EXPECT_EQ(RegistrationExtendedColumnCaption(rcName), "Nome");
  EXPECT_EQ(RegistrationExtendedColumnCaption(rcPort), "Porta");
  EXPECT_EQ(RegistrationExtendedColumnCaption(rcCamera), "C\xC3\xA2mera");
  EXPECT_EQ(RegistrationExtendedColumnCaption(rcRecordingFailover), "IDS_35224");  // no built-in text: the key
  EXPECT_EQ(RegistrationExtendedColumnCaption(rcUserDaysSinceLastLogin), "IDS_35220");
  // A value past the last identifier gives an empty caption.
  EXPECT_EQ(RegistrationExtendedColumnCaption(static_cast<TRegistrationExtendedColumnType>(181)), "");

  // For rcName the default custom value is the value passed in.
  EXPECT_EQ(DefaultExtendedColumnCustomValue(rcName, "Gate"), "Gate");
}

TEST(LibEventsExtendedColumns, ObjectDescriptionListMessage) {
  TRegistrationExtendedColumns columns;
  columns.Add(rcDescription, "d", true, true, 10);
  const TQUID quid = TQUID::CreateNew();

  TCommCommandObjectDescriptionList sent;
  // Add returns the index of the new record.
  EXPECT_EQ(sent.List.Add(quid, "Gate", "North", columns.Serialize()), 0);
  EXPECT_EQ(sent.List.Add(TQUID{}, "Bay", "", {}), 1);
  TCommParams params;
  ASSERT_TRUE(sent.SaveParams(params));
  // The list goes as a single bytes param named "List", equal to the list's own serialization.
  EXPECT_EQ(params.ReadBytesParam("List"), sent.List.Serialize());

  TCommCommandObjectDescriptionList received;
  ASSERT_TRUE(received.LoadParams(params));
  ASSERT_EQ(received.List.Count(), 2);
  EXPECT_EQ(received.List[0].QUID, quid);
  EXPECT_EQ(received.List[0].Description, "North");
  TRegistrationExtendedColumns columnsBack;
  ASSERT_TRUE(columnsBack.Deserialize(received.List[0].ExtendedColumns));
  EXPECT_EQ(columnsBack[0].Value.Str, "d");

  TCommParams empty;
  // Without a "List" param LoadParams succeeds and leaves an empty list, clearing the two records
  // read before.
  EXPECT_TRUE(received.LoadParams(empty));
  EXPECT_EQ(received.List.Count(), 0);
  TCommParams brokenList;
  TCommParams announcesTwo;
  // A list blob that announces two records but holds none fails to load.
  announcesTwo.CreateIntegerParam("CO", 2);
  brokenList.CreateBytesParam("List", announcesTwo.Serialize());
  EXPECT_FALSE(received.LoadParams(brokenList));

  TSerializableObjectDescriptionListRecord record;
  // SetData stores the extended column bytes as given.
  record.SetData(quid, "n", "d", {1});
  EXPECT_EQ(record.ExtendedColumns, TBytes{1});
}

}  // namespace
}  // namespace sentrova::events
