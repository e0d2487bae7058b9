// Every compressed payload of the plate-recognition messages against the cap
// of its kind.
#include <gtest/gtest.h>

#include <type_traits>

#include "lib/base/UPayloadLimits.h"
#include "lib/events/tests/PayloadCaps.h"
#include "lib/plates/ULPRLibrary.ConfigurationCommands.h"

namespace sentrova::plates {
namespace {

using namespace sentrova::base;
using sentrova::events::test::PackedMessageCase;
using sentrova::events::test::TPayloadCapCase;

// A message whose list (the member list, in parameter name) holds one default
// item.
template <class TMessage, auto List>
TPayloadCapCase ListCase(const char* kind, std::size_t cap, const char* name) {
  TMessage message;
  (message.*List).Add(std::decay_t<decltype((message.*List)[0])>{});
  return PackedMessageCase<TMessage>(kind, cap, message, name,
                                     [](const TMessage& m) { return (m.*List).Count() == 1; });
}

// A plate event message whose event has a name.
template <class TMessage>
TPayloadCapCase EventCase(const char* kind) {
  TMessage message;
  message.Data.Name = "Wanted";
  return PackedMessageCase<TMessage>(kind, kMaxPlateListSize, message, "Data",
                                     [](const TMessage& m) { return m.Data.Name == "Wanted"; });
}

TEST(LibPlatesPayloadCaps, EachPayloadKindUnpacksUpToItsOwnCap) {
  sentrova::events::test::ExpectCapsHold({
      ListCase<TCommCommandLPRConfigurationDataList, &TCommCommandLPRConfigurationDataList::List>(
          "configurations", kMaxConfigurationListSize, "List"),
      ListCase<TCommCommandLPRConfigurationStatus, &TCommCommandLPRConfigurationStatus::StatusList>(
          "configuration status", kMaxConfigurationListSize, "StatusList"),
      ListCase<TCommCommandLPRConfigurationCameraList, &TCommCommandLPRConfigurationCameraList::Cameras>(
          "configuration cameras", kMaxConfigurationListSize, "Cameras"),
      ListCase<TCommCommandLPRZoneSubscribeResponse, &TCommCommandLPRZoneSubscribeResponse::PlateList>(
          "zone plate list", kMaxPlateListSize, "PlateList"),
      EventCase<TCommCommandLPREvent>("plate event"),
      EventCase<TCommCommandSetLPREvent>("plate event to set"),
  });
}

}  // namespace
}  // namespace sentrova::plates
