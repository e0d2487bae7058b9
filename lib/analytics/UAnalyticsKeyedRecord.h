#pragma once
// The base of the engines' own configuration records: each record writes itself
// into a fresh parameter set under short keys ("ZNS", "ACT", ...), nested
// records as Bytes holding their own set, and reads itself back starting from
// its defaults, never raising and keeping what it read before a failing
// section. The keys of each record stand in one table beside its unit.
#include "lib/base/UFuncoes.h"

namespace sentrova::analytics {

using sentrova::base::TBytes;

template <class T>
struct TAnalyticsKeyedRecord {
  void SetDefaults() { static_cast<T&>(*this) = T{}; }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
  friend bool operator==(const TAnalyticsKeyedRecord&, const TAnalyticsKeyedRecord&) = default;
};

}  // namespace sentrova::analytics
