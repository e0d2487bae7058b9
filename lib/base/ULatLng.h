#pragma once
// Geographic coordinates in degrees, held as single-precision numbers and
// written with six decimals and a full stop whatever the format settings say.
#include <string>
#include <string_view>

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

struct TLatLngValue {
  float Value = 0.0f;

  TLatLngValue() = default;
  TLatLngValue(float value) : Value(value) {}  // NOLINT: converts both ways
  operator float() const { return Value; }

  // Reads a number written with "." (exponent allowed, blanks around ignored);
  // any other text gives 0.
  void FromString(std::string_view value);
  static TLatLngValue CreateFromString(std::string_view value);
  std::string ToString() const;  // "%.6f" with "."
  float AsSingle() const { return Value; }
  bool IsZeroed() const { return Value == 0.0f; }
  // A small random offset for spreading markers: 0.00001 to 0.000049 degrees,
  // either sign, never 0.
  static float Rand();

  friend bool operator==(TLatLngValue a, TLatLngValue b) { return a.Value == b.Value; }
  friend bool operator==(float a, TLatLngValue b) { return a == b.Value; }
  friend bool operator==(TLatLngValue a, float b) { return a.Value == b; }
  friend TLatLngValue operator+(TLatLngValue a, TLatLngValue b) {
    return TLatLngValue(static_cast<float>(static_cast<double>(a.Value) + b.Value));
  }
  friend TLatLngValue operator-(TLatLngValue a, TLatLngValue b) {
    return TLatLngValue(static_cast<float>(static_cast<double>(a.Value) - b.Value));
  }
  friend bool operator<(TLatLngValue a, TLatLngValue b) { return a.Value < b.Value; }
  friend bool operator<=(TLatLngValue a, TLatLngValue b) { return a.Value <= b.Value; }
  friend bool operator>(TLatLngValue a, TLatLngValue b) { return a.Value > b.Value; }
  friend bool operator>=(TLatLngValue a, TLatLngValue b) { return a.Value >= b.Value; }
};
static_assert(sizeof(TLatLngValue) == 4);

struct TLatLngValues {
  TLatLngValue Lat;
  TLatLngValue Lng;

  static TLatLngValues Create(TLatLngValue lat, TLatLngValue lng) { return {lat, lng}; }
  TLatLngValues& SetValues(TLatLngValue lat, TLatLngValue lng) {
    Lat = lat;
    Lng = lng;
    return *this;
  }
  bool IsZeroed() const { return Lat.IsZeroed() && Lng.IsZeroed(); }
  void Clear() { *this = Zeroed(); }
  static TLatLngValues Zeroed() { return {}; }
  // Great-circle distance in kilometres between (th1, ph1) and (th2, ph2),
  // latitude and longitude in degrees.
  static double HaversineDist(double th1, double ph1, double th2, double ph2);
  // Distance in metres.
  double DistanceTo(const TLatLngValues& distTo) const;

  friend bool operator==(const TLatLngValues& a, const TLatLngValues& b) {
    return a.Lat == b.Lat && a.Lng == b.Lng;
  }
};

struct TLatLngBoundsValues {
  TLatLngValues NW;  // largest latitude, smallest longitude
  TLatLngValues SE;  // smallest latitude, largest longitude

  bool IsZeroed() const { return NW.IsZeroed() && SE.IsZeroed(); }
  bool IsLatInBounds(double latitude) const;
  bool IsLngInBounds(double longitude) const;
  // The position in the rectangle; 0 on an axis where it lies outside the box
  // (or the box or rectangle is empty).
  TPoint ConvertLatLngToPoint(double lat, double lng, const TRect& rct) const;
  // A square box around the point; one unit of radius is 0.00001 degree.
  void MakeBoundingBox(double latitude, double longitude, int radius);
  void Clear() { *this = Zeroed(); }
  static TLatLngBoundsValues Zeroed() { return {}; }
};

}  // namespace sentrova::base
