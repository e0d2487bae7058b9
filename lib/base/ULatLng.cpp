/*
 * Holds each coordinate as a float and converts it to and from text with std::from_chars and
 * std::to_chars, which ignore locale. Distances treat points as lying on a sphere; bounds map a
 * point into a rectangle and build square boxes from a radius.
 */
#include "lib/base/ULatLng.h"

#include <charconv>
#include <cmath>
#include <random>

namespace sentrova::base {
namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kEarthDiameterKm = 12745.6;

std::mt19937& Generator() {
  // thread_local gives each thread its own engine, seeded once, so Rand needs no lock.
  thread_local std::mt19937 gen{std::random_device{}()};
  return gen;
}

}  // namespace

void TLatLngValue::FromString(std::string_view value) {
  std::string t = Trim(value);
  std::string_view s = t;
  // from_chars rejects a leading "+", so it is dropped first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  float parsed = 0.0f;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), parsed);
  // The whole text must be consumed: "1.5x" gives 0, as do empty text, overflow, NaN and infinity.
  Value = (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size() ||
           !std::isfinite(parsed))
              ? 0.0f
              : parsed;
}

TLatLngValue TLatLngValue::CreateFromString(std::string_view value) {
  TLatLngValue v;
  v.FromString(value);
  return v;
}

std::string TLatLngValue::ToString() const {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(Value),
                                 std::chars_format::fixed, 6);
  return std::string(buf, res.ptr);
}

float TLatLngValue::Rand() {
  std::uniform_int_distribution<int> size(0, 49);
  std::uniform_int_distribution<int> sign(0, 9);
  // Draws below 10 become 10, so m is 10..49; a sign draw of 5..9, half the cases, makes it
  // negative.
  const int m = std::max(size(Generator()), 10);
  const float r = static_cast<float>(m) / 1000000.0f;
  return sign(Generator()) >= 5 ? -r : r;
}

double TLatLngValues::HaversineDist(double th1, double ph1, double th2, double ph2) {
  const double dph = (ph1 - ph2) * kDegToRad;
  const double t1 = th1 * kDegToRad;
  const double t2 = th2 * kDegToRad;
  // dx, dy and dz form the chord between the two points on a unit sphere; asin(chord/2) times the
  // diameter is the arc length.
  const double dz = std::sin(t1) - std::sin(t2);
  const double dx = std::cos(dph) * std::cos(t1) - std::cos(t2);
  const double dy = std::sin(dph) * std::cos(t1);
  return std::asin(std::sqrt(dx * dx + dy * dy + dz * dz) / 2) * kEarthDiameterKm;
}

double TLatLngValues::DistanceTo(const TLatLngValues& distTo) const {
  return HaversineDist(Lat.Value, Lng.Value, distTo.Lat.Value, distTo.Lng.Value) * 1000.0;
}

bool TLatLngBoundsValues::IsLatInBounds(double latitude) const {
  return SE.Lat.Value <= latitude && latitude <= NW.Lat.Value;
}

bool TLatLngBoundsValues::IsLngInBounds(double longitude) const {
  return NW.Lng.Value <= longitude && longitude <= SE.Lng.Value;
}

TPoint TLatLngBoundsValues::ConvertLatLngToPoint(double lat, double lng, const TRect& rct) const {
  const double x = MapToRange(NW.Lng.Value, SE.Lng.Value, lng, rct.Left, rct.Right, true);
  const double y = MapToRange(0, static_cast<double>(NW.Lat.Value) - SE.Lat.Value,
                              NW.Lat.Value - lat, rct.Top, rct.Bottom, true);
  return TPoint{static_cast<int>(RoundHalfEven(x)), static_cast<int>(RoundHalfEven(y))};
}

void TLatLngBoundsValues::MakeBoundingBox(double latitude, double longitude, int radius) {
  // radius * 0.1 / 10000 equals radius * 0.00001: radius 500 gives d = 0.005 degrees each side.
  const float d = static_cast<float>(radius * 0.1 / 10000);
  NW = TLatLngValues{static_cast<float>(latitude + d), static_cast<float>(longitude - d)};
  SE = TLatLngValues{static_cast<float>(latitude - d), static_cast<float>(longitude + d)};
}

}  // namespace sentrova::base
