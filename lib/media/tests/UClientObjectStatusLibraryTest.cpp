/*
 * Tests the list of client object status records, keyed by object type and name. It covers how
 * each record builds its key, how the list finds records by type and case-insensitive name whether
 * sorted or not, the exact bytes of one record, and the compressed List parameter of
 * TCommCommandClientObjectStatusData, including which damaged payloads fail a load.
 */
#include "lib/media/drivers/UClientObjectStatusLibrary.h"

#include <gtest/gtest.h>

#include "lib/events/tests/OversizedBlock.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::media {
namespace {

using namespace sentrova::base;
using namespace sentrova::events::test;
using enum TSystemObjectType;

TEST(LibMediaClientObjectStatus, KeyAndSearchIgnoreCaseSortedOrNot) {
  // The key is the numeric object type, an underscore and the name: soCamera gives "1_Gate" and
  // soIODevice gives "3_Gate".
  EXPECT_EQ(TClientObjectStatus::Create(soCamera, "Gate", 0).ID(), "1_Gate");
  TClientObjectStatus filled;
  // SetData returns the filled record, so its status can be read straight from the call.
  EXPECT_EQ(filled.SetData(soIODevice, "Gate", 3).ObjectStatus, 3);
  EXPECT_EQ(filled.ID(), "3_Gate");

  // The same lookups must give the same answers whether SetSorted put the list in sorted order or
  // left it in insertion order.
  for (const bool sorted : {false, true}) {
    TClientObjectStatusList list;
    list.Add(TClientObjectStatus::Create(soUser, "zed", 0));
    list.Add(TClientObjectStatus::Create(soCamera, "Gate", 1));
    list.Add(TClientObjectStatus::Create(soIODevice, "Gate", 2));
    list.Add(TClientObjectStatus::Create(soCamera, "Alpha", 3));
    list.SetSorted(sorted);
    SCOPED_TRACE(sorted);
    // "Gate" exists under two types, and the lookup picks the one whose type matches. The name
    // match ignores case.
    const int camera = list.IndexOf(soCamera, "gate");
    const int io = list.IndexOf(soIODevice, "GATE");
    ASSERT_GE(camera, 0);
    ASSERT_GE(io, 0);
    EXPECT_EQ(list[camera].ObjectStatus, 1);
    EXPECT_EQ(list[io].ObjectStatus, 2);
    // The name matches but the type does not, so nothing is found.
    EXPECT_EQ(list.IndexOf(soUser, "Gate"), -1);
    // The name must match whole; a prefix does not count.
    EXPECT_EQ(list.IndexOf(soCamera, "Gat"), -1);
  }
}

TEST(LibMediaClientObjectStatus, GoldenRecordForm) {
  TClientObjectStatusList list;
  list.Add(TClientObjectStatus::Create(soCamera, "Gate", 7));
  const TBytes expected = Cat({Header(3), Entry("ObjectType", kString, TextData("soCamera")),
                               Entry("ObjectName", kString, TextData("Gate")),
                               Entry("ObjectStatus", kInteger, IntData(7))});
  // Pins the record at 71 bytes: a three-entry header plus type, name and status entries.
  ASSERT_EQ(expected.size(), 71u);
  // The type is written as its enumerator name, and the status as an integer.
  EXPECT_EQ(list.SerializeItem(list[0]), expected);
}

TEST(LibMediaClientObjectStatus, StatusDataTravelsCompressed) {
  TCommCommandClientObjectStatusData empty;
  TCommParams params;
  ASSERT_TRUE(empty.SaveParams(params));
  const auto inflated = DecompressBytes(params.ReadBytesParam("List"), 1024);
  ASSERT_TRUE(inflated.Ok());
  EXPECT_EQ(inflated.Data, (TBytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x43, 0x4F, 0x01, 0x04, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00}));
  TCommCommandClientObjectStatusData back;
  back.List.Add(TClientObjectStatus::Create(soUser, "stale", 0));
  // The stale record is cleared; loading replaces the list instead of appending to it.
  EXPECT_TRUE(back.LoadParams(params));
  EXPECT_EQ(back.List.Count(), 0);

  TCommCommandClientObjectStatusData full;
  full.List.Add(TClientObjectStatus::Create(soCamera, "Gate", 1));
  full.List.Add(TClientObjectStatus::Create(soIODevice, "Door", -5));
  ASSERT_TRUE(back.LoadParams(full.GetParams()));
  ASSERT_EQ(back.List.Count(), 2);
  EXPECT_EQ(back.List[1].ID(), "3_Door");
  // A negative status survives the round trip.
  EXPECT_EQ(back.List[1].ObjectStatus, -5);
}

TEST(LibMediaClientObjectStatus, DamagedListFailsTheLoad) {
  const TBytes plain = TClientObjectStatusList().Serialize();
  // These three payloads all fail the load: a list that was never compressed, no bytes at all, and
  // a compressed block that inflates too large. This differs from TCommCommandSetCameras, which
  // reads a payload that does not inflate as an empty list.
  for (const TBytes& list : {plain, TBytes{}, OversizedZlibBlock()}) {
    TCommParams params;
    params.CreateBytesParam("List", list);
    TCommCommandClientObjectStatusData command;
    EXPECT_FALSE(command.LoadParams(params));
  }
  TCommParams none;
  TCommCommandClientObjectStatusData command;
  // A missing List parameter also fails the load.
  EXPECT_FALSE(command.LoadParams(none));
}

}  // namespace
}  // namespace sentrova::media
