#pragma once
// What a viewer draws of the analytics metadata over the video.
#include <cstdint>

#include <boost/describe.hpp>

#include "lib/base/USerialization.h"

namespace sentrova::analytics {

enum class TAnalyticsMetaRenderOptionType : std::uint8_t {
  mroZones, mroLines, mroCounters, mroObjectBox, mroObjectTrail, mroObjectClassification, mroObjectArea,
  mroObjectSpeed, mroObjectHeight, mroObjectColors, mroObjectNonAlarmedObjects, mroObjectFaceBio,
};
BOOST_DESCRIBE_ENUM(TAnalyticsMetaRenderOptionType, mroZones, mroLines, mroCounters, mroObjectBox, mroObjectTrail,
                    mroObjectClassification, mroObjectArea, mroObjectSpeed, mroObjectHeight, mroObjectColors,
                    mroObjectNonAlarmedObjects, mroObjectFaceBio)
// Bit n for option n, two bytes.
using TAnalyticsMetaRenderOptionTypes = sentrova::base::TSet<TAnalyticsMetaRenderOptionType, 2>;

// The set of all twelve options.
TAnalyticsMetaRenderOptionTypes AllAnalyticsMetaRenderOptions();

struct TAnalyticsMetaRenderSettings {
  std::int32_t TextFontSize = 10;
  TAnalyticsMetaRenderOptionTypes RenderOptions = AllAnalyticsMetaRenderOptions();
  void SetDefaults() { *this = TAnalyticsMetaRenderSettings{}; }
  friend bool operator==(const TAnalyticsMetaRenderSettings&, const TAnalyticsMetaRenderSettings&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsMetaRenderSettings, (), (TextFontSize, RenderOptions))

}  // namespace sentrova::analytics
