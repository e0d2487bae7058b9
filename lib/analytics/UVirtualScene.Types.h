#pragma once
// The virtual scene in which a camera's calibration is shown: the camera's
// placement over the ground, the ground grid and the measurement unit.
#include <cstdint>

#include <boost/describe.hpp>

namespace sentrova::analytics {

enum class TVirtualSceneMeasurementUnit : std::uint8_t { vuMetric, vuImperial };
BOOST_DESCRIBE_ENUM(TVirtualSceneMeasurementUnit, vuMetric, vuImperial)

struct TVirtualSceneParamsCamera {
  float Height = 5.0f;      // 0..100, in the scene's unit
  float TiltAngle = 45.0f;  // -20..90 degrees
  float FOV = 35.0f;        // 5..150
  float Pan = 0;            // -90..90
  float Roll = 0;           // -45..45

  void SetDefaults() { *this = TVirtualSceneParamsCamera{}; }
  // Clamps each value into its range.
  void Validate();
  // Equal when the five values are equal as numbers (a NaN is never equal).
  friend bool operator==(const TVirtualSceneParamsCamera&, const TVirtualSceneParamsCamera&) = default;
};
BOOST_DESCRIBE_STRUCT(TVirtualSceneParamsCamera, (), (Height, TiltAngle, FOV, Pan, Roll))

struct TVirtualSceneParamsGrid {
  std::int32_t Size = 1000;
  float Spacing = 2.0f;
  float Marks = 2.0f;
  std::uint32_t Color = 0x5051FF23;  // ARGB
  void SetDefaults() { *this = TVirtualSceneParamsGrid{}; }
};
BOOST_DESCRIBE_STRUCT(TVirtualSceneParamsGrid, (), (Size, Spacing, Marks, Color))

struct TVirtualSceneParams {
  TVirtualSceneParamsCamera Camera;
  TVirtualSceneParamsGrid Grid;
  TVirtualSceneMeasurementUnit MeasurementUnit = TVirtualSceneMeasurementUnit::vuMetric;
  void SetDefaults() { *this = TVirtualSceneParams{}; }
};
BOOST_DESCRIBE_STRUCT(TVirtualSceneParams, (), (Camera, Grid, MeasurementUnit))

}  // namespace sentrova::analytics
