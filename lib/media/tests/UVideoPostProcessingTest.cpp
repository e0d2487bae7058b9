#include "lib/media/drivers/UVideoPostProcessing.h"

#include <gtest/gtest.h>

#include <string>

using namespace sentrova::media;

namespace {

using enum TVideoPostProcessingFilter;

// Rows in memory order hold one letter each: "ABCD" gives rows A, B, C, D.
TBitmap Rows(const std::string& letters, int sign = 1) {
  TBitmap b(3, sign * static_cast<int>(letters.size()), 8);
  for (std::size_t r = 0; r < letters.size(); ++r)
    for (int x = 0; x < 3; ++x) b.Row(static_cast<int>(r))[x] = static_cast<std::uint8_t>(letters[r]);
  return b;
}

std::string RowLetters(const TBitmap& b) {
  std::string letters;
  for (int r = 0; r < b.AbsHeight(); ++r) letters += static_cast<char>(b.Row(r)[0]);
  return letters;
}

// 24-bit picture whose displayed pixel (x, y) holds x (2 bytes) and y % 256.
TBitmap Picture(int width, int height) {
  TBitmap b(width, height, 24);
  for (int y = 0; y < b.AbsHeight(); ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = b.ScanLine(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(x >> 8);
      p[2] = static_cast<std::uint8_t>(y);
    }
  return b;
}

bool PixelIs(const TBitmap& b, int x, int y, int sourceX, int sourceY) {
  const std::uint8_t* p = b.ScanLine(y) + 3 * x;
  return p[0] == static_cast<std::uint8_t>(sourceX) && p[1] == static_cast<std::uint8_t>(sourceX >> 8) &&
         p[2] == static_cast<std::uint8_t>(sourceY);
}

TEST(LibMediaPostProcessing, InterlacingWeavesTheFields) {
  TVideoPostProcessing post;
  TBitmap unused;
  for (const int sign : {1, -1}) {
    TBitmap four = Rows("ABCD", sign);
    post.ApplyPostProcessing(four, unused, {pfFrameInterlace});
    EXPECT_EQ(RowLetters(four), "ACBD");
    TBitmap five = Rows("ABCDE", sign);
    post.ApplyPostProcessing(five, unused, {pfFrameInterlace});
    EXPECT_EQ(RowLetters(five), "ACBDC");
  }
  // The work bitmap is kept while the size stays.
  TBitmap again = Rows("ABCDE", -1);
  const std::uint8_t* work = post.Interlacing.WorkBitmap.Pixels();
  post.ApplyPostProcessing(again, unused, {pfFrameInterlace});
  EXPECT_EQ(post.Interlacing.WorkBitmap.Pixels(), work);
  EXPECT_TRUE(unused.IsEmpty());
}

TEST(LibMediaPostProcessing, QuarterTurnClockwise) {
  for (const int sign : {1, -1}) {
    SCOPED_TRACE(sign);
    const TBitmap buffer = Picture(640, 480 * sign);
    TBitmap input = buffer, bitmap;
    TVideoPostProcessing post;
    post.ApplyPostProcessing(bitmap, input, {pfRotate90CW, pfRotate180});
    ASSERT_EQ(bitmap.Width(), 480);
    ASSERT_EQ(bitmap.Height(), 640 * sign);  // the buffer's row order
    // The first displayed column is the bottom displayed row, left to right.
    for (int y = 0; y < 640; ++y) ASSERT_TRUE(PixelIs(bitmap, 0, y, y, 479)) << y;
    bool all = true;
    for (int y = 0; y < 640 && all; ++y)
      for (int x = 0; x < 480 && all; ++x) all = PixelIs(bitmap, x, y, y, 479 - x);
    EXPECT_TRUE(all);

    // Both quarter turns asked: clockwise wins.
    TBitmap both;
    post.ApplyPostProcessing(both, input, {pfRotate90CCW, pfRotate90CW});
    EXPECT_TRUE(PixelIs(both, 0, 0, 0, 479));
    TBitmap ccw;
    post.ApplyPostProcessing(ccw, input, {pfRotate90CCW});
    EXPECT_TRUE(PixelIs(ccw, 0, 0, 639, 0));
    EXPECT_TRUE(PixelIs(ccw, 479, 639, 0, 479));
    TBitmap half;
    post.ApplyPostProcessing(half, input, {pfRotate180});
    EXPECT_EQ(half.Height(), 480 * sign);
    EXPECT_TRUE(PixelIs(half, 0, 0, 639, 479));
    EXPECT_TRUE(PixelIs(half, 639, 479, 0, 0));
  }
}

TEST(LibMediaPostProcessing, InterlaceThenTurnAndNoFilters) {
  TVideoPostProcessing post;
  // The buffer is woven, then turned into the bitmap.
  TBitmap buffer = Rows("ABCD", -1), bitmap;
  post.ApplyPostProcessing(bitmap, buffer, {pfFrameInterlace, pfRotate90CW});
  EXPECT_EQ(RowLetters(buffer), "ACBD");
  ASSERT_EQ(bitmap.Width(), 4);
  // Clockwise, the top displayed row reads the woven rows from the bottom up.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bitmap.ScanLine(0)), 4), "DBCA");

  // No filters, or only pfNone: nothing changes.
  for (const TVideoPostProcessingFilters filters : {TVideoPostProcessingFilters{}, TVideoPostProcessingFilters{pfNone}}) {
    TBitmap picture = Rows("ABCD");
    TBitmap other = Rows("WXYZ", -1);
    post.ApplyPostProcessing(picture, other, filters);
    EXPECT_EQ(RowLetters(picture), "ABCD");
    EXPECT_EQ(picture.Height(), 4);
    EXPECT_EQ(RowLetters(other), "WXYZ");
  }
}

}  // namespace
