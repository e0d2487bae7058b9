/*
 * Maps the analytics type enumerations to translated display texts, maps a zone colour ordinal to
 * a colour value, and scales a pixel coordinate into the engines' 0..65535 range. Every function
 * is a pure lookup or a calculation with no shared state.
 */
#include "lib/analytics/UAnalyticsLibrary.h"

#include <array>

#include "lib/base/UTraducao.h"

namespace sentrova::analytics {

using sentrova::base::TranslateText;

// Each known type asks TranslateText for its own text identifier; atNone and any number outside
// the cases take the default branch.
std::string AnalyticsEngineTypeToText(TAnalyticsEngineType engineType) {
  switch (engineType) {
    case TAnalyticsEngineType::atSentrova: return TranslateText("IDS_44020");
    case TAnalyticsEngineType::atVCA: return TranslateText("IDS_44021");
    case TAnalyticsEngineType::atVCACore: return TranslateText("IDS_44053");
    default: return {};
  }
}

std::string AnalyticsProcessingTypeToText(TAnalyticsProcessingType processingType) {
  switch (processingType) {
    case TAnalyticsProcessingType::apServer: return TranslateText("IDS_44018");
    case TAnalyticsProcessingType::apEdge: return TranslateText("IDS_44019");
    case TAnalyticsProcessingType::apEdgeServer: return TranslateText("IDS_44028");
    default: return {};
  }
}

std::string AnalyticsActivationTypeToText(TAnalyticsActivationType activationType) {
  switch (activationType) {
    case TAnalyticsActivationType::aaContinuous: return TranslateText("IDS_44022");
    case TAnalyticsActivationType::aaConditionalByPreset: return TranslateText("IDS_44023");
    default: return {};
  }
}

std::uint32_t AnalyticsColorToColor(TAnalyticsColor color) {
  // Entry n is the colour of ordinal n. Entry 0 is kAnalyticsNoColor so that caNone and
  // out-of-range numbers give the same result.
  static constexpr std::array<std::uint32_t, 13> kColors = {
      kAnalyticsNoColor, 0x0000FF, 0x008000, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00,
      0x0080FF,          0xE6D8AD, 0x82004B, 0xEE82EE, 0xD3D3D3, 0x808080};
  // Going through a signed int32 lets negative numbers, which can travel in records, fall into the
  // out-of-range branch.
  const auto n = static_cast<std::int32_t>(color);
  return n >= 0 && n < static_cast<std::int32_t>(kColors.size()) ? kColors[static_cast<std::size_t>(n)]
                                                                 : kAnalyticsNoColor;
}

// Example: value 320 with reference 641 gives 320 * 65535 / 640 = 32767.5, which the caller
// receives unrounded.
double ScaleToNormalizedCoordinate(double value, double reference) { return value * 65535.0 / (reference - 1.0); }

}  // namespace sentrova::analytics
