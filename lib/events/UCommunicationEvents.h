#pragma once
// The events a processing configuration (analytics or plate recognition)
// raises when the link to its processing server fails and when it comes back.
// Both kinds of configuration carry the same three records under their own
// names.
#include <algorithm>
#include <cstdint>

#include <boost/describe.hpp>

#include "lib/events/UEventActions.h"

namespace sentrova::events {

struct TCommunicationFailureEvent {
  bool Activate = true;
  std::int32_t FailureTime = 60;  // seconds, at least 1
  bool Retrigger = true;
  TEventActions EventActions;
  void SetDefaults() { *this = TCommunicationFailureEvent{}; }
  // FailureTime below 1 becomes 1. Always true.
  bool ValidateData() {
    FailureTime = std::max(FailureTime, 1);
    return true;
  }
  friend bool operator==(const TCommunicationFailureEvent&, const TCommunicationFailureEvent&) = default;
};
BOOST_DESCRIBE_STRUCT(TCommunicationFailureEvent, (), (Activate, FailureTime, Retrigger, EventActions))

struct TCommunicationRestoredEvent {
  bool Activate = true;
  bool TriggerOnFailureOnly = true;
  TEventActions EventActions;
  void SetDefaults() { *this = TCommunicationRestoredEvent{}; }
  friend bool operator==(const TCommunicationRestoredEvent&, const TCommunicationRestoredEvent&) = default;
};
BOOST_DESCRIBE_STRUCT(TCommunicationRestoredEvent, (), (Activate, TriggerOnFailureOnly, EventActions))

struct TCommunicationEvents {
  TCommunicationFailureEvent Failure;
  TCommunicationRestoredEvent Restored;
  void SetDefaults() { *this = TCommunicationEvents{}; }
  // Failure's. Always true.
  bool ValidateData() { return Failure.ValidateData(); }
  friend bool operator==(const TCommunicationEvents&, const TCommunicationEvents&) = default;
};
BOOST_DESCRIBE_STRUCT(TCommunicationEvents, (), (Failure, Restored))

}  // namespace sentrova::events
