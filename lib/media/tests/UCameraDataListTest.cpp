/*
 * Checks the camera and camera-status lists and the status record's key layout and column output.
 * Lookup and removal by name are tried on sorted and unsorted lists and on names that differ only
 * by case. Lists save each item under its own record key. The status record is checked for a fixed
 * key order, round trips, reset on bad input, and the extended columns it writes into a column
 * list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/base/UFuncoes.h"
#include "lib/media/cameras/UCameraDataList.h"

using namespace sentrova::media;
using sentrova::base::TCommParams;
using sentrova::base::TSimpleDataListOption;

namespace {

// Builds a camera that differs only in name and model, so lookups and removals can be told apart
// by the model.
TCameraData Named(const std::string& name, const std::string& model = "m") {
  TCameraData c;
  c.General.Name = name;
  c.General.Model = model;
  return c;
}

}  // namespace

TEST(LibMediaCameraList, IndexOfIgnoresCaseSortedOrNot) {
  // Runs the same checks on both list kinds. Lookup must ignore case either way, and only the
  // sorted list puts "Alpha" at index 0.
  for (bool sorted : {false, true}) {
    SCOPED_TRACE(sorted);
    TCameraDataList list = sorted ? TCameraDataList({TSimpleDataListOption::loSorted}) : TCameraDataList();
    for (const char* name : {"delta", "Alpha", "charlie", "bravo"}) list.Add(Named(name));
    EXPECT_EQ(list[list.IndexOf("ALPHA")].General.Name, "Alpha");
    EXPECT_EQ(list[list.IndexOf("Charlie")].General.Name, "charlie");
    EXPECT_EQ(list.IndexOf("echo"), -1);
    if (sorted) EXPECT_EQ(list.IndexOf("alpha"), 0);
    EXPECT_FALSE(list.Remove("echo"));
    EXPECT_EQ(list.Count(), 4);
    EXPECT_TRUE(list.Remove("DELTA"));
    EXPECT_EQ(list.IndexOf("delta"), -1);
    EXPECT_EQ(list.GetDataArray().size(), 3u);
  }
  // Names that differ only by case can both be added. Lookup finds the first one added, and Remove
  // drops only that one, leaving "second" at index 0.
  TCameraDataList twins;
  twins.Add(Named("x", "first"));
  twins.Add(Named("X", "second"));
  EXPECT_EQ(twins.IndexOf("x"), 0);
  EXPECT_TRUE(twins.Remove("x"));
  EXPECT_EQ(twins[0].General.Model, "second");
}

TEST(LibMediaCameraList, ItemsTravelAsFullConfigurations) {
  TCameraDataList list;
  TCameraData camera = Named("Cam1");
  camera.General.Connection.Address = "10.0.0.9";
  list.Add(camera);
  TCommParams p;
  // Each item is stored under REC plus its index, in its full serialization, so the saved list
  // carries connection data such as the address.
  ASSERT_TRUE(list.SaveParams(p));
  EXPECT_EQ(p.ReadBytesParam("REC0"), camera.Serialize(TCameraDataSerializationMode::cdsFull));
  TCameraDataList back;
  ASSERT_TRUE(back.LoadParams(p));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back[0].General.Connection.Address, "10.0.0.9");
}

TEST(LibMediaCameraStatus, KeysInOrderAndRoundTrip) {
  TCameraStatusData cleared;
  // A cleared record has a fixed size, and its keys must come out in exactly the listed order.
  // Adding, removing or reordering a field changes this layout.
  EXPECT_EQ(cleared.Serialize().size(), 361u);
  TCommParams p;
  ASSERT_TRUE(p.Deserialize(cleared.Serialize()));
  const std::vector<std::string> keys = {"NA",  "DE",  "AC",  "WO",  "MO",  "IP",   "AT",   "IT",   "CR",  "WD", "RER",
                                         "RVC", "RR",  "RVF", "RAF", "FPS", "BPS",  "RBS",  "CN",   "RS",  "IOS", "IOP0",
                                         "IOP1", "IOP2", "DES", "RB", "RD",  "RE",  "RL",   "US",   "BS"};
  ASSERT_EQ(p.GetCount(), static_cast<int>(keys.size()));
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(p.GetParam(static_cast<int>(i))->Name(), keys[i]) << i;

  TCameraStatusData s;
  s.Name = "Cam1";
  s.ActiveTime = 3723000;
  s.RecordingVideoCodec = TVideoCompressionType::vcH264;
  s.IOPortStates = {"a", "b", "c"};
  s.RecordingDays = 30;
  s.RecordingDaysEstimated = 50;
  s.RecordingLimit = 1500000;
  s.Connections = {1, 2};
  TCameraStatusData back;
  ASSERT_TRUE(back.Deserialize(s.Serialize()));
  EXPECT_EQ(back.Serialize(), s.Serialize());
  EXPECT_EQ(back.IOPortStates[2], "c");

  // Empty or unreadable bytes still return true but reset the record to the cleared state. Clear
  // gives the same result.
  for (const TBytes& bad : {TBytes{}, TBytes{0xFF, 0x00, 0x13}}) {
    TCameraStatusData row = s;
    EXPECT_TRUE(row.Deserialize(bad));
    EXPECT_EQ(row.Serialize(), cleared.Serialize());
  }
  TCameraStatusData c = s;
  c.Clear();
  EXPECT_EQ(c.Serialize(), cleared.Serialize());

  TCameraStatusDataList list;
  list.Add(s);
  TCommParams lp;
  ASSERT_TRUE(list.SaveParams(lp));
  EXPECT_EQ(lp.ReadBytesParam("REC0"), s.Serialize());
}

// GetExtendedColumns replaces what the list held: the earlier rcID column is gone and rcName comes
// first.
TEST(LibMediaCameraStatus, ColumnsReplaceTheList) {
  using enum sentrova::events::TRegistrationExtendedColumnType;
  TCameraStatusData s;
  s.Name = "Cam1";
  s.Working = true;
  s.RecordingDays = 30;
  s.RecordingDaysEstimated = 50;
  s.RecordingLimit = 1500000;
  s.RecordingVideoCodec = TVideoCompressionType::vcH264;
  TRegistrationExtendedColumns columns;
  columns.Add(rcID, "old", true, true, 1);
  s.GetExtendedColumns(columns);
  ASSERT_EQ(columns.Count(), 24);
  EXPECT_EQ(columns[0].ColumnType, rcName);
  for (int i = 0; i < columns.Count(); ++i) {
    SCOPED_TRACE(i);
    // Only the first four columns are shown by default. The first three cannot be hidden, and the
    // fourth is 300 wide while the rest are 150.
    EXPECT_EQ(columns[i].AutoShow, i < 4);
    EXPECT_EQ(columns[i].CanBeHidden, i >= 3);
    EXPECT_EQ(columns[i].Width, i == 3 ? 300 : 150);
  }
  const auto value = [&](sentrova::events::TRegistrationExtendedColumnType type) {
    return columns[columns.IndexOf(type)].Value;
  };
  EXPECT_EQ(value(rcWorking).Str, sentrova::base::BoolToLocalizedText(true));
  // The two day counts share a numeric value type but must still render as different texts.
  EXPECT_EQ(value(rcRecordingDays).Float, 30);
  EXPECT_EQ(value(rcRecordingDaysEstimated).Float, 50);
  EXPECT_NE(value(rcRecordingDays).Str, value(rcRecordingDaysEstimated).Str);
  // The limit keeps its raw number in Int64 and shows it with thousands grouping and " MB".
  EXPECT_EQ(value(rcRecordingLimit).Str, sentrova::base::FormatThousands("1500000") + " MB");
  EXPECT_EQ(value(rcRecordingLimit).Int64, 1500000);
  EXPECT_EQ(value(rcVideoCodec).Str, VideoCompressionTypeToString(TVideoCompressionType::vcH264));
  // The no-argument overload returns the same columns serialized.
  ASSERT_TRUE(columns.Deserialize(s.GetExtendedColumns()));
  EXPECT_EQ(columns.Count(), 24);
}
