/*
 * Tests the latitude/longitude types: invariant text conversion, arithmetic and ordering,
 * haversine distance, bounding boxes mapped onto a screen rectangle, and small random offsets.
 * TLatLngValue converts to and from float, TLatLngValues pairs Lat and Lng, and
 * TLatLngBoundsValues holds the NW and SE corners that the bounds checks and point conversion use.
 */
#include "lib/base/ULatLng.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sentrova::base;

namespace {

TEST(LatLngTest, TextIsInvariant) {
  TFormatSettings comma;
  comma.DecimalSeparator = ",";
  comma.ThousandSeparator = ".";
  SetFormatSettings(comma);
  // Text uses a dot and six decimals regardless of the comma settings.
  EXPECT_EQ(TLatLngValue(-23.55052f).ToString(), "-23.550520");
  EXPECT_EQ(TLatLngValue(0.0f).ToString(), "0.000000");
  SetFormatSettings(TFormatSettings{});

  EXPECT_EQ(TLatLngValue::CreateFromString("-46.633308").AsSingle(), -46.633308f);
  EXPECT_EQ(TLatLngValue::CreateFromString(" 12.5 ").AsSingle(), 12.5f);
  EXPECT_EQ(TLatLngValue::CreateFromString("1e1").AsSingle(), 10.0f);
  // Blanks and exponents are accepted. A comma decimal, empty or trailing text and non-finite
  // values give a zeroed value.
  const char* zeros[] = {"-23,55", "", "abc", "12.5x", "nan", "inf"};
  for (const char* text : zeros) EXPECT_TRUE(TLatLngValue::CreateFromString(text).IsZeroed()) << text;
}

TEST(LatLngTest, ArithmeticAndOrder) {
  const TLatLngValue a = 10.5f, b = 0.25f;
  EXPECT_EQ(a + b, 10.75f);
  EXPECT_EQ(a - b, 10.25f);
  EXPECT_TRUE(b < a);
  EXPECT_TRUE(a >= a);
  EXPECT_TRUE(10.5f == a);
  float f = a;
  EXPECT_EQ(f, 10.5f);
  TLatLngValues p = TLatLngValues::Create(1.0f, 2.0f);
  EXPECT_FALSE(p.IsZeroed());
  p.Clear();
  EXPECT_TRUE(p.IsZeroed());
  EXPECT_EQ(p.SetValues(3.0f, 4.0f).Lng, 4.0f);
}

TEST(LatLngTest, HaversineDistance) {
  // The expected value is 12745.6 / 2 times one degree in radians, which fixes the radius the
  // function uses; the result is in kilometres.
  EXPECT_NEAR(TLatLngValues::HaversineDist(0, 0, 0, 1), 12745.6 / 2 * 0.017453292519943295, 1e-6);
  EXPECT_NEAR(TLatLngValues::HaversineDist(0, 0, 0, 1), 111.23, 0.01);
  const TLatLngValues origin = TLatLngValues::Create(0.0f, 0.0f);
  // DistanceTo reports metres, so one equatorial degree is about 111226.
  EXPECT_NEAR(origin.DistanceTo(TLatLngValues::Create(0.0f, 1.0f)), 111226, 1);
  EXPECT_DOUBLE_EQ(origin.DistanceTo(origin), 0);
  // Symmetric; Sao Paulo - Rio de Janeiro is about 360 km.
  const double sp_rj = TLatLngValues::HaversineDist(-23.5505, -46.6333, -22.9068, -43.1729);
  EXPECT_NEAR(sp_rj, TLatLngValues::HaversineDist(-22.9068, -43.1729, -23.5505, -46.6333), 1e-9);
  EXPECT_NEAR(sp_rj, 360, 5);
}

TEST(LatLngTest, BoundingBoxAndScreenPoint) {
  TLatLngBoundsValues box;
  EXPECT_TRUE(box.IsZeroed());
  // The box reaches 0.01 degree either side of the centre for 1000. NW holds the larger latitude
  // and SE the larger longitude.
  box.MakeBoundingBox(10, 20, 1000);
  EXPECT_NEAR(box.NW.Lat.AsSingle(), 10.01, 1e-5);
  EXPECT_NEAR(box.SE.Lng.AsSingle(), 20.01, 1e-5);
  EXPECT_TRUE(box.IsLatInBounds(10));
  EXPECT_TRUE(box.IsLngInBounds(20));
  EXPECT_FALSE(box.IsLatInBounds(10.02));
  EXPECT_FALSE(box.IsLngInBounds(19.98));

  const TRect rect{0, 0, 800, 600};
  const TPoint centre = box.ConvertLatLngToPoint(10, 20, rect);
  EXPECT_NEAR(centre.X, 400, 1);
  EXPECT_NEAR(centre.Y, 300, 1);
  // Points outside the box clamp to the rectangle's edge.
  const TPoint west = box.ConvertLatLngToPoint(10, 19.9, rect);
  EXPECT_EQ(west.X, 0);
  const TPoint corner = box.ConvertLatLngToPoint(box.SE.Lat, box.SE.Lng, rect);
  EXPECT_EQ(corner.X, 800);
  EXPECT_EQ(corner.Y, 600);
  EXPECT_EQ(TLatLngBoundsValues::Zeroed().ConvertLatLngToPoint(0, 0, rect), (TPoint{0, 0}));
}

TEST(LatLngTest, RandomOffsetsStayInTheirBand) {
  bool sawNegative = false, sawPositive = false;
  for (int i = 0; i < 2000; ++i) {
    // Each draw must be non-zero with magnitude between 0.00001 and 0.000049, and both signs must
    // appear.
    const float r = TLatLngValue::Rand();
    ASSERT_NE(r, 0.0f);
    ASSERT_LE(std::fabs(r), 0.000049f);
    ASSERT_GE(std::fabs(r), 0.00001f);
    (r < 0 ? sawNegative : sawPositive) = true;
  }
  EXPECT_TRUE(sawNegative && sawPositive);
}

}  // namespace
