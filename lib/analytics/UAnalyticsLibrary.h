#pragma once
// Shared pieces of the analytics library: the engine, processing and
// activation types of an analytics configuration with their display texts, the
// zone colours of the engines' own records, and the scaling of a coordinate
// into the engines' 0..65535 range.
#include <cstdint>
#include <string>

#include <boost/describe/enum.hpp>

namespace sentrova::analytics {

// One byte; the number travels where a record writes it by ordinal.
enum class TAnalyticsEngineType : std::uint8_t { atNone = 0, atSentrova = 1, atVCA = 2, atVCACore = 3 };
BOOST_DESCRIBE_ENUM(TAnalyticsEngineType, atNone, atSentrova, atVCA, atVCACore)

enum class TAnalyticsProcessingType : std::uint8_t { apNone = 0, apServer = 1, apEdge = 2, apEdgeServer = 3 };
BOOST_DESCRIBE_ENUM(TAnalyticsProcessingType, apNone, apServer, apEdge, apEdgeServer)

enum class TAnalyticsActivationType : std::uint8_t { aaNone = 0, aaContinuous = 1, aaConditionalByPreset = 2 };
BOOST_DESCRIBE_ENUM(TAnalyticsActivationType, aaNone, aaContinuous, aaConditionalByPreset)

// The zone colours of the engines' own records (the ordinal travels). Numbers
// outside the list are carried as they are.
enum class TAnalyticsColor : std::int32_t {
  caNone, caRed, caGreen, caBlue, caYellow, caFuchsia, caAqua, caOrange, caLightBlue, caIndigo, caViolet,
  caLightGrey, caGrey,
};
BOOST_DESCRIBE_ENUM(TAnalyticsColor, caNone, caRed, caGreen, caBlue, caYellow, caFuchsia, caAqua, caOrange,
                    caLightBlue, caIndigo, caViolet, caLightGrey, caGrey)

// The colour value that stands for no colour.
inline constexpr std::uint32_t kAnalyticsNoColor = 0x1FFFFFFF;

// The translated type texts; empty for numbers without one.
std::string AnalyticsEngineTypeToText(TAnalyticsEngineType engineType);
std::string AnalyticsProcessingTypeToText(TAnalyticsProcessingType processingType);
std::string AnalyticsActivationTypeToText(TAnalyticsActivationType activationType);

// The colour in blue-green-red byte order (red in the low byte);
// kAnalyticsNoColor for caNone and numbers outside the list.
std::uint32_t AnalyticsColorToColor(TAnalyticsColor color);
// value * 65535 / (reference - 1), unrounded: the last pixel maps to 65535.
double ScaleToNormalizedCoordinate(double value, double reference);

}  // namespace sentrova::analytics
