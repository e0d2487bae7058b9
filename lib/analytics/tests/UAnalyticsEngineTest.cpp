/*
 * Checks the analytics engine configuration objects and the VCA ID list. For configuration it
 * covers the exact serialized bytes of the base and type-1 objects, the factory's accepted
 * numbers, Assign's class check and deep copy, a round trip, and a load that lacks a key. For the
 * ID list it covers the free-ID search, duplicates, removal, concurrent callers, and the create
 * and free pair for the process-wide list. Expected bytes for the factory object are built with
 * the shared param-byte helpers (Header, Entry, Cat), so only the base form is a literal table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "lib/analytics/UAnalyticsEngine.h"
#include "lib/analytics/UTAnalyticsEngineSentrova.h"
#include "lib/analytics/UTAnalyticsEngineVCA.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::analytics {
namespace {

using namespace sentrova::events::test;

// Copies the list by index into a vector so that both order and content can be compared in one
// assertion.
std::vector<std::int32_t> Items(const TAnalyticsEngineVCAIDList& list) {
  std::vector<std::int32_t> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

TEST(LibAnalyticsEngine, Golden) {
  TAnalyticsEngineConfigurationData base;
  const TBytes baseGolden = {0x01, 0x02, 0x00, 0x00, 0x00, 0x03, 'W',  'I',  'D',  0x01, 0x04,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 'H',  'E',  'I',
                             0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // A default-constructed base object must match the literal table byte for byte, so any change to
  // its keys, their order or their encoding breaks this line.
  EXPECT_EQ(base.Serialize(), baseGolden);

  auto own = CreateAnalyticsEngineConfigurationData(1);
  ASSERT_NE(own, nullptr);
  // The "Data" payload is itself a serialized param set holding two nested one-entry sets, FCD and
  // ZNS. The size check catches a wrong helper composition before the full comparison at 128.
  const TBytes record = Cat({Header(2), Entry("FCD", kBytes, Cat({Header(1), Entry("ACT", kBoolean, BoolData(false))})),
                             Entry("ZNS", kBytes, Cat({Header(1), Entry("CO", kInteger, IntData(0))}))});
  ASSERT_EQ(record.size(), 55u);
  // The outer set has three entries in the order Data, WID, HEI, so a reordered Serialize fails
  // here even when every value is right.
  const TBytes golden = Cat({Header(3), Entry("Data", kBytes, record), Entry("WID", kInteger, IntData(0)),
                             Entry("HEI", kInteger, IntData(0))});
  ASSERT_EQ(golden.size(), 96u);
  EXPECT_EQ(own->Serialize(), golden);
}

TEST(LibAnalyticsEngine, FactoryAssignAndRoundTrip) {
  // The factory answers nullptr for numbers it does not map to an engine class; 0 and 4 fall
  // outside the mapped ones.
  EXPECT_EQ(CreateAnalyticsEngineConfigurationData(0), nullptr);
  EXPECT_EQ(CreateAnalyticsEngineConfigurationData(4), nullptr);
  auto vca = CreateAnalyticsEngineConfigurationData(2);
  ASSERT_NE(vca, nullptr);
  EXPECT_EQ(vca->EngineType(), TAnalyticsEngineType::atVCA);
  EXPECT_EQ(vca->Width, 0);
  EXPECT_EQ(vca->Height, 0);

  TAnalyticsEngineConfigurationDataVCACore core;
  core.Width = 7;
  // Assign checks the source's class and throws with this exact message. Width is still 7
  // afterwards, so the target is left untouched when Assign refuses.
  try {
    core.Assign(*vca);
    FAIL() << "Assign from another engine class must raise";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid configuration data class");
  }
  EXPECT_EQ(core.Width, 7);

  // A configured VCA Core object travels whole; a copy by Assign is deep.
  core.Width = 640;
  core.Height = 480;
  core.Data.Zones.Zones.resize(1);
  core.Data.Zones.Zones[0].Name = "Door";
  TAnalyticsEngineConfigurationDataVCACore copy;
  copy.Assign(core);
  // The source's zone name is changed after the copy, so "Door" surviving in the copy shows the
  // zone list was copied deeply rather than shared.
  core.Data.Zones.Zones[0].Name = "Changed";
  EXPECT_EQ(copy.Data.Zones.Zones[0].Name, "Door");
  TAnalyticsEngineConfigurationDataVCACore loaded;
  ASSERT_TRUE(loaded.Deserialize(copy.Serialize()));
  EXPECT_EQ(loaded.Width, 640);
  EXPECT_EQ(loaded.Height, 480);
  EXPECT_EQ(loaded.Data, copy.Data);

  // Without "WID" the load fails even though "Data" was read.
  TCommParams params;
  params.CreateBytesParam("Data", copy.Data.Serialize());
  params.CreateIntegerParam("HEI", 1);
  TAnalyticsEngineConfigurationDataVCACore partial;
  EXPECT_FALSE(partial.Deserialize(params.Serialize()));
  EXPECT_EQ(partial.Data, copy.Data);
}

TEST(LibAnalyticsEngine, VCAIDList) {
  TAnalyticsEngineVCAIDList list;
  // GetFreeID both finds a number and adds it to the list; Clear then empties the list again
  // before the numbered Adds.
  EXPECT_EQ(list.GetFreeID(), 0);
  list.Clear();
  for (int id : {0, 1, 3}) list.Add(id);
  // With 0, 1 and 3 present, the smallest gap is 2, and it is appended at the end rather than
  // inserted in order, giving 0, 1, 3, 2.
  EXPECT_EQ(list.GetFreeID(), 2);
  EXPECT_EQ(Items(list), (std::vector<std::int32_t>{0, 1, 3, 2}));

  TAnalyticsEngineVCAIDList full;
  for (int id : {0, 1, 2, 3}) full.Add(id);
  // Removing an absent value (9) is ignored. After 2 is removed, the first GetFreeID takes 2 back,
  // and the second finds 0 to 3 all used and gives 4.
  full.Remove(2);
  full.Remove(9);
  EXPECT_EQ(full.GetFreeID(), 2);
  EXPECT_EQ(full.GetFreeID(), 4);

  // Add returns the new entry's index (4, after 0, 1, 3, 2) and -1 for a duplicate, which is not
  // stored twice; Locate returns the same index, or -1 when absent.
  EXPECT_EQ(list.Add(5), 4);
  EXPECT_EQ(list.Add(5), -1);
  const auto items = Items(list);
  EXPECT_EQ(std::count(items.begin(), items.end(), 5), 1);
  EXPECT_EQ(list.Locate(5), 4);
  EXPECT_EQ(list.Locate(6), -1);
}

TEST(LibAnalyticsEngine, VCAIDListThreadsGetDistinctIds) {
  TAnalyticsEngineVCAIDList list;
  std::vector<std::int32_t> ids(8);
  {
    std::vector<std::jthread> threads;
    // The jthreads join when the block ends. Eight distinct IDs 0 to 7 show that one caller's
    // search and add cannot interleave with another's.
    for (std::size_t i = 0; i < ids.size(); ++i) threads.emplace_back([&, i] { ids[i] = list.GetFreeID(); });
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(LibAnalyticsEngine, GlobalListLivesBetweenStartAndStop) {
  // The process-wide list exists only between the create and free calls, and the accessor gives
  // nullptr once it is freed.
  CreateAnalyticsEngineVCAIDList();
  ASSERT_NE(AnalyticsEngineVCAIDList(), nullptr);
  EXPECT_EQ(AnalyticsEngineVCAIDList()->GetFreeID(), 0);
  FreeAnalyticsEngineVCAIDList();
  EXPECT_EQ(AnalyticsEngineVCAIDList(), nullptr);
}

}  // namespace
}  // namespace sentrova::analytics
