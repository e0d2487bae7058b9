// Feeds arbitrary bytes to the readers of the analytics library: objects and
// object lists (with the property items inside), counters and zones with their
// lists, the geometry forms, events (with each event class from the first
// byte) and the own engine's configuration. Nothing may raise or crash, and
// what loads must save again.
#include <cstddef>
#include <cstdint>

#include "lib/analytics/UAnalyticsEvents.h"
#include "lib/analytics/UAnalyticsObjects.h"
#include "lib/analytics/UAnalyticsSentrovaConfig.h"
#include "lib/analytics/UAnalyticsZones.h"

using namespace sentrova::base;
using namespace sentrova::analytics;

namespace {

template <class T>
void Reread(const TBytes& bytes) {
  T record;
  if (record.Deserialize(bytes)) record.Serialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TBytes bytes(data, data + size);

  Reread<TAnalyticsObject>(bytes);
  Reread<TAnalyticsObjectsList>(bytes);
  Reread<TAnalyticsObjectPropertyList>(bytes);
  Reread<TAnalyticsCounter>(bytes);
  Reread<TAnalyticsCounterList>(bytes);
  Reread<TAnalyticsZone>(bytes);
  Reread<TAnalyticsZoneList>(bytes);
  Reread<TAnalyticsConfigurationDataSentrova>(bytes);
  Reread<TAnalyticsSentrovaZone>(bytes);
  Reread<TAnalyticsSentrovaRuleAbandonedObjects>(bytes);

  TPointArray points;
  BytesToPointArray(bytes, points);
  ParamsToPointArray(bytes, points);
  TRect rect;
  RecordBytesToRect(bytes, rect);

  if (auto event = CreateAnalyticsEvent(size ? data[0] % 64 : 0)) {
    if (event->Deserialize(bytes)) event->Clone()->Serialize();
    event->LoadImageData(bytes);
    event->SaveImageData();
  }
  return 0;
}
