/*
 * Tests TImageAreasSelection, which keeps rectangles in a reference image size. It reads and
 * writes them as text, "WxH," followed by four numbers and a "-" per area, and scales them to
 * ImageWidth and ImageHeight when they are read through Areas or hit-tested by PtInArea. Loading
 * replaces both the areas and the reference size, while clearing resets the reference size but
 * keeps the image size.
 */
#include "lib/media/playback/UTImageAreasSelection.h"

#include <gtest/gtest.h>

namespace sentrova::media {
namespace {

constexpr TRect kNoArea{-1, -1, -1, -1};

TEST(LibMediaImageAreas, TextFormRoundTripAndScaling) {
  TImageAreasSelection s;
  s.LoadAreas("640x480,10,100,20,200-300,400,50,150-");
  EXPECT_EQ(s.SaveAreas(), "640x480,10,100,20,200-300,400,50,150-");
  ASSERT_EQ(s.Count(), 2);
  s.ImageWidth = 1280;
  s.ImageHeight = 960;
  // The image is twice the 640x480 reference on both axes, so 10, 100, 20, 200 doubles into the
  // rectangle 20, 40, 200, 400.
  EXPECT_EQ(s.Areas(0), (TRect{20, 40, 200, 400}));
  EXPECT_EQ(s.Areas(s.Count()), kNoArea);
  EXPECT_EQ(s.Areas(-1), kNoArea);

  s.ClearAreas();
  EXPECT_EQ(s.SaveAreas(), "-1x-1,");
  EXPECT_EQ(s.ImageWidth, 1280) << "clearing keeps the image size";

  // Products beyond 32 bits are held to the largest value.
  s.LoadAreas("640x480,2000000000,2000000001,0,1-");
  // 2000000000 times 1280/640 is 4000000000, above the 32-bit maximum, so Left is clamped. The
  // image size is still 1280x960 after ClearAreas.
  EXPECT_EQ(s.Areas(0).Left, 2147483647);
}

TEST(LibMediaImageAreas, LenientAndRefusedTexts) {
  TImageAreasSelection s;
  // An upper-case X and spaces are accepted. Segments that do not read as four numbers ("bad",
  // three numbers, a trailing fifth field) are dropped one by one.
  s.LoadAreas("640X480, 10 , 100 , 20 , 200 -bad-1,2,3-1,2,3,4,-");
  ASSERT_EQ(s.Count(), 1);
  EXPECT_EQ(s.ReferenceWidth, 640);
  EXPECT_EQ(s.ReferenceHeight, 480);
  EXPECT_EQ(s.SaveAreas(), "640x480,10,100,20,200-");

  struct TCase {
    const char* Text;
    std::int32_t Width, Height;
  };
  // Each of these refuses the whole text, leaving no areas and a reference size of -1x-1.
  for (const TCase& c : {TCase{"640x480", -1, -1},               // no comma
                         TCase{"640480,1,2,3,4-", -1, -1},       // no "x"
                         TCase{"-1x-1,", -1, -1},                // a cleared selection
                         TCase{"64ax480,1,2,3,4-", -1, -1},      // a header number that does not read
                         TCase{"640x9999999999,1,2,3,4-", -1, -1}}) {
    s.LoadAreas(c.Text);
    EXPECT_EQ(s.Count(), 0) << c.Text;
    EXPECT_EQ(s.ReferenceWidth, c.Width) << c.Text;
    EXPECT_EQ(s.ReferenceHeight, c.Height) << c.Text;
  }
}

TEST(LibMediaImageAreas, HitTest) {
  TImageAreasSelection s;
  // With no areas, every point counts as inside, even one off the image.
  EXPECT_TRUE(s.PtInArea(5000, -3)) << "no areas: the whole image";
  s.LoadAreas("100x100,0,10,0,10-");
  s.ImageWidth = 100;
  s.ImageHeight = 100;
  EXPECT_TRUE(s.PtInArea(9, 9));
  // The right and bottom edges are outside, so 0..10 covers 0 to 9.
  EXPECT_FALSE(s.PtInArea(10, 10));
  EXPECT_FALSE(s.PtInArea(-1, 5));

  // A reference size of 0 scales nothing and selects nothing.
  s.LoadAreas("0x0,1,2,3,4-");
  ASSERT_EQ(s.Count(), 1);
  EXPECT_EQ(s.Areas(0), kNoArea);
  EXPECT_FALSE(s.PtInArea(1, 3));
}

TEST(LibMediaImageAreas, DeleteRemovesOnlyAreasWhollyInside) {
  TImageAreasSelection s;
  s.AddArea({10, 10, 20, 20});
  s.AddArea({90, 90, 110, 110});
  s.AddArea({50, 50, 50, 60});  // no width
  s.AddArea({0, 0, 100, 100});
  // Only 10..20 and the equal 0..100 are dropped. 90..110 reaches outside, and the zero-width area
  // is not taken as inside.
  s.DeleteAreas({0, 0, 100, 100});
  ASSERT_EQ(s.Count(), 2);
  // With every size at 1 the scale is 1, so Areas shows the stored values, and the kept areas stay
  // in insertion order.
  s.ReferenceWidth = s.ReferenceHeight = s.ImageWidth = s.ImageHeight = 1;
  EXPECT_EQ(s.Areas(0), (TRect{90, 90, 110, 110}));
  EXPECT_EQ(s.Areas(1), (TRect{50, 50, 50, 60}));
}

}  // namespace
}  // namespace sentrova::media
