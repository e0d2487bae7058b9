#pragma once
// Lists of the engines' configurations as a peer may send them damaged: the
// parameter set of a list record ("CO" and the items prefix + 0, 1, ...) with
// its items kept and "CO" replaced.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/analytics/UAnalyticsVCAConfig.h"
#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"

namespace sentrova::analytics::test {

inline sentrova::base::TBytes WithStoredCount(const sentrova::base::TBytes& list, const std::string& itemPrefix,
                                              std::int32_t count) {
  sentrova::base::TCommParams written;
  written.Deserialize(list);
  sentrova::base::TCommParams damaged;
  damaged.CreateIntegerParam("CO", count);
  for (std::int32_t i = 0; written.ParamExists(itemPrefix + std::to_string(i)); ++i)
    damaged.CreateBytesParam(itemPrefix + std::to_string(i), written.ReadBytesParam(itemPrefix + std::to_string(i)));
  return damaged.Serialize();
}

// Two zones of a zone list record (the engines' zones share these fields).
template <class TZones>
sentrova::base::TBytes TwoZones() {
  TZones zones;
  zones.Zones.resize(2);
  zones.Zones[0].ID = 4, zones.Zones[0].Name = "Gate", zones.Zones[0].Points = {{1, 2}, {3, 4}, {5, 1}};
  zones.Zones[1].ID = 9, zones.Zones[1].Name = "Yard";
  return zones.Serialize();
}

// Two class objects of the list the VCA and VCA Core records share.
inline sentrova::base::TBytes TwoClassObjects() {
  TAnalyticsVCAClassObjects classes;
  classes.ClassObjects.resize(2);
  classes.ClassObjects[0].Name = "Bicycle", classes.ClassObjects[0].ClsObjectId = 7;
  classes.ClassObjects[1].Name = "Truck", classes.ClassObjects[1].ClsObjectId = 8;
  return classes.Serialize();
}

// One list of a configuration record, written with two items under key, read
// back with a stored count of three and then of 2^31-1: the read answers
// false, the two items read stay and the entries after them are as the list
// starts them (initial: the list's own first entries, empty ones beyond). Three entries for a count of three; the larger count
// is held to what the three parameters present can carry, plus the entry
// whose absence fails the list, before anything is sized.
template <class Config, class Item, class ListOf>
void ExpectDamagedListKeepsItsItems(const std::string& key, const std::string& itemPrefix,
                                    const sentrova::base::TBytes& twoItems, ListOf listOf,
                                    const std::vector<Item>& initial = {}) {
  SCOPED_TRACE(key);
  sentrova::base::TCommParams whole;
  whole.CreateBytesParam(key, twoItems);
  Config written;
  ASSERT_TRUE(written.Deserialize(whole.Serialize()));
  ASSERT_EQ(listOf(written).size(), 2u);
  for (const auto& [count, length] : {std::pair<std::int32_t, std::size_t>{3, 3}, {0x7FFFFFFF, 4}}) {
    SCOPED_TRACE(count);
    sentrova::base::TCommParams params;
    params.CreateBytesParam(key, WithStoredCount(twoItems, itemPrefix, count));
    Config config;
    EXPECT_FALSE(config.Deserialize(params.Serialize()));
    const auto& read = listOf(config);
    ASSERT_EQ(read.size(), length);
    EXPECT_TRUE(read[0] == listOf(written)[0]);
    EXPECT_TRUE(read[1] == listOf(written)[1]);
    for (std::size_t i = 2; i < read.size(); ++i)
      EXPECT_TRUE(read[i] == (i < initial.size() ? initial[i] : Item{})) << "entry " << i;
  }
}

}  // namespace sentrova::analytics::test
