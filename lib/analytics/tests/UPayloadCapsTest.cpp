// Every compressed payload of the analytics library against the cap of its kind.
#include <gtest/gtest.h>

#include <memory>

#include "lib/analytics/UAnalyticsLibrary.Commands.h"
#include "lib/analytics/UAnalyticsNetworkCommands.h"
#include "lib/base/UPayloadLimits.h"
#include "lib/events/tests/PayloadCaps.h"

namespace sentrova::analytics {
namespace {

using namespace sentrova::base;
using sentrova::events::test::OneItemListCase;
using sentrova::events::test::PackedMessageCase;
using sentrova::events::test::TPayloadCapCase;

// A message of the analytics server whose list holds one default item.
template <class TMessage, class TItem>
TPayloadCapCase ServerListCase(const char* kind) {
  // One default item gives the packed message a non-empty list that the check below can count.
  TMessage message;
  message.List.Add(std::make_unique<TItem>());
  // The case packs the message under the analytics list cap, names "List" as the parameter that
  // holds it, and accepts an unpacked copy only when its list holds exactly one item.
  return PackedMessageCase<TMessage>(kind, kMaxAnalyticsListSize, message, "List",
                                     [](const TMessage& m) { return m.List.Count() == 1; });
}

TEST(LibAnalyticsPayloadCaps, EachPayloadKindUnpacksUpToItsOwnCap) {
  // The three server lists share kMaxAnalyticsListSize. The three configuration messages share
  // kMaxConfigurationListSize, and each names its own list field and parameter.
  sentrova::events::test::ExpectCapsHold({
      ServerListCase<TCommCommandAnalyticsObjectsList, TAnalyticsObject>("tracked objects"),
      ServerListCase<TCommCommandAnalyticsCounterList, TAnalyticsCounter>("counters"),
      ServerListCase<TCommCommandAnalyticsZoneList, TAnalyticsZone>("zones"),
      OneItemListCase<TCommCommandAnalyticsConfigurationDataList, &TCommCommandAnalyticsConfigurationDataList::List>(
          "configurations", kMaxConfigurationListSize, "List"),
      OneItemListCase<TCommCommandAnalyticsConfigurationStatus, &TCommCommandAnalyticsConfigurationStatus::StatusList>(
          "configuration status", kMaxConfigurationListSize, "StatusList"),
      OneItemListCase<TCommCommandAnalyticsConfigurationCameraList,
                      &TCommCommandAnalyticsConfigurationCameraList::Cameras>("configuration cameras",
                                                                              kMaxConfigurationListSize, "Cameras"),
  });
}

}  // namespace
}  // namespace sentrova::analytics
