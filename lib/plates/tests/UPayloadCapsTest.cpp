// Every compressed payload of the plate-recognition messages against the cap
// of its kind.
#include <gtest/gtest.h>

#include "lib/base/UPayloadLimits.h"
#include "lib/events/tests/PayloadCaps.h"
#include "lib/plates/ULPRLibrary.ConfigurationCommands.h"

namespace sentrova::plates {
namespace {

using namespace sentrova::base;
using sentrova::events::test::OneItemListCase;
using sentrova::events::test::PackedMessageCase;
using sentrova::events::test::TPayloadCapCase;

// A plate event message whose event has a name.
template <class TMessage>
TPayloadCapCase EventCase(const char* kind) {
  // EventCase gives PackedMessageCase a message with a named event, the plate-list cap and a check
  // that reads the name back, so a case passes only if unpacking keeps the event data.
  TMessage message;
  message.Data.Name = "Wanted";
  return PackedMessageCase<TMessage>(kind, kMaxPlateListSize, message, "Data",
                                     [](const TMessage& m) { return m.Data.Name == "Wanted"; });
}

TEST(LibPlatesPayloadCaps, EachPayloadKindUnpacksUpToItsOwnCap) {
  // Each case pairs a message type, a member and the cap it is held to: the three configuration
  // lists against kMaxConfigurationListSize, and the zone plate list and both event messages
  // against kMaxPlateListSize.
  sentrova::events::test::ExpectCapsHold({
      OneItemListCase<TCommCommandLPRConfigurationDataList, &TCommCommandLPRConfigurationDataList::List>(
          "configurations", kMaxConfigurationListSize, "List"),
      OneItemListCase<TCommCommandLPRConfigurationStatus, &TCommCommandLPRConfigurationStatus::StatusList>(
          "configuration status", kMaxConfigurationListSize, "StatusList"),
      OneItemListCase<TCommCommandLPRConfigurationCameraList, &TCommCommandLPRConfigurationCameraList::Cameras>(
          "configuration cameras", kMaxConfigurationListSize, "Cameras"),
      OneItemListCase<TCommCommandLPRZoneSubscribeResponse, &TCommCommandLPRZoneSubscribeResponse::PlateList>(
          "zone plate list", kMaxPlateListSize, "PlateList"),
      EventCase<TCommCommandLPREvent>("plate event"),
      EventCase<TCommCommandSetLPREvent>("plate event to set"),
  });
}

}  // namespace
}  // namespace sentrova::plates
